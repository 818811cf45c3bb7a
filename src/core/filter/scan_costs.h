// The measured constants the filter's plan (scan_plan.h) weighs its ways of scanning with, each
// with what it stands for. They were tuned on the 1 GB corpus of bench/ against the ways of
// scanning it chooses between (docs/performance.md); a wrong one makes a query slower, never its
// result different, since every way decides lines by the same rule.
#pragma once

#include <cstddef>

namespace narrowby::scan_costs {

// A sweep (the content read once in blocks, each line settled by every term's candidates in it)
// pays where the candidates that lead to lines are expected at least this often per line: below
// it, finding candidates one by one and checking their lines costs less than settling every line.
constexpr double kSweepCandidatesPerLine = 1.0;

// A folded OR whose line finders are estimated to cost more than this many passes per finder
// lands on lines at most places; its terms' first spellings are then rather checked where they
// stand (each settling its line when its term is held there).
constexpr double kDenseFoldedLines = 4.0;

// A pass over the content costs about as much as checking one line per this many positions: the
// weight of the lines a line finder lands on against its own pass.
constexpr double kLineCheckCost = 5000.0;

// From this size on, the lines a folded finder lands on are counted on a sample of the content (in
// kSampleChunks pieces of kSampleChunk bytes spread evenly) rather than estimated from byte
// counts: bytes that each look rare may stand together often (a Shift-JIS trail byte that is also
// an ASCII letter).
constexpr std::size_t kSampledContent = std::size_t{64} << 20;
constexpr std::size_t kSampleChunk = 4096;
constexpr std::size_t kSampleChunks = 256;

}  // namespace narrowby::scan_costs
