/*
 * Finds character boundaries and folds letters to lower case directly on the raw bytes of a code
 * page, without converting the text. CodePage::get builds one object per table row on first use;
 * its constructor fills the byte tables, and buildFolding then derives the lower-case mappings
 * that lowerInPlace applies. Folding never changes a character's length, so offsets in folded text
 * are valid in the original. UTF-8 shows a boundary in the byte itself, while a code page with
 * lead bytes has to be walked from a known character start.
 */
#include "core/code_page.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/iconv_converter.h"

namespace narrowby {
namespace {

constexpr std::uint8_t kContinuationMask = 0xC0;
constexpr std::uint8_t kContinuation = 0x80;

bool isContinuation(std::uint8_t byte) {
    return (byte & kContinuationMask) == kContinuation;
}

// Unicode lower-casing, independent of the process's own locale.
char32_t unicodeLower(char32_t c) {
    // Opened on the first call and kept for the life of the process. When the system has no
    // C.UTF-8, newlocale returns null and only A to Z are folded.
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) {
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

// Needs at least four bytes, which the caller checks. The converters use UCS-4LE, so the copied
// bytes match char32_t on a little-endian machine.
char32_t ucs4Value(const std::string& ucs4) {
    char32_t c = 0;
    std::memcpy(&c, ucs4.data(), sizeof c);
    return c;
}

std::string ucs4Bytes(char32_t c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

// Encodes up to U+FFFF in at most three bytes: U+00C4 gives C3 84. Larger values do not fit, and
// buildFolding discards their result.
std::string utf8Encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

// The code pages, one row each. A code page of an existing layout is added here and nowhere
// else.
struct CodePage::Traits {
    CodePageId id;
    std::string_view name;  // as the command line and the tests spell it
    const char* converter;  // as glibc's iconv knows it
    CodePageLayout layout;
    std::string_view fullWidthSpace;
    // Lead bytes of the lead-byte layout, as inclusive ranges (empty pairs end the list).
    std::array<std::pair<std::uint8_t, std::uint8_t>, 2> leadRanges;
};

namespace {

// Row order matters: traitsOf returns the last row for an id that has none, and get() relies on
// its pages being in the same order.
constexpr std::array kCodePageTable{
    CodePage::Traits{CodePageId::Cp932,
                     "cp932",
                     "CP932",
                     CodePageLayout::LeadByte,
                     "\x81\x40",
                     {{{0x81, 0x9F}, {0xE0, 0xFC}}}},
    CodePage::Traits{CodePageId::Utf8, "utf-8", "UTF-8", CodePageLayout::Utf8, "\xE3\x80\x80", {}},
    CodePage::Traits{
        CodePageId::None, "none", "ISO-8859-1", CodePageLayout::LeadByte, "\x81\x40", {}},
};

const CodePage::Traits& traitsOf(CodePageId id) {
    for (const CodePage::Traits& traits : kCodePageTable) {
        if (traits.id == id)
            return traits;
    }
    return kCodePageTable.back();
}

}  // namespace

const CodePage& CodePage::get(CodePageId id) {
    static const std::array<CodePage, kCodePageTable.size()> pages = [] {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<CodePage, sizeof...(I)>{CodePage(kCodePageTable[I])...};
        }
        (std::make_index_sequence<kCodePageTable.size()>());
    }();
    // traitsOf returns a reference into the table, so its distance from the table's start is also
    // the index of the page.
    return pages[static_cast<std::size_t>(&traitsOf(id) - kCodePageTable.data())];
}

CodePage::CodePage(const Traits& traits) : traits_(traits), id_(traits.id), layout_(traits.layout) {
    for (int b = 0; b < 256; ++b) {
        single_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        foldSources_[static_cast<std::size_t>(b)].push_back(static_cast<std::uint8_t>(b));
    }
    if (layout_ == CodePageLayout::Utf8) {
        for (int b = 0xC2; b <= 0xF4; ++b)
            lead_[static_cast<std::size_t>(b)] = true;
    }
    for (const auto& [first, last] : traits.leadRanges) {
        // A pair whose first byte is 0 is unused: it marks nothing and leaves hasLeadBytes_ as it
        // was.
        for (int b = first; first != 0 && b <= last; ++b)
            lead_[static_cast<std::size_t>(b)] = true;
        hasLeadBytes_ = hasLeadBytes_ || first != 0;
    }
    // Has to come last: it skips the bytes marked in lead_ as single characters, adds to the
    // identity tables, and reads hasLeadBytes_ to decide whether there are two-byte characters to
    // fold.
    buildFolding();
}

std::string_view CodePage::name() const {
    return traits_.name;
}

const char* CodePage::converterName() const {
    return traits_.converter;
}

std::string_view CodePage::fullWidthSpace() const {
    return traits_.fullWidthSpace;
}

// Records, byte by byte, which source bytes can turn into a given folded byte; both strings must
// have the same length. Folding C3 84 to C3 A4 adds 84 to the sources of A4, while C3 is already
// its own source. Positions are not kept, so the lists say what is possible for a byte, not for a
// whole character.
void CodePage::addFold(std::string_view from, std::string_view to) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        auto& sources = foldSources_[static_cast<std::uint8_t>(to[i])];
        const auto source = static_cast<std::uint8_t>(from[i]);
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
        }
    }
}

// Derives the folding tables: every character whose Unicode lower case is a different character
// of the same byte length in this code page folds to it.
void CodePage::buildFolding() {
    if (layout_ == CodePageLayout::Utf8) {
        // Both tables are indexed by code point, up to the largest that two and three bytes can
        // hold. An entry of 0 means the character does not fold.
        doubleFold_.assign(0x800, 0);
        tripleFold_.assign(0x10000, 0);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t lower = unicodeLower(c);
            if (lower == c)
                continue;
            const std::string from = utf8Encode(c);
            const std::string to = utf8Encode(lower);
            // Folding overwrites text in place, so a lower case of another length is left out: the
            // Kelvin sign U+212A takes three bytes but its lower case, k, takes one.
            if (lower >= 0x10000 || from.size() != to.size())
                continue;
            if (from.size() == 1) {
                single_[c] = static_cast<std::uint8_t>(lower);
            } else if (from.size() == 2) {
                doubleFold_[c] = static_cast<std::uint16_t>(lower);
            } else {
                tripleFold_[c] = static_cast<std::uint16_t>(lower);
            }
            addFold(from, to);
        }
        return;
    }

    IconvConverter decode("UCS-4LE", converterName());
    IconvConverter encode(converterName(), "UCS-4LE");
    // Returns the folded bytes of one character, or an empty string when it has no usable fold:
    // the bytes do not decode to exactly one character, it is already lower case, or its lower
    // case has another length here. In cp932, 82 60 decodes to U+FF21, lowers to U+FF41 and comes
    // back as 82 81.
    auto fold = [&](std::string_view from) -> std::string {
        const std::string wide = decode.convertAll(from);
        if (wide.size() != sizeof(char32_t))
            return {};
        const char32_t c = ucs4Value(wide);
        const char32_t lower = unicodeLower(c);
        if (lower == c)
            return {};
        std::string to = encode.convertAll(ucs4Bytes(lower));
        return to.size() == from.size() ? to : std::string();
    };
    if (!decode.valid() || !encode.valid()) {
        for (char c = 'A'; c <= 'Z'; ++c) {
            single_[static_cast<std::uint8_t>(c)] = static_cast<std::uint8_t>(c + 32);
            addFold(std::string(1, c), std::string(1, static_cast<char>(c + 32)));
        }
        return;
    }
    for (int b = 0; b < 256; ++b) {
        // A lead byte is only half a character, so it keeps its identity entry.
        if (lead_[static_cast<std::size_t>(b)] || b == 0)
            continue;
        const std::string from(1, static_cast<char>(b));
        const std::string to = fold(from);
        if (to.empty())
            continue;
        single_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(to[0]);
        addFold(from, to);
    }
    if (!hasLeadBytes_)
        return;
    // Indexed by the lead byte times 256 plus the trail byte, with 0 for no fold: entry 0x8260
    // holds 0x8281.
    doubleFold_.assign(0x10000, 0);
    for (int leadByte = 0x81; leadByte <= 0xFF; ++leadByte) {
        if (!lead_[static_cast<std::size_t>(leadByte)])
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string from{static_cast<char>(leadByte), static_cast<char>(trail)};
            const std::string to = fold(from);
            // A fold must start with a lead byte too, or the lowered text would split into
            // characters at other places than the original.
            if (to.empty() || !lead_[static_cast<std::uint8_t>(to[0])])
                continue;
            doubleFold_[static_cast<std::size_t>(leadByte << 8 | trail)] =
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(to[0]) << 8 |
                                           static_cast<std::uint8_t>(to[1]));
            addFold(from, to);
        }
    }
}

// The text must begin at a character start. With lead bytes, a pair is folded as a unit: in cp932,
// the 41 in 83 41 is a trail byte, not the letter A, and must not become 61.
void CodePage::lowerInPlace(char* text, std::size_t size) const {
    auto* bytes = reinterpret_cast<std::uint8_t*>(text);
    std::size_t i = 0;
    if (layout_ == CodePageLayout::LeadByte) {
        if (!hasLeadBytes_) {
            for (; i < size; ++i)
                bytes[i] = single_[bytes[i]];
            return;
        }
        while (i < size) {
            const std::uint8_t b = bytes[i];
            if (!lead_[b]) {
                bytes[i++] = single_[b];
            } else if (i + 1 < size) {
                const std::uint16_t to =
                    doubleFold_[static_cast<std::size_t>(b << 8 | bytes[i + 1])];
                if (to != 0) {
                    bytes[i] = static_cast<std::uint8_t>(to >> 8);
                    bytes[i + 1] = static_cast<std::uint8_t>(to);
                }
                i += 2;
            } else {
                // A lead byte with no byte after it stays as it is.
                ++i;
            }
        }
        return;
    }
    while (i < size) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            bytes[i++] = single_[b];
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && isContinuation(bytes[i + 1])) {
            // For C3 84 this gives 0xC4; its entry 0xE4 is written back as C3 A4.
            const auto c = static_cast<std::size_t>((b & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
            if (const std::uint16_t to = doubleFold_[c]; to != 0) {
                bytes[i] = static_cast<std::uint8_t>(0xC0 | (to >> 6));
                bytes[i + 1] = static_cast<std::uint8_t>(0x80 | (to & 0x3F));
            }
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < size && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2])) {
            const auto c = static_cast<std::size_t>((b & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 |
                                                    (bytes[i + 2] & 0x3F));
            if (const std::uint16_t to = tripleFold_[c]; to != 0) {
                bytes[i] = static_cast<std::uint8_t>(0xE0 | (to >> 12));
                bytes[i + 1] = static_cast<std::uint8_t>(0x80 | ((to >> 6) & 0x3F));
                bytes[i + 2] = static_cast<std::uint8_t>(0x80 | (to & 0x3F));
            }
            i += 3;
        } else {
            // Stray bytes, cut-off sequences and four-byte characters are passed one byte at a
            // time, unchanged.
            ++i;
        }
    }
}

std::string CodePage::lowered(std::string_view text) const {
    std::string copy(text);
    lowerInPlace(copy.data(), copy.size());
    return copy;
}

// Sets one flag per byte, 1 where a character starts. With lead bytes the text must begin at a
// character start, and the byte after a lead byte is cleared: 83 41 42 gives 1 0 1. A lead byte at
// the very end still counts as a start.
void CodePage::characterStarts(std::string_view text, std::vector<std::uint8_t>& starts) const {
    starts.assign(text.size(), 1);
    if (layout_ == CodePageLayout::Utf8) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            starts[i] = !isContinuation(static_cast<std::uint8_t>(text[i]));
        }
    } else if (hasLeadBytes_) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (lead_[static_cast<std::uint8_t>(text[i])])
                starts[++i] = 0;
        }
    }
}

// Returns the first character start at or after `pos`, or the text's size when there is none. With
// lead bytes, `from` must be a character start no later than `pos`, since the walk begins there:
// for 83 41 42 with `from` 0 and `pos` 1 it steps over the pair and returns 2. UTF-8 ignores
// `from`.
std::size_t CodePage::nextCharacterStart(std::string_view text, std::size_t from,
                                         std::size_t pos) const {
    if (pos >= text.size())
        return text.size();
    if (layout_ == CodePageLayout::Utf8) {
        while (pos < text.size() && isContinuation(static_cast<std::uint8_t>(text[pos])))
            ++pos;
        return pos;
    }
    if (!hasLeadBytes_)
        return pos;
    // Lead bytes are all 0x80 and above: a run of smaller bytes is passed eight at a time.
    while (from < pos) {
        std::uint64_t word = 0;
        if (from + sizeof word <= pos && (std::memcpy(&word, text.data() + from, sizeof word),
                                          (word & 0x8080808080808080) == 0)) {
            from += sizeof word;
            continue;
        }
        from += lead_[static_cast<std::uint8_t>(text[from])] ? 2 : 1;
    }
    // A lead byte at the end of the text steps one past it, hence the limit.
    return std::min(from, text.size());
}

// Finds the first match that begins at a character start; an empty pattern matches nothing.
// Searching 83 41 41 for 41 in cp932 first hits offset 1, but `boundary` moves from 0 to 2, so
// that hit is a trail byte; the next, at 2, is returned. `boundary` only moves forward, so all
// rejected hits together cost one walk over the text.
std::size_t CodePage::findAligned(std::string_view text, std::string_view pattern) const {
    if (pattern.empty() || text.empty())
        return std::string_view::npos;
    std::size_t boundary = 0;  // a character start at or before every position looked at so far
    for (std::size_t from = 0;; ++from) {
        const std::size_t pos = text.find(pattern, from);
        if (pos == std::string_view::npos)
            return pos;
        if (layout_ == CodePageLayout::Utf8) {
            if (!isContinuation(static_cast<std::uint8_t>(text[pos])))
                return pos;
        } else {
            if (!hasLeadBytes_)
                return pos;
            while (boundary < pos)
                boundary += lead_[static_cast<std::uint8_t>(text[boundary])] ? 2 : 1;
            if (boundary == pos)
                return pos;
        }
        from = pos;
    }
}

// Answers UTF-8 only for a byte-order mark or when all the content is well formed and holds at
// least one byte of 0x80 or more. Pure ASCII and the first malformed sequence both give cp932.
CodePageId detectCodePage(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        return CodePageId::Utf8;
    bool high = false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(content.data());
    const std::size_t n = content.size();
    for (std::size_t i = 0; i < n;) {
        std::uint64_t word = 0;
        if (i + sizeof word <= n &&
            (std::memcpy(&word, p + i, sizeof word), (word & 0x8080808080808080) == 0)) {
            i += sizeof word;
            continue;
        }
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        high = true;
        std::size_t length = 0;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        } else {
            return CodePageId::Cp932;
        }
        if (i + length > n)
            return CodePageId::Cp932;
        for (std::size_t k = 1; k < length; ++k) {
            if (!isContinuation(p[i + k]))
                return CodePageId::Cp932;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        // E0 81 81 has the shape of a three-byte sequence but yields 0x41, which fits in one byte.
        // Two-byte sequences need no such check, as their lead bytes start at C2.
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return CodePageId::Cp932;
        i += length;
    }
    return high ? CodePageId::Utf8 : CodePageId::Cp932;
}

// The spelling must match exactly, including case.
std::optional<CodePageId> codePageFromName(std::string_view name) {
    for (const CodePage::Traits& traits : kCodePageTable) {
        if (traits.name == name)
            return traits.id;
    }
    return std::nullopt;
}

}  // namespace narrowby
