// What a search is asked for besides its typed text: the options the window's search session
// owns and the command-line filter takes from its arguments, handed as one value to the parser
// (query.h), the filter and the counts (keyword_filter.h).
#pragma once

#include <cstdint>
#include <optional>

#include "core/text/text_fold.h"

namespace narrowby {

// Whether a line must hold every term (All, AND) or at least one (Any, OR).
enum class MatchMode { All, Any };

struct SearchOptions {
    MatchMode mode = MatchMode::All;
    FoldOptions folds{};      // widths and kana matched alike, on top of lower-casing
    bool exclusions = false;  // "-term" (or "－term") leaves out the lines holding term
    bool romaji = false;      // terms typed in romaji also match their readings
    // At most this many lines are listed; with 0 or less only the first line is looked at.
    std::int32_t limit = 500;
};

// The ways the filter can find the lines a query lists (scan_plan.h tells each and when it is
// chosen).
enum class ScanStrategy {
    EveryLine,
    Sweep,
    Candidates,
    FoldedCandidates,
    ExclusionsOnly,
    Readings
};

// How a filter runs inside, for the tests that hold every way to the same rule: a strategy to use
// instead of the chosen one (where it suits the query; otherwise the chosen one runs), and the
// plain kernels instead of the vector ones.
struct FilterTuning {
    std::optional<ScanStrategy> force;
    bool plainKernels = false;
};

}  // namespace narrowby
