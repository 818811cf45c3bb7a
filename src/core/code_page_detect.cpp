#include "core/code_page_detect.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "core/byte_scan.h"

namespace narrowby {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// How far back the middle and last pieces look for the start of the line they begin in.
constexpr std::size_t kLineStartReach = 4096;

// The content itself when small, else the three pieces joined; `storage` holds the joined copy.
// The middle and last pieces begin at the start of the line they fall in (when it lies within
// reach), and the first and middle ones end after their last line break (when they hold one), so
// that no piece cuts a character in two; a line too long for that is cut where the piece falls.
std::string_view sampleOf(std::string_view content, std::string& storage) {
    if (content.size() <= 3 * kPiece)
        return content;
    auto piece = [&](std::size_t from, bool lineStart) {
        std::size_t begin = from;
        std::size_t end = std::min(content.size(), from + kPiece);
        if (lineStart) {
            const std::size_t reach = std::min(begin, kLineStartReach);
            const std::size_t lf = content.substr(begin - reach, reach).rfind('\n');
            if (lf != std::string_view::npos)
                begin = begin - reach + lf + 1;
        }
        if (end < content.size()) {
            const std::size_t lf = content.substr(begin, end - begin).rfind('\n');
            if (lf != std::string_view::npos)
                end = begin + lf + 1;
        }
        storage.append(content.substr(begin, end - begin));
    };
    storage.reserve(3 * kPiece + 2 * kLineStartReach);
    piece(0, false);
    piece(content.size() / 2 - kPiece / 2, true);
    piece(content.size() - kPiece, true);
    return storage;
}

struct Utf8Count {
    std::size_t valid = 0;    // well-formed sequences of two to four bytes
    std::size_t invalid = 0;  // stray bytes and broken or cut-off sequences
};

// Walks `text`, handing each byte of 0x80 and above, at `i`, to `classify(p, i, n)`, which
// returns how many bytes the character there takes (at least one); smaller bytes are passed.
template <typename Classify>
void forEachHighByte(std::string_view text, Classify&& classify) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
        i += p[i] < 0x80 ? 1 : classify(p, i, n);
}

Utf8Count countUtf8(std::string_view text) {
    Utf8Count count;
    forEachHighByte(text, [&](const std::uint8_t* p, std::size_t i, std::size_t n) {
        const std::uint8_t b = p[i];
        std::size_t length = 0;
        std::uint8_t low = 0x80;  // bounds of the second byte
        std::uint8_t high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;   // no over-long form
            high = b == 0xED ? 0x9F : 0xBF;  // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
        }
        if (length == 0) {
            ++count.invalid;
            return std::size_t{1};
        }
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const std::uint8_t t = p[i + k];
            if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF))
                break;
        }
        ++(k == length ? count.valid : count.invalid);
        return k;
    });
    return count;
}

struct MultiByteCount {
    std::size_t characters = 0;  // of more than one byte
    std::size_t kana = 0;        // half-width katakana
    std::size_t kanaRows = 0;    // EUC-JP: two-byte characters starting with A4 or A5
    std::size_t invalid = 0;
};

// Shift-JIS: lead 81-9F, E0-FC with a trail 40-7E, 80-FC; A1-DF alone is half-width katakana.
MultiByteCount countShiftJis(std::string_view text) {
    MultiByteCount count;
    forEachHighByte(text, [&](const std::uint8_t* p, std::size_t i, std::size_t n) {
        const std::uint8_t b = p[i];
        if (b >= 0xA1 && b <= 0xDF) {
            ++count.kana;
            return std::size_t{1};
        }
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < n &&
            p[i + 1] >= 0x40 && p[i + 1] <= 0xFC && p[i + 1] != 0x7F) {
            ++count.characters;
            return std::size_t{2};
        }
        ++count.invalid;
        return std::size_t{1};
    });
    return count;
}

// EUC-JP: A1-FE A1-FE; 8E A1-DF (half-width katakana); 8F A1-FE A1-FE.
MultiByteCount countEucJp(std::string_view text) {
    MultiByteCount count;
    forEachHighByte(text, [&](const std::uint8_t* p, std::size_t i, std::size_t n) {
        auto high = [&](std::size_t at) { return at < n && p[at] >= 0xA1 && p[at] <= 0xFE; };
        const std::uint8_t b = p[i];
        if (b == 0x8E && i + 1 < n && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF) {
            ++count.kana;
            return std::size_t{2};
        }
        if (b == 0x8F && high(i + 1) && high(i + 2)) {
            ++count.characters;
            return std::size_t{3};
        }
        if (high(i) && high(i + 1)) {
            ++count.characters;
            count.kanaRows += b == 0xA4 || b == 0xA5;
            return std::size_t{2};
        }
        ++count.invalid;
        return std::size_t{1};
    });
    return count;
}

// uchardet's name for the sample, "" when it has none.
std::string uchardetGuess(std::string_view sample) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector)
        return {};
    if (uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? name : "";
}

}  // namespace

CodePageId detectCodePage(std::string_view content) {
    if (content.starts_with("\xEF\xBB\xBF"))
        return CodePageId::Utf8;
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
        return CodePageId::Utf16;
    std::string storage;
    const std::string_view sample = sampleOf(content, storage);
    if (isAscii(sample))
        return CodePageId::Cp932;
    const Utf8Count utf8 = countUtf8(sample);
    if (utf8.valid > 0 && utf8.invalid * 4 <= utf8.valid)
        return CodePageId::Utf8;
    const MultiByteCount sjis = countShiftJis(sample);
    const MultiByteCount euc = countEucJp(sample);
    if (sjis.invalid == 0 && euc.invalid > 0)
        return CodePageId::Cp932;
    if (euc.invalid == 0 && sjis.invalid > 0)
        return CodePageId::EucJp;
    // Both readings are clean, or both broken: uchardet tells kanji and kana text apart well,
    // but not half-width katakana or a few characters, where the rules below decide. It reads
    // at most one piece, from the first byte that is no ASCII on: its cost grows with what it
    // reads, and the counts above have seen the whole sample.
    const auto firstHigh = static_cast<std::size_t>(
        std::find_if(sample.begin(), sample.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; }) -
        sample.begin());
    const std::string guess = uchardetGuess(sample.substr(firstHigh, kPiece));
    if (guess == "SHIFT_JIS")
        return CodePageId::Cp932;
    if (guess == "EUC-JP")
        return CodePageId::EucJp;
    if (euc.invalid == 0 && euc.kana > 0)
        return CodePageId::EucJp;
    if (euc.invalid == 0 && euc.characters > 0 && euc.kanaRows * 4 >= euc.characters)
        return CodePageId::EucJp;
    return euc.invalid < sjis.invalid ? CodePageId::EucJp : CodePageId::Cp932;
}

}  // namespace narrowby
