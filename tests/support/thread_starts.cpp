#include "thread_starts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace narrowby::test {
namespace {

constexpr int kUnlimited = -1;
std::atomic<int> allowedStarts{kUnlimited};
std::atomic<int> failedStarts{0};

}  // namespace

FailingThreadStarts::FailingThreadStarts(int allowed) {
    failedStarts.store(0);
    allowedStarts.store(allowed);
}

FailingThreadStarts::~FailingThreadStarts() {
    allowedStarts.store(kUnlimited);
}

int FailingThreadStarts::failed() const {
    return failedStarts.load();
}

}  // namespace narrowby::test

// Found before the C library's (and a sanitizer's) by every caller in the program, this one
// passes a start on to the next definition in the search order unless none is allowed.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*run)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    using narrowby::test::allowedStarts;
    int allowed = allowedStarts.load();
    while (allowed > 0 && !allowedStarts.compare_exchange_weak(allowed, allowed - 1)) {
    }
    if (allowed == 0) {
        narrowby::test::failedStarts.fetch_add(1);
        return EAGAIN;
    }
    return next(thread, attributes, run, argument);
}
