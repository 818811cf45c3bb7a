// One scan of the keyword filter over a share of a store's lines, in file order, with the finders
// and matchers the filter chose for its query (keyword_filter.cpp). Only the filter's own sources
// include this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/candidate_blocks.h"
#include "core/filter/candidate_finder.h"
#include "core/filter/keyword_filter.h"
#include "core/filter/line_matcher.h"
#include "core/romaji/literal_matcher.h"
#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"

namespace narrowby {

// Where a scan's lines go: their indices to `lines` (unless null: only counted), and how many.
struct Listing {
    std::vector<LineIndex>* lines;
    std::uint64_t count = 0;
};

// One scan over the lines [first, last) of a store, in file order.
struct LineScan {
    const LineStore& store;
    const std::vector<std::string>& terms;
    const std::vector<std::string>& excluded;
    // AND: the rarest term's; OR: one per term, or with folds one per spelling of each term's
    // first character. Each stops where its term may start.
    const std::vector<CandidateFinder>& finders;
    const std::vector<std::size_t>& finderTerm;  // the term each finder looks for
    MatchMode mode;
    std::uint64_t limit;
    const TextFold* fold;  // null: no folds
    // With folds, unless `finders` are given, finders whose hits lie in every line that can
    // qualify (folded_finders.h); a hit tells the line, not where a term starts in it.
    const std::vector<CandidateFinder>& foldedFinders;
    // With excluded terms alone, finders whose hits lie in every line that holds one of them.
    const std::vector<CandidateFinder>& exclusionFinders;
    // Without folds, a finder for each term and then each excluded term, for LineMatcher; with
    // folds, the same as folded finders.
    const std::vector<CandidateFinder>& matchFinders;
    const std::vector<FoldedTermFinder>& foldedMatchFinders;
    const std::atomic<bool>* stop;    // the caller's: give up as soon as possible
    const std::atomic<bool>* enough;  // raised once the earlier shares' lines fill the limit
    // With readings: each term's, and the matcher of the literals that lead to candidate lines.
    const ReadingSets* readingSets;
    const LiteralMatcher* readingCandidates;
    const std::vector<std::size_t>* wholeTerm;  // CandidateLiterals::wholeTerm
    // Null, or the finders of each term and then each excluded term, which stop wherever it may
    // start (with folds, the firsts() of direct FoldedTermFinders): the lines a scan over
    // candidates lands on are then settled by all of them at once (line_settler.h), and a dense
    // query (`sweepLines`) is a sweep.
    const std::vector<std::vector<CandidateFinder>>* slotFinders;
    bool sweepLines;
    // The store's bytes and line starts, looked up once.
    const char* base = store.content().data();
    const std::uint64_t* starts = store.lineStarts();

    // Listed lines, at most `limit`; false when stopped before the end.
    //
    // Where candidates are rare, each finder skips ahead to its next candidate on its own, and
    // the earliest is checked. Where they are dense (one lies within a block of where the scan
    // stood), asking every finder again after each listed line would cost more than the lines:
    // the scan then looks at blocks of 64 places, each with every finder's candidates in it, and
    // checks them in order, going on in the same block after a listed line.
    bool run(LineIndex first, LineIndex last, Listing& listed) const;

    // The sweep over blocks of 64 places, each line settled by its terms' candidates in them
    // (line_sweep.cpp); at most 64 terms and excluded terms together.
    bool sweep(LineIndex first, LineIndex last, Listing& listed) const;

    // The scan over the hits of a set of finders, each line a hit lands on checked whole: with
    // folds, the terms' finders; with excluded terms alone, theirs (`listBetween`), and the lines
    // before the line a hit lands on are listed as they stand, since they hold none of them.
    bool runCandidates(LineIndex first, LineIndex last, Listing& listed,
                       const std::vector<CandidateFinder>& finderSet, bool listBetween) const;

    // The scan with readings: each line a candidate literal lands on is checked whole. The
    // content is passed to the matcher in stretches, so a stop is heard between them.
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
