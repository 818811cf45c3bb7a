#include "core/store/content_passes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/parallel_parts.h"
#include "core/store/line_breaks.h"
#include "core/text/ascii.h"

namespace narrowby {
namespace {

// Contents from this size on are cut in two, where each part is worth a thread's start.
constexpr std::uint64_t kParallelBytes = 32u << 20;
// The step between two looks at the stop flag: at memory speed, well under 10 ms.
constexpr std::uint64_t kStep = 4u << 20;

bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Just after the first line break at or after `at` in `size` bytes (a CR LF taken whole); `size`
// when there is none.
std::uint64_t afterBreak(const char* data, std::uint64_t size, std::uint64_t at) {
    if (at >= size)
        return size;
    const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
    const std::uint64_t lfAt = lf ? static_cast<std::uint64_t>(lf - data) : size;
    const auto* cr = static_cast<const char*>(std::memchr(data + at, '\r', lfAt - at));
    if (cr != nullptr)
        return static_cast<std::uint64_t>(cr - data) + 1 + (cr + 1 == lf ? 1 : 0);
    return lf ? lfAt + 1 : size;
}

// Where a content of `size` bytes is cut in two: after the first break from the middle on.
std::uint64_t splitOf(const char* data, std::uint64_t size) {
    return size < kParallelBytes ? size : afterBreak(data, size, size / 2);
}

// One part's scan: its breaks up to its first NUL, that NUL, its first byte of 0x80 or more.
struct PartScan {
    std::uint64_t ends = 0;
    std::uint64_t nul;   // part's end: none
    std::uint64_t high;  // part's end: none
    bool stopped = false;
};

PartScan scanPart(const char* data, std::uint64_t from, std::uint64_t to,
                  const std::atomic<bool>* stop) {
    PartScan part{0, to, to};
    for (std::uint64_t at = from; at < to;) {
        if (raised(stop)) {
            part.stopped = true;
            return part;
        }
        std::uint64_t end = afterBreak(data, to, at + std::min(kStep, to - at) - 1);
        const auto* nul = static_cast<const char*>(std::memchr(data + at, 0, end - at));
        if (nul != nullptr)
            end = static_cast<std::uint64_t>(nul - data);
        bool high = false;
        part.ends += countLineEnds(data + at, end - at, part.high == to ? &high : nullptr);
        if (high)
            part.high = at + firstHighByte(data + at, end - at);
        if (nul != nullptr) {
            part.nul = end;
            break;
        }
        at = end;
    }
    return part;
}

}  // namespace

std::optional<ContentScan> scanContent(const char* bytes, std::uint64_t size,
                                       const std::atomic<bool>* stop) {
    const std::uint64_t split = splitOf(bytes, size);
    PartScan parts[2];
    runParts(split < size ? 2 : 1, [&](std::size_t k) {
        parts[k] = k == 0 ? scanPart(bytes, 0, split, stop) : scanPart(bytes, split, size, stop);
    });
    if (parts[0].stopped || parts[1].stopped || raised(stop))
        return std::nullopt;
    const bool nulFirst = parts[0].nul < split;
    const std::uint64_t contentSize = nulFirst ? parts[0].nul : split < size ? parts[1].nul : split;
    const std::uint64_t lineEnds = parts[0].ends + (nulFirst ? 0 : parts[1].ends);
    std::uint64_t high = parts[0].high < split ? parts[0].high : parts[1].high;
    return ContentScan{contentSize, nulFirst ? contentSize : split, parts[0].ends, lineEnds,
                       std::min(high, contentSize)};
}

std::optional<std::uint64_t> indexLines(const char* bytes, const ContentScan& scan,
                                        std::uint64_t* starts, const std::atomic<bool>* stop) {
    // Each step starts at a line start; its first entry overwrites the last of the step before,
    // which is that same offset.
    auto indexPart = [&](std::uint64_t from, std::uint64_t to, std::uint64_t* out) {
        std::uint64_t written = 1;
        out[0] = from;
        for (std::uint64_t at = from; at < to;) {
            if (raised(stop))
                return written;
            const std::uint64_t end = afterBreak(bytes, to, at + std::min(kStep, to - at) - 1);
            written += indexLineStarts(bytes + at, end - at, out + written - 1, at) - 1;
            at = end;
        }
        return written;
    };
    const std::uint64_t size = scan.contentSize;
    if (scan.split >= size) {
        const std::uint64_t count = indexPart(0, size, starts);
        if (raised(stop))
            return std::nullopt;
        return count;
    }
    // The first part ends with a break: its entries are 0 and one after each break, the last
    // being `split`, the start of the second part's first line. The second part's entries begin
    // with its second line, so that no entry is written by both threads.
    std::uint64_t secondCount = 0;
    runParts(2, [&](std::size_t k) {
        if (k == 0)
            indexPart(0, scan.split, starts);
        else
            secondCount =
                indexPart(afterBreak(bytes, size, scan.split), size, starts + scan.firstEnds + 1);
    });
    if (raised(stop))
        return std::nullopt;
    return scan.firstEnds + 1 + secondCount;
}

}  // namespace narrowby
