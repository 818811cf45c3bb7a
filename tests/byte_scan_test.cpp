// The block scan over raw bytes: candidates of several finders 64 places at a time, held against
// the finders asked place by place.
#include "core/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/code_page.h"

namespace narrowby {
namespace {

// Every block of 64 places, from every start, lists the places that find() stops at when asked
// place by place.
TEST(CandidateFinderBlocks, AgreeWithFind) {
    std::mt19937 random(20261214);
    const std::string alphabet = "aAbB \x83\x41\x82\x60\xB6\x0A";
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t size = random() % 300;
        for (std::size_t i = 0; i < size; ++i)
            text += alphabet[random() % alphabet.size()];
        const auto counts = sampleByteCounts(text);
        std::vector<CandidateFinder> finders;
        // Sets of one to three bytes, and terms of one byte with no second set.
        for (const char* term : {"a", "ab", "\x83\x41", "b a",
                                 "\x82\x81"
                                 "b",
                                 "abab\x83\x41", "b  ", "\xB6 "})
            finders.emplace_back(term, codePage, counts);
        const char* begin = text.data();
        const char* end = begin + text.size();
        std::vector<std::uint64_t> hits(finders.size());
        for (const char* at = begin; at < end; ++at) {
            const std::uint64_t any = CandidateFinder::candidates(finders, at, end, hits.data());
            std::uint64_t expectedAny = 0;
            for (std::size_t i = 0; i < finders.size(); ++i) {
                std::uint64_t expected = 0;
                for (const char* p = at; (p = finders[i].find(p, end)) != end && p < at + 64; ++p)
                    expected |= std::uint64_t{1} << (p - at);
                EXPECT_EQ(hits[i], expected) << "round " << round << " at " << at - begin;
                expectedAny |= expected;
            }
            EXPECT_EQ(any, expectedAny);
        }
    }
}

}  // namespace
}  // namespace narrowby
