#include "core/text/code_page.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/text/iconv_converter.h"

namespace narrowby {
namespace {

constexpr std::uint8_t kContinuationMask = 0xC0;
constexpr std::uint8_t kContinuation = 0x80;

bool isContinuation(std::uint8_t byte) {
    return (byte & kContinuationMask) == kContinuation;
}

// Unicode lower-casing, independent of the process's own locale.
char32_t unicodeLower(char32_t c) {
    static const locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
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
    // Lead bytes of the lead-byte layout: inclusive ranges and the byte length of the characters
    // they start (an entry of length 0 ends the list).
    struct LeadRange {
        std::uint8_t first;
        std::uint8_t last;
        std::uint8_t length;
    };
    std::array<LeadRange, 3> leadRanges;
    // The values a trail byte of a defined character takes (lead-byte layout, inclusive): only
    // these are tried when the folding tables are derived.
    std::pair<std::uint8_t, std::uint8_t> trailRange;
};

namespace {

constexpr std::array kCodePageTable{
    CodePage::Traits{CodePageId::Cp932,
                     "cp932",
                     "CP932",
                     CodePageLayout::LeadByte,
                     "\x81\x40",
                     {{{0x81, 0x9F, 2}, {0xE0, 0xFC, 2}}},
                     {0x40, 0xFC}},
    CodePage::Traits{CodePageId::EucJp,
                     "euc-jp",
                     "EUC-JP",
                     CodePageLayout::LeadByte,
                     "\xA1\xA1",
                     {{{0x8E, 0x8E, 2}, {0x8F, 0x8F, 3}, {0xA1, 0xFE, 2}}},
                     {0xA1, 0xFE}},
    CodePage::Traits{
        CodePageId::Utf8, "utf-8", "UTF-8", CodePageLayout::Utf8, "\xE3\x80\x80", {}, {}},
    CodePage::Traits{
        CodePageId::Utf16, "utf-16", "UTF-16", CodePageLayout::Utf8, "\xE3\x80\x80", {}, {}},
    CodePage::Traits{
        CodePageId::None, "none", "ISO-8859-1", CodePageLayout::LeadByte, "\x81\x40", {}, {}},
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
    return pages[static_cast<std::size_t>(&traitsOf(id) - kCodePageTable.data())];
}

CodePage::CodePage(const Traits& traits) : traits_(traits), id_(traits.id), layout_(traits.layout) {
    for (int b = 0; b < 256; ++b) {
        single_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        foldSources_[static_cast<std::size_t>(b)].push_back(static_cast<std::uint8_t>(b));
    }
    length_.fill(1);
    if (layout_ == CodePageLayout::Utf8) {
        for (int b = 0xC2; b <= 0xF4; ++b)
            length_[static_cast<std::size_t>(b)] = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
    }
    for (const auto& [first, last, length] : traits.leadRanges) {
        if (length == 0)
            break;
        for (int b = first; b <= last; ++b)
            length_[static_cast<std::size_t>(b)] = length;
        hasLeadBytes_ = true;
    }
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

void CodePage::addFold(std::string_view from, std::string_view to) {
    upperCases_[std::string(to)].emplace_back(from);
    for (std::size_t i = 0; i < from.size(); ++i) {
        auto& sources = foldSources_[static_cast<std::uint8_t>(to[i])];
        const auto source = static_cast<std::uint8_t>(from[i]);
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
        }
    }
}

std::vector<std::string> CodePage::characterSources(std::string_view character) const {
    if (character.empty() || character.size() != length_[static_cast<std::uint8_t>(character[0])])
        return {};
    if (layout_ == CodePageLayout::Utf8 &&
        !std::all_of(character.begin() + 1, character.end(),
                     [](char c) { return isContinuation(static_cast<std::uint8_t>(c)); }))
        return {};
    std::vector<std::string> sources{std::string(character)};
    if (const auto it = upperCases_.find(character); it != upperCases_.end())
        sources.insert(sources.end(), it->second.begin(), it->second.end());
    return sources;
}

// Derives the folding tables: every character whose Unicode lower case is a different character
// of the same byte length in this code page folds to it.
void CodePage::buildFolding() {
    if (layout_ == CodePageLayout::Utf8) {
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

    buildLeadByteFolding();
}

// Lead-byte layout: one-byte characters, then every character of every lead byte whose trail
// bytes lie in the table's trail range, each converted to Unicode, lower-cased and back.
void CodePage::buildLeadByteFolding() {
    IconvConverter decode("UCS-4LE", converterName());
    IconvConverter encode(converterName(), "UCS-4LE");
    auto fold = [&](std::string_view from) -> std::string {
        const std::string wide = decode.convertAll(from);
        if (wide.size() != sizeof(char32_t))
            return {};
        const char32_t c = ucs4Value(wide);
        const char32_t lower = unicodeLower(c);
        if (lower == c)
            return {};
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
                    tripleLeadFold_.emplace_back(bytesOf(from), bytesOf(to));
                }
                addFold(from, to);
            }
        }
    }
    std::sort(tripleLeadFold_.begin(), tripleLeadFold_.end());
}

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
            const std::size_t length = length_[b];
            if (length == 1) {
                bytes[i++] = single_[b];
                continue;
            }
            if (i + length > size)
                return;  // a character cut by the end stays as it is
            if (length == 2) {
                const std::uint16_t to =
                    doubleFold_[static_cast<std::size_t>(b << 8 | bytes[i + 1])];
                if (to != 0) {
                    bytes[i] = static_cast<std::uint8_t>(to >> 8);
                    bytes[i + 1] = static_cast<std::uint8_t>(to);
                }
            } else if (!tripleLeadFold_.empty()) {
                const std::uint32_t from = static_cast<std::uint32_t>(b) << 16 |
                                           static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                                           bytes[i + 2];
                const auto it = std::lower_bound(tripleLeadFold_.begin(), tripleLeadFold_.end(),
                                                 std::pair<std::uint32_t, std::uint32_t>(from, 0));
                if (it != tripleLeadFold_.end() && it->first == from) {
                    bytes[i] = static_cast<std::uint8_t>(it->second >> 16);
                    bytes[i + 1] = static_cast<std::uint8_t>(it->second >> 8);
                    bytes[i + 2] = static_cast<std::uint8_t>(it->second);
                }
            }
            i += length;
        }
        return;
    }
    while (i < size) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            bytes[i++] = single_[b];
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && isContinuation(bytes[i + 1])) {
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
            ++i;
        }
    }
}

std::string CodePage::lowered(std::string_view text) const {
    std::string copy(text);
    lowerInPlace(copy.data(), copy.size());
    return copy;
}

void CodePage::characterStarts(std::string_view text, std::vector<std::uint8_t>& starts) const {
    starts.assign(text.size(), 1);
    if (layout_ == CodePageLayout::Utf8) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            starts[i] = !isContinuation(static_cast<std::uint8_t>(text[i]));
        }
    } else if (hasLeadBytes_) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t end =
                std::min(text.size(), i + length_[static_cast<std::uint8_t>(text[i])]);
            while (++i < end)
                starts[i] = 0;
        }
    }
}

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
        from += length_[static_cast<std::uint8_t>(text[from])];
    }
    return std::min(from, text.size());
}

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
                boundary += length_[static_cast<std::uint8_t>(text[boundary])];
            if (boundary == pos)
                return pos;
        }
        from = pos;
    }
}

std::optional<CodePageId> codePageFromName(std::string_view name) {
    for (const CodePage::Traits& traits : kCodePageTable) {
        if (traits.name == name)
            return traits.id;
    }
    return std::nullopt;
}

}  // namespace narrowby
