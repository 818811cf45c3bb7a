// Character classes, the character-aligned search and lower-casing of the code pages. Shift-JIS
// fixtures deliberately use trail bytes that look like ASCII: ア = 83 41, ソ = 83 5C, and
// Ａ = 82 60 whose trail byte is a backquote.
#include "core/text/code_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/text/text_fold.h"
#include "hex.h"
#include "reference.h"

namespace narrowby {
namespace {

using test::hex;

constexpr std::size_t npos = std::string_view::npos;

TEST(CodePage, Cp932LeadBytesAreExactlyTheTwoRanges) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    for (int b = 0; b < 256; ++b) {
        const bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(cp.isLeadByte(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
    }
}

// A1-FE and 8E start two-byte characters, 8F three-byte ones.
TEST(CodePage, EucJpCharacterLengths) {
    const CodePage& cp = CodePage::get(CodePageId::EucJp);
    for (int b = 0; b < 256; ++b) {
        const std::size_t expected = b == 0x8F                                 ? 3
                                     : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2
                                                                               : 1;
        EXPECT_EQ(cp.characterLength(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
        EXPECT_EQ(cp.isLeadByte(static_cast<std::uint8_t>(b)), expected > 1) << "byte " << b;
    }
}

TEST(CodePage, NoneHasNoLeadBytes) {
    const CodePage& cp = CodePage::get(CodePageId::None);
    for (int b = 0; b < 256; ++b) {
        EXPECT_FALSE(cp.isLeadByte(static_cast<std::uint8_t>(b))) << "byte " << b;
    }
}

TEST(CodePage, NamesAndFullWidthSpaces) {
    EXPECT_EQ(CodePage::get(CodePageId::Cp932).name(), "cp932");
    EXPECT_EQ(CodePage::get(CodePageId::Utf8).name(), "utf-8");
    EXPECT_EQ(CodePage::get(CodePageId::None).name(), "none");
    EXPECT_EQ(CodePage::get(CodePageId::Cp932).fullWidthSpace(), "\x81\x40");
    EXPECT_EQ(CodePage::get(CodePageId::Utf8).fullWidthSpace(), "\xE3\x80\x80");
    EXPECT_EQ(CodePage::get(CodePageId::None).fullWidthSpace(), "\x81\x40");
    EXPECT_EQ(CodePage::get(CodePageId::EucJp).name(), "euc-jp");
    EXPECT_EQ(CodePage::get(CodePageId::EucJp).fullWidthSpace(), "\xA1\xA1");
    EXPECT_EQ(CodePage::get(CodePageId::Utf16).name(), "utf-16");
}

TEST(CodePage, NamesParseBackAndOthersAreRefused) {
    for (const CodePageId id : {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8,
                                CodePageId::Utf16, CodePageId::None}) {
        EXPECT_EQ(codePageFromName(CodePage::get(id).name()), id);
    }
    for (const std::string_view bad : {"", "auto", "CP932", "utf8", "UTF-8", "sjis", "none "}) {
        EXPECT_EQ(codePageFromName(bad), std::nullopt) << "'" << bad << "'";
    }
}

struct StartsCase {
    CodePageId codePage;
    std::string text;
    std::vector<std::uint8_t> starts;
};

TEST(CodePage, CharacterStartsAreClassedFromTheFirstByte) {
    const std::vector<StartsCase> cases = {
        {CodePageId::Cp932,
         "a\x83\x41"
         "b",
         {1, 1, 0, 1}},
        // 81 81 is one character, so the following 40 starts a character of its own.
        {CodePageId::Cp932, "\x81\x81\x40", {1, 0, 1}},
        {CodePageId::Cp932, "\x83\x20\x83", {1, 0, 1}},
        // A lead byte in the last place has no trail byte.
        {CodePageId::Cp932, "ab\x83", {1, 1, 1}},
        {CodePageId::Utf8, "a\xC3\xA9\xE3\x80\x80\x80", {1, 1, 0, 1, 0, 0, 0}},
        {CodePageId::None, "\x83\x41\x81\x40", {1, 1, 1, 1}},
        {CodePageId::EucJp,
         "a\xA4\xA2\x8E\xB1\x8F\xAA\xA1"
         "b",
         {1, 1, 0, 1, 0, 1, 0, 0, 1}},
        // The byte after a lead byte is its trail byte whatever its value.
        {CodePageId::EucJp, "\xA4 a", {1, 0, 1}},
        {CodePageId::EucJp,
         "\x8F"
         "ab"
         "c",
         {1, 0, 0, 1}},
        // A character cut by the end runs to the end.
        {CodePageId::EucJp, "a\x8F\xAA", {1, 1, 0}},
        {CodePageId::EucJp, "\xA4", {1}},
    };
    for (const StartsCase& c : cases) {
        std::vector<std::uint8_t> starts{9, 9};
        CodePage::get(c.codePage).characterStarts(c.text, starts);
        EXPECT_EQ(starts, c.starts) << CodePage::get(c.codePage).name() << " " << hex(c.text);
    }
}

struct FindCase {
    CodePageId codePage;
    std::string text;
    std::string pattern;
    std::size_t position;  // from 0, or npos
};

TEST(CodePage, FindAlignedSkipsOccurrencesThatStartOnATrailByte) {
    const std::vector<FindCase> cases = {
        {CodePageId::Cp932, "abc", "", npos},
        {CodePageId::Cp932, "", "a", npos},
        {CodePageId::Cp932, "", "", npos},
        {CodePageId::Cp932, "abcabc", "c", 2},
        {CodePageId::Cp932, "abcabc", "ca", 2},
        {CodePageId::Cp932, "abc", "abcd", npos},
        {CodePageId::Cp932, "abc", "ABC", npos},  // no folding here
        // ソ = 83 5C: its trail byte is not a backslash.
        {CodePageId::Cp932, "\x83\x5C", "\\", npos},
        {CodePageId::Cp932, "\x83\x5C\\", "\\", 2},
        {CodePageId::Cp932, "\x83\x5C\x83\x5C", "\\", npos},
        {CodePageId::Cp932, "\x83\x5C\x83\x5C", "\x5C\x83", npos},
        {CodePageId::Cp932, "\x83\x5C\x83\x5C", "\x83\x5C", 0},
        // ア = 83 41: the first A that counts is the one after the character.
        {CodePageId::Cp932, "\x83\x41\x41", "A", 2},
        {CodePageId::Cp932, "a\x83\x41", "A", npos},
        // 81 81 is a character; the pair 81 40 starting on its trail byte is no full-width space.
        {CodePageId::Cp932, "\x81\x81\x40", "\x81\x40", npos},
        {CodePageId::Cp932, "\x81\x81\x81\x40", "\x81\x40", 2},
        // The first occurrence is on a trail byte, a later one on a boundary.
        {CodePageId::Cp932,
         "\x88\x5C"
         "x\\",
         "\\", 3},
        {CodePageId::Cp932, "ab\x83", "\x83", 2},
        {CodePageId::Utf8, "\xC3\xA9", "\xA9", npos},
        {CodePageId::Utf8, "x\xC3\xA9", "\xC3\xA9", 1},
        {CodePageId::Utf8, "\xE3\x80\x80\x80\x80", "\x80\x80", npos},
        {CodePageId::None, "\x83\x5C", "\\", 1},
        // あい = A4 A2 A4 A4: A2 A4 spans the tail of あ and the head of い.
        {CodePageId::EucJp, "\xA4\xA2\xA4\xA4", "\xA2\xA4", npos},
        {CodePageId::EucJp, "\xA4\xA2\xA4\xA4", "\xA4\xA4", 2},
        {CodePageId::EucJp, "x\xA4\xA2\xA4\xA4", "\xA4\xA4", 3},
        // 8F A1 A2 is one character: the A1 A2 inside it is none, the one after it is.
        {CodePageId::EucJp, "\x8F\xA1\xA2\xA1\xA2", "\xA1\xA2", 3},
        {CodePageId::EucJp, "\x8F\xA1\xA2\xA1\xA2", "\xA2\xA1", npos},
        {CodePageId::EucJp, "\x8F\xA1\xA2", "\xA1\xA2", npos},
        // 8E B1 (ｱ): B1 is its trail byte, and ASCII after a lead byte is a trail byte too.
        {CodePageId::EucJp, "\x8E\xB1\xB1\xA2", "\xB1\xA2", 2},
        {CodePageId::EucJp, "\x8E\xB1\xB1\xA2", "\xB1", 2},
        {CodePageId::EucJp,
         "\xA4"
         "ab",
         "a", npos},
        {CodePageId::EucJp,
         "\xA4"
         "ab",
         "b", 2},
        {CodePageId::EucJp,
         "\x8F"
         "abc",
         "c", 3},
        // The full-width space A1 A1, not inside ぁ A4 A1 followed by A1 A4.
        {CodePageId::EucJp, "\xA4\xA1\xA1\xA4", "\xA1\xA1", npos},
        {CodePageId::EucJp, "\xA4\xA1\xA1\xA1", "\xA1\xA1", 2},
        {CodePageId::None, "\x81\x81\x40", "\x81\x40", 1},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(CodePage::get(c.codePage).findAligned(c.text, c.pattern), c.position)
            << CodePage::get(c.codePage).name() << " text " << hex(c.text) << " pattern "
            << hex(c.pattern);
    }
}

// Random texts of the bytes that matter: characterStarts and findAligned against the code pages'
// rules read literally.
TEST(CodePage, BoundariesAgreeWithTheRuleOnGeneratedTexts) {
    const char alphabet[] = {'a',    'A',    ' ',    '\x8E', '\x8F', '\xA1', '\xA4', '\xB1',
                             '\x81', '\x83', '\x40', '\x5C', '\xC3', '\xA9', '\xE3', '\x80'};
    std::mt19937 random(4242);
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        const CodePage& cp = CodePage::get(id);
        std::vector<std::uint8_t> starts;
        for (int round = 0; round < 3000; ++round) {
            std::string text(random() % 12, 'x');
            for (char& c : text)
                c = alphabet[random() % sizeof alphabet];
            std::string pattern(1 + random() % 3, 'x');
            for (char& c : pattern)
                c = alphabet[random() % sizeof alphabet];
            cp.characterStarts(text, starts);
            const std::vector<bool> expected = test::referenceCharacterStarts(text, id);
            ASSERT_EQ(std::vector<bool>(starts.begin(), starts.end()), expected)
                << cp.name() << " " << hex(text);
            ASSERT_EQ(cp.findAligned(text, pattern), test::referenceFindAligned(text, pattern, id))
                << cp.name() << " " << hex(text) << " / " << hex(pattern);
        }
    }
}

struct LowerCase {
    CodePageId codePage;
    std::string text;
    std::string lowered;
};

TEST(CodePage, LoweredFoldsWholeCharactersOnly) {
    const std::vector<LowerCase> cases = {
        {CodePageId::Cp932, "", ""},
        {CodePageId::Cp932, "ABCXYZ abc@[`{", "abcxyz abc@[`{"},
        // ア = 83 41 must not become ヂ = 83 61; ソ = 83 5C stays.
        {CodePageId::Cp932, "\x83\x41", "\x83\x41"},
        {CodePageId::Cp932, "\x83\x41\x41",
         "\x83\x41"
         "a"},
        {CodePageId::Cp932, "\x83\x5C", "\x83\x5C"},
        // Full-width Ａ..Ｚ fold to ａ..ｚ.
        {CodePageId::Cp932, "\x82\x60\x82\x79", "\x82\x81\x82\x9A"},
        {CodePageId::Cp932, "\x82\x81", "\x82\x81"},
        // 81 82 is one character, so the 60 after it is a backquote, not half of Ａ.
        {CodePageId::Cp932, "\x81\x82\x60", "\x81\x82\x60"},
        // Greek Α -> α, Cyrillic А -> а, Ё -> ё.
        {CodePageId::Cp932, "\x83\x9F\x83\xB6", "\x83\xBF\x83\xD6"},
        {CodePageId::Cp932, "\x84\x40\x84\x46", "\x84\x70\x84\x76"},
        // Half-width katakana ｱ and a lead byte without its trail byte stay.
        {CodePageId::Cp932, "\xB1", "\xB1"},
        {CodePageId::Cp932, "A\x83", "a\x83"},
        {CodePageId::Utf8, "ABC", "abc"},
        {CodePageId::Utf8, "ÀÉÖ", "àéö"},
        {CodePageId::Utf8, "ΑΒΓΩ", "αβγω"},
        {CodePageId::Utf8, "АБВЯЁ", "абвяё"},
        {CodePageId::Utf8, "ＡＢＺ", "ａｂｚ"},
        {CodePageId::Utf8, "アソ", "アソ"},
        // Characters whose lower case has another length stay as they are: İ (-> i), Kelvin K.
        {CodePageId::Utf8, "İ", "İ"},
        {CodePageId::Utf8, "\xE2\x84\xAA", "\xE2\x84\xAA"},
        // Broken sequences keep their bytes; the letters around them still fold.
        {CodePageId::Utf8,
         "\xC3"
         "A",
         "\xC3"
         "a"},
        {CodePageId::Utf8,
         "\x80"
         "B\xFF"
         "C",
         "\x80"
         "b\xFF"
         "c"},
        // An over-long encoding of A is no letter.
        {CodePageId::Utf8, "\xE0\x81\x81", "\xE0\x81\x81"},
        // Without lead bytes 83 41 is two characters, the second an A.
        {CodePageId::None, "\x83\x41",
         "\x83"
         "a"},
        {CodePageId::None, "ABC\x81\x40", "abc\x81\x40"},
        // euc-jp: ＡＢＣ -> ａｂｃ, Greek Α Ω, Cyrillic А Я Ё, the three-byte Á Å of the 8F set.
        {CodePageId::EucJp, "ABC", "abc"},
        {CodePageId::EucJp, "\xA3\xC1\xA3\xC2\xA3\xC3", "\xA3\xE1\xA3\xE2\xA3\xE3"},
        {CodePageId::EucJp, "\xA6\xA1\xA6\xB8", "\xA6\xC1\xA6\xD8"},
        {CodePageId::EucJp, "\xA7\xA1\xA7\xC1\xA7\xA7", "\xA7\xD1\xA7\xF1\xA7\xD7"},
        {CodePageId::EucJp, "\x8F\xAA\xA1\x8F\xAA\xA9", "\x8F\xAB\xA1\x8F\xAB\xA9"},
        // Bytes that would be Ａ (A3 C1) inside a three-byte character stay.
        {CodePageId::EucJp, "\x8F\xA3\xC1", "\x8F\xA3\xC1"},
        // An ASCII capital as a trail byte stays; after a character it folds.
        {CodePageId::EucJp,
         "\xA4"
         "A",
         "\xA4"
         "A"},
        {CodePageId::EucJp,
         "\x8F"
         "AB"
         "C",
         "\x8F"
         "AB"
         "c"},
        {CodePageId::EucJp, "\xA5\xA2\x8E\xB1", "\xA5\xA2\x8E\xB1"},
        // A character cut by the end stays, even where the whole one would fold.
        {CodePageId::EucJp, "A\x8F\xAA", "a\x8F\xAA"},
        {CodePageId::EucJp, "A\xA3", "a\xA3"},
    };
    for (const LowerCase& c : cases) {
        const CodePage& cp = CodePage::get(c.codePage);
        EXPECT_EQ(hex(cp.lowered(c.text)), hex(c.lowered))
            << CodePage::get(c.codePage).name() << " " << hex(c.text);
        std::string inPlace = c.text;
        cp.lowerInPlace(inPlace.data(), inPlace.size());
        EXPECT_EQ(hex(inPlace), hex(c.lowered))
            << CodePage::get(c.codePage).name() << " in place " << hex(c.text);
    }
}

// Every two-byte Shift-JIS pair: the length stays, lowering twice changes nothing more, and
// a trail byte that looks like A-Z is never folded as if it were a letter of its own.
TEST(CodePage, Cp932PairsNeverFoldTheirTrailByteAlone) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp.isLeadByte(static_cast<std::uint8_t>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string once = cp.lowered(pair);
            ASSERT_EQ(once.size(), 2u) << hex(pair);
            EXPECT_EQ(cp.lowered(once), once) << hex(pair);
            EXPECT_TRUE(cp.isLeadByte(static_cast<std::uint8_t>(once[0]))) << hex(pair);
            if (trail >= 'A' && trail <= 'Z') {
                EXPECT_NE(static_cast<std::uint8_t>(once[1]), trail + 0x20) << hex(pair);
            }
            // After a pair, an ASCII capital is still a letter.
            EXPECT_EQ(cp.lowered(pair + "Q").substr(2), "q") << hex(pair);
        }
    }
}

// Every EUC-JP character of two and three bytes: the length and the lead byte stay, and lowering
// twice changes nothing more.
TEST(CodePage, EucJpCharactersKeepTheirLengthAndFoldOnce) {
    const CodePage& cp = CodePage::get(CodePageId::EucJp);
    std::size_t folded = 0;
    for (int lead = 0x8E; lead <= 0xFE; ++lead) {
        const std::size_t length = cp.characterLength(static_cast<std::uint8_t>(lead));
        if (length < 2)
            continue;
        for (int t1 = 0xA1; t1 <= 0xFE; ++t1) {
            for (int t2 = 0xA1; t2 <= (length == 3 ? 0xFE : 0xA1); ++t2) {
                std::string text{static_cast<char>(lead), static_cast<char>(t1)};
                if (length == 3)
                    text += static_cast<char>(t2);
                const std::string once = cp.lowered(text);
                ASSERT_EQ(once.size(), length) << hex(text);
                EXPECT_EQ(once[0], text[0]) << hex(text);
                EXPECT_EQ(cp.lowered(once), once) << hex(text);
                folded += once != text;
            }
        }
    }
    // Full-width Latin (26), Greek (24), Cyrillic (33) and the Latin and Greek of the 8F set.
    EXPECT_GT(folded, 26u + 24u + 33u);
}

TEST(CodePage, Utf8ThreeByteCharactersKeepTheirLengthAndFoldOnce) {
    const CodePage& cp = CodePage::get(CodePageId::Utf8);
    for (char32_t c = 0x800; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text{static_cast<char>(0xE0 | (c >> 12)),
                               static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
        const std::string once = cp.lowered(text);
        ASSERT_EQ(once.size(), 3u);
        EXPECT_EQ(static_cast<std::uint8_t>(once[0]) & 0xF0, 0xE0) << hex(text);
        EXPECT_EQ(cp.lowered(once), once) << hex(text);
    }
}

TEST(CodePage, LowerInPlaceTouchesOnlyTheGivenBytes) {
    const CodePage& cp = CodePage::get(CodePageId::Cp932);
    std::string text = "ABCD";
    cp.lowerInPlace(text.data(), 2);
    EXPECT_EQ(text, "abCD");
    // A pair cut by the end of the range is left alone, even though the full pair would fold.
    std::string pair = "\x82\x60";
    cp.lowerInPlace(pair.data(), 1);
    EXPECT_EQ(pair, "\x82\x60");
}

// The filter compares ASCII without a code page: every code page lowers it by one rule.
TEST(CodePage, AsciiLowersAlikeInEveryCodePage) {
    for (const CodePageId id : {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8,
                                CodePageId::Utf16, CodePageId::None}) {
        const CodePage& cp = CodePage::get(id);
        for (int b = 0; b < 0x80; ++b) {
            const char c = static_cast<char>(b);
            const char lowered = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 'a' - 'A') : c;
            EXPECT_EQ(cp.lowered(std::string(1, c)), std::string(1, lowered))
                << cp.name() << " " << b;
        }
    }
}

// A code page derives its tables, and a fold its own, when first asked for: threads that all ask
// at once, each in its own order, share one page and one fold, and each reads them complete.
TEST(CodePageOnThreads, PagesAndFoldsFirstAskedForAtOnceAreSharedAndComplete) {
    struct Case {
        CodePageId id;
        FoldOptions fold;
        std::string text;
        std::string searchForm;
    };
    constexpr FoldOptions kBoth{.width = true, .kana = true};
    // てＡΑ in each Japanese code page, and テaα; the lines of a UTF-16 file are UTF-8, and
    // folded in that code page.
    const Case cases[] = {
        {CodePageId::Cp932, kBoth, "\x82\xC4\x82\x60\x83\x9F",
         "\x83\x65"
         "a\x83\xBF"},
        {CodePageId::EucJp, kBoth, "\xA4\xC6\xA3\xC1\xA6\xA1",
         "\xA5\xC6"
         "a\xA6\xC1"},
        {CodePageId::Utf8, kBoth, "てＡΑ", "テaα"},
        {CodePageId::Utf16, {}, "ＡΑ", "ａα"},
        {CodePageId::None, {}, "\xC0Z", "\xE0z"},
    };
    constexpr std::size_t kCases = std::size(cases);
    constexpr std::size_t kThreads = 8;
    struct Seen {
        const CodePage* page = nullptr;
        const TextFold* fold = nullptr;
        std::string searchForm;
    };
    std::vector<std::vector<Seen>> seen(kThreads, std::vector<Seen>(kCases));
    std::atomic<std::size_t> waiting{kThreads};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (std::size_t k = 0; k < kCases; ++k) {
                const std::size_t c = (t + k) % kCases;
                Seen& mine = seen[t][c];
                mine.page = &CodePage::get(cases[c].id);
                mine.fold = &TextFold::get(*mine.page, cases[c].fold);
                mine.searchForm = mine.fold->searchForm(cases[c].text);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t c = 0; c < kCases; ++c) {
        const CodePage& page = CodePage::get(cases[c].id);
        EXPECT_EQ(page.id(), cases[c].id);
        for (std::size_t t = 0; t < kThreads; ++t) {
            EXPECT_EQ(seen[t][c].page, &page) << page.name() << ", thread " << t;
            EXPECT_EQ(seen[t][c].fold, seen[0][c].fold) << page.name() << ", thread " << t;
            EXPECT_EQ(hex(seen[t][c].searchForm), hex(cases[c].searchForm))
                << page.name() << ", thread " << t;
        }
    }
}

}  // namespace
}  // namespace narrowby
