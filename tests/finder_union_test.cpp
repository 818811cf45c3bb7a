// The union of several candidate finders, held against the finders asked one by one: it stops at
// the least of their places, from every start and before every end, and only where its tables fit.
#include "core/filter/finder_union.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/text/code_page.h"
#include "core/vector_kernels.h"

namespace narrowby {
namespace {

std::vector<CandidateFinder> findersOf(const std::vector<std::string>& terms,
                                       const CodePage& codePage,
                                       Kernels kernels = processKernels()) {
    FinderContext context{{}, kernels};
    context.byteCounts.fill(1);  // the rarest places are the narrowest sets, the first of equals
    std::vector<CandidateFinder> finders;
    for (const std::string& term : terms)
        finders.emplace_back(term, codePage, context);
    return finders;
}

// Sets of finders whose tables fit, each with texts of its characters: full-width and ASCII "r"
// together (the full-width one's second set, 92 and 71, is no product of halves); finders of one
// set that join a pair's place as its first or its second; more finders on one pair of places
// than a group's 8 bits; terms of several lengths, so that the last places are each finder's own.
TEST(FinderUnion, StopsWhereTheFindersDo) {
    struct Case {
        CodePageId codePage;
        std::vector<std::string> terms;
        std::vector<std::string> alphabet;
    };
    const std::vector<std::string> letters = {
        "a", "B", "c", "r", "R", " ", "1", "\x82\x92", "\x82\x71", "\x92\x71", "\x71", "\x82"};
    const Case cases[] = {
        {CodePageId::Cp932, {"rr", "\x82\x92"}, letters},
        {CodePageId::Cp932, {"rr", "\x82\x92", "1", "r1"}, letters},
        {CodePageId::Cp932,
         {"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st"},
         {"a", "b", "C", "d", "q", "R", "s", "t", "k", "L", " "}},
        {CodePageId::Cp932, {"b1", "rrrrrrrr", "c", "\x92"}, letters},
        {CodePageId::Utf8,
         {"\xEF\xBD\x92", "rr", "\xC3\xA0"},
         {"r", "R", "\xEF\xBD\x92", "\xEF\xBC\xB2", "\xC3\xA0", "\xC3\x80", "a", " "}},
    };
    std::mt19937 random(20261215);
    for (const Case& c : cases) {
        const CodePage& codePage = CodePage::get(c.codePage);
        const std::vector<CandidateFinder> finders = findersOf(c.terms, codePage);
        const FinderUnion united(finders);
        ASSERT_EQ(united.usable(), processKernels() == Kernels::Vector) << c.terms[0];
        // Finders on the plain kernels are asked one by one.
        EXPECT_FALSE(FinderUnion(findersOf(c.terms, codePage, Kernels::Plain)).usable());
        if (!united.usable())
            continue;
        for (int round = 0; round < 20; ++round) {
            std::string text;
            const std::size_t size = random() % 700;
            while (text.size() < size)
                text += c.alphabet[random() % c.alphabet.size()];
            const char* begin = text.data();
            for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
                const char* end = begin + text.size() - std::min(cut, text.size());
                for (const char* from = begin; from <= end; ++from) {
                    const char* least = end;
                    for (const CandidateFinder& finder : finders)
                        least = std::min(least, finder.find(from, end));
                    ASSERT_EQ(united.find(from, end) - begin, least - begin)
                        << c.terms[0] << " round " << round << " from " << from - begin << " end "
                        << end - begin;
                }
            }
        }
    }
}

// Finders on more pairs of places than the union's groups, or more finders on one pair than its
// groups' bits hold, leave it unusable: the caller asks them one by one.
TEST(FinderUnion, LeavesWhatDoesNotFit) {
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    // Digits have one spelling and letters two: the places looked at are the digits'.
    const std::vector<CandidateFinder> fourPairs =
        findersOf({"12", "a12", "1a2", "a1b2"}, codePage);
    EXPECT_FALSE(FinderUnion(fourPairs).usable());
    std::vector<std::string> manyPairs;
    for (char a = 'a'; a <= 'z'; ++a)
        manyPairs.push_back(std::string{a, a});
    EXPECT_FALSE(FinderUnion(findersOf(manyPairs, codePage)).usable());
    const std::vector<CandidateFinder> everywhere = findersOf({"ab", ""}, codePage);
    EXPECT_EQ(FinderUnion(everywhere).usable(), processKernels() == Kernels::Vector);
}

}  // namespace
}  // namespace narrowby
