// The status line, byte for byte: position and count or the no-hit marker, the line count, and
// the limit marker whenever the result count has reached the limit.
#include "core/report/status_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/store/line_store.h"
#include "filter_every_way.h"
#include "reference.h"

namespace narrowby {
namespace {

using test::filterText;

// One row of the table: the four arguments of composeStatusLine, the exact text expected, and a
// label that only shows up in a failure message.
struct StatusCase {
    const char* situation;
    // Zero-based index of the current result, shown one higher: 2 gives "3 / 25". Empty selects
    // the no-hit marker in place of both numbers.
    std::optional<std::uint64_t> current;
    std::uint64_t resultCount;
    std::uint64_t lineCount;
    // Signed, and compared with the count as a signed value: 0 results have reached a limit of -5,
    // so the marker shows. A comparison that turned -5 into a huge unsigned number would lose it.
    std::int32_t maxView;
    std::string expected;
};

// The limit marker means the count has reached the limit, not that lines were left out: 3 results
// of 3 lines with limit 3 carry it, while 499 against 500 do not.
TEST(StatusLine, ComposesEveryPartExactly) {
    const std::vector<StatusCase> cases = {
        {"first line current", 0, 25, 1200, 500, " 検索数 ( 1 / 25 )  全データ数 ( 1200 )"},
        {"third line current", 2, 25, 1200, 500, " 検索数 ( 3 / 25 )  全データ数 ( 1200 )"},
        {"nothing found", std::nullopt, 0, 1200, 500,
         " 検索数 (  ◆該当無◆  )  全データ数 ( 1200 )"},
        {"limit reached", 0, 500, 12000, 500,
         " 検索数 ( 1 / 500 )  全データ数 ( 12000 ) ■検索限界（最大500）■"},
        {"one below the limit", 0, 499, 12000, 500, " 検索数 ( 1 / 499 )  全データ数 ( 12000 )"},
        {"limit reached by exactly as many lines as qualify", 0, 3, 3, 3,
         " 検索数 ( 1 / 3 )  全データ数 ( 3 ) ■検索限界（最大3）■"},
        {"last line current at the limit", 499, 500, 500, 500,
         " 検索数 ( 500 / 500 )  全データ数 ( 500 ) ■検索限界（最大500）■"},
        {"empty file, limit 0", std::nullopt, 0, 0, 0,
         " 検索数 (  ◆該当無◆  )  全データ数 ( 0 ) ■検索限界（最大0）■"},
        {"empty file, limit 500", std::nullopt, 0, 0, 500,
         " 検索数 (  ◆該当無◆  )  全データ数 ( 0 )"},
        {"limit 0 with one result", 0, 1, 10, 0,
         " 検索数 ( 1 / 1 )  全データ数 ( 10 ) ■検索限界（最大0）■"},
        {"negative limit", std::nullopt, 0, 7, -5,
         " 検索数 (  ◆該当無◆  )  全データ数 ( 7 ) ■検索限界（最大-5）■"},
        {"lowest limit", 0, 1, 1, std::numeric_limits<std::int32_t>::min(),
         " 検索数 ( 1 / 1 )  全データ数 ( 1 ) ■検索限界（最大-2147483648）■"},
        {"limit 1 reached", 0, 1, 2, 1, " 検索数 ( 1 / 1 )  全データ数 ( 2 ) ■検索限界（最大1）■"},
        {"no grouping separators", 1233, 12345, 1234567, 2147483647,
         " 検索数 ( 1234 / 12345 )  全データ数 ( 1234567 )"},
        {"more results than the limit", 0, 10, 10, 5,
         " 検索数 ( 1 / 10 )  全データ数 ( 10 ) ■検索限界（最大5）■"},
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(composeStatusLine(c.current, c.resultCount, c.lineCount, c.maxView), c.expected)
            << c.situation;
    }
}

// The markers and parentheses are the exact UTF-8 bytes: half-width around the numbers, full-width
// inside the limit marker.
TEST(StatusLine, MarkerBytes) {
    const std::string text = composeStatusLine(std::nullopt, 0, 0, 0);
    // The literal is split before the "0" because a hex escape takes in every hex digit that
    // follows: "\xA7" and "0" written together would be read as one escape.
    EXPECT_EQ(
        text,
        " \xE6\xA4\x9C\xE7\xB4\xA2\xE6\x95\xB0 (  \xE2\x97\x86\xE8\xA9\xB2\xE5\xBD\x93\xE7\x84"
        "\xA1\xE2\x97\x86  )  \xE5\x85\xA8\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE6\x95\xB0 ( 0 )"
        " \xE2\x96\xA0\xE6\xA4\x9C\xE7\xB4\xA2\xE9\x99\x90\xE7\x95\x8C\xEF\xBC\x88\xE6\x9C\x80"
        "\xE5\xA4\xA7"
        "0\xEF\xBC\x89\xE2\x96\xA0");
}

// What the filter hands over makes the status line of the worked examples.
TEST(StatusLine, AfterAFilterRun) {
    std::string content;
    // Multiples of 7 from 0 to 11998 make 1715 "hit" lines, which leaves 10285 "other" lines.
    for (int i = 0; i < 12000; ++i)
        content += (i % 7 == 0 ? "hit\r\n" : "other\r\n");
    LineStore store;
    ASSERT_TRUE(store.assign(content));
    auto statusFor = [&](const char* keywords, std::int32_t maxView) {
        const FilterResult result = filterText(store, keywords, MatchMode::All, maxView);
        std::optional<std::uint64_t> current;
        // The first result becomes the current one; with no results it stays empty, so the no-hit
        // marker is composed.
        if (!result.lines.empty())
            current = 0;
        return composeStatusLine(current, result.lines.size(), store.lineCount(), maxView);
    };
    // The upper-case keyword finds the lower-case lines, and the 1715 hits are cut to 500, which
    // equals the limit.
    EXPECT_EQ(statusFor("HIT", 500),
              " 検索数 ( 1 / 500 )  全データ数 ( 12000 ) ■検索限界（最大500）■");
    EXPECT_EQ(statusFor("HIT", 5000), " 検索数 ( 1 / 1715 )  全データ数 ( 12000 )");
    EXPECT_EQ(statusFor("nothing", 500), " 検索数 (  ◆該当無◆  )  全データ数 ( 12000 )");
    // 10285 lines match, but limit 0 keeps none of them, so the no-hit marker and the limit marker
    // appear together.
    EXPECT_EQ(statusFor("other", 0),
              " 検索数 (  ◆該当無◆  )  全データ数 ( 12000 ) ■検索限界（最大0）■");
}

}  // namespace
}  // namespace narrowby
