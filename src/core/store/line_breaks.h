// The line breaks of a content: how many there are, and where the lines they end start. CR LF, a
// lone CR and a lone LF each end a line. Both use AVX2 where the processor has it and plain loops
// elsewhere; the two give the same answers.
#pragma once

#include <cstdint>

namespace narrowby {

// Number of line breaks (CR LF, lone CR, lone LF) up to the first NUL among the `size` bytes,
// found in the same pass: `nul` is its offset, or `size` when there is none; a CR just before it
// ends a line.
std::uint64_t countLineEndsToNul(const char* data, std::uint64_t size, std::uint64_t& nul);

// Number of lines up to the first NUL among the `size` bytes, as indexLineStarts lists them: one
// a line break, and a last one that no break ends.
std::uint64_t countLinesToNul(const char* data, std::uint64_t size);

// Writes to `after` the offset just after every line break, plus `base`, at most `room` of them,
// and returns how many it wrote (every break, or `room` when there are more). The room bounds
// the writes whatever the bytes read now: those of a mapped file written meanwhile may hold more
// breaks than a count a moment before found.
std::uint64_t indexBreaks(const char* data, std::uint64_t size, std::uint64_t* after,
                          std::uint64_t room, std::uint64_t base);

// Writes to `starts` the offset of every line start and, last, `size`, each plus `base`, at most
// `room` entries (room >= 2; the breaks plus 2 take them all), and returns how many it wrote
// (the line count plus one). CR LF, a lone CR and a lone LF each end a line, and a break at the
// very end adds no empty line.
std::uint64_t indexLineStarts(const char* data, std::uint64_t size, std::uint64_t* starts,
                              std::uint64_t room, std::uint64_t base = 0);

// Just after the first line break at or after `at` among `size` bytes (a CR LF taken whole, a CR
// at the very end taken alone); `size` when there is none. Where content is cut into parts that
// each start a line.
std::uint64_t afterBreak(const char* data, std::uint64_t size, std::uint64_t at);

}  // namespace narrowby
