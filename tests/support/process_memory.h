// What this process holds in memory, from /proc/self/smaps_rollup: resident kilobytes, and of
// them the ones given back lazily (MADV_FREE), which the system takes whenever it needs them.
// Used by tests and by bench/reload_memory; no test framework here.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace narrowby::test {

struct ProcessMemory {
    std::uint64_t residentKb = 0;
    std::uint64_t lazyFreeKb = 0;
    // What the program holds and the system cannot take back.
    std::uint64_t heldKb() const { return residentKb - lazyFreeKb; }
};

// nullopt where the kernel gives no such figures.
inline std::optional<ProcessMemory> processMemory() {
    std::ifstream in("/proc/self/smaps_rollup");
    ProcessMemory memory;
    bool rss = false;
    bool lazy = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kb = 0;
        fields >> key >> kb;
        if (key == "Rss:") {
            memory.residentKb = kb;
            rss = true;
        } else if (key == "LazyFree:") {
            memory.lazyFreeKb = kb;
            lazy = true;
        }
    }
    if (!rss || !lazy)
        return std::nullopt;
    return memory;
}

}  // namespace narrowby::test
