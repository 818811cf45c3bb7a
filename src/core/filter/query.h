// The terms of a search, from the keyword box's text.
//
// The text is split at half-width and full-width spaces; each piece gives one term, encoded into
// the file's code page and put in search form (lower-cased, and folded when folds are on). Terms
// keep their order, and a term typed twice is held twice.
//
// With exclusions on, a piece that starts with "-" (half-width hyphen-minus) or "－" (the
// full-width one an input method types) and holds at least one more byte is an excluded term: its
// rest, in search form, must stand in no listed line. A lone "-" or "－" stays an ordinary term,
// and so does every piece with exclusions off.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filter/search_options.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

// A search's terms by role: a listed line holds the `terms` (every one or any one, by the match
// mode; with none, every line qualifies by them) and none of the `excluded`.
struct Query {
    Query() = default;
    // A query of `terms`, and of `excluded` terms.
    Query(std::vector<std::string> terms_, std::vector<std::string> excluded_ = {})
        : terms(std::move(terms_)), excluded(std::move(excluded_)) {}

    std::vector<std::string> terms;
    std::vector<std::string> excluded;
    friend bool operator==(const Query&, const Query&) = default;
};

// The query of the keyword box's text as typed (UTF-8), for a file in `codePage`. A piece the code
// page cannot represent becomes the term "\0": no stored line holds NUL (it ends a file's
// content), so such a term counts as a term yet matches no line. With `none` the typed bytes are
// taken as they stand, as parseQuery takes them. Of the options, the folds and the exclusions
// apply.
Query queryFromTypedText(std::string_view utf8, const CodePage& codePage,
                         const SearchOptions& options);

// The same for keyword text already in the code page's bytes: split at half-width spaces and at
// the code page's full-width space, each on a character boundary; the full-width minus is the
// code page's own spelling of "－", where it has one.
Query parseQuery(std::string_view keywordText, const CodePage& codePage,
                 const SearchOptions& options);

// The ordinary terms alone, with exclusions off.
std::vector<std::string> termsFromTypedText(std::string_view utf8, const CodePage& codePage,
                                            FoldOptions fold = {});
std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage,
                                       FoldOptions fold = {});

}  // namespace narrowby
