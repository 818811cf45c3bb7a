// Whether a file's bytes are copied into the store's own memory or read where they lie, mapped
// from the page cache.
//
// A copy keeps the search on large pages at full speed and is immune to whatever later happens to
// the file; a mapping costs only page cache, which the system takes back when it needs memory, so
// a file of any size opens. A file is copied while the copy and what the program still holds of
// the store it replaces stay within an eighth of the memory the process may use (the machine's, or
// its control group's limit where that is lower), and within half of what the system has
// available now: past that, a reload's second copy, the program and the rest of the system would
// make it swap or be killed.
#pragma once

#include <cstdint>
#include <optional>

namespace narrowby {

struct MemoryFigures {
    std::uint64_t total = 0;             // the machine's memory
    std::uint64_t available = 0;         // what the system could give now without swapping
    std::optional<std::uint64_t> limit;  // the process's control group's limit, where it has one
};

// This process's figures now (/proc/meminfo and the control group's memory limit).
MemoryFigures memoryFigures();

// Whether `size` bytes are worth copying while `held` bytes of another store are still held.
bool copyFits(std::uint64_t size, std::uint64_t held, const MemoryFigures& figures);

}  // namespace narrowby
