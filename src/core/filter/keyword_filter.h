// The keyword filter: the program's one search.
//
// Keyword text is parsed into lower-cased terms in the file's code page (query.h), then the lines
// are taken in file order and a line is listed when it holds every term (MatchMode::All) or at
// least one (MatchMode::Any) and none of the excluded terms, compared after lower-casing both
// sides, each occurrence counting only where it starts on a character boundary of the line. The
// scan ends as soon as the limit's lines are listed; with a limit of 0 or less it ends after the
// first line.
//
// The result is the listed lines' indices into the store, in file order; the caller shows them
// without copying a line. The scan never lower-cases the whole buffer: it looks for raw bytes that
// could match a term and checks each line it lands on by the exact rule above.
//
// The filter's pieces (src/core/filter), from the query to the lines:
//   search_options.h   what a search is asked for: mode, folds, exclusions, romaji, limit
//   query.h            typed text -> terms and excluded terms in search form
//   scan_query.h       the query as the checks read it; line_rule.h, the rule that decides a line
//   scan_plan.h        WHERE A QUERY'S STRATEGY IS CHOSEN, and what each strategy is;
//                      scan_costs.h, the measured constants the choice weighs
//   line_scan.h        one scan of a share of the lines by the plan's strategy (line_scan.cpp,
//                      line_sweep.cpp); line_shares.h, the shares of a big store on several threads
//   line_matcher.h     the exact check of one line; line_settler.h, a line settled by the
//                      candidates of all its terms at once
//   candidate_finder.h where a term could start in raw bytes; candidate_blocks.h, 64 places of
//                      several finders at once; finder_union.h, several finders in one pass;
//                      candidate_set.h, the earliest of several finders; folded_finders.h, the
//                      finders of a folded term
//   match_spans.h      where the terms stand in one line, for painting
//   file_matches.h     a count or a listing over a file read in pieces (file_pieces.h), never
//                      loaded
// Romaji readings (src/core/romaji) and the text pieces (src/core/text: code pages, folds,
// character boundaries) are used here, never the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/filter/query.h"
#include "core/filter/search_options.h"
#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"

namespace narrowby {

struct FilterResult {
    std::vector<std::string> terms;     // the terms searched for
    std::vector<std::string> excluded;  // the excluded terms
    // The terms' readings, ready to be looked for (match_spans.h); null without readings.
    std::shared_ptr<const ReadingSets> readingSets;
    std::vector<LineIndex> lines;  // listed lines, in file order
    bool complete = true;          // false: stopped on request; `lines` is then a part
    ScanStrategy strategy = ScanStrategy::EveryLine;  // how the lines were found
};

// What a filter run is given besides its query and options.
struct FilterRun {
    // Raised (from any thread), the run ends soon with `complete` false.
    const std::atomic<bool>* stop = nullptr;
    // The ordinary terms' readings (romaji search): a term that has them also matches them. The
    // excluded terms never have readings.
    TermReadings readings{};
    // The lines before this one are not looked at: a filter that goes on where another, over the
    // same first lines, ended (a store that grows as it loads).
    LineIndex firstLine = 0;
    FilterTuning tuning{};
};

// The query's terms are in search form in the store's code page, as query.h gives them (with the
// same folds). With folds each line is compared in search form: folded, then lower-cased. A big
// store is scanned in shares of its lines on several threads (line_shares.h); the result is the
// same as one thread's. Of the options, the mode, the folds and the limit apply here.
FilterResult runFilter(const LineStore& store, Query query, const SearchOptions& options,
                       const FilterRun& run = {});

// How many lines a query lists with no limit and, with CountScope::EachTerm, in how many lines
// each of its terms stands on its own (in term order; otherwise `perTerm` is empty). The total
// costs what the unlimited filter costs (the same scan, without keeping the lines), each term's
// count what a filter by that term alone costs. `complete` false: stopped on request, the counts
// are a part.
enum class CountScope { Lines, EachTerm };
struct MatchCounts {
    std::uint64_t lines = 0;
    std::vector<std::uint64_t> perTerm;
    bool complete = true;
};
MatchCounts countMatches(const LineStore& store, const Query& query, const SearchOptions& options,
                         CountScope scope, const FilterRun& run = {});

// One query counted or listed over many stores of lines read in the same code page (the pieces of
// one file, file_pieces.h), its plan weighed once, on `sample`: lines(piece) is what countMatches
// of the piece gives, list(piece, limit) the lines runFilter of the piece with that limit (more
// than 0) lists, each on one thread; both may be asked from several threads at once.
struct ScanPlan;
class PieceSearch {
  public:
    PieceSearch(const LineStore& sample, const Query& query, const SearchOptions& options,
               const FilterRun& run = {});
    ~PieceSearch();
    PieceSearch(const PieceSearch&) = delete;
    PieceSearch& operator=(const PieceSearch&) = delete;

    std::uint64_t lines(const LineStore& piece) const;
    std::vector<LineIndex> list(const LineStore& piece, std::uint64_t limit) const;
    // Whether some line of `bytes` may be listed: false only where the plan's finders, whose
    // hits lie in every line that can be listed, stop nowhere in them. A piece it declines needs
    // no index.
    bool mayList(std::string_view bytes) const;
    const ScanPlan& plan() const { return *plan_; }

  private:
    ReadingSets readingSets_;  // what the plan's query reads the readings of
    std::unique_ptr<const ScanPlan> plan_;
};

}  // namespace narrowby
