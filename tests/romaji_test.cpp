// Romaji terms: the dictionary's pattern expanded into readings, and the filter and the spans
// with a term's readings, held against the dictionary's own pattern run as a regular expression
// over each decoded line, and against the plain reference filter, in every code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/filter/match_spans.h"
#include "core/romaji/romaji_dictionary.h"
#include "core/romaji/romaji_pattern.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "filter_every_way.h"
#include "hex.h"
#include "reference.h"

namespace narrowby {
namespace {

using Lines = std::vector<std::string>;

constexpr CodePageId kCodePages[] = {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8};

const RomajiDictionary& dictionary() {
    static const std::unique_ptr<RomajiDictionary> opened =
        RomajiDictionary::open(kRomajiDictionaryPath);
    if (!opened)
        ADD_FAILURE() << "no romaji dictionary at " << kRomajiDictionaryPath;
    return *opened;
}

TEST(RomajiPattern, ExpandsAlternativesGroupsClassesAndQuotes) {
    struct Case {
        std::string pattern;
        std::vector<std::string> readings;
    };
    const Case cases[] = {
        {"(ab|cd)", {"ab", "cd"}},
        {"x(a|b[cd])y", {"xay", "xbcy", "xbdy"}},
        {"(検[索査]|けんさ(く|っ[かく]))",
         {"検索", "検査", "けんさく", "けんさっか", "けんさっく"}},
        {"(P\\.S\\.|a\\|b)", {"P.S.", "a|b"}},
        {"(a|a|b)", {"a", "b"}},
        {"()", {}},
    };
    for (const Case& c : cases) {
        const PatternReadings got = expandPattern(c.pattern);
        EXPECT_EQ(got.readings, c.readings) << c.pattern;
        EXPECT_FALSE(got.capped) << c.pattern;
    }
}

TEST(RomajiPattern, CapKeepsTheFirstReadingsInPatternOrder) {
    const PatternReadings got = expandPattern("([abc][de]|f)", 3);
    EXPECT_EQ(got.readings, (std::vector<std::string>{"ad", "ae", "bd"}));
    EXPECT_TRUE(got.capped);
}

TEST(RomajiPattern, RomajiWords) {
    for (const char* word : {"ke", "kensaku", "KenSaku", "abc1", "1a"})
        EXPECT_TRUE(isRomajiWord(word)) << word;
    for (const char* word : {"k", "12", "ken-saku", "けんさく", "ｋｅｎ", ""})
        EXPECT_FALSE(isRomajiWord(word)) << word;
}

TEST(RomajiDictionary, MissingFileGivesNoDictionary) {
    EXPECT_EQ(RomajiDictionary::open("/nonexistent/migemo-dict"), nullptr);
    EXPECT_EQ(RomajiDictionary::open("/"), nullptr);
}

// UTF-8 to code points, for the regular expressions.
std::wstring wide(std::string_view utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        wchar_t c = n == 1 ? b : static_cast<wchar_t>(b & (0x7F >> n));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = static_cast<wchar_t>(c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F));
        out += c;
        i += n;
    }
    return out;
}

// The texts the lines of a word's corpus are made of (UTF-8): some of its readings, spelt in
// other cases and widths, cut short, and between other text.
Lines samplesFor(const std::string& word) {
    Lines samples = {"検索",         "けんさく",   "ケンサク",   "ＫＥＮＳＡＫＵ", "KenSaku",
                     "ｹﾝｻｸ",         "東京",       "とうきょう", "会社",           "カイシャ",
                     "ｋａｉｓｈａ", "ABC1",       "ａｂｃ１",   "アbc1",          "けんさ",
                     "エラー",       "検索エラー", "ログ",       "xqzvy",          "ｘｑｚｖｙ"};
    const std::vector<std::string> readings = expandPattern(dictionary().pattern(word)).readings;
    for (std::size_t i = 0; i < readings.size(); i += 1 + readings.size() / 40) {
        const std::string& r = readings[i];
        samples.push_back(r);
        samples.push_back("前" + r + "後");
        samples.push_back(r.substr(0, r.size() - 1) + "x");  // cut inside its last character
    }
    return samples;
}

// Lines of the code page: the samples it can represent, alone and after a lead byte, so that
// a reading's bytes stand in a line across two characters (the lead byte takes the reading's
// first byte as its trail byte). A sample is shifted so only where the shifted bytes but the
// last (cut) one decode without a replacement, so the decoded line the expression is applied to
// divides into the same characters as the filter divides the line.
Lines linesFor(const Lines& samples, CodePageId codePage) {
    Lines lines;
    for (const std::string& sample : samples) {
        const auto encoded = encodeFromUtf8(sample, codePage);
        if (!encoded)
            continue;
        lines.push_back(*encoded);
        if (codePage == CodePageId::Utf8)
            continue;
        const std::string shifted = (codePage == CodePageId::Cp932 ? "\x89" : "\xB0") + *encoded;
        if (decodeToUtf8(shifted.substr(0, shifted.size() - 1), codePage).find("\xEF\xBF\xBD") ==
            std::string::npos)
            lines.push_back(shifted);
    }
    return lines;
}

std::string joined(const Lines& lines) {
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    return content;
}

TEST(RomajiFilter, ListsTheLinesTheDictionarysPatternMatches) {
    const CodePage& utf8 = CodePage::get(CodePageId::Utf8);
    for (const std::string word :
         {"kensaku", "toukyou", "kaisha", "xqzvy", "ke", "KENSAKU", "abc1"}) {
        // The library's own answer for the lower-cased word, as a case-blind expression over code
        // points: lines are decoded and lower-cased before it is applied.
        const std::string lower = utf8.lowered(word);
        const std::wregex pattern(wide(utf8.lowered(dictionary().pattern(lower))));
        const Lines samples = samplesFor(lower);
        for (const CodePageId id : kCodePages) {
            const CodePage& codePage = CodePage::get(id);
            const Lines lines = linesFor(samples, id);
            LineStore store;
            ASSERT_TRUE(store.assign(joined(lines), id));
            const std::vector<std::string> terms = termsFromTypedText(word, codePage);
            const TermReadings readings = dictionary().readings(terms, codePage);
            ASSERT_EQ(readings.size(), 1u);
            EXPECT_FALSE(readings[0].empty()) << word;
            const FilterResult result = test::runFilterEveryWay(
                store, terms, {.mode = MatchMode::All, .limit = 1 << 30}, {.readings = readings});
            for (LineIndex i = 0; i < store.lineCount(); ++i) {
                const std::string decoded = utf8.lowered(decodeToUtf8(store.line(i), id));
                const bool listed = std::binary_search(result.lines.begin(), result.lines.end(), i);
                EXPECT_EQ(listed, std::regex_search(wide(decoded), pattern))
                    << word << " in " << codePage.name() << ": " << decoded;
            }
            EXPECT_EQ(result.lines, test::referenceFilter(store, terms, MatchMode::All, 1 << 30, {},
                                                          {}, readings))
                << word << " in " << codePage.name();
        }
    }
}

// A keyword the code page cannot write (searched as a NUL, which no line holds) beside romaji
// lists what the reference lists: no line with every keyword, the romaji's lines with any.
TEST(RomajiFilter, AKeywordTheCodePageCannotWriteBesideRomaji) {
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    LineStore store;
    ASSERT_TRUE(
        store.assign(*encodeFromUtf8("ばね\nbar\nrest\n", CodePageId::Cp932), CodePageId::Cp932));
    const std::vector<std::string> terms = termsFromTypedText("ba é", codePage);
    ASSERT_EQ(terms.size(), 2u);
    const TermReadings readings = dictionary().readings(terms, codePage);
    for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
        const FilterResult result = test::runFilterEveryWay(
            store, terms, {.mode = mode, .limit = 1 << 30}, {.readings = readings});
        EXPECT_EQ(result.lines,
                  test::referenceFilter(store, terms, mode, 1 << 30, {}, {}, readings));
        EXPECT_EQ(result.lines.empty(), mode == MatchMode::All);
    }
}

// Excluded terms take no readings: "-kensaku" leaves out the lines holding kensaku itself only.
TEST(RomajiFilter, AgreesWithTheReferenceUnderFoldsAndModes) {
    const Lines samples = samplesFor("kensaku");
    const FoldOptions folds[] = {
        {}, {.width = true}, {.kana = true}, {.width = true, .kana = true}};
    const char* keywordTexts[] = {"kensaku エラー",  "ke ログ",  "kensaku toukyou",
                                  "エラー kaisha",   "kensaku",  "kensaku -エラー",
                                  "エラー -kensaku", "-kensaku", "ke -toukyou kaisha"};
    for (const CodePageId id : kCodePages) {
        const CodePage& codePage = CodePage::get(id);
        LineStore store;
        ASSERT_TRUE(store.assign(joined(linesFor(samples, id)), id));
        for (const FoldOptions fold : folds) {
            for (const char* text : keywordTexts) {
                const Query query =
                    queryFromTypedText(text, codePage, {.folds = fold, .exclusions = true});
                const std::vector<std::string>& terms = query.terms;
                const TermReadings readings = dictionary().readings(terms, codePage, fold);
                for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
                    for (const std::int32_t limit : {1 << 30, 3}) {
                        EXPECT_EQ(test::runFilterEveryWay(
                                      store, query, {.mode = mode, .folds = fold, .limit = limit},
                                      {.readings = readings})
                                      .lines,
                                  test::referenceFilter(store, terms, mode, limit, fold,
                                                        query.excluded, readings))
                            << text << " in " << codePage.name() << " width " << fold.width
                            << " kana " << fold.kana << " any " << (mode == MatchMode::Any)
                            << " limit " << limit;
                    }
                    // The count of every matching line reads the terms as the filter does.
                    EXPECT_EQ(countMatches(store, query, {.mode = mode, .folds = fold},
                                           CountScope::Lines, {.readings = readings})
                                  .lines,
                              test::referenceFilter(store, terms, mode, 1 << 30, fold,
                                                    query.excluded, readings)
                                  .size())
                        << text << " in " << codePage.name();
                }
                for (LineIndex i = 0; i < store.lineCount(); ++i) {
                    const std::string_view line = store.line(i);
                    EXPECT_EQ(
                        matchSpans(line, terms, codePage, fold, kNoByteLimit, readings),
                        test::referenceSpans(line, terms, codePage, fold, kNoByteLimit, readings))
                        << text << " in " << codePage.name() << ": " << test::hex(line);
                }
            }
        }
    }
}

TEST(RomajiFilter, HalfWidthKatakanaOnlyWithWidthFold) {
    for (const CodePageId id : kCodePages) {
        const CodePage& codePage = CodePage::get(id);
        LineStore store;
        ASSERT_TRUE(store.assign(*encodeFromUtf8("ｹﾝｻｸ\nケンサク\n", id), id));
        for (const auto& [fold, listed] :
             {std::pair{FoldOptions{}, std::vector<LineIndex>{1}},
              std::pair{FoldOptions{.width = true}, std::vector<LineIndex>{0, 1}}}) {
            const auto terms = termsFromTypedText("kensaku", codePage, fold);
            EXPECT_EQ(test::runFilterEveryWay(
                          store, terms, {.mode = MatchMode::All, .folds = fold, .limit = 100},
                          {.readings = dictionary().readings(terms, codePage, fold)})
                          .lines,
                      listed)
                << codePage.name() << " width " << fold.width;
        }
    }
}

TEST(RomajiFilter, SpansMarkTheReadingThatMatched) {
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    const std::string line = *encodeFromUtf8("ログ検索とＫＥＮＳＡＫＵ", CodePageId::Cp932);
    const auto terms = termsFromTypedText("kensaku ログ", codePage);
    const auto spans =
        matchSpans(line, terms, codePage, {}, kNoByteLimit, dictionary().readings(terms, codePage));
    EXPECT_EQ(spans, (std::vector<MatchSpan>{{0, 4, 1}, {4, 8, 0}, {10, 24, 0}}));
}

// In Shift-JIS a character's second byte may be an ASCII letter (ア 83 41, ケ 83 50, ト 83 67):
// its other case is another character (ヂ 83 61, パ 83 70), which holds no reading. A reading's
// one-byte letters still match in either case beside such characters (トリプルA, a reading of
// "aa").
TEST(RomajiFilter, SecondBytesThatAreLettersKeepTheirCase) {
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    struct Case {
        const char* word;
        const char* line;  // UTF-8
        bool listed;
    };
    const Case cases[] = {
        {"aa", "ヂヂ", false},
        {"aa", "アア", true},
        {"aa", "前ヂヂ後", false},
        {"aa", "トリプルA", true},
        {"aa", "トリプルa", true},
        {"aa", "ドリプルA", false},
        {"ke", "パ", false},
        {"ke", "ケ", true},
        {"ke", "KE", true},
        {"toukyou", "ﾄｳｷｮｳ", false},
        {"toukyou", "トウキョウ", true},
    };
    for (const Case& c : cases) {
        LineStore store;
        ASSERT_TRUE(store.assign(*encodeFromUtf8(std::string(c.line) + "\n", CodePageId::Cp932),
                                 CodePageId::Cp932));
        const auto terms = termsFromTypedText(c.word, codePage);
        const TermReadings readings = dictionary().readings(terms, codePage);
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            EXPECT_EQ(test::runFilterEveryWay(store, terms, {.mode = mode, .limit = 100},
                                              {.readings = readings})
                          .lines.size(),
                      c.listed ? 1u : 0u)
                << c.word << " in " << c.line;
        }
        EXPECT_EQ(test::runFilterEveryWay(store, terms, {.mode = MatchMode::All, .limit = 100},
                                          {.readings = readings})
                      .lines,
                  test::referenceFilter(store, terms, MatchMode::All, 100, {}, {}, readings))
            << c.word << " in " << c.line;
    }
}

TEST(RomajiFilter, TermsThatAreNoRomajiHaveNoReadings) {
    const CodePage& codePage = CodePage::get(CodePageId::Utf8);
    const TermReadings readings =
        dictionary().readings(termsFromTypedText("k 検索 ken-saku 12 ke", codePage), codePage);
    ASSERT_EQ(readings.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(readings[i].empty()) << i;
    EXPECT_GT(readings[4].size(), 100u);
}

}  // namespace
}  // namespace narrowby
