// The note on every matching line's count: the total, the listed lines, each term decoded from
// the file's code page, and no term part when there are no terms.
#include "core/report/count_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace narrowby {
namespace {

TEST(CountNote, TotalListedAndEachTerm) {
    struct Case {
        MatchCounts counts;
        std::uint64_t listed;
        std::vector<std::string> terms;
        CodePageId codePage;
        std::string note;
    };
    const std::vector<Case> cases = {
        {{48210, {40001, 8209}, true},
         500,
         {"error", "timeout"},
         CodePageId::Utf8,
         "該当 48210 行（表示 500 行）／ error 40001・timeout 8209"},
        {{7, {7}, true},
         1,
         {"\x83\x65\x83\x58\x83\x67"},
         CodePageId::Cp932,
         "該当 7 行（表示 1 行）／ テスト 7"},
        {{9, {}, true}, 5, {}, CodePageId::Utf8, "該当 9 行（表示 5 行）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeCountNote(c.counts, c.listed, c.terms, c.codePage), c.note);
}

}  // namespace
}  // namespace narrowby
