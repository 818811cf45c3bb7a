// The width and kana folds: which texts become equal in search form in each code page, the map
// back to the source bytes, and the folded filter held against a plain line-by-line scan.
#include "core/text/text_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "core/text/text_codec.h"
#include "core/text/unicode_folds.h"
#include "filter_every_way.h"
#include "hex.h"
#include "reference.h"

namespace narrowby {
namespace {

using test::hex;

constexpr FoldOptions kOff{};
constexpr FoldOptions kWidth{.width = true};
constexpr FoldOptions kKana{.kana = true};
constexpr FoldOptions kBoth{.width = true, .kana = true};

std::string encoded(std::string_view utf8, CodePageId id) {
    const auto bytes = encodeFromUtf8(utf8, id);
    EXPECT_TRUE(bytes) << utf8;
    return bytes.value_or("");
}

// Two texts (typed as UTF-8, compared in each Japanese code page) and whether their search forms
// are equal under the folds.
TEST(TextFold, FoldTableBothWays) {
    struct Case {
        const char* a;
        const char* b;
        FoldOptions fold;
        bool equal;
    };
    const Case cases[] = {
        {"ｶﾞ", "ガ", kWidth, true},        {"ｶﾞ", "ガ", kOff, false},
        {"ﾊﾟ", "パ", kWidth, true},        {"ﾊﾞ", "バ", kWidth, true},
        {"ﾊﾟ", "バ", kWidth, false},       {"ｶ", "ガ", kWidth, false},
        {"ｶﾞ", "カ", kWidth, false},       {"ｶ", "カ", kWidth, true},
        {"ｶ", "カ", kKana, false},         {"ｳﾞ", "ヴ", kWidth, true},
        {"ＡＢＣ", "abc", kWidth, true},   {"ＡＢＣ", "abc", kKana, false},
        {"ａｂｃ", "ABC", kWidth, true},   {"ＡＢＣ", "ａｂｃ", kOff, true},
        {"０１２", "012", kWidth, true},   {"０１２", "012", kOff, false},
        {"てすと", "テスト", kKana, true}, {"てすと", "テスト", kWidth, false},
        {"てすと", "テスト", kOff, false}, {"ﾃｽﾄ", "てすと", kBoth, true},
        {"ﾃｽﾄ", "てすと", kKana, false},   {"ﾃｽﾄ", "てすと", kWidth, false},
        {"ｶﾞ", "が", kBoth, true},         {"ｰ", "ー", kWidth, true},
        {"ﾞ", "゛", kWidth, false},        {"漢字", "漢字", kBoth, true},
        {"ｶﾞ", "カﾞ", kWidth, false},      {"ＡＢＣ", "ABC", kWidth, true},
        {"¥", "\\", kWidth, true},         {"￥", "\\", kWidth, true},
        {"￥", "¥", kBoth, true},          {"￥", "\\", kKana, false},
    };
    for (const CodePageId id : {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8}) {
        const CodePage& cp = CodePage::get(id);
        for (const Case& c : cases) {
            const TextFold& fold = TextFold::get(cp, c.fold);
            const std::string a = fold.searchForm(encoded(c.a, id));
            const std::string b = fold.searchForm(encoded(c.b, id));
            EXPECT_EQ(a == b, c.equal)
                << cp.name() << ": " << c.a << " / " << c.b << " width " << c.fold.width << " kana "
                << c.fold.kana << ": " << hex(a) << " / " << hex(b);
        }
    }
}

// The kana fold is built into the program when it is built: it is the one ICU's transliterator
// gives when the program runs.
TEST(TextFold, BuiltInKanaFoldIsTheTransliteratorsOwn) {
    const std::vector<UnicodeFold> transliterated = transliteratedKanaFolds();
    EXPECT_GT(transliterated.size(), 80u);
    EXPECT_EQ(unicodeFolds(FoldTable::Kana), transliterated);
}

// The exact bytes of the search form, and for each of its bytes the source offset it came
// from (the last entry is the source's size).
TEST(TextFold, SearchFormAndOrigin) {
    struct Case {
        CodePageId codePage;
        FoldOptions fold;
        std::string text;
        std::string form;
        std::vector<std::size_t> origin;
    };
    const Case cases[] = {
        // ｶﾞ ｶ ソ: the mark joins the letter before it; ソ's trail 5C is left alone.
        {CodePageId::Cp932,
         kWidth,
         "\xB6\xDE\xB6\x83\x5C",
         "\x83\x4B\x83\x4A\x83\x5C",
         {0, 0, 2, 2, 3, 4, 5}},
        // Ａｂ: full-width letters become one byte each, lower-cased.
        {CodePageId::Cp932, kWidth, "\x82\x60\x82\x82Z", "abz", {0, 2, 4, 5}},
        // て, and a lone mark after a letter that takes none (ﾝﾞ): the mark stays.
        {CodePageId::Cp932, kBoth, "\x82\xC4\xDD\xDE", "\x83\x65\x83\x93\xDE", {0, 0, 2, 2, 3, 4}},
        // Kana alone leaves half-width katakana as they are.
        {CodePageId::Cp932, kKana, "\xB6\xDE\x82\xA9", "\xB6\xDE\x83\x4A", {0, 1, 2, 2, 4}},
        // A lead byte cut off at the end stays as it is.
        {CodePageId::Cp932, kWidth, "\xB6\x82", "\x83\x4A\x82", {0, 0, 1, 2}},
        // UTF-8: ﾊﾟ (6 bytes) becomes パ (3 bytes); Ａ becomes a.
        {CodePageId::Utf8,
         kWidth,
         "\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBC\xA1",
         "\xE3\x83\x91"
         "a",
         {0, 0, 0, 6, 9}},
        // A broken sequence is copied byte by byte.
        {CodePageId::Utf8,
         kBoth,
         "\xEF\xBC"
         "A\xE3\x81\xA6",
         "\xEF\xBC"
         "a\xE3\x83\x86",
         {0, 1, 2, 3, 3, 3, 6}},
        // Folds off: lower-cased, byte for byte.
        {CodePageId::Cp932,
         kOff,
         "\xB6\xDE"
         "A",
         "\xB6\xDE"
         "a",
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const TextFold& fold = TextFold::get(CodePage::get(c.codePage), c.fold);
        std::string form;
        std::vector<std::size_t> origin;
        fold.searchForm(c.text, form, &origin);
        EXPECT_EQ(hex(form), hex(c.form)) << hex(c.text);
        EXPECT_EQ(origin, c.origin) << hex(c.text);
        std::vector<std::size_t> referenceOrigin;
        EXPECT_EQ(hex(test::referenceSearchForm(c.text, fold.codePage(), c.fold, &referenceOrigin)),
                  hex(c.form));
        EXPECT_EQ(referenceOrigin, c.origin) << hex(c.text);
    }
}

TEST(TextFold, CodePageWithoutJapaneseHasNothingToFold) {
    const TextFold& fold = TextFold::get(CodePage::get(CodePageId::None), kBoth);
    EXPECT_FALSE(fold.active());
    // Þ (DE) is a letter here and lower-cases to þ (FE), as lower-casing alone does.
    EXPECT_EQ(fold.searchForm("\x82\x60\xB6\xDE"
                              "AB"),
              "\x82\x60\xB6\xFE"
              "ab");
    EXPECT_FALSE(TextFold::get(CodePage::get(CodePageId::Cp932), kOff).active());
}

TEST(TextFold, SpellingsOfACharacter) {
    struct Case {
        CodePageId codePage;
        FoldOptions fold;
        std::string searchChar;
        std::vector<std::string> spellings;  // in any order
    };
    const Case cases[] = {
        {CodePageId::Cp932, kBoth, "\x83\x4A", {"\x83\x4A", "\x82\xA9", "\xB6"}},  // カ か ｶ
        {CodePageId::Cp932, kBoth, "\x83\x4B", {"\x83\x4B", "\x82\xAA", "\xB6\xDE"}},  // ガ
        {CodePageId::Cp932, kKana, "\x83\x4B", {"\x83\x4B", "\x82\xAA"}},
        {CodePageId::Cp932, kWidth, "a", {"a", "\x82\x81"}},  // a ａ (Ａ lower-cases to ａ)
        {CodePageId::Utf8, kWidth, "a", {"a", "\xEF\xBD\x81"}},
        {CodePageId::Cp932, kBoth, "\x95\x5C", {"\x95\x5C"}},  // 表
        {CodePageId::Cp932, kOff, "a", {"a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got =
            TextFold::get(CodePage::get(c.codePage), c.fold).spellings(c.searchChar);
        std::vector<std::string> expected = c.spellings;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << hex(c.searchChar);
    }
}

TEST(TextFold, TypedTermsAreInSearchForm) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    EXPECT_EQ(termsFromTypedText("ＡＢＣ てすと　ｶﾞ", cp, kBoth),
              (std::vector<std::string>{"abc", "\x83\x65\x83\x58\x83\x67", "\x83\x4B"}));
    EXPECT_EQ(termsFromTypedText("ＡＢＣ てすと", cp, kOff),
              (std::vector<std::string>{"\x82\x81\x82\x82\x82\x83", "\x82\xC4\x82\xB7\x82\xC6"}));
    EXPECT_EQ(parseKeywords("\x82\x60\x81\x40\xB6\xDE", cp, kWidth),
              (std::vector<std::string>{"a", "\x83\x4B"}));
}

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    return content;
}

TEST(FoldedFilter, Cases) {
    struct Case {
        CodePageId codePage;
        FoldOptions fold;
        const char* keywords;  // typed, UTF-8
        MatchMode mode;
        Lines lines;  // UTF-8, encoded into the code page
        std::vector<LineIndex> listed;
    };
    const Lines japanese = {"ｶﾞｲﾄﾞ", "ガイド", "がいど", "ｶｲﾄ", "ＡＢＣ商事", "abc", "表示ソ\\"};
    const Lines yen = {"\\fB bold", "x¥fB", "￥FB", "fB"};
    const Case cases[] = {
        {CodePageId::Cp932, kOff, "ガイド", MatchMode::All, japanese, {1}},
        {CodePageId::Cp932, kWidth, "ガイド", MatchMode::All, japanese, {0, 1}},
        {CodePageId::Cp932, kKana, "ガイド", MatchMode::All, japanese, {1, 2}},
        {CodePageId::Cp932, kBoth, "がいど", MatchMode::All, japanese, {0, 1, 2}},
        {CodePageId::Cp932, kBoth, "カ", MatchMode::All, japanese, {3}},
        {CodePageId::Cp932, kWidth, "abc 商事", MatchMode::All, japanese, {4}},
        {CodePageId::Cp932, kWidth, "ｱｲ ABC", MatchMode::Any, japanese, {4, 5}},
        // A mark taken in by the letter before it is no character of the search form: ﾄﾞ is ド.
        {CodePageId::Cp932, kWidth, "ﾞ", MatchMode::All, japanese, {}},
        {CodePageId::Cp932, kOff, "ﾞ", MatchMode::All, japanese, {0}},
        {CodePageId::Cp932, kWidth, "ｲﾄ", MatchMode::All, japanese, {3}},
        {CodePageId::EucJp, kBoth, "いと", MatchMode::All, japanese, {3}},
        {CodePageId::Utf8, kWidth, "ｲﾄ -ｶﾞ", MatchMode::Any, japanese, {3}},
        {CodePageId::Cp932, kBoth, "\\", MatchMode::All, japanese, {6}},
        {CodePageId::Utf8, kBoth, "ｶﾞｲﾄﾞ", MatchMode::All, japanese, {0, 1, 2}},
        {CodePageId::Utf8, kWidth, "ａｂｃ", MatchMode::All, japanese, {4, 5}},
        {CodePageId::Utf8, kOff, "ａｂｃ", MatchMode::All, japanese, {4}},
        // A Japanese font draws the backslash as a yen sign, and the user types what they see.
        {CodePageId::Utf8, kWidth, "¥fB", MatchMode::All, yen, {0, 1, 2}},
        {CodePageId::Utf8, kOff, "¥fB", MatchMode::All, yen, {1}},
        {CodePageId::Utf8, kWidth, "\\fb", MatchMode::All, yen, {0, 1, 2}},
        {CodePageId::EucJp, kWidth, "￥fB", MatchMode::All, yen, {0, 1, 2}},
        {CodePageId::EucJp, kOff, "￥fB", MatchMode::All, yen, {2}},
        {CodePageId::Cp932, kWidth, "¥fB", MatchMode::All, yen, {0, 1, 2}},
        {CodePageId::Cp932, kOff, "¥fB", MatchMode::All, yen, {0, 1}},
    };
    for (const Case& c : cases) {
        Lines lines;
        for (const std::string& line : c.lines)
            lines.push_back(encoded(line, c.codePage));
        LineStore store;
        ASSERT_TRUE(store.assign(joined(lines), c.codePage));
        const Query query =
            queryFromTypedText(c.keywords, store.codePage(), {.folds = c.fold, .exclusions = true});
        const FilterResult result =
            test::runFilterEveryWay(store, query, {.mode = c.mode, .folds = c.fold, .limit = 500});
        EXPECT_EQ(result.lines, c.listed) << c.keywords << " width " << c.fold.width << " kana "
                                          << c.fold.kana << " " << store.codePage().name();
        EXPECT_EQ(test::referenceFilter(store, query.terms, c.mode, 500, c.fold, query.excluded),
                  c.listed)
            << c.keywords;
    }
}

// A term given as bytes may end in the lead byte of a cut character; folded, it matches where a
// character starting with that byte follows, in whatever spelling the line holds it.
TEST(FoldedFilter, TermEndingInACutCharacter) {
    const LineStore store = [] {
        LineStore s;
        // ｶｽ, かす, カス, カ, カa, ガス
        s.assign(
            "\xB6\xBD\n\x82\xA9\x82\xB7\n\x83\x4A\x83\x58\n\x83\x4A\n\x83\x4A"
            "a\n\x83\x4B\x83\x58\n",
            CodePageId::Cp932);
        return s;
    }();
    const auto terms = parseKeywords("\x83\x4A\x83", store.codePage(), kBoth);  // カ, cut
    EXPECT_EQ(test::runFilterEveryWay(store, terms,
                                      {.mode = MatchMode::All, .folds = kBoth, .limit = 500})
                  .lines,
              (std::vector<LineIndex>{0, 1, 2}));
    EXPECT_EQ(test::referenceFilter(store, terms, MatchMode::All, 500, kBoth),
              (std::vector<LineIndex>{0, 1, 2}));
}

// A cut character may be the first bytes of a half-width mark: where the mark joins the letter
// before it, the search form holds no such bytes there; where it joins none, it does.
TEST(FoldedFilter, CutCharacterThatBeginsAMark) {
    struct Case {
        CodePageId codePage;
        std::string content;  // ｶﾞ, then ﾝﾞ (ﾝ takes no mark)
        std::string term;
    };
    const Case cases[] = {
        {CodePageId::Utf8, "\xEF\xBD\xB6\xEF\xBE\x9E\n\xEF\xBE\x9D\xEF\xBE\x9E\n", "\xEF"},
        {CodePageId::Utf8, "\xEF\xBD\xB6\xEF\xBE\x9E\n\xEF\xBE\x9D\xEF\xBE\x9E\n", "\xEF\xBE"},
        {CodePageId::EucJp, "\x8E\xB6\x8E\xDE\n\x8E\xDD\x8E\xDE\n", "\x8E"},
    };
    for (const Case& c : cases) {
        LineStore store;
        ASSERT_TRUE(store.assign(c.content, c.codePage));
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            const std::vector<std::string> terms = {c.term};
            const auto listed =
                test::runFilterEveryWay(store, terms, {.mode = mode, .folds = kWidth, .limit = 500})
                    .lines;
            EXPECT_EQ(listed, test::referenceFilter(store, terms, mode, 500, kWidth))
                << store.codePage().name() << " " << c.term.size();
            EXPECT_EQ(listed, (std::vector<LineIndex>{1})) << store.codePage().name();
        }
    }
}

// Random lines of characters that fold into one another, in long files so the vector scan
// runs, checked against the plain scan for every fold and both modes, with excluded terms.
TEST(FoldedFilter, AgreesWithThePlainScan) {
    const std::vector<const char*> pieces = {
        "a",  "A",  "b",  "z",  "ａ", "Ａ", "ｂ", "ｶ",  "ﾞ", "ﾟ",  "ﾊ",  "カ", "ガ", "か", "が",
        "パ", "ハ", "ソ", "\\", " ",  "表", "0",  "０", "ｰ", "ー", "て", "テ", "ﾃ",  "x",  "y"};
    std::mt19937 random(20261214);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (const CodePageId id : {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8}) {
        for (int round = 0; round < 12; ++round) {
            std::string content;
            for (int line = 0; line < 120; ++line) {
                const std::size_t length = pick(60);
                for (std::size_t k = 0; k < length; ++k)
                    content +=
                        encoded(pieces[pick(6) == 0 ? pick(pieces.size()) : 20 + pick(10)], id);
                content += pick(3) == 0 ? "\n" : "\r\n";
            }
            LineStore store;
            ASSERT_TRUE(store.assign(content, id));
            for (const FoldOptions fold : {kOff, kWidth, kKana, kBoth}) {
                for (int asked = 0; asked < 8; ++asked) {
                    std::string keywords;
                    const std::size_t termCount = 1 + pick(2);
                    for (std::size_t t = 0; t < termCount; ++t) {
                        if (t > 0)
                            keywords += pick(3) == 0 ? " -" : " ";
                        const std::size_t length = 1 + pick(3);
                        for (std::size_t k = 0; k < length; ++k)
                            keywords += pieces[pick(19)];
                    }
                    const Query query = queryFromTypedText(keywords, store.codePage(),
                                                           {.folds = fold, .exclusions = true});
                    for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
                        EXPECT_EQ(test::runFilterEveryWay(
                                      store, query, {.mode = mode, .folds = fold, .limit = 1000})
                                      .lines,
                                  test::referenceFilter(store, query.terms, mode, 1000, fold,
                                                        query.excluded))
                            << store.codePage().name() << " '" << keywords << "' width "
                            << fold.width << " kana " << fold.kana;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace narrowby
