// runFilter for the tests that hold its result to the reference: the same call, run every way the
// filter can run the query (every_way.h); a way that lists other lines than the chosen one fails
// the test. The chosen way's result is returned, for the test to hold to the reference.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "every_way.h"

namespace narrowby::test {

inline FilterResult runFilterEveryWay(const LineStore& store, const Query& query,
                                      const SearchOptions& options, const FilterRun& run = {}) {
    std::vector<Way> ways = everyWay(store, query, options, run);
    EXPECT_EQ(differences(ways), "");
    return std::move(ways.front().result);
}

// Keyword text in the code page's bytes, filtered as the window filters typed text, every way.
inline FilterResult filterText(const LineStore& store, std::string_view keywordText, MatchMode mode,
                               std::int32_t maxView) {
    return runFilterEveryWay(store, parseKeywords(keywordText, store.codePage()),
                             {.mode = mode, .limit = maxView});
}

}  // namespace narrowby::test
