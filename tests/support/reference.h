// Plain readings of the core's rules, written for clarity rather than speed, that the tests and
// the fuzz targets hold the fast code against.
//
// Invariants: each reading follows its rule literally, one step at a time, and uses nothing of
// the core but the pieces that are checked on their own (lower-casing and the character-aligned
// search of a code page, the list of a fold's sources and results, encoding typed text); nothing
// here needs a test framework, so the fuzz targets include it as it stands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/filter/match_spans.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "core/text/text_fold.h"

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

// The byte length of the character `byte` starts, as each code page's rule states it: cp932 leads
// 81-9F and E0-FC start two bytes; euc-jp leads A1-FE and 8E start two, 8F three; every other
// byte, and every byte of utf-8 and none, counts as one here.
inline std::size_t referenceCharacterLength(CodePageId codePage, std::uint8_t byte) {
    switch (codePage) {
        case CodePageId::Cp932:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 2 : 1;
        case CodePageId::EucJp:
            if (byte == 0x8F)
                return 3;
            return byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE) ? 2 : 1;
        case CodePageId::Utf8:
        case CodePageId::Utf16:
        case CodePageId::None:
            break;
    }
    return 1;
}

// Where characters start: a lead-byte code page is walked from the first byte, one character at
// a time (a character cut by the end runs to the end); in utf-8 (and utf-16, whose loaded text is
// UTF-8) every byte but a continuation byte 80-BF starts one.
inline std::vector<bool> referenceCharacterStarts(std::string_view text, CodePageId codePage) {
    std::vector<bool> starts(text.size(), false);
    if (codePage == CodePageId::Utf8 || codePage == CodePageId::Utf16) {
        for (std::size_t i = 0; i < text.size(); ++i)
            starts[i] = (static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80;
        return starts;
    }
    for (std::size_t i = 0; i < text.size();) {
        starts[i] = true;
        i += referenceCharacterLength(codePage, static_cast<std::uint8_t>(text[i]));
    }
    return starts;
}

// The first position where `pattern` stands in `text` and a character starts, or npos; an empty
// pattern or text is found nowhere.
inline std::size_t referenceFindAligned(std::string_view text, std::string_view pattern,
                                        CodePageId codePage) {
    if (pattern.empty() || text.empty())
        return std::string_view::npos;
    const std::vector<bool> starts = referenceCharacterStarts(text, codePage);
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        if (starts[i] && text.substr(i, pattern.size()) == pattern)
            return i;
    }
    return std::string_view::npos;
}

// UTF-16 to UTF-8, one code unit at a time: a leading mark is dropped, and `bigEndian` tells the
// byte order; a high surrogate followed by a low one is one character; any other surrogate, and
// an odd last byte, is U+FFFD.
inline std::string referenceUtf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 2) == "\xFF\xFE")
        bytes.remove_prefix(2);
    auto unit = [&](std::size_t at) -> char32_t {
        const auto first = static_cast<std::uint8_t>(bytes[at]);
        const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
        return bigEndian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
    };
    std::string out;
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    std::size_t i = 0;
    for (; i + 2 <= bytes.size(); i += 2) {
        const char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 4 <= bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            put(0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(c);
        }
    }
    if (i < bytes.size())
        put(0xFFFD);
    return out;
}

// The fold's pairs by the first byte of their source, in the fold's order (none without folds).
struct FoldSources {
    using Pair = std::pair<std::string, std::string>;
    FoldSources(const CodePage& cp, FoldOptions fold) {
        if (fold.any()) {
            for (const Pair& pair : TextFold::get(cp, fold).pairs())
                from[static_cast<std::uint8_t>(pair.first[0])].push_back(&pair);
        }
    }
    std::array<std::vector<const Pair*>, 256> from;
};

// The search form taken literally: walking the text's characters, at each character start the
// longest fold source (of the fold's own list) whose bytes stand there and end on a character
// boundary is replaced by its result; the whole is then lower-cased. `origin` gets, per result
// byte, the offset of the source it came from, and last the text's size.
inline std::string referenceSearchForm(std::string_view text, const CodePage& cp,
                                       const FoldSources& sources,
                                       std::vector<std::size_t>* origin = nullptr) {
    using Pair = FoldSources::Pair;
    std::vector<std::uint8_t> starts;
    cp.characterStarts(text, starts);
    auto boundary = [&](std::size_t k) { return k == text.size() || starts[k] != 0; };
    std::string out;
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < text.size();) {
        const Pair* best = nullptr;
        if (starts[i]) {
            for (const Pair* pair : sources.from[static_cast<std::uint8_t>(text[i])]) {
                const std::size_t n = pair->first.size();
                if (text.size() - i >= n && text.substr(i, n) == pair->first && boundary(i + n) &&
                    (best == nullptr || n > best->first.size()))
                    best = pair;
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

inline std::string referenceSearchForm(std::string_view text, const CodePage& cp, FoldOptions fold,
                                       std::vector<std::size_t>* origin = nullptr) {
    return referenceSearchForm(text, cp, FoldSources(cp, fold), origin);
}

// The filter as a plain scan over already parsed terms: every line is put in search form
// (lower-cased, and folded when folds are on) and every term, and every excluded term, looked for
// in it on character boundaries; a line is listed when it holds the terms by the mode (every line
// does when there are none) and no excluded term; the scan stops once as many lines are listed as
// the limit allows, and a limit of 0 or less still examines the first line. A term with readings
// is found where the term or any of its readings is; excluded terms have none.
inline std::vector<LineIndex> referenceFilter(const LineStore& store,
                                              const std::vector<std::string>& terms, MatchMode mode,
                                              std::int32_t maxView, FoldOptions fold = {},
                                              const std::vector<std::string>& excluded = {},
                                              const TermReadings& readings = {}) {
    const CodePage& cp = store.codePage();
    const FoldSources sources(cp, fold);
    std::vector<LineIndex> listed;
    for (LineIndex i = 0; i < store.lineCount(); ++i) {
        const std::string lowered = referenceSearchForm(store.line(i), cp, sources);
        auto holds = [&](const std::string& term) {
            return referenceFindAligned(lowered, term, cp.id()) != std::string_view::npos;
        };
        std::size_t hits = 0;
        for (std::size_t t = 0; t < terms.size(); ++t) {
            std::vector<std::string> alternatives{terms[t]};
            if (t < readings.size())
                alternatives.insert(alternatives.end(), readings[t].begin(), readings[t].end());
            if (std::any_of(alternatives.begin(), alternatives.end(), holds))
                ++hits;
        }
        const bool termsHeld = hits >= terms.size() || (mode == MatchMode::Any && hits >= 1);
        if (termsHeld && std::none_of(excluded.begin(), excluded.end(), holds))
            listed.push_back(i);
        if (static_cast<std::int64_t>(listed.size()) >= maxView)
            break;
    }
    return listed;
}

// The query of typed UTF-8 text taken literally: the text is cut at every " " and every "　";
// each non-empty piece that, with exclusions on, starts with "-" or "－" and is longer than that
// mark stands for its rest as an excluded term, any other piece for itself as a term; each text is
// encoded into the code page ("\0" where it cannot be) and put in search form. Not for the code
// page "none", which takes typed bytes as they stand.
inline Query referenceQuery(std::string_view utf8, const CodePage& cp, FoldOptions fold = {},
                            bool exclusions = false) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8[i] == ' ' || utf8.substr(i, 3) == "\xE3\x80\x80") {
            pieces.emplace_back();
            i += utf8[i] == ' ' ? 1 : 3;
        } else {
            pieces.back() += utf8[i++];
        }
    }
    Query query;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        std::string text = piece;
        bool excluded = false;
        for (const std::string_view mark :
             {std::string_view("-"), std::string_view("\xEF\xBC\x8D")}) {
            if (exclusions && !excluded && piece.size() > mark.size() &&
                piece.compare(0, mark.size(), mark) == 0) {
                text = piece.substr(mark.size());
                excluded = true;
            }
        }
        const auto encoded = encodeFromUtf8(text, cp.id());
        std::string term = encoded ? referenceSearchForm(*encoded, cp, fold) : std::string(1, '\0');
        (excluded ? query.excluded : query.terms).push_back(std::move(term));
    }
    return query;
}

// The spans of a line painted one by one: every occurrence of every term in the search form,
// found at each character start by comparison, becomes a span of the line's bytes (only those
// starting before `byteLimit`); those of one term are joined where they overlap or touch; then,
// taking the spans by start (then term index), each paints the bytes not painted yet, and every
// run of bytes painted by one term is one span. A term with readings occurs wherever the term or
// one of its readings does.
inline std::vector<MatchSpan> referenceSpans(std::string_view line,
                                             const std::vector<std::string>& terms,
                                             const CodePage& cp, FoldOptions fold = {},
                                             std::size_t byteLimit = kNoByteLimit,
                                             const TermReadings& readings = {}) {
    std::vector<std::size_t> origin;
    const std::string form = referenceSearchForm(line, cp, fold, &origin);
    std::vector<std::uint8_t> starts;
    cp.characterStarts(form, starts);
    std::vector<MatchSpan> all;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        std::vector<std::string> alternatives{terms[t]};
        if (t < readings.size())
            alternatives.insert(alternatives.end(), readings[t].begin(), readings[t].end());
        std::vector<MatchSpan> ofTerm;
        for (std::size_t p = 0; p < form.size(); ++p) {
            for (const std::string& term : alternatives) {
                if (term.empty() || p + term.size() > form.size() || !starts[p] ||
                    form.compare(p, term.size(), term) != 0 || origin[p] >= byteLimit)
                    continue;
                const MatchSpan span{origin[p], origin[p + term.size()], t};
                if (!ofTerm.empty() && span.begin <= ofTerm.back().end)
                    ofTerm.back().end = std::max(ofTerm.back().end, span.end);
                else
                    ofTerm.push_back(span);
            }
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

// Strictly well-formed UTF-8 taken literally: no over-long forms, surrogates or values past
// U+10FFFF, no cut-off sequence.
inline bool referenceIsWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<std::uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3Fu);
        }
        if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace narrowby::test
