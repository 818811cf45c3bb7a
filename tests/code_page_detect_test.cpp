// The automatic choice of a code page, on small byte fixtures and on contents big enough to be
// sampled. Shift-JIS and EUC-JP fixtures are spelt in bytes: テスト is 83 65 83 58 83 67 in
// cp932 and A5 C6 A5 B9 A5 C8 in euc-jp, whose bytes all read as half-width katakana in cp932.
#include "core/text/code_page_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/text_codec.h"

namespace narrowby {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

struct DetectCase {
    std::string content;
    CodePageId expected;
    const char* why;
};

void expectDetections(const std::vector<DetectCase>& cases) {
    for (const DetectCase& c : cases) {
        const CodePageId detected = detectCodePage(c.content);
        EXPECT_EQ(detected, c.expected) << c.why << ": " << CodePage::get(detected).name()
                                        << " instead of " << CodePage::get(c.expected).name();
    }
}

// ソフトウェアの表示を確認します。
const std::string kSjisSentence =
    "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x82\xCC\x95\x5C\x8E\xA6\x82\xF0\x8A\x6D"
    "\x94\x46\x82\xB5\x82\xDC\x82\xB7\x81\x42";
const std::string kEucSentence =
    "\xA5\xBD\xA5\xD5\xA5\xC8\xA5\xA6\xA5\xA7\xA5\xA2\xA4\xCE\xC9\xBD\xBC\xA8\xA4\xF2\xB3\xCE"
    "\xC7\xA7\xA4\xB7\xA4\xDE\xA4\xB9\xA1\xA3";
// ﾔﾏﾀﾞ ﾀﾛｳ,0001234,ﾌﾘｺﾐ: a bank record in half-width katakana.
const std::string kSjisKanaRecord = "\xD4\xCF\xC0\xDE \xC0\xDB\xB3,0001234,\xCC\xD8\xBA\xD0";
const std::string kEucKanaRecord =
    "\x8E\xD4\x8E\xCF\x8E\xC0\x8E\xDE \x8E\xC0\x8E\xDB\x8E\xB3,0001234,\x8E\xCC\x8E\xD8\x8E\xBA"
    "\x8E\xD0";
// ｶﾌﾞｼｷｶﾞｲｼｬ: ten half-width katakana, which also read as five valid EUC-JP pairs.
const std::string kSjisKanaWord = "\xB6\xCC\xDE\xBC\xB7\xB6\xDE\xB2\xBC\xAC";

TEST(CodePageDetect, ByteOrderMarksWin) {
    expectDetections({
        {"\xEF\xBB\xBF", CodePageId::Utf8, "UTF-8 mark alone"},
        {"\xEF\xBB\xBF"
         "abc",
         CodePageId::Utf8, "UTF-8 mark and ascii"},
        {"\xEF\xBB\xBF\x83\x41", CodePageId::Utf8, "UTF-8 mark wins over invalid bytes"},
        {"\xEF\xBB\xBF" + kSjisSentence, CodePageId::Utf8, "UTF-8 mark wins over Shift-JIS"},
        {"\xFF\xFE", CodePageId::Utf16, "UTF-16LE mark alone"},
        {"\xFF\xFE"
         "a",
         CodePageId::Utf16, "UTF-16LE mark and the first byte of a"},
        {"\xFF\xFE\x30\xFF", CodePageId::Utf16, "UTF-16LE mark and a full-width digit"},
        {"\xFE\xFF", CodePageId::Utf16, "UTF-16BE mark alone"},
        {"\xFE\xFF\x30\xC6", CodePageId::Utf16, "UTF-16BE mark and テ"},
        {"\xFE", CodePageId::Cp932, "half a mark"},
    });
}

// A file whose content a NUL cuts short is UTF-16 when its bytes read as UTF-16 without a mark;
// a mark still decides first, and a stray NUL changes nothing.
TEST(CodePageDetect, Utf16WithoutAMarkFromTheFilesBytes) {
    struct Case {
        std::string bytes;
        CodePageId expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {std::string("a\0b\0\r\0\n\0\xC6\x30", 10), CodePageId::Utf16, "little-endian"},
        {std::string("\0a\0b\0\r\0\n\x30\xC6", 10), CodePageId::Utf16, "big-endian"},
        {std::string("\xEF\xBB\xBF"
                     "a\0b\0",
                     7),
         CodePageId::Utf8, "a UTF-8 mark first"},
        {kSjisSentence + std::string("\0\0", 2), CodePageId::Cp932, "Shift-JIS then NULs"},
        {kEucSentence + std::string("\0", 1) + "x", CodePageId::EucJp, "EUC-JP, a stray NUL"},
    };
    for (const Case& c : cases) {
        const std::uint64_t contentSize = std::min(c.bytes.find('\0'), c.bytes.size());
        EXPECT_EQ(
            detectFileCodePage(c.bytes, contentSize, firstHighByte(c.bytes.data(), contentSize))
                .codePage,
            c.expected)
            << c.why;
    }
}

TEST(CodePageDetect, Utf8) {
    const std::string ascii40(40, 'x');
    const std::string utf8Lines = repeated("テスト行です、ログを確認\n", 20);
    expectDetections({
        {"caf\xC3\xA9 cr\xC3\xA8me", CodePageId::Utf8, "Western text"},
        {"caf\xC3\xA9", CodePageId::Utf8, "two-byte sequence"},
        {"\xE3\x82\xA2\xE3\x82\xBD", CodePageId::Utf8, "katakana"},
        {"\xF0\x9F\x98\x80", CodePageId::Utf8, "four-byte sequence"},
        {ascii40 + "\xC3\xA9" + ascii40, CodePageId::Utf8, "sequence after a long ascii run"},
        {"テスト行 1\nログ 2 \xE3\x81\n", CodePageId::Utf8, "one character cut off"},
        {utf8Lines + "\xFF\x80 stray\n\xE3\x81\n", CodePageId::Utf8, "a few invalid bytes"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", CodePageId::Utf8, "one invalid for four valid"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xFF", CodePageId::Cp932, "one invalid for three valid"},
    });
}

TEST(CodePageDetect, ShiftJis) {
    const std::string ascii40(40, 'x');
    expectDetections({
        {"", CodePageId::Cp932, "empty"},
        {"plain ascii\r\n", CodePageId::Cp932, "no byte of 0x80 or more"},
        {"\x83\x65\x83\x58\x83\x67", CodePageId::Cp932, "テスト"},
        {"\x83\x41\x83\x5C", CodePageId::Cp932, "katakana"},
        {"\x82\xA0\x82\xA2", CodePageId::Cp932, "hiragana"},
        {kSjisSentence, CodePageId::Cp932, "a sentence"},
        {repeated(kSjisSentence + "\r\n", 200), CodePageId::Cp932, "a long text"},
        {"\x87\x8A\xFB\xFC\xFA\xB1\x87\x40", CodePageId::Cp932,
         "cp932 only: \xE3\x88\xB1\xE9\xAB\x99\xEF\xA8\x91\xE2\x91\xA0"},
        {kSjisKanaRecord, CodePageId::Cp932, "half-width katakana record"},
        {repeated(kSjisKanaRecord + "\r\n", 300), CodePageId::Cp932, "many records"},
        {kSjisKanaWord, CodePageId::Cp932, "half-width katakana that read as EUC-JP too"},
        {"\xB1\xB2", CodePageId::Cp932, "two half-width katakana"},
        {ascii40 + "x\x83\x41" + ascii40, CodePageId::Cp932, "after a long ascii run"},
        {"\xE3\x82", CodePageId::Cp932, "UTF-8 sequence cut by the end"},
        {ascii40 + "\xE3\x81", CodePageId::Cp932, "cut sequence after a long ascii run"},
        {"\xC0\x80", CodePageId::Cp932, "over-long NUL"},
        {"\xE0\x80\xAF", CodePageId::Cp932, "over-long slash"},
        {"\xF4\x90\x80\x80", CodePageId::Cp932, "beyond U+10FFFF"},
    });
}

TEST(CodePageDetect, EucJp) {
    expectDetections({
        {"\xA5\xC6\xA5\xB9\xA5\xC8", CodePageId::EucJp, "テスト"},
        {kEucSentence, CodePageId::EucJp, "a sentence"},
        {repeated(kEucSentence + "\n", 200), CodePageId::EucJp, "a long text"},
        {"\xC6\xFC\xCB\xDC\xB8\xEC", CodePageId::EucJp, "日本語"},
        {kEucKanaRecord, CodePageId::EucJp, "half-width katakana record"},
        {repeated(kEucKanaRecord + "\n", 300), CodePageId::EucJp, "many records"},
        {"\x8F\xAA\xA1 \xA4\xA2", CodePageId::EucJp, "a three-byte character"},
        {"\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8", CodePageId::EucJp,
         "kanji and katakana"},
    });
}

// Past 192 KiB of content from its first byte of 0x80 or more on, only those 192 KiB are looked
// at; what lies before it is ASCII and tells nothing, and what lies past them changes nothing,
// so that a file is known by its first part while the rest is still read.
TEST(CodePageDetect, BigContentsAreKnownByTheirFirstPart) {
    const std::string asciiLine(99, 'a');
    const std::string ascii = repeated(asciiLine + "\n", 10000);  // 1,000,000 bytes
    auto withAt = [&](std::size_t at, const std::string& text) {
        std::string content = ascii;
        content.insert(at, text + "\n");
        return content;
    };
    const std::string noBreaks(1 << 20, 'a');
    // A megabyte line whose only character past ASCII stands just before its break.
    const std::string longLineEnd = noBreaks + "\xE4\xBA\xAC\nshort\n";
    const std::string euc = withAt(10000, kEucSentence);
    expectDetections({
        {withAt(500000, kEucSentence), CodePageId::EucJp, "EUC-JP in the middle only"},
        {withAt(990000, "caf\xC3\xA9"), CodePageId::Utf8, "UTF-8 in the tail only"},
        {euc, CodePageId::EucJp, "EUC-JP in the head only"},
        {withAt(300000, "caf\xC3\xA9"), CodePageId::Utf8, "UTF-8 in a part of its own"},
        {noBreaks + "\xC3\xA9" + noBreaks, CodePageId::Utf8, "one line without any break"},
        {longLineEnd, CodePageId::Utf8, "end of a long line"},
        {withAt(990000, "caf\xC3\xA9").insert(10000, kEucSentence + "\n"), CodePageId::EucJp,
         "UTF-8 in the tail, past the first part"},
    });
    EXPECT_EQ(detectionReach(10000), 10000u + 192 * 1024);
}

// Cut at 192 KiB from the first é exactly, the sample would end inside the second é (one valid
// sequence, one broken: not UTF-8 by the rule); it ends at a break instead.
TEST(CodePageDetect, TheSampleEndsAtALineBreak) {
    std::string content = "\xC3\xA9\n";
    content += std::string(192 * 1024 - 4, 'a');
    content += "\xC3\xA9\n";
    content += std::string(400000, 'b');
    EXPECT_EQ(detectCodePage(content), CodePageId::Utf8);
}

// A megabyte of ASCII log lines with UTF-8 Japanese lines between 200 and 260 KB only: no fixed
// head, middle or tail piece holds them.
TEST(CodePageDetect, LateNonAsciiTextDecides) {
    std::string log;
    auto fill = [&](std::size_t until, const std::string& line) {
        while (log.size() < until)
            log += line;
    };
    fill(200000, "2026-01-01 12:00:00 INFO request served in 12 ms\n");
    fill(260000, "2026-01-01 12:00:01 INFO ユーザー登録 完了 id=42\n");
    fill(1000000, "2026-01-01 12:00:02 INFO request served in 12 ms\n");
    EXPECT_EQ(detectCodePage(log), CodePageId::Utf8);
    const CodePageDetection found = detectCodePage(log, log.find("\xE3"));
    EXPECT_EQ(found.codePage, CodePageId::Utf8);
    EXPECT_TRUE(found.evidence);
    const CodePageDetection none = detectCodePage(log.substr(0, 200000), 200000);
    EXPECT_EQ(none.codePage, CodePageId::Cp932);
    EXPECT_FALSE(none.evidence) << "ASCII alone is no evidence for any code page";
}

std::string encoded(const std::string& utf8, CodePageId codePage) {
    const std::optional<std::string> bytes = encodeFromUtf8(utf8, codePage);
    EXPECT_TRUE(bytes.has_value()) << utf8;
    return bytes.value_or("");
}

// One-word files of common kanji: EUC-JP kanji read as Shift-JIS are half-width katakana, alone
// or next to two-byte characters, and must not be taken for them; the same words in Shift-JIS
// stay Shift-JIS. Converted by iconv here, so no byte is typed in by hand.
TEST(CodePageDetect, ShortKanjiWordsInBothCodePages) {
    const char* const words[] = {"日本", "会社", "電話", "価格", "名古屋", "東京", "大阪",
                                 "住所", "氏名", "金額", "数量", "商品",   "合計", "備考",
                                 "番号", "日付", "売上", "部署", "担当",   "確認"};
    std::vector<DetectCase> cases;
    for (const char* word : words) {
        for (const std::string& text : {std::string("id,") + word, std::string(word) + "\r\n"}) {
            cases.push_back({encoded(text, CodePageId::EucJp), CodePageId::EucJp, word});
            cases.push_back({encoded(text, CodePageId::Cp932), CodePageId::Cp932, word});
        }
    }
    expectDetections(cases);
}

struct InvalidLinesCase {
    const char* name;
    std::string text;
    CodePageId codePage;
    std::uint64_t lines;
};

TEST(CodePageDetect, CountsTheLinesHoldingInvalidBytes) {
    const std::vector<InvalidLinesCase> cases = {
        {"ASCII", "a\nb\r\nc", CodePageId::Utf8, 0},
        {"valid UTF-8", "caf\xC3\xA9\nテスト\n", CodePageId::Utf8, 0},
        {"a stray byte", "ok\nbad \xFF here\nok\n", CodePageId::Utf8, 1},
        {"two bad bytes on one line", "\xFF\xFE\nok", CodePageId::Utf8, 1},
        {"a cut character at the end", "ok\r\n\xE3\x81", CodePageId::Utf8, 1},
        {"bad lines split by CR alone", "\xFF\r\xFF\r\xFF", CodePageId::Utf8, 3},
        {"Shift-JIS read as UTF-8", kSjisSentence + "\n" + kSjisSentence, CodePageId::Utf8, 2},
        {"Shift-JIS", kSjisSentence + "\r\n" + kSjisKanaRecord, CodePageId::Cp932, 0},
        {"a Shift-JIS lead byte before a break", "\x83\nok\n\x83\x41", CodePageId::Cp932, 1},
        {"EUC-JP", kEucSentence + "\n" + kEucKanaRecord, CodePageId::EucJp, 0},
        {"Shift-JIS read as EUC-JP", kSjisSentence + "\nok\n", CodePageId::EucJp, 1},
        {"an unassigned EUC-JP row", "\xA9\xA1\n", CodePageId::EucJp, 1},
        {"none reads every byte", "\xFF\n\x80", CodePageId::None, 0},
    };
    for (const InvalidLinesCase& c : cases)
        EXPECT_EQ(countInvalidLines(c.text, c.codePage), c.lines) << c.name;
}

}  // namespace
}  // namespace narrowby
