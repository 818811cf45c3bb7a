// Plain readings of the core's rules, written for clarity rather than speed, that the tests and
// the fuzz targets hold the fast code against.
//
// Invariants: each reading follows its rule literally, one step at a time, and uses nothing of
// the core but lower-casing, which is checked on its own; nothing here needs a test framework,
// so the fuzz targets include it as it stands.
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

// UTF-16 to UTF-8, one code unit at a time: FE FF first means big-endian (anything else
// little-endian) and a leading mark is dropped; a high surrogate followed by a low one is one
// character; any other surrogate, and an odd last byte, is U+FFFD.
inline std::string referenceUtf16ToUtf8(std::string_view bytes) {
    const bool bigEndian = bytes.substr(0, 2) == "\xFE\xFF";
    if (bigEndian || bytes.substr(0, 2) == "\xFF\xFE")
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
            if (referenceFindAligned(lowered, term, cp.id()) != std::string_view::npos)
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
