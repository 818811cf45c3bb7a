// The code page table, and what a code page tells of its text: characters, lower case, aligned
// search (its folding tables are derived in code_page_folds.cpp).
#include "core/text/code_page.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/text/code_page_traits.h"

namespace narrowby {
namespace {

// Row order matters in two ways: a row's position is also its slot in the instance arrays of
// get(), and the last row is what traitsOf falls back to. Rows with empty lead ranges have either
// the UTF-8 layout or, for none, only one-byte characters.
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

// An id without a row shares the last row's slot, and so its instance. References stay valid until
// the process ends, so callers may keep them.
const CodePage& CodePage::get(CodePageId id) {
    // Each code page derives its tables when it is first asked for: a search reads one or two of
    // them, and deriving every one would cost each start-up what the others take. The pages are
    // never destroyed, so that exit spends nothing on them and no thread still searching finds
    // its page gone.
    constexpr std::size_t kCount = kCodePageTable.size();
    static std::array<std::once_flag, kCount> built;
    static std::array<const CodePage*, kCount> pages{};
    const auto index = static_cast<std::size_t>(&traitsOf(id) - kCodePageTable.data());
    // call_once makes threads that ask at the same moment wait for one construction, and makes the
    // stored pointer visible to them all. If the constructor throws, the flag stays unset and the
    // next call tries again.
    std::call_once(built[index], [index] { pages[index] = new CodePage(kCodePageTable[index]); });
    return *pages[index];
}

// Starts from the identity, where every byte is a character of length 1 that folds to itself, then
// sets the lead lengths. The folding is derived last, with those tables already filled. The
// instance keeps a reference to its row, so the row has to outlive it.
CodePage::CodePage(const Traits& traits) : traits_(traits), id_(traits.id), layout_(traits.layout) {
    for (int b = 0; b < 256; ++b) {
        single_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        foldSources_[static_cast<std::size_t>(b)].push_back(static_cast<std::uint8_t>(b));
    }
    length_.fill(1);
    if (layout_ == CodePageLayout::Utf8) {
        // C0, C1 and F5 to FF keep length 1, as no well-formed UTF-8 sequence starts with them.
        for (int b = 0xC2; b <= 0xF4; ++b)
            length_[static_cast<std::size_t>(b)] = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
    }
    for (const auto& [first, last, length] : traits.leadRanges) {
        // Unused entries at the end of a row's ranges are zero-filled, so a length of 0 ends the
        // list: cp932 stops after its second range.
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

// Folding is looked up per whole character, so `text` must begin on a character start. Begun at
// the trail byte of cp932 83 41, the loop would take 41 for the letter A and change it to 61,
// which makes another character.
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
                // The two bytes form the index: cp932 82 60, the full-width A, looks up 0x8260 and
                // gets 0x8281, written back as 82 81. A result of 0 means the character has no
                // other lower case.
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
                // Paired with 0, the key sorts at or before any entry with the same bytes, so
                // lower_bound lands on that entry if there is one; otherwise the comparison below
                // rejects its neighbour.
                const auto it = std::lower_bound(tripleLeadFold_.begin(), tripleLeadFold_.end(),
                                                 std::pair<std::uint32_t, std::uint32_t>(from, 0));
                if (it != tripleLeadFold_.end() && it->first == from) {
                    bytes[i] = static_cast<std::uint8_t>(it->second >> 16);
                    bytes[i + 1] = static_cast<std::uint8_t>(it->second >> 8);
                    bytes[i + 2] = static_cast<std::uint8_t>(it->second);
                }
            }
            // Steps over the trail bytes even when nothing was folded, so they are never read as
            // characters of their own.
            i += length;
        }
        return;
    }
    while (i < size) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            bytes[i++] = single_[b];
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && isContinuation(bytes[i + 1])) {
            // The table is indexed by code point: C3 80 gives 3 << 6 | 0 = 0xC0, and its lower
            // case 0xE0 is packed again as C3 A0.
            const auto c = static_cast<std::size_t>((b & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
            if (const std::uint16_t to = doubleFold_[c]; to != 0) {
                bytes[i] = static_cast<std::uint8_t>(0xC0 | (to >> 6));
                bytes[i + 1] = static_cast<std::uint8_t>(0x80 | (to & 0x3F));
            }
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < size && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2])) {
            // EF BC A1 gives 0xFF21, whose lower case 0xFF41 goes back as EF BD 81.
            const auto c = static_cast<std::size_t>((b & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 |
                                                    (bytes[i + 2] & 0x3F));
            if (const std::uint16_t to = tripleFold_[c]; to != 0) {
                bytes[i] = static_cast<std::uint8_t>(0xE0 | (to >> 12));
                bytes[i + 1] = static_cast<std::uint8_t>(0x80 | ((to >> 6) & 0x3F));
                bytes[i + 2] = static_cast<std::uint8_t>(0x80 | (to & 0x3F));
            }
            i += 3;
        } else {
            // Stray continuation bytes, broken sequences and four-byte characters pass unchanged,
            // one byte at a time. An ASCII letter after a broken lead is still folded: E3 41
            // becomes E3 61.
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
    // Sets every byte to 1 first, which is already the answer for a code page without lead bytes;
    // the branches below only correct it.
    starts.assign(text.size(), 1);
    if (layout_ == CodePageLayout::Utf8) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            starts[i] = !isContinuation(static_cast<std::uint8_t>(text[i]));
        }
    } else if (hasLeadBytes_) {
        for (std::size_t i = 0; i < text.size();) {
            // The end is clamped for a character cut by the end of the text. For cp932 83 41 42
            // the marks become 1 0 1.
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
        // UTF-8 needs no walk, since a byte shows by itself whether it starts a character; `from`
        // is not used.
        while (pos < text.size() && isContinuation(static_cast<std::uint8_t>(text[pos])))
            ++pos;
        return pos;
    }
    if (!hasLeadBytes_)
        return pos;
    // Lead bytes are all 0x80 and above: a run of smaller bytes is passed eight at a time.
    while (from < pos) {
        std::uint64_t word = 0;
        // The word must end at or before `pos`, not just within the text, or the skip could pass
        // `pos` and return a later start than the first one.
        if (from + sizeof word <= pos && (std::memcpy(&word, text.data() + from, sizeof word),
                                          (word & 0x8080808080808080) == 0)) {
            from += sizeof word;
            continue;
        }
        from += length_[static_cast<std::uint8_t>(text[from])];
    }
    // The last step may go past `pos` when it lies inside a character: in 83 5C 41, asking for 1
    // from 0 gives 2. A cut character could even lead past the text, hence the minimum.
    return std::min(from, text.size());
}

// Takes each raw match and keeps the first that begins a character. In cp932 83 5C 5C, a search
// for 5C first matches at 1, a trail byte, and then at 2, which is returned.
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
            // The boundary carries over from match to match, so the text is walked at most once
            // however many matches are rejected. It may already lie past `pos`, which means the
            // match starts inside a character.
            while (boundary < pos)
                boundary += length_[static_cast<std::uint8_t>(text[boundary])];
            if (boundary == pos)
                return pos;
        }
        // With the loop's increment the next search starts one byte further on, so overlapping
        // matches are tried too.
        from = pos;
    }
}

// The match is exact, including case, and against the table's own names: "cp932" is found, the
// converter's "CP932" is not.
std::optional<CodePageId> codePageFromName(std::string_view name) {
    for (const CodePage::Traits& traits : kCodePageTable) {
        if (traits.name == name)
            return traits.id;
    }
    return std::nullopt;
}

}  // namespace narrowby
