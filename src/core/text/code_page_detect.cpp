#include "core/text/code_page_detect.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/text/ascii.h"
#include "core/text/defined_codes.h"
#include "core/text/text_codec.h"

namespace narrowby {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
// What is read of the part from the first byte of 0x80 or more on.
constexpr std::size_t kSample = 3 * kPiece;

// How far back a piece looks for the start of the line it begins in.
constexpr std::size_t kLineStartReach = 4096;

// Where a piece from `from` begins: the start of the line it falls in, when that lies within
// reach.
std::size_t lineStartNear(std::string_view content, std::size_t from) {
    const std::size_t reach = std::min(from, kLineStartReach);
    const std::size_t lf = content.substr(from - reach, reach).rfind('\n');
    return lf == std::string_view::npos ? from : from - reach + lf + 1;
}

// One character of a reading: its byte length (at least one) and what it is.
enum class Kind { Invalid, Kana, Double, PrivateUse };
struct Character {
    std::size_t length;
    Kind kind;
};

Kind kindOf(CodeClass code) {
    return code == CodeClass::Defined      ? Kind::Double
           : code == CodeClass::PrivateUse ? Kind::PrivateUse
                                           : Kind::Invalid;
}

// UTF-8: two to four bytes, no over-long form, no surrogate, nothing beyond U+10FFFF.
Character utf8At(const std::uint8_t* p, std::size_t i, std::size_t n) {
    const std::uint8_t b = p[i];
    std::size_t length = 0;
    std::uint8_t low = 0x80;  // bounds of the second byte
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0)
        return {1, Kind::Invalid};
    std::size_t k = 1;
    for (; k < length && i + k < n; ++k) {
        const std::uint8_t t = p[i + k];
        if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF))
            break;
    }
    return {k, k == length ? Kind::Double : Kind::Invalid};
}

// Shift-JIS: lead 81-9F, E0-FC with a trail 40-7E, 80-FC; A1-DF alone is half-width katakana.
Character shiftJisAt(const std::uint8_t* p, std::size_t i, std::size_t n) {
    const std::uint8_t b = p[i];
    if (b >= 0xA1 && b <= 0xDF)
        return {1, Kind::Kana};
    if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < n && p[i + 1] >= 0x40 &&
        p[i + 1] <= 0xFC && p[i + 1] != 0x7F) {
        const Kind kind = kindOf(shiftJisClass(b, p[i + 1]));
        return {kind == Kind::Invalid ? std::size_t{1} : std::size_t{2}, kind};
    }
    return {1, Kind::Invalid};
}

// EUC-JP: A1-FE A1-FE; 8E A1-DF (half-width katakana); 8F A1-FE A1-FE.
Character eucJpAt(const std::uint8_t* p, std::size_t i, std::size_t n) {
    auto high = [&](std::size_t at) { return at < n && p[at] >= 0xA1 && p[at] <= 0xFE; };
    const std::uint8_t b = p[i];
    if (b == 0x8E && i + 1 < n && p[i + 1] >= 0xA1 && p[i + 1] <= 0xDF)
        return {2, Kind::Kana};
    if (b == 0x8F && high(i + 1) && high(i + 2)) {
        const Kind kind = kindOf(eucJpClass(p[i + 1], p[i + 2], true));
        return {kind == Kind::Invalid ? std::size_t{1} : std::size_t{3}, kind};
    }
    if (high(i) && high(i + 1)) {
        const Kind kind = kindOf(eucJpClass(b, p[i + 1]));
        return {kind == Kind::Invalid ? std::size_t{1} : std::size_t{2}, kind};
    }
    return {1, Kind::Invalid};
}

struct ReadingCount {
    std::size_t characters = 0;  // valid, of more than one byte
    std::size_t kana = 0;        // half-width katakana
    std::size_t invalid = 0;
    std::size_t privateUse = 0;
    std::size_t mixed = 0;       // half-width katakana next to a two-byte character
    std::size_t voiced = 0;      // Shift-JIS: a voiced or semi-voiced mark after a letter
    std::size_t kanaRows = 0;    // EUC-JP: two-byte characters starting with A4 or A5
    std::size_t commonRows = 0;  // EUC-JP: those and the common kanji (B0-CF)
};

// Counts the characters of `text` as `read` reads them; bytes below 0x80 are passed.
template <typename Read>
ReadingCount countReading(std::string_view text, Read&& read) {
    ReadingCount count;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    Kind before = Kind::Invalid;  // the character before, within a run of high bytes
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            before = Kind::Invalid;
            ++i;
            continue;
        }
        const Character c = read(p, i, n);
        switch (c.kind) {
            case Kind::Invalid:
                ++count.invalid;
                break;
            case Kind::Kana:
                ++count.kana;
                count.mixed += before == Kind::Double || before == Kind::PrivateUse;
                count.voiced += c.length == 1 && before == Kind::Kana && p[i] >= 0xDE;
                break;
            case Kind::PrivateUse:
                ++count.privateUse;
                [[fallthrough]];
            case Kind::Double:
                ++count.characters;
                count.mixed += before == Kind::Kana;
                count.kanaRows += p[i] == 0xA4 || p[i] == 0xA5;
                count.commonRows += p[i] == 0xA4 || p[i] == 0xA5 || (p[i] >= 0xB0 && p[i] <= 0xCF);
                break;
        }
        before = c.kind;
        i += c.length;
    }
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

// Rules 3 to 9 on a sample that holds a byte of 0x80 or more.
CodePageId chooseFromSample(std::string_view sample) {
    const ReadingCount utf8 = countReading(sample, utf8At);
    if (utf8.characters > 0 && utf8.invalid * 4 <= utf8.characters)
        return CodePageId::Utf8;
    const ReadingCount sjis = countReading(sample, shiftJisAt);
    const ReadingCount euc = countReading(sample, eucJpAt);
    if (sjis.invalid == 0 && euc.invalid > 0)
        return CodePageId::Cp932;
    if (euc.invalid == 0 && sjis.invalid > 0)
        return CodePageId::EucJp;
    const bool bothClean = sjis.invalid == 0 && euc.invalid == 0;
    if (bothClean && sjis.mixed + sjis.privateUse > 0 && euc.mixed + euc.privateUse == 0)
        return CodePageId::EucJp;
    // uchardet tells kanji and kana text apart well, but not half-width katakana or a few
    // characters, where the rules below decide. It reads at most one piece, from the first byte
    // that is no ASCII on: its cost grows with what it reads, and the counts above have seen
    // the whole sample.
    const std::string guess = uchardetGuess(sample.substr(0, kPiece));
    if (guess == "SHIFT_JIS")
        return CodePageId::Cp932;
    if (guess == "EUC-JP")
        return CodePageId::EucJp;
    if (euc.invalid == 0 && euc.kana > 0)
        return CodePageId::EucJp;
    if (euc.invalid == 0 && euc.characters > 0 && euc.kanaRows * 4 >= euc.characters)
        return CodePageId::EucJp;
    if (bothClean && sjis.characters == 0 && sjis.voiced == 0 && euc.characters >= 2 &&
        euc.commonRows == euc.characters)
        return CodePageId::EucJp;
    return euc.invalid < sjis.invalid ? CodePageId::EucJp : CodePageId::Cp932;
}

}  // namespace

std::string_view detectionSample(std::string_view content, std::uint64_t firstHigh, bool& whole) {
    const std::string_view from =
        content.substr(lineStartNear(content, std::min<std::size_t>(firstHigh, content.size())));
    whole = from.size() <= kSample;
    if (whole)
        return from;
    // The sample ends after its last line break, when it holds one, so that no character is cut.
    const std::string_view sample = from.substr(0, kSample);
    const std::size_t lf = sample.rfind('\n');
    return lf == std::string_view::npos ? sample : sample.substr(0, lf + 1);
}

std::uint64_t detectionReach(std::uint64_t firstHigh) {
    return firstHigh + kSample;
}

CodePageDetection detectCodePage(std::string_view content, std::uint64_t firstHigh) {
    if (content.starts_with("\xEF\xBB\xBF"))
        return {CodePageId::Utf8, true};
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
        return {CodePageId::Utf16, true};
    if (firstHigh >= content.size())
        return {CodePageId::Cp932, false};
    bool whole = false;
    return {chooseFromSample(detectionSample(content, firstHigh, whole)), true};
}

bool showsUtf16(std::string_view bytes, std::uint64_t contentSize) {
    const std::string_view content = bytes.substr(0, contentSize);
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
        return true;
    return !content.starts_with("\xEF\xBB\xBF") && contentSize < bytes.size() &&
           utf16ByteOrder(bytes).has_value();
}

CodePageDetection detectFileCodePage(std::string_view bytes, std::uint64_t contentSize,
                                     std::uint64_t firstHigh) {
    if (showsUtf16(bytes, contentSize))
        return {CodePageId::Utf16, true};
    return detectCodePage(bytes.substr(0, contentSize), firstHigh);
}

CodePageId detectCodePage(std::string_view content) {
    return detectCodePage(content, firstHighByte(content.data(), content.size())).codePage;
}

std::uint64_t countInvalidLines(std::string_view text, CodePageId codePage) {
    Character (*read)(const std::uint8_t*, std::size_t, std::size_t) =
        codePage == CodePageId::Utf8    ? utf8At
        : codePage == CodePageId::Cp932 ? shiftJisAt
        : codePage == CodePageId::EucJp ? eucJpAt
                                        : nullptr;
    if (read == nullptr)
        return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t lines = 0;
    bool counted = false;  // the current line is counted already
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            counted = counted && p[i] != '\n' && p[i] != '\r';
            ++i;
            continue;
        }
        const Character c = read(p, i, n);
        if (c.kind == Kind::Invalid && !counted) {
            ++lines;
            counted = true;
        }
        i += c.length;
    }
    return lines;
}

}  // namespace narrowby
