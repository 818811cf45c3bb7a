// Plain readings of the core's rules, written for clarity rather than speed, that the tests and
// the fuzz targets hold the fast code against.
//
// Invariants: each reading follows its rule literally, one step at a time, and uses nothing of
// the core but the pieces that are checked on their own (lower-casing and the character-aligned
// search of a code page); nothing here needs a test framework, so the fuzz targets include it
// as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/keyword_filter.h"
#include "core/line_store.h"

namespace narrowby::test {

// The splitting rule: one forward scan in which CR LF, a lone CR and a lone LF each end a line,
// a break at the very end adds no empty line, and the end of the bytes acts as a NUL, so nothing
// from the first NUL on is content.
inline std::vector<std::string> referenceSplit(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : '\0'; };
    while (at(i) != '\0') {
        const std::size_t start = i;
        while (at(i) != '\0' && at(i) != '\n' && at(i) != '\r')
            ++i;
        lines.emplace_back(bytes.substr(start, i - start));
        if (at(i) == '\r')
            ++i;
        if (at(i) == '\n')
            ++i;
    }
    return lines;
}

// The filter as a plain scan over already parsed terms: every line is lower-cased and every term
// looked for in it on character boundaries; the scan stops once as many lines are listed as the
// limit allows, and a limit of 0 or less still examines the first line.
inline std::vector<LineIndex> referenceFilter(const LineStore& store,
                                              const std::vector<std::string>& terms, MatchMode mode,
                                              std::int32_t maxView) {
    const CodePage& cp = store.codePage();
    std::vector<LineIndex> listed;
    for (LineIndex i = 0; i < store.lineCount(); ++i) {
        const std::string lowered = cp.lowered(store.line(i));
        std::size_t hits = 0;
        for (const std::string& term : terms) {
            if (cp.findAligned(lowered, term) != std::string_view::npos)
                ++hits;
        }
        if (hits >= terms.size() || (mode == MatchMode::Any && hits >= 1))
            listed.push_back(i);
        if (static_cast<std::int64_t>(listed.size()) >= maxView)
            break;
    }
    return listed;
}

// Keyword text in the code page's bytes, filtered as the window filters typed text.
inline FilterResult filterText(const LineStore& store, std::string_view keywordText, MatchMode mode,
                               std::int32_t maxView) {
    return runFilter(store, parseKeywords(keywordText, store.codePage()), mode, maxView);
}

}  // namespace narrowby::test
