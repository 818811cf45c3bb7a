// Plain readings of the core's rules, written for clarity rather than speed, that the tests and
// the fuzz targets hold the fast code against.
//
// Invariants: each reading follows its rule literally, one step at a time, and uses nothing of
// the core but the pieces that are checked on their own (lower-casing and the character-aligned
// search of a code page, and the list of a fold's sources and results); nothing here needs a test
// framework, so the fuzz targets include it as it stands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/code_page.h"
#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/match_spans.h"
#include "core/text_fold.h"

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

// The search form taken literally: walking the text's characters, at each character start the
// longest fold source (of the fold's own list) whose bytes stand there and end on a character
// boundary is replaced by its result; the whole is then lower-cased. `origin` gets, per result
// byte, the offset of the source it came from, and last the text's size.
inline std::string referenceSearchForm(std::string_view text, const CodePage& cp, FoldOptions fold,
                                       std::vector<std::size_t>* origin = nullptr) {
    std::vector<std::uint8_t> starts;
    cp.characterStarts(text, starts);
    auto boundary = [&](std::size_t k) { return k == text.size() || starts[k] != 0; };
    std::string out;
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < text.size();) {
        const std::pair<std::string, std::string>* best = nullptr;
        if (fold.any() && starts[i]) {
            for (const auto& pair : TextFold::get(cp, fold).pairs()) {
                const std::size_t n = pair.first.size();
                if (text.substr(i, n) == pair.first && boundary(i + n) &&
                    (best == nullptr || n > best->first.size()))
                    best = &pair;
            }
        }
        if (best != nullptr) {
            out += best->second;
            from.insert(from.end(), best->second.size(), i);
            i += best->first.size();
        } else {
            out += text[i];
            from.push_back(i++);
        }
    }
    from.push_back(text.size());
    if (origin != nullptr)
        *origin = from;
    return cp.lowered(out);
}

// The filter as a plain scan over already parsed terms: every line is put in search form
// (lower-cased, and folded when folds are on) and every term looked for in it on character
// boundaries; the scan stops once as many lines are listed as the limit allows, and a limit of 0
// or less still examines the first line.
inline std::vector<LineIndex> referenceFilter(const LineStore& store,
                                              const std::vector<std::string>& terms, MatchMode mode,
                                              std::int32_t maxView, FoldOptions fold = {}) {
    const CodePage& cp = store.codePage();
    std::vector<LineIndex> listed;
    for (LineIndex i = 0; i < store.lineCount(); ++i) {
        const std::string lowered = referenceSearchForm(store.line(i), cp, fold);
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

// The spans of a line painted one by one: every occurrence of every term in the search form,
// found at each character start by comparison, becomes a span of the line's bytes (only those
// starting before `byteLimit`); those of one term are joined where they overlap or touch; then,
// taking the spans by start (then term index), each paints the bytes not painted yet, and every
// run of bytes painted by one term is one span.
inline std::vector<MatchSpan> referenceSpans(std::string_view line,
                                             const std::vector<std::string>& terms,
                                             const CodePage& cp, FoldOptions fold = {},
                                             std::size_t byteLimit = kNoByteLimit) {
    std::vector<std::size_t> origin;
    const std::string form = referenceSearchForm(line, cp, fold, &origin);
    std::vector<std::uint8_t> starts;
    cp.characterStarts(form, starts);
    std::vector<MatchSpan> all;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const std::string& term = terms[t];
        std::vector<MatchSpan> ofTerm;
        for (std::size_t p = 0; !term.empty() && p + term.size() <= form.size(); ++p) {
            if (!starts[p] || form.compare(p, term.size(), term) != 0 || origin[p] >= byteLimit)
                continue;
            const MatchSpan span{origin[p], origin[p + term.size()], t};
            if (!ofTerm.empty() && span.begin <= ofTerm.back().end)
                ofTerm.back().end = std::max(ofTerm.back().end, span.end);
            else
                ofTerm.push_back(span);
        }
        all.insert(all.end(), ofTerm.begin(), ofTerm.end());
    }
    std::sort(all.begin(), all.end(), [](const MatchSpan& a, const MatchSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.term < b.term;
    });
    constexpr std::size_t kUnpainted = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owner(line.size(), kUnpainted);
    for (const MatchSpan& span : all) {
        for (std::size_t k = span.begin; k < span.end; ++k) {
            if (owner[k] == kUnpainted)
                owner[k] = span.term;
        }
    }
    std::vector<MatchSpan> spans;
    for (std::size_t k = 0; k < owner.size(); ++k) {
        if (owner[k] == kUnpainted)
            continue;
        if (!spans.empty() && spans.back().end == k && spans.back().term == owner[k])
            ++spans.back().end;
        else
            spans.push_back({k, k + 1, owner[k]});
    }
    return spans;
}

// Keyword text in the code page's bytes, filtered as the window filters typed text.
inline FilterResult filterText(const LineStore& store, std::string_view keywordText, MatchMode mode,
                               std::int32_t maxView) {
    return runFilter(store, parseKeywords(keywordText, store.codePage()), mode, maxView);
}

}  // namespace narrowby::test
