// HelperThreads: work one call hands to other threads and joins before it returns.
//
// A thread that cannot start (the system is out of threads or of memory for a stack) leaves its
// work to the calling thread, which runs it in join(). What a piece of work throws, on whichever
// thread, is kept and rethrown by join() on the calling thread once every thread has ended; the
// first one thrown wins. So work spread over threads fails as the same work on one thread fails,
// by an exception the caller can catch, and never ends the program. Leaving the scope without
// join() (while unwinding) still waits for the threads, and runs no work that was kept.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace narrowby {

class HelperThreads {
  public:
    HelperThreads() = default;
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads();

    // Starts `work` on a thread of its own, or keeps it for join() when no thread starts.
    void run(std::function<void()> work);
    // Runs the kept work, waits for every thread, then rethrows the first exception thrown.
    void join();

  private:
    void guarded(const std::function<void()>& work);
    void waitForThreads();

    std::vector<std::thread> threads_;
    std::vector<std::function<void()>> kept_;
    std::mutex mutex_;  // guards thrown_
    std::exception_ptr thrown_;
};

}  // namespace narrowby
