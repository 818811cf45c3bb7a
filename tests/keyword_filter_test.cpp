// The keyword filter: parsing keyword text into terms, and the scan that lists qualifying lines
// in file order up to the limit. The fast scan is checked against a plain line-by-line filter
// built from the lower-casing and the character-aligned search alone.
#include "core/filter/keyword_filter.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "filter_every_way.h"
#include "hex.h"
#include "reference.h"
#include "thread_starts.h"

namespace narrowby {
namespace {

using test::filterText;
using test::hex;
using test::referenceFilter;

using Terms = std::vector<std::string>;
using Lines = std::vector<std::string>;

std::string hexLines(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "[" + hex(line) + "]";
    return out;
}

std::string joinLines(const Lines& lines) {
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    return content;
}

LineStore storeOf(const Lines& lines, CodePageId codePage = CodePageId::Cp932) {
    LineStore store;
    EXPECT_TRUE(store.assign(joinLines(lines), codePage));
    return store;
}

Lines listedLines(const LineStore& store, const FilterResult& result) {
    Lines lines;
    for (const LineIndex index : result.lines) {
        EXPECT_LT(index, store.lineCount());
        if (index < store.lineCount())
            lines.emplace_back(store.line(index));
    }
    return lines;
}

Lines filter(const Lines& lines, std::string_view keywords, MatchMode mode,
             std::int32_t maxView = 500, CodePageId codePage = CodePageId::Cp932) {
    const LineStore store = storeOf(lines, codePage);
    return listedLines(store, filterText(store, keywords, mode, maxView));
}

struct ParseCase {
    CodePageId codePage;
    std::string text;
    Terms terms;
};

TEST(ParseKeywords, SplitsAtBothSpaceWidthsAndLowerCases) {
    const std::vector<ParseCase> cases = {
        {CodePageId::Cp932, "", {}},
        {CodePageId::Cp932, " ", {}},
        {CodePageId::Cp932, "   ", {}},
        {CodePageId::Cp932, "\x81\x40", {}},
        {CodePageId::Cp932, " \x81\x40 \x81\x40\x81\x40 ", {}},
        {CodePageId::Cp932, "ABC", {"abc"}},
        {CodePageId::Cp932, " ABC", {"abc"}},
        {CodePageId::Cp932, "ABC ", {"abc"}},
        {CodePageId::Cp932, "  ABC  ", {"abc"}},
        {CodePageId::Cp932,
         "ABC\x81\x40"
         "DEF",
         {"abc", "def"}},
        {CodePageId::Cp932, "ABC DEF", {"abc", "def"}},
        {CodePageId::Cp932, "A  B", {"a", "b"}},
        {CodePageId::Cp932,
         "\x81\x40"
         "A\x81\x40\x81\x40"
         "B\x81\x40",
         {"a", "b"}},
        {CodePageId::Cp932, "abc abc", {"abc", "abc"}},
        {CodePageId::Cp932, "b a b", {"b", "a", "b"}},
        {CodePageId::Cp932, "\x83\x41 \x83\x5C", {"\x83\x41", "\x83\x5C"}},
        {CodePageId::Cp932, "\x82\x60\x82\x79", {"\x82\x81\x82\x9A"}},
        // A trail byte is never a space, whatever its value.
        {CodePageId::Cp932,
         "\x83\x20"
         "A",
         {"\x83\x20"
          "a"}},
        // 81 81 is one character; the 40 after it does not make a full-width space with it.
        {CodePageId::Cp932,
         "\x81\x81\x40"
         "X",
         {"\x81\x81\x40"
          "x"}},
        {CodePageId::Cp932,
         "\x81\x81\x81\x40"
         "X",
         {"\x81\x81", "x"}},
        // The trail byte 41 of ア is not folded to 61.
        {CodePageId::Cp932,
         "\x83\x41"
         "A",
         {"\x83\x41"
          "a"}},
        // Without lead bytes the pair 81 40 becomes 20 40: a space followed by '@'.
        {CodePageId::None,
         "A\x81\x40"
         "B",
         {"a", "@b"}},
        {CodePageId::None, "\x81\x40\x81\x40", {"@", "@"}},
        {CodePageId::None,
         "\x83\x20"
         "A",
         {"\x83", "a"}},
        {CodePageId::None,
         "\x83\x41",
         {"\x83"
          "a"}},
        // euc-jp: A1 A1 is the full-width space; ぁ A4 A1 and the A1 after it make none.
        {CodePageId::EucJp,
         "ABC\xA1\xA1"
         "DEF",
         {"abc", "def"}},
        {CodePageId::EucJp, "\xA1\xA1 \xA1\xA1", {}},
        {CodePageId::EucJp, "\xA4\xA1\xA1\xA4", {"\xA4\xA1\xA1\xA4"}},
        {CodePageId::EucJp,
         "\xA4\xA1\xA1\xA1"
         "X",
         {"\xA4\xA1", "x"}},
        {CodePageId::EucJp, "\xA4 A", {"\xA4 a"}},
        {CodePageId::EucJp, "\x8F \xA1\xA1\xA1", {"\x8F \xA1"}},
        {CodePageId::EucJp, "\xA3\xC1\x8F\xAA\xA1", {"\xA3\xE1\x8F\xAB\xA1"}},
        {CodePageId::Utf8,
         "abc\xE3\x80\x80"
         "DEF",
         {"abc", "def"}},
        {CodePageId::Utf8, "\xE3\x80\x80 \xE3\x80\x80", {}},
        {CodePageId::Utf8, "ÀB ΑΩ　ЖЯ ＡＢ", {"àb", "αω", "жя", "ａｂ"}},
        // In UTF-8 the Shift-JIS full-width space is no space.
        {CodePageId::Utf8,
         "A\x81\x40"
         "B",
         {"a\x81\x40"
          "b"}},
    };
    for (const ParseCase& c : cases) {
        const Terms terms = parseKeywords(c.text, CodePage::get(c.codePage));
        EXPECT_EQ(hexLines(terms), hexLines(c.terms))
            << CodePage::get(c.codePage).name() << " '" << hex(c.text) << "'";
    }
}

TEST(ParseKeywords, FilterReportsTheParsedTerms) {
    const LineStore store = storeOf({"x"});
    EXPECT_EQ(filterText(store,
                         " ABC\x81\x40"
                         "abc ",
                         MatchMode::All, 500)
                  .terms,
              (Terms{"abc", "abc"}));
    const LineStore empty;
    EXPECT_EQ(filterText(empty, "Q", MatchMode::Any, 500).terms, Terms{"q"});
}

struct FilterCase {
    const char* name;
    Lines lines;
    std::string keywords;
    MatchMode mode;
    Lines listed;
};

TEST(RunFilter, Cp932Cases) {
    const Lines abcLines = {"xxDEFyyAbc", "abc only"};
    const std::vector<FilterCase> cases = {
        {"AND needs every term", abcLines, "abc def", MatchMode::All, {"xxDEFyyAbc"}},
        {"OR needs one term", abcLines, "abc def", MatchMode::Any, {"xxDEFyyAbc", "abc only"}},
        {"upper-case keywords", abcLines, "ABC DEF", MatchMode::All, {"xxDEFyyAbc"}},
        {"full-width space separates",
         abcLines,
         "abc\x81\x40"
         "def",
         MatchMode::All,
         {"xxDEFyyAbc"}},
        {"a term twice in AND", {"xabcx", "ab"}, "abc abc", MatchMode::All, {"xabcx"}},
        {"a term twice in OR", {"xabcx", "ab"}, "abc abc", MatchMode::Any, {"xabcx"}},
        {"lines keep their letters", {"xxABCxx"}, "abc", MatchMode::All, {"xxABCxx"}},
        {"no terms list every line, AND", {"a", "", "b"}, "", MatchMode::All, {"a", "", "b"}},
        {"no terms list every line, OR",
         {"a", "", "b"},
         "  \x81\x40 ",
         MatchMode::Any,
         {"a", "", "b"}},
        {"an empty line needs no terms, AND", {"", "x"}, "x", MatchMode::All, {"x"}},
        {"an empty line needs no terms, OR", {"", "x", ""}, "x y", MatchMode::Any, {"x"}},
        {"file order", {"b1", "a", "b2", "b3"}, "b", MatchMode::All, {"b1", "b2", "b3"}},
        {"duplicate lines all listed", {"dup", "dup"}, "dup", MatchMode::All, {"dup", "dup"}},
        {"nothing found", {"abc"}, "xyz", MatchMode::Any, {}},
        // ソ = 83 5C: its trail byte is no backslash.
        {"trail 5C is no backslash",
         {"\x83\x5C", "C:\\dir", "\x83\x5C\\"},
         "\\",
         MatchMode::All,
         {"C:\\dir", "\x83\x5C\\"}},
        // ア = 83 41: its trail byte is no letter A.
        {"trail 41 is no letter",
         {"\x83\x41",
          "\x83\x41"
          "a",
          "A"},
         "a",
         MatchMode::All,
         {"\x83\x41"
          "a",
          "A"}},
        // ヂ = 83 61 is what ア would become if its trail byte were folded.
        {"trail 41 is not folded",
         {"\x83\x41", "\x83\x61"},
         "\x83\x61",
         MatchMode::All,
         {"\x83\x61"}},
        {"katakana found as a whole",
         {"\x83\x41\x83\x5C", "\x83\x5C"},
         "\x83\x41",
         MatchMode::All,
         {"\x83\x41\x83\x5C"}},
        {"full-width capital found by small",
         {"\x82\x60\x82\x61", "ab"},
         "\x82\x81\x82\x82",
         MatchMode::All,
         {"\x82\x60\x82\x61"}},
        {"full-width small found by capital",
         {"\x82\x81\x82\x82", "AB"},
         "\x82\x60\x82\x61",
         MatchMode::All,
         {"\x82\x81\x82\x82"}},
        {"full-width is not half-width", {"\x82\x60", "a"}, "a", MatchMode::All, {"a"}},
        {"Greek and Cyrillic fold",
         {"\x83\x9F\x84\x40", "\x83\xBF\x84\x70"},
         "\x83\x9F\x84\x40",
         MatchMode::All,
         {"\x83\x9F\x84\x40", "\x83\xBF\x84\x70"}},
        // A line where the term starts only on a trail byte, then again on a boundary.
        {"later aligned occurrence counts",
         {"\x88\x5C"
          "x\\"},
         "\\",
         MatchMode::All,
         {"\x88\x5C"
          "x\\"}},
        {"term with an ASCII trail inside",
         {"xx\x83\x5C"
          "abc"},
         "\x5C"
         "abc",
         MatchMode::All,
         {}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(hexLines(filter(c.lines, c.keywords, c.mode)), hexLines(c.listed)) << c.name;
    }
}

TEST(RunFilter, NoneCodePageHasNoTrailBytes) {
    const Lines lines = {"\x83\x5C", "\x83\x41"};
    EXPECT_EQ(filter(lines, "\\", MatchMode::All, 500, CodePageId::None), Lines{"\x83\x5C"});
    EXPECT_EQ(filter(lines, "a", MatchMode::All, 500, CodePageId::None), Lines{"\x83\x41"});
    // 81 40 in the keyword text becomes a space and an '@'.
    EXPECT_EQ(filter({"x", "@y", "x@"}, "x\x81\x40", MatchMode::All, 500, CodePageId::None),
              Lines{"x@"});
}

TEST(RunFilter, Utf8FileFoldsGreekCyrillicAndFullWidth) {
    const Lines lines = {"ΑΛΦΑ beta", "Привет мир", "ＡＢＣ full", "plain abc", "Éclair"};
    const std::vector<FilterCase> cases = {
        {"Greek small finds capital", lines, "αλφα", MatchMode::All, {"ΑΛΦΑ beta"}},
        {"Greek capital finds capital", lines, "ΑΛΦΑ", MatchMode::All, {"ΑΛΦΑ beta"}},
        {"Cyrillic", lines, "привет МИР", MatchMode::All, {"Привет мир"}},
        {"full-width", lines, "ａｂｃ", MatchMode::All, {"ＡＢＣ full"}},
        {"full-width is not half-width", lines, "abc", MatchMode::All, {"plain abc"}},
        {"Latin accents", lines, "éCLAIR", MatchMode::All, {"Éclair"}},
        {"full-width space separates", lines, "ａｂｃ　FULL", MatchMode::All, {"ＡＢＣ full"}},
        {"OR across scripts",
         lines,
         "ALPHA αλφα ＡＢＣ",
         MatchMode::Any,
         {"ΑΛΦΑ beta", "ＡＢＣ full"}},
        // A continuation byte alone is never the start of a match.
        {"no match inside a character", {"é"}, "\xA9", MatchMode::All, {}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(filter(c.lines, c.keywords, c.mode, 500, CodePageId::Utf8), c.listed) << c.name;
    }
}

TEST(RunFilter, EucJpFileFoldsAndKeepsToCharacters) {
    // ＡＢＣ, Ωμέγα-less Greek ΑΩ, Cyrillic АЯ, あい, a three-byte Á, half-width ｱ.
    const Lines lines = {"\xA3\xC1\xA3\xC2\xA3\xC3 full",
                         "\xA6\xA1\xA6\xB8",
                         "\xA7\xA1\xA7\xC1",
                         "\xA4\xA2\xA4\xA4",
                         "\x8F\xAA\xA1x",
                         "\x8E\xB1\xB1\xA2"};
    const std::vector<FilterCase> cases = {
        {"full-width typed small", lines, "ａｂｃ", MatchMode::All, {lines[0]}},
        {"Greek", lines, "αω", MatchMode::All, {lines[1]}},
        {"Cyrillic", lines, "аЯ", MatchMode::All, {lines[2]}},
        {"hiragana", lines, "い", MatchMode::All, {lines[3]}},
        {"three-byte letter typed small", lines, "áX", MatchMode::All, {lines[4]}},
        {"full-width space separates", lines, "ａｂｃ　FULL", MatchMode::All, {lines[0]}},
        {"OR", lines, "Ω ｱ", MatchMode::Any, {lines[1], lines[5]}},
    };
    for (const FilterCase& c : cases) {
        const LineStore store = storeOf(c.lines, CodePageId::EucJp);
        const FilterResult result =
            test::runFilterEveryWay(store, termsFromTypedText(c.keywords, store.codePage()),
                                    {.mode = c.mode, .limit = 500});
        EXPECT_EQ(hexLines(listedLines(store, result)), hexLines(c.listed)) << c.name;
    }
    // Raw bytes spanning two characters or lying inside one are no match.
    const LineStore store = storeOf(lines, CodePageId::EucJp);
    for (const std::string inside : {"\xA2\xA4", "\xAA\xA1", "\xB1\xB1", "\xC1\xA3"}) {
        EXPECT_TRUE(
            test::runFilterEveryWay(store, Terms{inside}, {.mode = MatchMode::All, .limit = 500})
                .lines.empty())
            << hex(inside);
    }
    EXPECT_EQ(
        test::runFilterEveryWay(store, Terms{"\xB1\xA2"}, {.mode = MatchMode::All, .limit = 500})
            .lines,
        std::vector<LineIndex>{5});
}

TEST(RunFilter, ShiftJisTermTypedAsUtf8) {
    const LineStore store = storeOf({"\x83\x41\x83\x5C", "abc", "\x83\x5C\\"});
    ASSERT_EQ(store.codePage().id(), CodePageId::Cp932);
    auto run = [&](std::string_view utf8, MatchMode mode) {
        return listedLines(
            store, test::runFilterEveryWay(store, termsFromTypedText(utf8, store.codePage()),
                                           {.mode = mode, .limit = 500}));
    };
    EXPECT_EQ(hexLines(run("ソ", MatchMode::All)), hexLines({"\x83\x41\x83\x5C", "\x83\x5C\\"}));
    EXPECT_EQ(hexLines(run("アソ", MatchMode::All)), hexLines({"\x83\x41\x83\x5C"}));
    EXPECT_EQ(hexLines(run("ア　ABC", MatchMode::Any)), hexLines({"\x83\x41\x83\x5C", "abc"}));
    EXPECT_EQ(hexLines(run("\\", MatchMode::All)), hexLines({"\x83\x5C\\"}));
}

TEST(RunFilter, UnrepresentableTermMatchesNothing) {
    const LineStore store = storeOf({"abc", "\x83\x41", "?", ""});
    const auto keywords = termsFromTypedText("😀 abc", store.codePage());
    EXPECT_EQ(
        test::runFilterEveryWay(store, keywords, {.mode = MatchMode::All, .limit = 500}).lines,
        std::vector<LineIndex>{});
    EXPECT_EQ(
        test::runFilterEveryWay(store, keywords, {.mode = MatchMode::Any, .limit = 500}).lines,
        std::vector<LineIndex>{0});
    const auto alone = termsFromTypedText("😀", store.codePage());
    EXPECT_EQ(test::runFilterEveryWay(store, alone, {.mode = MatchMode::All, .limit = 500}).lines,
              std::vector<LineIndex>{});
    EXPECT_EQ(test::runFilterEveryWay(store, alone, {.mode = MatchMode::Any, .limit = 500}).lines,
              std::vector<LineIndex>{});

    const LineStore utf8 = storeOf({"abc é", "xyz"}, CodePageId::Utf8);
    const auto broken = termsFromTypedText("\xFF xyz", utf8.codePage());
    EXPECT_EQ(test::runFilterEveryWay(utf8, broken, {.mode = MatchMode::All, .limit = 500}).lines,
              std::vector<LineIndex>{});
    EXPECT_EQ(test::runFilterEveryWay(utf8, broken, {.mode = MatchMode::Any, .limit = 500}).lines,
              std::vector<LineIndex>{1});
}

TEST(RunFilter, TermsDoNotSpanLineBreaks) {
    const LineStore store = storeOf({"xxab", "cdxx"});
    EXPECT_EQ(filterText(store, "b\r\nc", MatchMode::Any, 500).lines, std::vector<LineIndex>{});
    EXPECT_EQ(filterText(store, "bc", MatchMode::Any, 500).lines, std::vector<LineIndex>{});
    EXPECT_EQ(filterText(store, "ab cd", MatchMode::All, 500).lines, std::vector<LineIndex>{});
    EXPECT_EQ(filterText(store, "ab cd", MatchMode::Any, 500).lines,
              (std::vector<LineIndex>{0, 1}));
}

TEST(RunFilter, LimitListsTheFirstQualifyingLines) {
    // 2000 lines, every other one qualifying: 1000 qualifying lines.
    Lines lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back((i % 2 ? "hit " : "miss ") + std::to_string(i));
    const LineStore store = storeOf(lines);
    for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
        const FilterResult result = filterText(store, "HIT", mode, 500);
        ASSERT_EQ(result.lines.size(), 500u);
        for (std::size_t k = 0; k < result.lines.size(); ++k) {
            EXPECT_EQ(result.lines[k], 2 * k + 1);
        }
        EXPECT_EQ(filterText(store, "HIT", mode, 1000).lines.size(), 1000u);
        EXPECT_EQ(filterText(store, "HIT", mode, 1001).lines.size(), 1000u);
        EXPECT_EQ(
            filterText(store, "HIT", mode, std::numeric_limits<std::int32_t>::max()).lines.size(),
            1000u);
        EXPECT_EQ(filterText(store, "HIT", mode, 1).lines, std::vector<LineIndex>{1});
        EXPECT_EQ(filterText(store, "", mode, 3).lines, (std::vector<LineIndex>{0, 1, 2}));
    }
}

TEST(RunFilter, ExactlyMaxViewQualifyingLinesAreAllListed) {
    Lines lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(i % 10 == 9 ? "wanted" : "other");
    EXPECT_EQ(filter(lines, "wanted", MatchMode::All, 5).size(), 5u);
    EXPECT_EQ(filter({"a", "b", "c"}, "", MatchMode::All, 3), (Lines{"a", "b", "c"}));
}

TEST(RunFilter, ZeroOrNegativeLimitExaminesOnlyTheFirstLine) {
    const Lines firstHits = {"hit", "hit", "miss"};
    const Lines firstMisses = {"miss", "hit", "hit"};
    for (const std::int32_t maxView : {0, -1, -500, std::numeric_limits<std::int32_t>::min()}) {
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            EXPECT_EQ(filter(firstHits, "hit", mode, maxView), Lines{"hit"}) << maxView;
            EXPECT_EQ(filter(firstMisses, "hit", mode, maxView), Lines{}) << maxView;
            EXPECT_EQ(filter(firstMisses, "", mode, maxView), Lines{"miss"}) << maxView;
            EXPECT_EQ(filter({}, "", mode, maxView), Lines{}) << maxView;
        }
    }
}

TEST(RunFilter, EmptyStoreListsNothing) {
    const LineStore store;
    for (const std::int32_t maxView : {500, 1, 0, -1}) {
        EXPECT_TRUE(filterText(store, "", MatchMode::All, maxView).lines.empty());
        EXPECT_TRUE(filterText(store, "abc", MatchMode::Any, maxView).lines.empty());
    }
    LineStore emptied;
    ASSERT_TRUE(emptied.assign(""));
    EXPECT_TRUE(filterText(emptied, "", MatchMode::All, 500).lines.empty());
}

TEST(RunFilter, SameInputsGiveTheSameResult) {
    const LineStore store = storeOf({"abc", "ABD", "xab",
                                     "\x83\x41"
                                     "ab"});
    const FilterResult first = filterText(store, "ab", MatchMode::All, 3);
    const FilterResult second = filterText(store, "ab", MatchMode::All, 3);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_EQ(first.terms, second.terms);
    EXPECT_EQ(first.lines, (std::vector<LineIndex>{0, 1, 2}));
}

// A term placed at every offset of long lines, so that the wide scan sees it in every lane, at
// block edges and at the very end of the content.
TEST(RunFilter, FindsATermAtEveryOffsetOfLongLines) {
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        for (std::size_t length : {63u, 64u, 65u, 130u}) {
            for (std::size_t at = 0; at + 3 <= length; ++at) {
                std::string line(length, 'x');
                line.replace(at, 3, "QzQ");
                for (const bool lastLine : {false, true}) {
                    LineStore store;
                    std::string content = std::string(70, 'y') + "\n" + line;
                    if (!lastLine)
                        content += "\r\n" + std::string(100, 'y');
                    ASSERT_TRUE(store.assign(content, id));
                    EXPECT_EQ(filterText(store, "qZq", MatchMode::All, 500).lines,
                              std::vector<LineIndex>{1})
                        << CodePage::get(id).name() << " length " << length << " at " << at;
                }
            }
        }
    }
}

// Two lines holding the term close together, so both occurrences fall into one wide block; the
// first one decides the first listed line. Terms without case variants take the narrowest scan.
TEST(RunFilter, FindsEachOfTwoOccurrencesInOneScanBlock) {
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        for (const std::string term : {"#%", "qZq", "7"}) {
            for (std::size_t lead = 0; lead < 70; ++lead) {
                for (const std::size_t gap : {0u, 5u, 11u, 30u, 40u}) {
                    const std::string content = std::string(lead, 'y') + "\n" + term + "\n" +
                                                std::string(gap, 'z') + term + "\n" +
                                                std::string(100, 'y');
                    LineStore store;
                    ASSERT_TRUE(store.assign(content, id));
                    const std::vector<LineIndex> both = {1, 2};
                    ASSERT_EQ(filterText(store, term, MatchMode::All, 500).lines, both)
                        << CodePage::get(id).name() << " term " << term << " lead " << lead
                        << " gap " << gap;
                    ASSERT_EQ(filterText(store, term, MatchMode::Any, 1).lines,
                              std::vector<LineIndex>{1})
                        << CodePage::get(id).name() << " term " << term << " lead " << lead
                        << " gap " << gap;
                }
            }
        }
    }
}

// Pieces of text that exercise folding and character boundaries in each code page.
const std::vector<std::string>& piecesFor(CodePageId id) {
    static const std::vector<std::string> cp932 = {
        "a",        "b",        "A",        "B",        "k",        "K",        " ",
        "\\",       "`",        "@",        "x",        "\r\n",     "\n",       "\r",
        "\x83",     "\x83\x41", "\x83\x5C", "\x83\x61", "\x82\x60", "\x82\x81", "\x81\x40",
        "\x83\x9F", "\x83\xBF", "\x84\x40", "\x84\x70", "\xB1",     "\x88\x5C",
    };
    static const std::vector<std::string> utf8 = {
        "a", "b", "A", "B", "k",  "K",  " ",  "x",  "\r\n",         "\n", "\r",   "é",    "É",
        "Α", "α", "Ж", "ж", "Ａ", "ａ", "ア", "　", "\xE2\x84\xAA", "İ",  "\xC3", "\x80", "\xA9",
    };
    // Ａ ａ, full-width space, ア, Α α, А а, ｱ, the three-byte Á á, and lone lead bytes.
    static const std::vector<std::string> eucJp = {
        "a",
        "b",
        "A",
        "B",
        " ",
        "x",
        "\r\n",
        "\n",
        "\r",
        "\xA3\xC1",
        "\xA3\xE1",
        "\xA1\xA1",
        "\xA5\xA2",
        "\xA6\xA1",
        "\xA6\xC1",
        "\xA7\xA1",
        "\xA7\xD1",
        "\x8E\xB1",
        "\x8F\xAA\xA1",
        "\x8F\xAB\xA1",
        "\xA3",
        "\x8F",
        "\xC1",
        "\xE1",
        "\xA1",
        "\xA5",
    };
    static const std::vector<std::string> none = {
        "a",    "b",    "A",    "B",    " ",    "x",    "\r\n",     "\n",   "\r",   "\x83",
        "\x41", "\x5C", "\xC0", "\xE0", "\xC9", "\xE9", "\x81\x40", "\xD7", "\xF7", "\xFF",
    };
    switch (id) {
        case CodePageId::Cp932:
            return cp932;
        case CodePageId::EucJp:
            return eucJp;
        case CodePageId::Utf8:
        case CodePageId::Utf16:
            return utf8;
        case CodePageId::None:
            break;
    }
    return none;
}

TEST(RunFilter, AgreesWithAPlainScanOnGeneratedCases) {
    std::mt19937 random(777);
    const std::int32_t limits[] = {500, 1, 2, 3, 7, 0, -1};
    // Rounds whose plain scan lists some line, per code page: a generator whose terms rarely hit
    // would compare empty lists alone.
    std::map<CodePageId, int> listing;
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        const std::vector<std::string>& pieces = piecesFor(id);
        auto piece = [&] { return pieces[random() % pieces.size()]; };
        for (int round = 0; round < 1500; ++round) {
            // Content: short and long lines; long runs without breaks make lines over 64 bytes.
            std::string content;
            const std::size_t count = random() % 400;
            const bool longLines = random() % 3 == 0;
            for (std::size_t i = 0; i < count; ++i) {
                std::string p = piece();
                if (longLines &&
                    (p.find('\n') != std::string::npos || p.find('\r') != std::string::npos) &&
                    random() % 8 != 0) {
                    p = "x";
                }
                content += p;
            }
            LineStore store;
            ASSERT_TRUE(store.assign(content, id));

            // Terms: pieces of the content itself (from its start, its end, or anywhere, which
            // may cross a line break or start on a trail byte), or pieces of the alphabet.
            std::string keywords;
            const std::size_t termCount = 1 + random() % 3;
            for (std::size_t t = 0; t < termCount; ++t) {
                std::string term;
                const unsigned kind = random() % 4;
                if (kind < 3 && !content.empty()) {
                    const std::size_t length = 1 + random() % 6;
                    std::size_t at = random() % content.size();
                    if (kind == 0)
                        at = 0;
                    if (kind == 1)
                        at = content.size() > length ? content.size() - length : 0;
                    term = content.substr(at, length);
                } else {
                    const std::size_t length = 1 + random() % 3;
                    for (std::size_t k = 0; k < length; ++k)
                        term += piece();
                }
                if (!keywords.empty())
                    keywords += random() % 2 ? " " : "  ";
                keywords += term;
            }
            const MatchMode mode = random() % 2 ? MatchMode::All : MatchMode::Any;
            const std::int32_t maxView = limits[random() % std::size(limits)];

            const FilterResult result = filterText(store, keywords, mode, maxView);
            const std::vector<LineIndex> expected =
                referenceFilter(store, parseKeywords(keywords, store.codePage()), mode, maxView);
            ASSERT_EQ(result.lines, expected)
                << CodePage::get(id).name() << " round " << round << " keywords '" << hex(keywords)
                << "' mode " << (mode == MatchMode::All ? "AND" : "OR") << " limit " << maxView
                << " content '" << hex(content) << "'";
            ASSERT_EQ(result.terms, parseKeywords(keywords, store.codePage()));
            listing[id] += !expected.empty();
        }
    }
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        EXPECT_GT(listing[id], 550) << CodePage::get(id).name() << " " << listing[id];
    }
}

// Many lines that look alike to a byte scan but differ after lower-casing and alignment.
TEST(RunFilter, AgreesWithAPlainScanOnAlmostMatchingLines) {
    const Lines lines = {
        "\x83\x41\x83\x41\x83\x41"
        "a",                         // ア ア ア a
        "\x83\x41\x83\x41\x83\x41",  // no a at all
        "\x82\x60\x82\x60",          // ＡＡ
        "x\x82\x60"
        "a",
        "\x83\x5C\x83\x5C"
        "\\",
        "\x83\x5C\x83\x5C",
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\x83\x41",
        "\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41"
        "\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41"
        "\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41\x83\x41"
        "A",
        // Long runs of bytes that are all lead bytes (亜 = 88 9F): whether the byte after them
        // starts a character depends on the parity of the whole run.
        std::string(40, '\x88') + "a",
        "\x9F" + std::string(40, '\x88') + "a",
        std::string(41, '\x88') + "A",
        "x" + std::string(20, '\x88') + "\x83\x41" + std::string(20, '\x88') + "\x41",
    };
    const LineStore store = storeOf(lines);
    for (const char* keywords : {"a", "A", "aa", "\\",
                                 "\x83\x41"
                                 "a",
                                 "\x82\x81",
                                 "\x82\x81"
                                 "a",
                                 "\x41\x83", "a \\", "\x5C\x83", "\x88\x88", "\x88\x41",
                                 "\x88"
                                 "a"}) {
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            EXPECT_EQ(filterText(store, keywords, mode, 500).lines,
                      referenceFilter(store, parseKeywords(keywords, store.codePage()), mode, 500))
                << hex(keywords);
        }
    }
}

// A filter that goes on from a line lists what a whole filter lists from that line on, every
// way, in one share or several: the lines a store that grows as it loads adds are searched on
// their own.
TEST(RunFilter, GoesOnFromALine) {
    std::string content;
    for (int i = 0; content.size() < (20u << 20); ++i)
        content += "line " + std::to_string(i) + (i % 7 == 0 ? " hit\n" : " miss\n");
    LineStore big;
    ASSERT_TRUE(big.assign(content));
    const LineStore small = storeOf({"hit", "x", "hit", "hit x", "x"});
    for (const LineStore* store : std::vector<const LineStore*>{&small, &big}) {
        const LineIndex count = store->lineCount();
        for (const Terms& terms : {Terms{"hit"}, Terms{"x"}, Terms{}}) {
            const std::vector<LineIndex> all = referenceFilter(
                *store, terms, MatchMode::Any, std::numeric_limits<std::int32_t>::max());
            for (const LineIndex first :
                 {LineIndex{0}, LineIndex{1}, count / 2, count - 1, count}) {
                for (const std::int32_t limit : {3, std::numeric_limits<std::int32_t>::max()}) {
                    std::vector<LineIndex> expected;
                    for (const LineIndex line : all) {
                        if (line >= first && expected.size() < static_cast<std::size_t>(limit))
                            expected.push_back(line);
                    }
                    const FilterResult result = test::runFilterEveryWay(
                        *store, terms, {.mode = MatchMode::Any, .limit = limit},
                        {.firstLine = first});
                    EXPECT_EQ(result.lines, expected) << "from line " << first << " of " << count;
                }
            }
        }
    }
}

// Each strategy runs where it suits a query, chosen or forced, on every kernel kind, and lists
// what the plain scan lists; where it does not suit, forcing it runs the chosen one. The filter
// chooses as its plan says for queries that leave no doubt.
TEST(RunFilter, EachStrategyRunsWhereItSuits) {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "line " + std::to_string(i) + (i % 97 == 0 ? " zebra" : " horse") +
                   (i % 13 == 0 ? " \x83\x65\x83\x58\x83\x67\n" : "\n");
    LineStore store;
    ASSERT_TRUE(store.assign(content, CodePageId::Cp932));
    const FoldOptions width{.width = true};
    struct Case {
        Query query;
        FoldOptions fold;
        TermReadings readings;
        ScanStrategy chosen;
    };
    const Case cases[] = {
        {{}, {}, {}, ScanStrategy::EveryLine},
        {{{"e", "e"}}, {}, {}, ScanStrategy::Sweep},
        {{{"zebra"}}, {}, {}, ScanStrategy::Candidates},
        {{{"zebra", "line"}, {"horse"}}, {}, {}, ScanStrategy::Candidates},
        // ｚｅｂｒａ, in search form.
        {parseKeywords("\x82\x9a\x82\x85\x82\x82\x82\x92\x82\x81", store.codePage(), width),
         width,
         {},
         ScanStrategy::FoldedCandidates},
        {{{"zebra", "\x83\x65"}}, width, {}, ScanStrategy::FoldedCandidates},
        {{{}, {"zebra"}}, {}, {}, ScanStrategy::ExclusionsOnly},
        {{{}, {"zebra"}}, width, {}, ScanStrategy::ExclusionsOnly},
        {{{"zebra"}}, {}, {{"zebra", "horse"}}, ScanStrategy::Readings},
    };
    std::map<ScanStrategy, int> ran;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.query.terms.empty() || c.query.terms[0] != "") << "a term in search form";
        const std::vector<LineIndex> expected = referenceFilter(
            store, c.query.terms, MatchMode::All, std::numeric_limits<std::int32_t>::max(), c.fold,
            c.query.excluded, c.readings);
        const SearchOptions options{.folds = c.fold,
                                    .limit = std::numeric_limits<std::int32_t>::max()};
        const FilterResult chosen = runFilter(store, c.query, options, {.readings = c.readings});
        EXPECT_EQ(std::string(test::strategyName(chosen.strategy)), test::strategyName(c.chosen))
            << (c.query.terms.empty() ? "" : c.query.terms[0]);
        for (const test::Way& way :
             test::everyWay(store, c.query, options, {.readings = c.readings})) {
            EXPECT_EQ(way.result.lines, expected)
                << test::strategyName(way.strategy) << " for the case chosen as "
                << test::strategyName(c.chosen) << ", " << test::kernelsName(way.kernels);
            ++ran[way.strategy];
        }
    }
    for (const ScanStrategy strategy : test::kStrategies)
        EXPECT_GT(ran[strategy], 0) << test::strategyName(strategy);
}

// Queries of every length up to twice the 64 that one word of bits holds, dense (a term on
// every line) and sparse, with and without excluded terms and folds, list and count what the
// plain scan does.
TEST(RunFilter, AnyNumberOfTermsAgreesWithAPlainScan) {
    std::string content;
    for (int i = 0; i < 400; ++i)
        content += "line " + std::to_string(i) + (i % 9 == 0 ? " h\x82\x85llo\n" : " hello\n");
    LineStore store;
    ASSERT_TRUE(store.assign(content, CodePageId::Cp932));
    const Terms pool = {"e", "7", "l", "hello", "1", "o"};
    const FoldOptions folds[] = {{}, {true, false}, {true, true}};
    std::map<std::tuple<Terms, Terms, bool, bool, bool>, std::vector<LineIndex>> plain;
    for (std::size_t count = 1; count <= 130; ++count) {
        for (const char* shape : {"dense", "mixed", "excluded", "sparse"}) {
            Query query;
            for (std::size_t k = 0; k < count; ++k) {
                const std::string_view kind = shape;
                query.terms.push_back(kind == "dense"    ? "e"
                                      : kind == "sparse" ? "7"
                                                         : pool[k % pool.size()]);
            }
            if (std::string_view(shape) == "excluded")
                query.excluded = {"3"};
            for (const FoldOptions fold : folds) {
                for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
                    // A term held twice counts twice, so the plain scan of the distinct terms
                    // lists the same lines, at a fraction of the cost.
                    Terms distinct;
                    for (const std::string& term : query.terms) {
                        if (std::find(distinct.begin(), distinct.end(), term) == distinct.end())
                            distinct.push_back(term);
                    }
                    auto& expected = plain[{distinct, query.excluded, fold.width, fold.kana,
                                            mode == MatchMode::All}];
                    if (expected.empty())
                        expected = referenceFilter(store, distinct, mode,
                                                   std::numeric_limits<std::int32_t>::max(), fold,
                                                   query.excluded);
                    const std::string what = std::to_string(count) + " " + shape + " terms, " +
                                             (mode == MatchMode::All ? "AND" : "OR") +
                                             (fold.width ? ", width" : "") +
                                             (fold.kana ? ", kana" : "");
                    // Every way for the lengths next to the 64 bits of a word and to twice that,
                    // the chosen way for the others.
                    const bool everyWay =
                        count <= 3 || (count >= 62 && count <= 66) || count >= 127;
                    const SearchOptions options{.mode = mode,
                                                .folds = fold,
                                                .limit = std::numeric_limits<std::int32_t>::max()};
                    EXPECT_EQ((everyWay ? test::runFilterEveryWay(store, query, options)
                                        : runFilter(store, query, options))
                                  .lines,
                              expected)
                        << what;
                    EXPECT_EQ(
                        countMatches(store, query, {.mode = mode, .folds = fold}, CountScope::Lines)
                            .lines,
                        expected.size())
                        << what;
                }
            }
        }
    }
}

// A store big enough to be scanned by two threads lists what one scan lists, whatever the limit,
// and a raised stop ends a run as incomplete.
TEST(RunFilterOnTwoThreads, TwoSharesListWhatOneScanLists) {
    std::string content;
    std::vector<LineIndex> hits;
    const std::string filler(120, 'x');
    const std::string otherFiller(120, 'y');
    // Just over two shares; hits are denser in the second share. Every third line of the others
    // is filled with y instead of x.
    for (LineIndex i = 0; content.size() < (17u << 20); ++i) {
        const bool hit = i % 1000 == 7 || (i > 90000 && i % 97 == 0);
        if (hit)
            hits.push_back(i);
        content += (!hit && i % 3 == 1 ? otherFiller : filler) +
                   (hit ? "\x83\x41Hit\x83\x5C" : "\x83\x41hi t") + "\n";
    }
    LineStore store;
    ASSERT_TRUE(store.assign(content, CodePageId::Cp932));
    const auto terms = parseKeywords("hit \x83\x5C", store.codePage());
    const auto firstHalf = static_cast<std::size_t>(std::count_if(
        hits.begin(), hits.end(), [&](LineIndex i) { return i < store.lineCount() / 2; }));
    // A limited run lists the first lines of the unlimited one.
    const std::vector<LineIndex> anyLines =
        referenceFilter(store, terms, MatchMode::Any, std::numeric_limits<std::int32_t>::max());
    for (const std::size_t limit :
         {std::size_t{1}, firstHalf - 1, firstHalf, firstHalf + 1, hits.size(), hits.size() + 5}) {
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            const FilterResult result = test::runFilterEveryWay(
                store, terms, {.mode = mode, .limit = static_cast<std::int32_t>(limit)});
            const std::vector<LineIndex>& all = mode == MatchMode::All ? hits : anyLines;
            const auto want = static_cast<std::ptrdiff_t>(std::min(limit, all.size()));
            EXPECT_EQ(result.lines, std::vector<LineIndex>(all.begin(), all.begin() + want))
                << "limit " << limit;
            EXPECT_TRUE(result.complete);
        }
    }
    // The folded scan is split the same way.
    const FoldOptions folds{.width = true, .kana = true};
    const auto folded = parseKeywords("\x82\x88\x82\x89\x82\x94 \x83\x5C", store.codePage(), folds);
    const std::vector<LineIndex> foldedAny = referenceFilter(
        store, folded, MatchMode::Any, std::numeric_limits<std::int32_t>::max(), folds);
    for (const std::size_t limit : {firstHalf, hits.size() + 5}) {
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            const std::vector<LineIndex>& all = mode == MatchMode::All ? hits : foldedAny;
            const auto want = static_cast<std::ptrdiff_t>(std::min(limit, all.size()));
            EXPECT_EQ(test::runFilterEveryWay(
                          store, folded,
                          {.mode = mode, .folds = folds, .limit = static_cast<std::int32_t>(limit)})
                          .lines,
                      std::vector<LineIndex>(all.begin(), all.begin() + want))
                << "folded, limit " << limit;
        }
    }
    // A folded OR whose candidates stand in every line is checked where they stand, on both
    // shares alike.
    const auto dense = parseKeywords("\x82\x89 \x83\x5C", store.codePage(), folds);  // ｉ ソ
    EXPECT_EQ(test::runFilterEveryWay(store, dense,
                                      {.mode = MatchMode::Any,
                                       .folds = folds,
                                       .limit = std::numeric_limits<std::int32_t>::max()})
                  .lines,
              referenceFilter(store, dense, MatchMode::Any,
                              std::numeric_limits<std::int32_t>::max(), folds));
    // Dense queries are swept, and the lines the folded candidate scan lands on are settled by all
    // terms at once, on both shares alike; each query leaves out some lines its candidates land on.
    struct Dense {
        std::vector<std::string> terms;
        std::vector<std::string> excluded;
        MatchMode mode;
        FoldOptions fold;
    };
    const Dense denseQueries[] = {
        {{"x", "i"}, {}, MatchMode::All, {}},
        {{"x"}, {"\x83\x5C"}, MatchMode::All, {}},
        {{"y", "\x83\x5C"}, {}, MatchMode::Any, {}},
        // ｈｉｔ y: no hit is filled with y, so every line its candidates land on is left out.
        {parseKeywords("\x82\x88\x82\x89\x82\x94 y", store.codePage(), folds),
         {},
         MatchMode::All,
         folds},
    };
    for (const Dense& q : denseQueries) {
        // The folded reference is slow; a limited run lists the first lines of the unlimited one.
        const std::vector<LineIndex> all = referenceFilter(
            store, q.terms, q.mode, std::numeric_limits<std::int32_t>::max(), q.fold, q.excluded);
        for (const auto limit : {5, static_cast<std::int32_t>(store.lineCount() / 2 + 3),
                                 std::numeric_limits<std::int32_t>::max()}) {
            const std::vector<LineIndex> expected(
                all.begin(), all.begin() + std::min<std::size_t>(all.size(), limit));
            EXPECT_EQ(test::runFilterEveryWay(store, Query{q.terms, q.excluded},
                                              {.mode = q.mode, .folds = q.fold, .limit = limit})
                          .lines,
                      expected)
                << q.terms[0] << " limit " << limit;
        }
    }
    std::atomic<bool> stop{true};
    const FilterResult stopped = test::runFilterEveryWay(
        store, terms, {.mode = MatchMode::All, .limit = std::numeric_limits<std::int32_t>::max()},
        {.stop = &stop});
    EXPECT_FALSE(stopped.complete);
    const LineStore small = storeOf({"hit", "hit"});
    EXPECT_FALSE(test::runFilterEveryWay(small, terms, {.mode = MatchMode::All, .limit = 500},
                                         {.stop = &stop})
                     .complete);
}

// A store scanned in several shares lists and counts the same lines when none or only some of the
// shares' threads can start: the others are scanned on the calling thread.
TEST(RunFilterOnThreads, SharesWhoseThreadsCannotStartListTheSameLines) {
    std::string content;
    for (int i = 0; content.size() < (40u << 20); ++i)
        content += "line " + std::to_string(i) + (i % 101 == 0 ? " \x83\x41rare" : " common") +
                   std::string(static_cast<std::size_t>(i % 50), 'x') + "\n";
    LineStore store;
    ASSERT_TRUE(store.assign(content, CodePageId::Cp932));
    const FoldOptions folds{.width = true, .kana = true};
    const std::vector<std::pair<Query, FoldOptions>> queries = {
        {{{"rare"}, {}}, {}},
        {{{"common", "e"}, {}}, {}},
        {{{"line"}, {"7"}}, {}},
        {{{"\x83\x41"}, {}}, folds},
    };
    for (const auto& [query, fold] : queries) {
        const FilterResult all = runFilter(store, query,
                                           {.mode = MatchMode::All,
                                            .folds = fold,
                                            .limit = std::numeric_limits<std::int32_t>::max()});
        const MatchCounts counts = countMatches(
            store, query, {.mode = MatchMode::All, .folds = fold}, CountScope::EachTerm);
        for (const int allowed : {0, 1, 2}) {
            const test::FailingThreadStarts failing(allowed);
            EXPECT_EQ(runFilter(store, query,
                                {.mode = MatchMode::All,
                                 .folds = fold,
                                 .limit = std::numeric_limits<std::int32_t>::max()})
                          .lines,
                      all.lines)
                << query.terms[0] << ", " << allowed << " threads";
            EXPECT_EQ(
                runFilter(store, query, {.mode = MatchMode::All, .folds = fold, .limit = 500})
                    .lines,
                std::vector<LineIndex>(
                    all.lines.begin(),
                    all.lines.begin() + std::min<std::ptrdiff_t>(
                                            500, static_cast<std::ptrdiff_t>(all.lines.size()))))
                << query.terms[0] << ", " << allowed << " threads";
            const MatchCounts again = countMatches(
                store, query, {.mode = MatchMode::All, .folds = fold}, CountScope::EachTerm);
            EXPECT_EQ(again.lines, counts.lines);
            EXPECT_EQ(again.perTerm, counts.perTerm);
            EXPECT_GT(failing.failed(), 0);
        }
    }
}

// A stop raised while the scan runs ends it before the end of the store. Every line is a hit, so
// the lines listed show how far the scan got; the watcher raises the flag once the scanning
// thread has spent some time in it.
TEST(RunFilterOnTwoThreads, AStopRaisedDuringTheScanEndsItEarly) {
    std::string content;
    for (int i = 0; i < (2 << 20); ++i)
        content += "hit in a line of some length\n";
    LineStore store;
    ASSERT_TRUE(store.assign(content));
    const auto terms = parseKeywords("hit", store.codePage());
    const auto everything = static_cast<std::size_t>(store.lineCount());
    // A run the watcher reaches only after the scan ended (the machine busy) proves nothing: it
    // is tried again, up to a limit only a scan that ignores the flag reaches.
    int conclusive = 0;
    for (int attempt = 0; attempt < 20 && conclusive == 0; ++attempt) {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
        FilterResult result;
        std::thread scanner([&] {
            result = runFilter(
                store, terms,
                {.mode = MatchMode::All, .limit = std::numeric_limits<std::int32_t>::max()},
                {.stop = &stop});
            ended = true;
        });
        clockid_t clock{};
        ASSERT_EQ(::pthread_getcpuclockid(scanner.native_handle(), &clock), 0);
        auto busy = [&] {
            timespec used{};
            ::clock_gettime(clock, &used);
            return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
        };
        while (!ended.load() && busy() < std::chrono::milliseconds(5))
            std::this_thread::yield();
        const bool raisedDuringTheScan = !ended.load();
        stop = true;
        scanner.join();
        if (!raisedDuringTheScan || result.complete)
            continue;
        ++conclusive;
        EXPECT_LT(result.lines.size(), everything);
        EXPECT_TRUE(std::is_sorted(result.lines.begin(), result.lines.end()));
    }
    EXPECT_EQ(conclusive, 1);
}

}  // namespace
}  // namespace narrowby
