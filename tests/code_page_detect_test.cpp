// The automatic choice of a code page, on small byte fixtures and on contents big enough to be
// sampled. Shift-JIS and EUC-JP fixtures are spelt in bytes: テスト is 83 65 83 58 83 67 in
// cp932 and A5 C6 A5 B9 A5 C8 in euc-jp, whose bytes all read as half-width katakana in cp932.
#include "core/code_page_detect.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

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

// Past 192 KiB only the first, middle and last 64 KiB are looked at.
TEST(CodePageDetect, BigContentsAreSampled) {
    const std::string asciiLine(99, 'a');
    const std::string ascii = repeated(asciiLine + "\n", 10000);  // 1,000,000 bytes
    auto withAt = [&](std::size_t at, const std::string& text) {
        std::string content = ascii;
        content.insert(at, text + "\n");
        return content;
    };
    const std::string noBreaks(1 << 20, 'a');
    // A megabyte line whose only character past ASCII stands just before its break, in the last
    // 64 KiB: the last piece keeps the part of the line it falls in.
    const std::string longLineEnd = noBreaks + "\xE4\xBA\xAC\nshort\n";
    expectDetections({
        {withAt(500000, kEucSentence), CodePageId::EucJp, "EUC-JP in the middle only"},
        {withAt(990000, "caf\xC3\xA9"), CodePageId::Utf8, "UTF-8 in the tail only"},
        {withAt(10000, kEucSentence), CodePageId::EucJp, "EUC-JP in the head only"},
        {withAt(300000, "caf\xC3\xA9"), CodePageId::Cp932, "UTF-8 outside the sample"},
        {noBreaks + "\xC3\xA9" + noBreaks, CodePageId::Utf8, "one line without any break"},
        {longLineEnd, CodePageId::Utf8, "end of a long line in the last piece"},
    });
}

TEST(CodePageDetect, SamplePiecesEndAtLineBreaks) {
    // Cut at 64 KiB exactly, the head would end inside a character; the sample ends at a break.
    std::string content(64 * 1024 - 1, 'a');
    content[100] = '\n';
    content += "\xC3\xA9\n";
    content += std::string(400000, 'b');
    EXPECT_EQ(detectCodePage(content), CodePageId::Cp932);
    content.insert(50, "\xC3\xA9");
    EXPECT_EQ(detectCodePage(content), CodePageId::Utf8);
}

}  // namespace
}  // namespace narrowby
