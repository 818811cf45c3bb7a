// The finders of places where a term could start, held against the occurrences in the
// lower-cased text; and the block scan over raw bytes: candidates of several finders 64 places at a
// time, held against the finders asked place by place.
#include "core/filter/candidate_finder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/filter/candidate_blocks.h"
#include "core/text/code_page.h"
#include "kernels.h"

namespace narrowby {
namespace {

// Blocks of 64 places, from every start, hold the places that find() stops at, and so do
// couldStart() and the merged finders: one-byte terms (taken together in a block, by the halves of
// their bytes or not), terms with one or two byte sets of one to three bytes (by the finders'
// union, in one to three groups of places), and places near the end.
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
        // One-byte terms with a full-width one: one group of places for the finders' union.
        {"a", "i", "\x82\x81"},
        // Full-width letters: pairs that share their lead byte's set, and one that shares none.
        {"\x82\x81", "\x82\x85", "\x82\x89", "\x82\x8F", "\x82\x81\x82\x85", "\x83\x41"},
    };
    for (int round = 0; round < 144; ++round) {
        std::string text;
        const std::size_t size = random() % 300;
        for (std::size_t i = 0; i < size; ++i)
            text += alphabet[random() % alphabet.size()];
        const std::vector<Kernels> kernels = test::kernelsHere();
        const FinderContext context =
            finderContext(text, kernels[static_cast<std::size_t>(round / 6) % kernels.size()]);
        std::vector<CandidateFinder> finders;
        for (const std::string& term : termSets[static_cast<std::size_t>(round) % termSets.size()])
            finders.emplace_back(term, codePage, context);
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
        if (static_cast<std::size_t>(round) % termSets.size() == 5 && text.size() > 100) {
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

// A finder stops at every place where its term occurs in the lower-cased text beginning on a
// character boundary, in every code page; and it names the bytes of a character by the characters
// that lower-case to it, not by every byte that lower-cases to one of its bytes somewhere: "r"
// does not stop at the trail byte of Cyrillic В (84 42 in cp932, lower-cased to 84 72), nor ｒ at
// a character ending in 61 before a kanji led by 92.
TEST(CandidateFinder, StopsAtEveryOccurrenceOnABoundary) {
    struct Case {
        CodePageId codePage;
        std::vector<std::string> alphabet;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {CodePageId::Cp932,
         {"r", "R", "B", "b", "a", "\x84\x42", "\x84\x72", "\x82\x71", "\x82\x92", "\x92\x86",
          "\x83\x61", "\x82\x61", "\x82", " "},
         {"r", "rr", "\x82\x92", "\x84\x72", "r\x82\x92", "\x82", "b\x84"}},
        {CodePageId::EucJp,
         {"r", "R", "\xA3\xD2", "\xA3\xF2", "\xA7\xA3", "\xA7\xD4", "\x8E\xB6", "\xA3", " "},
         {"r", "\xA3\xF2", "\xA7\xD4", "r\xA3\xF2", "\xA3"}},
        {CodePageId::Utf8,
         {"r", "R", "\xC3\x80", "\xC3\xA0", "\xEF\xBC\xB2", "\xEF\xBD\x92", "\xD0\x92", "\xD0\xB2",
          "\x87", "\xEF", " "},
         {"r", "\xC3\xA0", "\xEF\xBD\x92", "\xD0\xB2", "r\xEF\xBD\x92", "\xEF", "\xEF\xBD",
          "a\x87"}},
    };
    std::mt19937 random(20261215);
    for (const Case& c : cases) {
        const CodePage& codePage = CodePage::get(c.codePage);
        for (int round = 0; round < 40; ++round) {
            std::string text;
            for (int i = 0; i < 200; ++i)
                text += c.alphabet[random() % c.alphabet.size()];
            const std::string lowered = codePage.lowered(text);
            std::vector<std::uint8_t> starts;
            codePage.characterStarts(text, starts);
            for (const Kernels kernels : test::kernelsHere()) {
                const FinderContext context = finderContext(text, kernels);
                for (const std::string& term : c.terms) {
                    const CandidateFinder finder(term, codePage, context);
                    const char* end = text.data() + text.size();
                    for (std::size_t p = 0; p + term.size() <= text.size(); ++p) {
                        if (starts[p] && lowered.compare(p, term.size(), term) == 0) {
                            EXPECT_TRUE(finder.couldStart(text.data() + p, end))
                                << codePage.name() << " term " << term << " place " << p;
                            EXPECT_LE(finder.find(text.data() + p, end), text.data() + p)
                                << codePage.name() << " term " << term << " place " << p << ", "
                                << test::kernelsName(kernels);
                        }
                    }
                }
            }
        }
    }
    const CodePage& cp932 = CodePage::get(CodePageId::Cp932);
    const std::string text = "\x84\x42\x83\x61\x92\x86";
    for (const Kernels kernels : test::kernelsHere()) {
        const FinderContext context = finderContext(text, kernels);
        const char* end = text.data() + text.size();
        EXPECT_EQ(CandidateFinder("r", cp932, context).find(text.data(), end), end);
        EXPECT_EQ(CandidateFinder("\x82\x92", cp932, context).find(text.data(), end), end);
    }
    // A term's first bytes at the very end of a short text are no candidate: the term would not
    // fit. Its last byte being the commonest, its finder looks at the first two.
    for (const Kernels kernels : test::kernelsHere()) {
        FinderContext lastCommon{{}, kernels};
        lastCommon.byteCounts.fill(1);
        lastCommon.byteCounts['c'] = lastCommon.byteCounts['C'] = 1000;
        const CandidateFinder abc("abc", cp932, lastCommon);
        for (const std::string cut :
             {"ab", "xab", "xyzab", "0123456789 0123456789 0123456789 ab"}) {
            const char* cutEnd = cut.data() + cut.size();
            EXPECT_EQ(abc.find(cut.data(), cutEnd), cutEnd) << cut;
        }
    }
}

}  // namespace
}  // namespace narrowby
