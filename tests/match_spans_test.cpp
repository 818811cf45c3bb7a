// Match spans: where the terms of a filter stand in a line, by the filter's own rule, as disjoint
// spans of the line's own bytes, per code page and with the folds; and the same spans as a plain
// painting of every occurrence gives them.
#include "core/filter/match_spans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "hex.h"
#include "reference.h"

namespace narrowby {
namespace {

using test::hex;
using Spans = std::vector<MatchSpan>;

constexpr FoldOptions kOff{};
constexpr FoldOptions kWidth{.width = true};
constexpr FoldOptions kKana{.kana = true};
constexpr FoldOptions kBoth{.width = true, .kana = true};

std::string shown(const Spans& spans) {
    std::string out;
    for (const MatchSpan& s : spans)
        out += "[" + std::to_string(s.begin) + "," + std::to_string(s.end) + ")#" +
               std::to_string(s.term) + " ";
    return out;
}

struct Case {
    std::string line;      // the code page's bytes
    std::string keywords;  // the code page's bytes, parsed as the filter parses them
    FoldOptions fold;
    Spans spans;
};

void check(CodePageId id, const std::vector<Case>& cases) {
    const CodePage& cp = CodePage::get(id);
    for (const Case& c : cases) {
        const auto terms = parseKeywords(c.keywords, cp, c.fold);
        const Spans got = matchSpans(c.line, terms, cp, c.fold);
        EXPECT_EQ(shown(got), shown(c.spans))
            << cp.name() << " line " << hex(c.line) << " keywords " << hex(c.keywords);
        EXPECT_EQ(shown(test::referenceSpans(c.line, terms, cp, c.fold)), shown(c.spans))
            << cp.name() << " line " << hex(c.line);
    }
}

TEST(MatchSpans, Cp932) {
    check(CodePageId::Cp932,
          {
              {"xabcABCx", "abc", kOff, {{1, 7, 0}}},            // touching: one span
              {"aaaa", "aa", kOff, {{0, 4, 0}}},                 // overlapping: one span
              {"abab ab", "ab", kOff, {{0, 4, 0}, {5, 7, 0}}},   // apart: two
              {"xabcx", "abc abc", kOff, {{1, 4, 0}}},           // typed twice: the first
              {"abcd", "bc abc", kOff, {{0, 3, 1}}},             // the earlier start wins
              {"abcd", "ab bcd", kOff, {{0, 2, 0}, {2, 4, 1}}},  // the rest of the later
              {"abcd", "abcd bc", kOff, {{0, 4, 0}}},
              {"abcd", "b abcd", kOff, {{0, 4, 1}}},
              {"ab", "ab ab0 b", kOff, {{0, 2, 0}}},
              // ソ\ : the 5C trail of ソ is no backslash; the lone one is.
              {"\x83\x5C\\", "\\", kOff, {{2, 3, 0}}},
              // ソソ: "5C 83" stands across a character boundary only.
              {"\x83\x5C\x83\x5C", "\x5C\x83", kOff, {}},
              // アA: the trail 41 of ア is no A.
              {"\x83\x41"
               "A",
               "a",
               kOff,
               {{2, 3, 0}}},
              // 表示: 表 = 95 5C.
              {"\x83\x5C\x95\x5C\x8E\xA6", "\x95\x5C", kOff, {{2, 4, 0}}},
              {"\x82\x60\x82\x81", "\x82\x81", kOff, {{0, 4, 0}}},  // Ａａ
              // ｶﾞｶ: ガ is both bytes of ｶﾞ; カ is only the lone ｶ.
              {"\xB6\xDE\xB6", "\x83\x4B", kWidth, {{0, 2, 0}}},
              {"\xB6\xDE\xB6", "\x83\x4A", kWidth, {{2, 3, 0}}},
              {"\xB6\xDE\xB6", "\xB6", kWidth, {{2, 3, 0}}},
              {"\xB6\xDE\xB6", "\xB6", kOff, {{0, 1, 0}, {2, 3, 0}}},
              // ＡＢＣabc: folded, the two touch.
              {"\x82\x60\x82\x61\x82\x62"
               "abc",
               "abc",
               kWidth,
               {{0, 9, 0}}},
              {"\x82\x60\x82\x61\x82\x62"
               "abc",
               "abc",
               kOff,
               {{6, 9, 0}}},
              // てすとﾃｽﾄテスト with テスト.
              {"\x82\xC4\x82\xB7\x82\xC6\xC3\xBD\xC4\x83\x65\x83\x58\x83\x67",
               "\x83\x65\x83\x58\x83\x67",
               kBoth,
               {{0, 15, 0}}},
              {"\x82\xC4\x82\xB7\x82\xC6\xC3\xBD\xC4\x83\x65\x83\x58\x83\x67",
               "\x83\x65\x83\x58\x83\x67",
               kKana,
               {{0, 6, 0}, {9, 15, 0}}},
              // ﾊﾟｰﾃｨｰ with パーティー.
              {"\xCA\xDF\xB0\xC3\xA8\xB0",
               "\x83\x70\x81\x5B\x83\x65\x83\x42\x81\x5B",
               kWidth,
               {{0, 6, 0}}},
              // A span never cuts ｶﾞ: term ガ and ﾞ... the mark is part of ガ.
              {"\xB6\xDE", "\x83\x4B \xDE", kWidth, {{0, 2, 0}}},
          });
}

TEST(MatchSpans, Utf8) {
    check(CodePageId::Utf8,
          {
              {"xabcABCx", "abc", kOff, {{1, 7, 0}}},
              // ｶﾞｶ
              {"\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xB6", "\xE3\x82\xAC", kWidth, {{0, 6, 0}}},
              {"\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xB6", "\xE3\x82\xAB", kWidth, {{6, 9, 0}}},
              // ａｂｃABC
              {"\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83"
               "ABC",
               "abc",
               kWidth,
               {{0, 12, 0}}},
              // ÉéE
              {"\xC3\x89\xC3\xA9"
               "E",
               "\xC3\xA9",
               kOff,
               {{0, 4, 0}}},
              // ガ: its last two bytes are no character of their own.
              {"\xE3\x82\xAC", "\x82\xAC", kOff, {}},
              // aé with é and aé.
              {"a\xC3\xA9"
               "b",
               "\xC3\xA9 a\xC3\xA9",
               kOff,
               {{0, 3, 1}}},
              // がガ with ガ under kana.
              {"\xE3\x81\x8C\xE3\x82\xAC", "\xE3\x82\xAC", kKana, {{0, 6, 0}}},
              // xｶﾞガ with a term cut after the first byte of ガ: ｶﾞ folds to ガ, but the cut
              // term covers no byte of it; in the ガ written as such it covers the first byte.
              {"x\xEF\xBD\xB6\xEF\xBE\x9E\xE3\x82\xAC", "\xE3", kWidth, {{7, 8, 0}}},
          });
}

TEST(MatchSpans, ByteLimitSkipsOccurrencesStartingAfterIt) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    const std::vector<std::string> terms = {"abc"};
    const std::string line = "abc abc abc";
    EXPECT_EQ(shown(matchSpans(line, terms, cp, kOff, 5)), shown({{0, 3, 0}, {4, 7, 0}}));
    EXPECT_EQ(shown(matchSpans(line, terms, cp, kOff, 4)), shown({{0, 3, 0}}));
    EXPECT_EQ(shown(matchSpans(line, terms, cp, kOff, 0)), shown({}));
    // A long line: only the prefix is looked at, and a span may end after the limit.
    std::string longLine(100000, 'x');
    longLine.replace(10, 3, "abc");
    longLine.replace(98, 3, "abc");
    longLine.replace(99990, 3, "abc");
    EXPECT_EQ(shown(matchSpans(longLine, terms, cp, kOff, 100)),
              shown({{10, 13, 0}, {98, 101, 0}}));
    // ｶﾞ just after the limit: the mark still joins its letter.
    std::string kana(200, 'x');
    kana.replace(50, 2, "\xB6\xDE");
    EXPECT_EQ(shown(matchSpans(kana, {"\x83\x4A"}, cp, kWidth, 51)), shown({}));
    EXPECT_EQ(shown(matchSpans(kana, {"\x83\x4B"}, cp, kWidth, 51)), shown({{50, 52, 0}}));
    // UTF-8 whose stray continuation bytes make one long character just past the prefix's
    // reach: the prefix may not stop before the last occurrence that starts within the limit.
    const CodePage& utf8 = CodePage::get(CodePageId::Utf8);
    const std::string stray =
        std::string(63, '\xFF') + std::string(36, '\x87') + std::string(22, '\xFF');
    const std::vector<std::string> run = {std::string(4, '\xFF')};
    EXPECT_EQ(shown(matchSpans(stray, run, utf8, kOff, 60)), shown({{0, 63, 0}}));
    EXPECT_EQ(shown(matchSpans(stray, run, utf8, kOff, 60)),
              shown(test::referenceSpans(stray, run, utf8, kOff, 60)));
}

TEST(MatchSpans, FinderReusedForManyLinesGivesTheSameSpans) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    const auto terms = parseKeywords("\x83\x4B ab", cp, kWidth);
    MatchSpanFinder finder(terms, cp, kWidth);
    std::vector<MatchSpan> spans;
    for (const std::string line : {"ab\xB6\xDE", "xx",
                                   "\x83\x4B"
                                   "AB",
                                   ""}) {
        finder.find(line, spans);
        EXPECT_EQ(shown(spans), shown(test::referenceSpans(line, terms, cp, kWidth)));
    }
}

// Random lines and terms of characters that fold into one another, with and without a limit,
// against the painting.
TEST(MatchSpans, AgreeWithThePainting) {
    const std::vector<const char*> pieces = {"a",  "A",  "b",  "ａ", "Ａ", "ｶ",  "ﾞ",  "ﾟ",
                                             "ﾊ",  "カ", "ガ", "か", "が", "パ", "ソ", "\\",
                                             "表", "ー", "ｰ",  "て", "テ", "ﾃ",  "ab", "aa"};
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (const CodePageId id : {CodePageId::Cp932, CodePageId::Utf8}) {
        const CodePage& cp = CodePage::get(id);
        for (int round = 0; round < 3000; ++round) {
            std::string line;
            for (std::size_t k = pick(round % 4 == 0 ? 200 : 40); k > 0; --k)
                line += encodeFromUtf8(pieces[pick(pieces.size())], id).value();
            if (id == CodePageId::Cp932 && pick(4) == 0)
                line += static_cast<char>(0x81 + pick(3));  // a lead byte cut off
            std::string keywords;
            for (std::size_t k = 1 + pick(3); k > 0; --k) {
                keywords += pieces[pick(pieces.size())];
                if (pick(3) == 0)
                    keywords += ' ';
            }
            const FoldOptions fold = std::vector<FoldOptions>{kOff, kWidth, kKana, kBoth}[pick(4)];
            const auto terms = termsFromTypedText(keywords, cp, fold);
            const std::size_t limit = pick(2) == 0 ? kNoByteLimit : pick(line.size() + 2);
            EXPECT_EQ(shown(matchSpans(line, terms, cp, fold, limit)),
                      shown(test::referenceSpans(line, terms, cp, fold, limit)))
                << cp.name() << " line " << hex(line) << " keywords " << keywords << " width "
                << fold.width << " kana " << fold.kana << " limit " << limit;
        }
    }
}

}  // namespace
}  // namespace narrowby
