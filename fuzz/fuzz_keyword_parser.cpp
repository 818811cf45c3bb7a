// Parses arbitrary keyword text in each code page and filters a small store with it.
//
// Input layout: byte 0 picks the mode (bit 0) and the limit (bits 1-3), byte 1 is the length of
// the keyword text that follows, and the remaining bytes are the file's content.
//
// Checks: character boundaries and the aligned search equal a literal reading of each code page's
// rule (cp932, euc-jp, utf-8, none); the parse equals a literal reading of the parsing rule; every
// term is non-empty, holds no space on a character boundary and is already lower-cased; and the
// filter lists exactly the lines that a plain scan lists (lower-case each line, look for each
// term on character boundaries, stop at the limit).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/text_codec.h"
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
std::vector<std::string> referenceParse(std::string_view keywordText, const CodePage& cp) {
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
    for (std::string& piece : pieces) {
        cp.lowerInPlace(piece.data(), piece.size());
        if (!piece.empty())
            terms.push_back(piece);
    }
    return terms;
}

void checkTerms(const std::vector<std::string>& terms, const CodePage& cp) {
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
        const std::vector<std::string> terms = narrowby::parseKeywords(keywordText, cp);
        require(terms == referenceParse(keywordText, cp), "parse differs from the rule", cp);
        checkTerms(terms, cp);

        // The same text taken as typed UTF-8 must give terms with the same properties.
        checkTerms(narrowby::termsFromTypedText(keywordText, cp), cp);

        narrowby::LineStore store;
        require(static_cast<bool>(store.assign(content, id)), "assign failed", cp);
        const narrowby::FilterResult result = narrowby::runFilter(store, terms, mode, maxView);
        require(result.terms == terms, "filter reports other terms than the parse", cp);
        require(result.lines == referenceFilter(store, terms, mode, maxView),
                "filter lists other lines than a plain scan", cp);
    }
    return 0;
}
