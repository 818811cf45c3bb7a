// What this process holds in memory, from /proc/self/smaps_rollup: resident kilobytes, of them
// the anonymous ones (the rest are the page cache's: a mapped file's pages), and of those the
// ones given back lazily (MADV_FREE), which the system takes whenever it needs them.
// Used by tests and by the reload benchmarks; no test framework here.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace narrowby::test {

struct ProcessMemory {
    std::uint64_t residentKb = 0;
    std::uint64_t anonymousKb = 0;
    std::uint64_t lazyFreeKb = 0;
    // What the program holds and the system cannot take back.
    std::uint64_t heldKb() const { return anonymousKb - lazyFreeKb; }
    // Pages of mapped files: the page cache's, which the system drops when it needs memory.
    std::uint64_t fileKb() const { return residentKb - anonymousKb; }
};

// nullopt where the kernel gives no such figures.
inline std::optional<ProcessMemory> processMemory() {
    std::ifstream in("/proc/self/smaps_rollup");
    ProcessMemory memory;
    bool rss = false;
    bool anonymous = false;
    bool lazy = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kb = 0;
        fields >> key >> kb;
        if (key == "Rss:") {
            memory.residentKb = kb;
            rss = true;
        } else if (key == "Anonymous:") {
            memory.anonymousKb = kb;
            anonymous = true;
        } else if (key == "LazyFree:") {
            memory.lazyFreeKb = kb;
            lazy = true;
        }
    }
    if (!rss || !anonymous || !lazy)
        return std::nullopt;
    return memory;
}

// The most memory the program held (heldKb) while the sampler ran, sampled every 2 ms on a
// thread of its own.
class PeakSampler {
  public:
    PeakSampler()
        : thread_([this] {
              while (!done_.load()) {
                  if (const auto memory = processMemory())
                      peakKb_.store(std::max(peakKb_.load(), memory->heldKb()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    // Ends the sampling; the peak it saw.
    std::uint64_t stop() {
        done_.store(true);
        if (thread_.joinable())
            thread_.join();
        return peakKb_.load();
    }

  private:
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> peakKb_{0};
    std::thread thread_;  // started last: it reads the fields above
};

}  // namespace narrowby::test
