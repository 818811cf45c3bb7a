// Parses arbitrary keyword text in each code page and filters a small store with it.
//
// Input layout: byte 0 picks the mode (bit 0), the limit (bits 1-3) and the folds (bit 4 width,
// bit 5 kana), byte 1 is the length of the keyword text that follows, and the remaining bytes are
// the file's content.
//
// Checks: character boundaries and the aligned search equal a literal reading of each code page's
// rule (cp932, euc-jp, utf-8, none); the parse equals a literal, step-by-step reading of the
// parsing rule; every term is non-empty, holds no space on a character boundary and is already in
// search form; the filter lists exactly the lines that a plain scan lists (put each line in search
// form by a literal walk over the fold's list, look for each term on character boundaries, stop
// at the limit); and the match spans of every listed line, whole and within a byte limit, are
// those a plain painting of every occurrence gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/filter/match_spans.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "every_way.h"
#include "reference.h"

namespace {

using narrowby::CodePage;
using narrowby::CodePageId;
using narrowby::MatchMode;
using narrowby::test::referenceFilter;

void require(bool condition, const char* what, const CodePage& codePage) {
    if (!condition) {
        std::fprintf(stderr, "keyword parser (%.*s): %s\n",
                     static_cast<int>(codePage.name().size()), codePage.name().data(), what);
        std::abort();
    }
}

// The parsing rule taken literally: replace full-width spaces one at a time from the start,
// split at half-width spaces on character boundaries, lower-case, drop empty pieces.
std::vector<std::string> referenceParse(std::string_view keywordText, const CodePage& cp,
                                        narrowby::FoldOptions fold) {
    std::string copy(keywordText);
    const std::string_view fullWidth = cp.fullWidthSpace();
    for (;;) {
        const std::size_t at = cp.findAligned(copy, fullWidth);
        if (at == std::string_view::npos)
            break;
        copy.erase(at, cp.isLeadByte(static_cast<std::uint8_t>(copy[at])) ? fullWidth.size() : 1);
        copy.insert(at, " ");
    }
    std::vector<std::string> pieces;
    while (!copy.empty()) {
        const std::size_t space = cp.findAligned(copy, " ");
        if (space == std::string_view::npos) {
            pieces.push_back(copy);
            copy.clear();
        } else {
            pieces.push_back(copy.substr(0, space));
            copy.erase(0, space + 1);
        }
    }
    std::vector<std::string> terms;
    for (const std::string& piece : pieces) {
        if (!piece.empty())
            terms.push_back(narrowby::test::referenceSearchForm(piece, cp, fold));
    }
    return terms;
}

void checkTerms(const std::vector<std::string>& terms, const CodePage& cp,
                narrowby::FoldOptions fold) {
    std::vector<std::uint8_t> starts;
    for (const std::string& term : terms) {
        require(!term.empty(), "empty term", cp);
        cp.characterStarts(term, starts);
        for (std::size_t i = 0; i < term.size(); ++i) {
            require(!(starts[i] && term[i] == ' '), "half-width space on a boundary in a term", cp);
        }
        require(cp.findAligned(term, cp.fullWidthSpace()) == std::string_view::npos,
                "full-width space left in a term", cp);
        require(cp.lowered(term) == term, "term is not lower-cased", cp);
        require(narrowby::test::referenceSearchForm(term, cp, fold) == term,
                "term is not in search form", cp);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const std::int32_t kLimits[] = {500, 1,  2, 3,
                                           0,   -1, 7, std::numeric_limits<std::int32_t>::min()};
    const MatchMode mode = (data[0] & 1) != 0 ? MatchMode::Any : MatchMode::All;
    const std::int32_t maxView = kLimits[(data[0] >> 1) & 7];
    const narrowby::FoldOptions fold{.width = (data[0] & 0x10) != 0, .kana = (data[0] & 0x20) != 0};
    const std::size_t keywordSize = std::min<std::size_t>(data[1], size - 2);
    const std::string_view keywordText(reinterpret_cast<const char*>(data + 2), keywordSize);
    const std::string_view content(reinterpret_cast<const char*>(data + 2 + keywordSize),
                                   size - 2 - keywordSize);

    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        const CodePage& cp = CodePage::get(id);
        std::vector<std::uint8_t> starts;
        cp.characterStarts(content, starts);
        require(std::vector<bool>(starts.begin(), starts.end()) ==
                    narrowby::test::referenceCharacterStarts(content, id),
                "character starts differ from the rule", cp);
        require(cp.findAligned(content, keywordText) ==
                    narrowby::test::referenceFindAligned(content, keywordText, id),
                "aligned search differs from the rule", cp);
        const std::vector<std::string> terms = narrowby::parseKeywords(keywordText, cp, fold);
        require(terms == referenceParse(keywordText, cp, fold), "parse differs from the rule", cp);
        checkTerms(terms, cp, fold);

        // The same text taken as typed UTF-8 must give terms with the same properties.
        checkTerms(narrowby::termsFromTypedText(keywordText, cp, fold), cp, fold);

        narrowby::LineStore store;
        require(static_cast<bool>(store.assign(content, id)), "assign failed", cp);
        // Every way the filter can run the query lists the same lines (every_way.h).
        const std::vector<narrowby::test::Way> ways =
            narrowby::test::everyWay(store, terms, {.mode = mode, .folds = fold, .limit = maxView});
        require(narrowby::test::differences(ways).empty(),
                "the filter's strategies or kernels list different lines", cp);
        const narrowby::FilterResult& result = ways.front().result;
        require(result.terms == terms, "filter reports other terms than the parse", cp);
        require(result.lines == referenceFilter(store, terms, mode, maxView, fold),
                "filter lists other lines than a plain scan", cp);

        narrowby::MatchSpanFinder spans(terms, cp, fold);
        for (const narrowby::LineIndex index : result.lines) {
            const std::string_view line = store.line(index);
            require(spans.find(line) == narrowby::test::referenceSpans(line, terms, cp, fold),
                    "spans differ from the painting", cp);
            const std::size_t limit = line.size() / 2;
            require(spans.find(line, limit) ==
                        narrowby::test::referenceSpans(line, terms, cp, fold, limit),
                    "spans within a limit differ from the painting", cp);
        }
    }
    return 0;
}
