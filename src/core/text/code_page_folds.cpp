// The folding tables of a code page, derived from glibc's converter and Unicode's lower case:
// nothing here is typed in by hand.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/text/code_page.h"
#include "core/text/code_page_traits.h"
#include "core/text/iconv_converter.h"

namespace narrowby {
namespace {

// Unicode lower-casing, independent of the process's own locale.
char32_t unicodeLower(char32_t c) {
    // Made on the first call and kept from then on, so the tens of thousands of lookups below
    // share one locale.
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Without that locale only A to Z fold, U+0041 to U+0061 for one; everything else comes back
    // unchanged and so gets no fold.
    if (utf8 == static_cast<locale_t>(nullptr)) {
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

char32_t ucs4Value(const std::string& ucs4) {
    char32_t c = 0;
    std::memcpy(&c, ucs4.data(), sizeof c);
    return c;
}

std::string ucs4Bytes(char32_t c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

// Holds only for code points below U+10000: the last branch writes three bytes whatever the value.
// U+00C9 gives C3 89, since C0 | 3 is C3 and 80 | 09 is 89.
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

// Orders the (lower-case character, source) pairs of upperCases_ by the lower-case character.
struct LowerCaseOrder {
    using Entry = std::pair<std::string, std::string>;
    bool operator()(const Entry& a, const Entry& b) const { return a.first < b.first; }
    bool operator()(const Entry& a, std::string_view b) const { return a.first < b; }
    bool operator()(std::string_view a, const Entry& b) const { return a < b.first; }
};

}  // namespace

// Records that `from` folds to the lower-case `to`. Both must have the same length, as to[i] is
// read for each byte of `from`. With C3 89 folding to C3 A9, byte C3 gains the source C3 and byte
// A9 the source 89; a byte's place within the character is not kept. upperCases_ stays unsorted
// until buildFolding ends.
void CodePage::addFold(std::string_view from, std::string_view to) {
    upperCases_.emplace_back(to, from);
    for (std::size_t i = 0; i < from.size(); ++i) {
        auto& sources = foldSources_[static_cast<std::uint8_t>(to[i])];
        const auto source = static_cast<std::uint8_t>(from[i]);
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
        }
    }
}

// Gives the character itself, then each one recorded as folding to it; empty unless the input has
// exactly the length its first byte announces. In UTF-8, U+01C6 gives itself, U+01C4 and U+01C5.
// The binary search relies on the sort in buildFolding.
std::vector<std::string> CodePage::characterSources(std::string_view character) const {
    if (character.empty() || character.size() != length_[static_cast<std::uint8_t>(character[0])])
        return {};
    if (layout_ == CodePageLayout::Utf8 &&
        !std::all_of(character.begin() + 1, character.end(),
                     [](char c) { return isContinuation(static_cast<std::uint8_t>(c)); }))
        return {};
    std::vector<std::string> sources{std::string(character)};
    const auto [first, last] =
        std::equal_range(upperCases_.begin(), upperCases_.end(), character, LowerCaseOrder{});
    for (auto it = first; it != last; ++it)
        sources.push_back(it->second);
    return sources;
}

// Derives the folding tables: every character whose Unicode lower case is a different character
// of the same byte length in this code page folds to it.
void CodePage::buildFolding() {
    if (layout_ == CodePageLayout::Utf8) {
        buildUtf8Folding();
    } else {
        buildLeadByteFolding();
    }
    // Sorting waits until every fold is added; being stable, it keeps sources that share a lower
    // case in the order they were found.
    std::stable_sort(upperCases_.begin(), upperCases_.end(), LowerCaseOrder{});
}

void CodePage::buildUtf8Folding() {
    // Both tables are indexed by code point here, whereas the lead-byte layout indexes doubleFold_
    // by packed bytes. 0x800 entries reach the last two-byte character, and an entry without a
    // fold stays 0.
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
        // The range test cannot be left to the lengths: utf8Encode gives three bytes for a lower
        // case beyond U+FFFF too, and the 16-bit entries could not hold it. Unequal lengths drop
        // folds such as U+212A (three bytes) to k (one).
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
}

// Lead-byte layout: one-byte characters, then every character of every lead byte whose trail
// bytes lie in the table's trail range, each converted to Unicode, lower-cased and back.
void CodePage::buildLeadByteFolding() {
    IconvConverter decode("UCS-4LE", converterName());
    IconvConverter encode(converterName(), "UCS-4LE");
    // Returns the folded bytes, or empty for no fold. In cp932, 82 60 decodes to U+FF21,
    // lower-cases to U+FF41 and encodes as 82 81.
    auto fold = [&](std::string_view from) -> std::string {
        const std::string wide = decode.convertAll(from);
        if (wide.size() != sizeof(char32_t))
            return {};
        const char32_t c = ucs4Value(wide);
        const char32_t lower = unicodeLower(c);
        if (lower == c)
            return {};
        // A lower case that this code page lacks comes back empty, and the length test then
        // settles the condition before to[0] is read.
        std::string to = encode.convertAll(ucs4Bytes(lower));
        // Only a character of the same length keeps the boundaries where they were.
        if (to.size() != from.size() || length_[static_cast<std::uint8_t>(to[0])] != to.size())
            return {};
        return to;
    };
    if (!decode.valid() || !encode.valid()) {
        for (char c = 'A'; c <= 'Z'; ++c) {
            single_[static_cast<std::uint8_t>(c)] = static_cast<std::uint8_t>(c + 32);
            addFold(std::string(1, c), std::string(1, static_cast<char>(c + 32)));
        }
        return;
    }
    for (int b = 1; b < 256; ++b) {
        if (length_[static_cast<std::size_t>(b)] != 1)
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
    // The first byte ends up highest: 82 60 packs to 0x8260.
    auto bytesOf = [](std::string_view s) {
        std::uint32_t packed = 0;
        for (const char c : s)
            packed = packed << 8 | static_cast<std::uint8_t>(c);
        return packed;
    };
    const auto [trailFirst, trailLast] = traits_.trailRange;
    doubleFold_.assign(0x10000, 0);
    for (int leadByte = 0x80; leadByte <= 0xFF; ++leadByte) {
        const std::size_t length = length_[static_cast<std::size_t>(leadByte)];
        if (length < 2)
            continue;
        for (int t1 = trailFirst; t1 <= trailLast; ++t1) {
            for (int t2 = length == 3 ? trailFirst : 0; t2 <= (length == 3 ? trailLast : 0); ++t2) {
                std::string from{static_cast<char>(leadByte), static_cast<char>(t1)};
                if (length == 3)
                    from += static_cast<char>(t2);
                const std::string to = fold(from);
                if (to.empty())
                    continue;
                if (length == 2) {
                    doubleFold_[bytesOf(from)] = static_cast<std::uint16_t>(bytesOf(to));
                } else {
                    // Three packed bytes take 24 bits, so these folds go into a list of pairs
                    // holding only the characters that fold.
                    tripleLeadFold_.emplace_back(bytesOf(from), bytesOf(to));
                }
                addFold(from, to);
            }
        }
    }
    std::sort(tripleLeadFold_.begin(), tripleLeadFold_.end());
}

}  // namespace narrowby
