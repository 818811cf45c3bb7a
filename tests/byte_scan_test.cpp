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

// Blocks of 64 places, from every start, hold the places that find() stops at, and so do
// couldStart() and the merged finders: one-byte terms (taken together in a block, by the halves of
// their bytes or not), terms with one or two byte sets of one to three bytes, and places near the
// end.
TEST(CandidateBlocks, AgreeWithFind) {
    std::mt19937 random(20261214);
    const std::string alphabet =
        "aAbBiI \x83\x41\x82\x60\xB6\x0A"
        "0\x10\xC0\xD0\xF0\x82\x85\x89\x8F";
    const CodePage& codePage = CodePage::get(CodePageId::Cp932);
    const std::vector<std::vector<std::string>> termSets = {
        {"a", "b", "i", "\xB6"},
        // One-byte terms of more than 8 high halves of a byte.
        {"0", "a", "\x10", "\xB6", "\xC0", "\xD0", "\x90", "\xA0", "\xF0", "\x20"},
        {"a", "ab", "\x83\x41", "b a",
         "\x82\x81"
         "b",
         "abab\x83\x41", "b  ", "\xB6 "},
        {"\x83\x41"
         "a"},
        // Full-width letters: pairs that share their lead byte's set, and one that shares none.
        {"\x82\x81", "\x82\x85", "\x82\x89", "\x82\x8F", "\x82\x81\x82\x85", "\x83\x41"},
    };
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const std::size_t size = random() % 300;
        for (std::size_t i = 0; i < size; ++i)
            text += alphabet[random() % alphabet.size()];
        const auto counts = sampleByteCounts(text);
        std::vector<CandidateFinder> finders;
        for (const std::string& term : termSets[static_cast<std::size_t>(round) % termSets.size()])
            finders.emplace_back(term, codePage, counts);
        const char* begin = text.data();
        const char* end = begin + text.size();
        std::vector<bool> candidate(text.size() + 1, false);
        for (const CandidateFinder& finder : finders) {
            for (const char* p = begin; (p = finder.find(p, end)) != end; ++p)
                candidate[static_cast<std::size_t>(p - begin)] = true;
            for (const char* p = begin; p < end; ++p) {
                EXPECT_EQ(finder.couldStart(p, end), finder.find(p, end) == p)
                    << "round " << round << " place " << p - begin;
            }
        }
        // Merged, the finders stop at the same places, in fewer passes where they share a set.
        const std::vector<CandidateFinder> merged = CandidateFinder::merged(finders);
        std::vector<bool> mergedCandidate(text.size() + 1, false);
        for (const CandidateFinder& finder : merged) {
            for (const char* p = begin; (p = finder.find(p, end)) != end; ++p)
                mergedCandidate[static_cast<std::size_t>(p - begin)] = true;
        }
        EXPECT_EQ(mergedCandidate, candidate) << "round " << round;
        if (static_cast<std::size_t>(round) % termSets.size() == 4 && text.size() > 100) {
            EXPECT_LT(merged.size(), finders.size()) << "round " << round;
        }
        const CandidateBlocks blocks(finders);
        for (const char* at = begin; at < end; ++at) {
            std::uint64_t expected = 0;
            for (std::size_t k = 0; k < 64 && at + k < end; ++k) {
                if (candidate[static_cast<std::size_t>(at - begin) + k])
                    expected |= std::uint64_t{1} << k;
            }
            EXPECT_EQ(blocks.find(at, end), expected) << "round " << round << " at " << at - begin;
        }
    }
}

}  // namespace
}  // namespace narrowby
