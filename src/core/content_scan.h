// The passes of a load over a file's bytes once they are in memory: where the content ends (its
// first NUL), how many line breaks it holds, where its first byte of 0x80 or more lies, and the
// index of its line starts.
//
// Big contents are cut in two parts, each after a line break, and the parts are scanned by two
// threads. Each part is walked in steps of a few megabytes, each also ending after a line break
// (or running on to the next break, for a line longer than a step), so that no CR LF is ever cut
// and a raised stop flag ends a pass within a step: a few milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/helper_threads.h"

namespace narrowby {

struct ContentScan {
    std::uint64_t contentSize;  // bytes before the first NUL
    std::uint64_t split;        // where indexing cuts the content in two (contentSize: no cut)
    std::uint64_t firstEnds;    // breaks before the cut
    std::uint64_t lineEnds;     // breaks in the content
    std::uint64_t firstHigh;    // the first byte of 0x80 or more in the content; contentSize: none
};

// Scans `size` bytes; nullopt when `stop` was raised meanwhile.
std::optional<ContentScan> scanContent(const char* bytes, std::uint64_t size,
                                       const std::atomic<bool>* stop);

// Writes the line starts of the scanned content to `starts` (room for scan.lineEnds + 2 entries)
// and returns how many it wrote, the last being the content's size; nullopt when stopped.
std::optional<std::uint64_t> indexLines(const char* bytes, const ContentScan& scan,
                                        std::uint64_t* starts, const std::atomic<bool>* stop);

// The offset of the first byte of 0x80 or more in `size` bytes; `size` when there is none.
std::uint64_t firstHighByte(const char* bytes, std::uint64_t size);

// Runs `first` on a second thread and `second` on this one when `parallel`, else one after the
// other; also one after the other when no second thread starts (helper_threads.h).
template <typename First, typename Second>
void inTwo(bool parallel, First&& first, Second&& second) {
    if (!parallel) {
        first();
        second();
        return;
    }
    HelperThreads helper;
    helper.run(std::forward<First>(first));
    second();
    helper.join();
}

}  // namespace narrowby
