// ScanPlan: how one query is scanned over one store. planScan() chooses it once, from the query,
// the store's content and the tuning, before any line is read; the scan switches on its strategy
// once (LineScan::run), and every share of a big store runs the same plan (line_shares.h). Every
// strategy decides its lines by the same rule (line_rule.h) and differs only in how it finds the
// lines to ask about, so all give the same lines; the tests hold each to the reference.
//
// The strategies, and when each is chosen (the measured constants are in scan_costs.h):
//   EveryLine         no term and no excluded term: every line qualifies and nothing is read.
//   Sweep             the content read once in blocks of 64 places, the candidates of every term
//                     and excluded term in a block as bits, and each line settled by the bits
//                     inside it (line_sweep.cpp, line_settler.h). Possible where each term and
//                     excluded term has finders that stop wherever it may start (slotFinders);
//                     chosen there when the candidates that lead to lines (in AND mode the rarest
//                     term's, in OR mode every term's, with excluded terms alone theirs) come at
//                     least kSweepCandidatesPerLine times a line.
//   Candidates        a finder per term (in AND mode the rarest term's alone: it stands in every
//                     listed line) skips to the next place its term may start; each place is
//                     checked where it stands and, when it holds the term, its line decided. The
//                     usual way without folds; with folds, an OR whose line finders would land on
//                     lines at most places (kDenseFoldedLines), each term's first spellings its
//                     finders.
//   FoldedCandidates  with folds: line finders whose hits lie in every line that can qualify
//                     (folded_finders.h); each line a hit lands in is checked whole.
//   ExclusionsOnly    excluded terms alone: their finders; the lines between two hits hold none of
//                     them and are listed as they stand, each line a hit lands in is checked.
//   Readings          terms with readings (romaji): the literals that lead to the readings,
//                     found in one pass by the multi-literal matcher; each line one lands on is
//                     checked whole. The only strategy that knows readings.
// Only the filter's own sources include this.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/filter/candidate_finder.h"
#include "core/filter/folded_finders.h"
#include "core/filter/line_matcher.h"
#include "core/filter/scan_query.h"
#include "core/filter/search_options.h"
#include "core/romaji/literal_matcher.h"
#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"

namespace narrowby {

struct ScanPlan {
    explicit ScanPlan(ScanQuery scanned) : query(std::move(scanned)) {}

    ScanQuery query;
    ScanStrategy strategy = ScanStrategy::EveryLine;
    // Candidates: finders each of which stops where its term, finderTerm[i], may start.
    // FoldedCandidates and ExclusionsOnly: finders whose hits lie in every line to check.
    std::vector<CandidateFinder> finders;
    std::vector<std::size_t> finderTerm;
    // Per term and then per excluded term, finders that stop wherever it may start; empty where
    // some term has none (with folds, a FoldedTermFinder that is not direct), a term has readings,
    // or there are more than 64 of them. With them a query can be swept, and the lines the other
    // strategies land on are settled by all their candidates at once.
    std::vector<std::vector<CandidateFinder>> slotFinders;
    // What LineMatcher looks with: without folds and readings a finder per term and excluded term,
    // with folds a FoldedTermFinder each.
    std::vector<CandidateFinder> matchFinders;
    std::vector<FoldedTermFinder> foldedMatchFinders;
    // Readings: the literals that lead to the lines worth checking, and their matcher.
    CandidateLiterals readingLiterals;
    std::unique_ptr<LiteralMatcher> readingMatcher;
    // The estimate the choice rested on: the candidates that lead to lines, per line.
    double leadingPerLine = 0;

    MatcherAids matcherAids() const { return {&matchFinders, &foldedMatchFinders}; }
};

// The plan for `query` over `store` (`readings`: the terms' readings, which query.readings was
// made of). With tuning.force, that strategy where it suits the query; tuning.plainKernels makes
// every finder run the plain kernels.
ScanPlan planScan(const LineStore& store, ScanQuery query, const TermReadings& readings,
                  const FilterTuning& tuning);

// Whether `strategy` can scan the query of `plan` (and so may be forced on it).
bool suits(ScanStrategy strategy, const ScanPlan& plan);

}  // namespace narrowby
