// Excluded terms and the counts of matching lines: tables of queries whose parse and listed lines
// are written out, each also held against the plain reference filter, and counts held against
// the reference's unlimited listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/filter/query.h"
#include "core/store/line_store.h"
#include "filter_every_way.h"
#include "hex.h"
#include "reference.h"

namespace narrowby {
namespace {

using test::hex;
using test::referenceFilter;
using test::referenceQuery;
using Lines = std::vector<LineIndex>;
// Passing the largest limit stands for no limit: the stores built here hold at most 400000 lines,
// so a listing run with it is never cut.
constexpr std::int32_t kNoLimit = std::numeric_limits<std::int32_t>::max();

// The check is EXPECT rather than ASSERT because an ASSERT needs a function returning void. A
// failed assign is therefore reported, but the store is still returned and the test goes on with
// it.
LineStore storeOf(const std::string& content, CodePageId codePage) {
    LineStore store;
    EXPECT_TRUE(store.assign(content, codePage));
    return store;
}

// UTF-8 lines; the comment gives each line's index.
const std::string kUtf8Lines =
    "error disk full\n"                                              // 0
    "error timeout\n"                                                // 1
    "warning disk\n"                                                 // 2
    "info -1 ok\n"                                                   // 3
    "\xEF\xBC\xA5\xEF\xBC\xB2\xEF\xBC\xB2 \xEF\xBD\x84\xEF\xBD\x89"  // ＥＲＲ ｄｉｓｋ
    "\xEF\xBD\x93\xEF\xBD\x8B\n"                                     // 4
    "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 done\n"                    // 5: テスト done
    "\xE3\x81\xA6\xE3\x81\x99\xE3\x81\xA8 error\n";                  // 6: てすと error

// One row of the table. `fold` goes to both the parse and the filter, so the query and the lines
// are folded alike, while `exclusions` only changes how the text is parsed: "-1" gives one
// excluded term when it is on and one ordinary term when it is off.
struct TypedCase {
    const char* name;
    std::string typed;
    bool exclusions;
    MatchMode mode;
    FoldOptions fold;
    std::size_t terms;     // how many ordinary terms the text gives
    std::size_t excluded;  // how many excluded ones
    // Written out for the unlimited run only; the smaller limits are held against the reference
    // filter instead.
    Lines listed;
};

// Each row is checked twice over, against the reference parser and filter and against numbers
// written by hand, so a mistake shared by the reference and the real code still shows.
TEST(Exclusion, TypedQueriesListWhatTheReferenceLists) {
    const FoldOptions none{};
    const FoldOptions width{.width = true};
    const FoldOptions kana{.kana = true};
    const MatchMode all = MatchMode::All;
    const MatchMode any = MatchMode::Any;
    const std::vector<TypedCase> cases = {
        {"AND with an exclusion", "error -disk", true, all, none, 1, 1, {1, 6}},
        {"exclusion leaves full-width letters unfolded",
         "-disk",
         true,
         all,
         none,
         0,
         1,
         {1, 3, 4, 5, 6}},
        {"exclusion folds widths", "-disk", true, all, width, 0, 1, {1, 3, 5, 6}},
        {"folded term, folded exclusion", "err -\xEF\xBD\x84isk", true, all, width, 1, 1, {1, 6}},
        {"OR with an exclusion", "timeout warning -error", true, any, none, 2, 1, {2}},
        {"OR keeps the exclusion over every term",
         "error warning -disk",
         true,
         any,
         none,
         2,
         1,
         {1, 6}},
        {"only exclusions", "-disk -error", true, all, none, 0, 2, {3, 4, 5}},
        {"only exclusions in OR mode too", "-disk -error", true, any, none, 0, 2, {3, 4, 5}},
        {"a lone minus is a term", "-", true, all, none, 1, 0, {3}},
        {"a lone minus beside an exclusion", "- -1", true, all, none, 1, 1, {}},
        {"minus one excluded", "-1", true, all, none, 0, 1, {0, 1, 2, 4, 5, 6}},
        {"minus one as text with exclusions off", "-1", false, all, none, 1, 0, {3}},
        {"full-width minus",
         "error \xEF\xBC\x8D"
         "disk",
         true,
         all,
         none,
         1,
         1,
         {1, 6}},
        {"a lone full-width minus is a term", "\xEF\xBC\x8D", true, all, none, 1, 0, {}},
        {"full-width space between terms", "error\xE3\x80\x80-disk", true, all, none, 1, 1, {1, 6}},
        {"kana fold on an exclusion",
         "-\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
         true,
         all,
         kana,
         0,
         1,
         {0, 1, 2, 3, 4}},
        {"exclusion upper case", "-ERROR", true, all, none, 0, 1, {2, 3, 4, 5}},
        {"double minus excludes a minus text", "--1", true, all, none, 0, 1, {0, 1, 2, 4, 5, 6}},
        {"a cut character after the minus excludes nothing",
         "-\xE3\x81",
         true,
         all,
         none,
         0,
         1,
         {0, 1, 2, 3, 4, 5, 6}},
        {"blanks alone", "  ", true, all, none, 0, 0, {0, 1, 2, 3, 4, 5, 6}},
    };
    const LineStore store = storeOf(kUtf8Lines, CodePageId::Utf8);
    for (const TypedCase& c : cases) {
        const Query query = queryFromTypedText(c.typed, store.codePage(),
                                               {.folds = c.fold, .exclusions = c.exclusions});
        // This compares the whole query, texts included; the two counts below pin down how many
        // pieces went to each side.
        EXPECT_EQ(query, referenceQuery(c.typed, store.codePage(), c.fold, c.exclusions)) << c.name;
        EXPECT_EQ(query.terms.size(), c.terms) << c.name;
        EXPECT_EQ(query.excluded.size(), c.excluded) << c.name;
        // The small limits cut inside short results: {1, 6} fits a limit of 2 exactly and is cut
        // to {1} by 1.
        for (const std::int32_t limit : {kNoLimit, 2, 1, 0}) {
            const FilterResult result = test::runFilterEveryWay(
                store, query, {.mode = c.mode, .folds = c.fold, .limit = limit});
            const Lines expected =
                referenceFilter(store, query.terms, c.mode, limit, c.fold, query.excluded);
            EXPECT_EQ(result.lines, expected) << c.name << " limit " << limit;
            if (limit == kNoLimit) {
                EXPECT_EQ(result.lines, c.listed) << c.name;
            }
            // A result carries the query's terms and exclusions with it, and they must come back
            // unchanged whatever the limit.
            EXPECT_EQ(result.terms, query.terms) << c.name;
            EXPECT_EQ(result.excluded, query.excluded) << c.name;
        }
    }
}

// Keyword text in Shift-JIS bytes: the code page's own full-width minus (81 7C) marks an
// exclusion; its lead byte alone, or a minus followed by a cut character, does not cut the
// piece apart by bytes.
TEST(Exclusion, ShiftJisBytesFollowTheCodePage) {
    // The trail bytes here are also ASCII codes: 41 is "A", 43 is "C" and 7C is "|". A parse or
    // search that took bytes for characters would go wrong on these lines.
    const std::string content =
        "\x83\x41\x83\x43 one\r\n"  // 0: アイ one
        "\x83\x41 two\r\n"          // 1: ア two
        "\x81\x7C three\r\n"        // 2: － three
        "four\r\n";                 // 3
    const LineStore store = storeOf(content, CodePageId::Cp932);
    struct Case {
        const char* name;
        std::string keywords;
        // The first braces hold the ordinary terms and the second the excluded ones, both as bytes
        // in the store's code page.
        Query query;
        Lines listed;
    };
    const std::vector<Case> cases = {
        {"full-width minus", "\x81\x7C\x83\x43", {{}, {"\x83\x43"}}, {1, 2, 3}},
        {"a lone full-width minus is a term", "\x81\x7C", {{"\x81\x7C"}, {}}, {2}},
        {"the minus's lead byte alone is a term", "\x81", {{"\x81"}, {}}, {2}},
        {"a cut character after the minus", "-\x83", {{}, {"\x83"}}, {2, 3}},
        {"minus then a whole character", "-\x83\x41 -four", {{}, {"\x83\x41", "four"}}, {2}},
    };
    for (const Case& c : cases) {
        // The keywords are already in the store's code page, so they go to parseQuery directly,
        // not through queryFromTypedText as the UTF-8 text does.
        const Query query = parseQuery(c.keywords, store.codePage(), {.exclusions = true});
        EXPECT_EQ(query, c.query) << c.name << " " << hex(c.keywords);
        const FilterResult result =
            test::runFilterEveryWay(store, query, {.mode = MatchMode::All, .limit = kNoLimit});
        EXPECT_EQ(result.lines, c.listed) << c.name;
        EXPECT_EQ(result.lines,
                  referenceFilter(store, query.terms, MatchMode::All, kNoLimit, {}, query.excluded))
            << c.name;
    }
}

// Counts of every matching line, and of each term's lines, whatever the limit would cut.
TEST(MatchCounts, AgreeWithTheReferenceUnlimited) {
    const LineStore store = storeOf(kUtf8Lines, CodePageId::Utf8);
    // "-error" and the empty text give no ordinary terms, so their per-term counts must be empty
    // while their totals are not; "zebra" must give a total of zero.
    const struct {
        std::string typed;
        MatchMode mode;
        FoldOptions fold;
    } cases[] = {
        {"error", MatchMode::All, {}},      {"error disk", MatchMode::All, {}},
        {"error disk", MatchMode::Any, {}}, {"err disk -full", MatchMode::Any, {.width = true}},
        {"-error", MatchMode::All, {}},     {"", MatchMode::All, {}},
        {"zebra", MatchMode::Any, {}},
    };
    for (const auto& c : cases) {
        const Query query =
            queryFromTypedText(c.typed, store.codePage(), {.folds = c.fold, .exclusions = true});
        const MatchCounts counts =
            countMatches(store, query, {.mode = c.mode, .folds = c.fold}, CountScope::EachTerm);
        EXPECT_TRUE(counts.complete);
        EXPECT_EQ(
            counts.lines,
            referenceFilter(store, query.terms, c.mode, kNoLimit, c.fold, query.excluded).size())
            << c.typed;
        // This must stop the test on a mismatch, since the loop below indexes perTerm by the
        // query's terms.
        ASSERT_EQ(counts.perTerm.size(), query.terms.size()) << c.typed;
        for (std::size_t i = 0; i < query.terms.size(); ++i) {
            EXPECT_EQ(counts.perTerm[i],
                      referenceFilter(store, {query.terms[i]}, c.mode, kNoLimit, c.fold).size())
                << c.typed << " term " << i;
        }
    }
}

// A store big enough for two threads counts what the reference lists, for terms, exclusions
// alone and a limit that cuts the listing short.
TEST(MatchCountsOnTwoThreads, CountEveryLineOfBothShares) {
    // Multiples of 7 hold "error" (57143 lines) and multiples of 11 "timeout" (36364). Both meet
    // at multiples of 77, 5195 lines, so every query has matches spread from one end of the
    // content to the other.
    std::string content;
    for (int i = 0; i < 400000; ++i) {
        content += i % 7 == 0 ? "error at " : "fine at ";
        content += std::to_string(i);
        content += i % 11 == 0 ? " timeout\n" : " ok padding padding padding\n";
    }
    const LineStore store = storeOf(content, CodePageId::Utf8);
    for (const char* typed : {"error timeout", "-error", "error -timeout"}) {
        for (const MatchMode mode : {MatchMode::All, MatchMode::Any}) {
            const Query query = queryFromTypedText(typed, store.codePage(), {.exclusions = true});
            const Lines expected =
                referenceFilter(store, query.terms, mode, kNoLimit, {}, query.excluded);
            EXPECT_EQ(countMatches(store, query, {.mode = mode}, CountScope::EachTerm).lines,
                      expected.size())
                << typed;
            // Asking for the total alone must give the same number as counting each term, with no
            // per-term counts filled in.
            const MatchCounts total = countMatches(store, query, {.mode = mode}, CountScope::Lines);
            EXPECT_EQ(total.lines, expected.size()) << typed;
            EXPECT_TRUE(total.perTerm.empty()) << typed;
            EXPECT_EQ(
                test::runFilterEveryWay(store, query, {.mode = mode, .limit = kNoLimit}).lines,
                expected)
                << typed;
            // Taking 1000 lines needs at least that many matches; the smallest result, "error
            // timeout" with every term required, has 5195. The cut listing must be the first 1000
            // in line order, whichever thread found them.
            const Lines cut(expected.begin(), expected.begin() + 1000);
            EXPECT_EQ(test::runFilterEveryWay(store, query, {.mode = mode, .limit = 1000}).lines,
                      cut)
                << typed;
        }
    }
}

}  // namespace
}  // namespace narrowby
