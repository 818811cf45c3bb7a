// The keyword filter: the program's one search.
//
// Keyword text is parsed into lower-cased terms in the file's code page, then the lines are
// taken in file order and a line is listed when it holds every term (MatchMode::All) or at least
// one (MatchMode::Any), compared after lower-casing both sides, each occurrence counting only
// where it starts on a character boundary of the line. The scan ends as soon as `maxView` lines
// are listed; with a limit of 0 or less it ends after the first line.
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

#include "core/code_page.h"
#include "core/line_store.h"
#include "core/reading_scan.h"
#include "core/text_fold.h"

namespace narrowby {

enum class MatchMode { All, Any };

// The terms of the keyword box's text as typed (UTF-8), for a file in `codePage`: the text is
// split at half-width and full-width spaces, each piece is encoded into the code page and
// lower-cased; empty pieces give no term. Terms keep their order, and a term typed twice is held
// twice. A piece the code page cannot represent becomes the term "\0": no stored line holds NUL
// (it ends a file's content), so such a term counts as a term yet matches no line. With `none`
// the typed bytes are taken as they stand, as parseKeywords takes them. With folds, terms are
// in the search form of `fold` (text_fold.h) instead of merely lower-cased.
std::vector<std::string> termsFromTypedText(std::string_view utf8, const CodePage& codePage,
                                            FoldOptions fold = {});

// The same split for keyword text already in the code page's bytes: at half-width spaces and at
// the code page's full-width space, each on a character boundary.
std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage,
                                       FoldOptions fold = {});

struct FilterResult {
    std::vector<std::string> terms;  // the terms searched for
    // The terms' readings, ready to be looked for (match_spans.h); null without readings.
    std::shared_ptr<const ReadingSets> readingSets;
    std::vector<LineIndex> lines;  // listed lines, in file order
    bool complete = true;          // false: stopped on request; `lines` is then a part
};

// `terms` are lower-cased terms in the store's code page, as the two functions above give them
// (with the same `fold`). With folds each line is compared in search form: folded, then
// lower-cased. A big store is scanned by two threads, each over one half of its lines; the result
// is the same as one thread's. Raising `stop` (from any thread) ends the run soon with
// `complete` false. With `readings`, the terms that have them match by their readings.
FilterResult runFilter(const LineStore& store, std::vector<std::string> terms, MatchMode mode,
                       std::int32_t maxView, FoldOptions fold = {},
                       const std::atomic<bool>* stop = nullptr, TermReadings readings = {});

}  // namespace narrowby
