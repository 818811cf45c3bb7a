// The keyword filter: the program's one search.
//
// Keyword text is parsed into lower-cased terms in the file's code page (query.h), then
// the lines are taken in file order and a line is listed when it holds every term
// (MatchMode::All) or at least one (MatchMode::Any) and none of the excluded terms, compared after
// lower-casing both sides, each occurrence counting only where it starts on a character boundary
// of the line. The scan ends as soon as `maxView` lines are listed; with a limit of 0 or less it
// ends after the first line.
//
// The result is the listed lines' indices into the store, in file order; the caller shows them
// without copying a line. The scan never lower-cases the whole buffer: it looks for raw bytes
// that could match a term and checks each line it lands on by the exact rule above.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/query.h"
#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

enum class MatchMode { All, Any };

struct FilterResult {
    std::vector<std::string> terms;     // the terms searched for
    std::vector<std::string> excluded;  // the excluded terms
    // The terms' readings, ready to be looked for (match_spans.h); null without readings.
    std::shared_ptr<const ReadingSets> readingSets;
    std::vector<LineIndex> lines;  // listed lines, in file order
    bool complete = true;          // false: stopped on request; `lines` is then a part
};

// The query's terms are in search form in the store's code page, as query.h gives them
// (with the same `fold`). With folds each line is compared in search form: folded, then
// lower-cased. A big store is scanned in shares of its lines on several threads (line_shares.h);
// the result is the same as one thread's. Raising `stop` (from any thread) ends the run soon with
// `complete` false. With `readings`, the ordinary terms that have them match by their readings;
// the excluded terms never have readings.
FilterResult runFilter(const LineStore& store, Query query, MatchMode mode, std::int32_t maxView,
                       FoldOptions fold = {}, const std::atomic<bool>* stop = nullptr,
                       TermReadings readings = {});
// The same without excluded terms.
FilterResult runFilter(const LineStore& store, std::vector<std::string> terms, MatchMode mode,
                       std::int32_t maxView, FoldOptions fold = {},
                       const std::atomic<bool>* stop = nullptr, TermReadings readings = {});

// How many lines a query lists with no limit and, with `eachTerm`, in how many lines each of its
// terms stands on its own (in term order; otherwise `perTerm` is empty). The total costs what the
// unlimited filter costs (the same scan, without keeping the lines), each term's count what a
// filter by that term alone costs. `complete` false: stopped on request, the counts are a part.
struct MatchCounts {
    std::uint64_t lines = 0;
    std::vector<std::uint64_t> perTerm;
    bool complete = true;
};
MatchCounts countMatches(const LineStore& store, const Query& query, MatchMode mode,
                         FoldOptions fold = {}, const std::atomic<bool>* stop = nullptr,
                         bool eachTerm = true, const TermReadings& readings = {});

}  // namespace narrowby
