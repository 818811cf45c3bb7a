/*
 * Passes every piece of work through guarded(), on its own thread or in join(), so that an
 * exception is stored in thrown_ instead of escaping a thread.
 */
#include "core/helper_threads.h"

#include <system_error>
#include <utility>

namespace narrowby {

HelperThreads::~HelperThreads() {
    waitForThreads();
}

void HelperThreads::run(std::function<void()> work) {
    try {
        // The thread receives a copy, so `work` is still intact to be kept if the start fails.
        threads_.emplace_back([this, work] { guarded(work); });
    } catch (const std::system_error&) {
        kept_.push_back(std::move(work));
    }
}

void HelperThreads::join() {
    for (const std::function<void()>& work : kept_)
        guarded(work);
    kept_.clear();
    waitForThreads();
    // Read without the lock, since every thread has ended by now.
    if (thrown_)
        std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void HelperThreads::guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!thrown_)
            thrown_ = std::current_exception();
    }
}

void HelperThreads::waitForThreads() {
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

}  // namespace narrowby
