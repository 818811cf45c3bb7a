#include "core/parallel_parts.h"

#include <sched.h>

#include <algorithm>

#include <exception>
#include <thread>
#include <vector>

namespace narrowby {

unsigned partThreads(unsigned most) {
    cpu_set_t cores;
    const int allowed = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                            ? CPU_COUNT(&cores)
                            : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(static_cast<unsigned>(std::max(allowed, 1)), 1u, std::max(most, 1u));
}

void runParts(std::size_t parts, const std::function<void(std::size_t part)>& part,
              const std::function<void()>& abandon) {
    if (parts == 0)
        return;
    // Everything that could fail to be made is made before the first thread starts: from then on
    // nothing may throw until every thread is joined.
    std::vector<std::exception_ptr> failures(parts);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    std::vector<std::size_t> here;
    here.reserve(parts);
    here.push_back(0);
    auto guarded = [&](std::size_t k) noexcept {
        try {
            part(k);
        } catch (...) {
            failures[k] = std::current_exception();
            if (abandon)
                abandon();
        }
    };
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(guarded, k);
        } catch (...) {
            // The system's limit of threads or its memory reached: the part runs here.
            here.push_back(k);
        }
    }
    for (const std::size_t k : here)
        guarded(k);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

}  // namespace narrowby
