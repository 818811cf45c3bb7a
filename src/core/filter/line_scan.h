// One scan of the keyword filter over a share of a store's lines, in file order, by the strategy
// of its plan (scan_plan.h). Only the filter's own sources include this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/filter/candidate_finder.h"
#include "core/filter/scan_plan.h"
#include "core/store/line_store.h"

namespace narrowby {

// Where a scan's lines go: their indices to `lines` (unless null: only counted), and how many.
struct Listing {
    std::vector<LineIndex>* lines;
    std::uint64_t count = 0;
};

// One scan over the lines [first, last) of a store, in file order.
struct LineScan {
    const LineStore& store;
    const ScanPlan& plan;
    std::uint64_t limit;
    const std::atomic<bool>* stop;    // the caller's: give up as soon as possible
    const std::atomic<bool>* enough;  // raised once the earlier shares' lines fill the limit
    // The store's bytes and line starts, looked up once.
    const char* base = store.content().data();
    const std::uint64_t* starts = store.lineStarts();

    // Listed lines, at most `limit`; false when stopped before the end. The one switch on the
    // plan's strategy.
    bool run(LineIndex first, LineIndex last, Listing& listed) const;

    // EveryLine: the lines as they come.
    bool listEvery(LineIndex first, LineIndex last, Listing& listed) const;

    // Sweep: blocks of 64 places, each line settled by its terms' candidates in them
    // (line_sweep.cpp).
    bool sweep(LineIndex first, LineIndex last, Listing& listed) const;

    // Candidates: where candidates are rare, each finder skips ahead to its next candidate on its
    // own, and the earliest is checked. Where they are dense (one lies within a block of where the
    // scan stood), asking every finder again after each listed line would cost more than the
    // lines: the scan then looks at blocks of 64 places, each with every finder's candidates in it,
    // and checks them in order, going on in the same block after a listed line.
    bool runCandidates(LineIndex first, LineIndex last, Listing& listed) const;

    // FoldedCandidates and ExclusionsOnly: the hits of the plan's line finders, each line a hit
    // lands on checked whole; with `listBetween` (excluded terms alone) the lines before the line
    // a hit lands on are listed as they stand, since they hold none of them.
    bool runLineFinders(LineIndex first, LineIndex last, Listing& listed, bool listBetween) const;

    // Readings: each line a candidate literal lands on is checked whole. The content is passed to
    // the matcher in stretches, so a stop is heard between them.
    bool runReadings(LineIndex first, LineIndex last, Listing& listed) const;

    // Lists `line` when it `qualifies`, and sets `from` to the next line's start; false when the
    // scan is done: the limit reached, or `line` its last.
    bool takeLine(bool qualifies, LineIndex line, LineIndex last, Listing& listed,
                  const char*& from) const;

    static bool raised(const std::atomic<bool>* flag);

    // The line holding content offset `offset`, at or after line `from`: most candidates lie in
    // the line looked at last or a few after it, so the search gallops forward from there.
    LineIndex lineOf(std::uint64_t offset, LineIndex from) const;
};

}  // namespace narrowby
