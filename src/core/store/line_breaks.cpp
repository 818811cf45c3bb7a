#include "core/store/line_breaks.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/vector_kernels.h"

namespace narrowby {

namespace {

// A line ends at every LF and at every CR that no LF follows (the LF of a CR LF ends it).
bool endsLine(const char* data, std::uint64_t size, std::uint64_t at) {
    return data[at] == '\n' || (data[at] == '\r' && !(at + 1 < size && data[at + 1] == '\n'));
}

// Bit i set where data[i] ends a line; reads data[0..32], so needs 33 readable bytes.
__attribute__((target("avx2"))) std::uint32_t lineEndMask(const char* data) {
    const __m256i lfVector = _mm256_set1_epi8('\n');
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 1));
    const __m256i lf = _mm256_cmpeq_epi8(block, lfVector);
    const __m256i cr = _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r'));
    const __m256i crLf = _mm256_and_si256(cr, _mm256_cmpeq_epi8(after, lfVector));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(lf, _mm256_andnot_si256(crLf, cr))));
}

// Calls `onEnd` with the offset of every line end in order; returns where it stopped.
template <typename OnEnd>
__attribute__((target("avx2,popcnt"))) std::uint64_t forEachLineEndAvx2(const char* data,
                                                                        std::uint64_t size,
                                                                        OnEnd&& onEnd) {
    std::uint64_t base = 0;
    for (; base + 33 <= size; base += 32) {
        for (std::uint32_t mask = lineEndMask(data + base); mask != 0; mask &= mask - 1) {
            onEnd(base + static_cast<std::uint64_t>(std::countr_zero(mask)));
        }
    }
    return base;
}

// Counts the line ends of whole blocks of 32 bytes; stops before the first block that holds a NUL
// (the bytes from that block on are left to the plain loop). `done` is set to where it stopped.
__attribute__((target("avx2,popcnt"))) std::uint64_t countLineEndsAvx2(const char* data,
                                                                       std::uint64_t size,
                                                                       std::uint64_t& done) {
    std::uint64_t count = 0;
    const __m256i zero = _mm256_setzero_si256();
    for (done = 0; done + 33 <= size; done += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + done));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, zero)) != 0)
            break;
        count += static_cast<std::uint64_t>(std::popcount(lineEndMask(data + done)));
    }
    return count;
}

}  // namespace

std::uint64_t countLineEndsToNul(const char* data, std::uint64_t size, std::uint64_t& nul) {
    std::uint64_t done = 0;
    std::uint64_t count =
        processKernels() == Kernels::Vector ? countLineEndsAvx2(data, size, done) : 0;
    // The rest, up to the first NUL.
    const auto* found = static_cast<const char*>(std::memchr(data + done, 0, size - done));
    nul = found != nullptr ? static_cast<std::uint64_t>(found - data) : size;
    for (; done < nul; ++done)
        count += endsLine(data, nul, done);
    return count;
}

std::uint64_t countLinesToNul(const char* data, std::uint64_t size) {
    std::uint64_t nul = 0;
    const std::uint64_t breaks = countLineEndsToNul(data, size, nul);
    return breaks + (nul > 0 && data[nul - 1] != '\n' && data[nul - 1] != '\r' ? 1 : 0);
}

std::uint64_t indexBreaks(const char* data, std::uint64_t size, std::uint64_t* after,
                          std::uint64_t room, std::uint64_t base) {
    std::uint64_t count = 0;
    auto onEnd = [&](std::uint64_t at) {
        if (count < room)
            after[count++] = base + at + 1;
    };
    std::uint64_t done =
        processKernels() == Kernels::Vector ? forEachLineEndAvx2(data, size, onEnd) : 0;
    for (; done < size; ++done) {
        if (endsLine(data, size, done))
            onEnd(done);
    }
    return count;
}

std::uint64_t indexLineStarts(const char* data, std::uint64_t size, std::uint64_t* starts,
                              std::uint64_t room, std::uint64_t base) {
    starts[0] = base;
    // One entry is kept for the content's end.
    std::uint64_t count = 1 + indexBreaks(data, size, starts + 1, room - 2, base);
    if (starts[count - 1] < base + size)
        starts[count++] = base + size;
    return count;
}

std::uint64_t afterBreak(const char* data, std::uint64_t size, std::uint64_t at) {
    // Looked for a window at a time, so that a content of lone CRs is not searched to its end for
    // an LF.
    constexpr std::uint64_t kWindow = 4096;
    for (std::uint64_t from = at; from < size; from += kWindow) {
        const std::uint64_t end = std::min(size, from + kWindow);
        const auto* lf = static_cast<const char*>(std::memchr(data + from, '\n', end - from));
        const std::uint64_t lfAt = lf ? static_cast<std::uint64_t>(lf - data) : end;
        const auto* cr = static_cast<const char*>(std::memchr(data + from, '\r', lfAt - from));
        if (cr != nullptr) {
            const auto crAt = static_cast<std::uint64_t>(cr - data);
            return crAt + (crAt + 1 < size && data[crAt + 1] == '\n' ? 2 : 1);
        }
        if (lf != nullptr)
            return lfAt + 1;
    }
    return size;
}

}  // namespace narrowby
