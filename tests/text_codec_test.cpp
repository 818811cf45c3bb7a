// Conversion between a file's code page and UTF-8, and the keyword text typed as UTF-8.
#include "core/text/text_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/text/iconv_converter.h"
#include "reference.h"

namespace narrowby {
namespace {

// U+FFFD as its three UTF-8 bytes, the character that stands in decoded text for bytes the code
// page cannot read.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The search resumes one byte past each hit. EF occurs only at the start of the pattern, so hits
// cannot overlap and a run of three replacements counts as 3. A U+FFFD already present in the
// source text would be counted too.
std::size_t countReplacements(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find(kReplacement); at != std::string_view::npos;
         at = text.find(kReplacement, at + 1)) {
        ++n;
    }
    return n;
}

// `bytes` is text in `codePage`, and `utf8` is the whole output expected for it, replacements
// included.
struct DecodeCase {
    CodePageId codePage;
    std::string bytes;
    std::string utf8;
};

// UTF-16 without a byte-order mark, told by its NUL bytes: "テスト" CR LF "ab" CR LF, and what
// only looks like it.
TEST(TextCodec, Utf16ByteOrderWithoutAMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<ByteOrder> order;
    };
    // Lays out each unit as two bytes in the given order and adds no mark: 0x30C6 becomes C6 30
    // little-endian and 30 C6 big-endian.
    auto units = [](std::initializer_list<char16_t> text, ByteOrder order) {
        std::string out;
        for (const char16_t unit : text) {
            const auto low = static_cast<char>(unit & 0xFF);
            const auto high = static_cast<char>(unit >> 8);
            // The braces matter: they make a string of these two characters, where parentheses
            // would take the first as a repeat count.
            out += order == ByteOrder::Little ? std::string{low, high} : std::string{high, low};
        }
        return out;
    };
    // The six ASCII units have a zero high byte, so their NULs all fall at odd offsets in
    // little-endian and at even offsets in big-endian.
    const std::initializer_list<char16_t> text = {0x30C6, 0x30B9, 0x30C8, '\r', '\n',
                                                  'a',    'b',    '\r',   '\n'};
    // 一 (U+4E00) and the ideographic space hold a NUL at the other place.
    const std::initializer_list<char16_t> kanji = {0x4E00, 0x3000, 0x4E8C, ' ',
                                                   '1',    '2',    '\r',   '\n'};
    // U+1F600 as its surrogates D83D DE00. The low byte of DE00 is one more NUL at the other
    // place, against four from the ASCII units.
    const std::initializer_list<char16_t> pair = {'a', 'b', 0xD83D, 0xDE00, '\r', '\n'};
    // The same units as `pair` with the surrogates swapped, so the NULs are as many and at places
    // of the same kind; only the surrogate order is wrong.
    const std::initializer_list<char16_t> lowAlone = {'a', 'b', 0xDE00, 0xD83D, '\r', '\n'};
    // Strings holding a NUL are built with an explicit length or count, since a plain literal
    // would end at the first one: "abc\0def" without its 7 would be just "abc". The sixteen NULs
    // fall eight at even and eight at odd offsets, so they favour neither order.
    const std::vector<Case> cases = {
        {"little-endian", units(text, ByteOrder::Little), ByteOrder::Little},
        {"big-endian", units(text, ByteOrder::Big), ByteOrder::Big},
        {"kanji with NULs at the other place, LE", units(kanji, ByteOrder::Little),
         ByteOrder::Little},
        {"kanji with NULs at the other place, BE", units(kanji, ByteOrder::Big), ByteOrder::Big},
        {"surrogate pair, BE", units(pair, ByteOrder::Big), ByteOrder::Big},
        {"low surrogate before its high one", units(lowAlone, ByteOrder::Little), std::nullopt},
        {"no NUL at all", "\x83\x65\x83\x58\x83\x67\r\nab\r\n", std::nullopt},
        {"one stray NUL", std::string("abc\0def", 7), std::nullopt},
        {"NULs at every place", std::string(16, '\0') + "ab", std::nullopt},
        {"a few NULs in a long text", std::string("a\0b\0", 4) + std::string(4000, 'x'),
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16ByteOrder(c.bytes), c.order) << c.name;
    }
}

TEST(TextCodec, DecodeToUtf8) {
    const std::string r(kReplacement);
    // Expected replacements are exact here: C0 80 gives two and the encoded surrogate ED A0 80
    // gives three, one for each byte, while a cut lead byte gives one. A leading EF BB BF is kept
    // as text. With CodePageId::None a byte becomes the code point of the same value, so 83 gives
    // U+0083, which is C2 83 in UTF-8.
    const std::vector<DecodeCase> cases = {
        {CodePageId::Cp932, "", ""},
        {CodePageId::Cp932, "abc", "abc"},
        {CodePageId::Cp932, "\x83\x41\x83\x5C", "アソ"},
        {CodePageId::Cp932, "\x81\x40", "　"},
        {CodePageId::Cp932,
         "\x82\x60"
         "A\xB1",
         "ＡAｱ"},
        // Bytes that start no Shift-JIS character, and a lead byte cut off by the end.
        {CodePageId::Cp932, "\x80", r},
        {CodePageId::Cp932,
         "a\x80"
         "b",
         "a" + r + "b"},
        {CodePageId::Cp932, "\xFD\xFE\xFF", r + r + r},
        {CodePageId::Cp932, "a\x83", "a" + r},
        {CodePageId::Utf8, "ΑΛΦΑ é", "ΑΛΦΑ é"},
        {CodePageId::Utf8,
         "\xEF\xBB\xBF"
         "a",
         "\xEF\xBB\xBF"
         "a"},
        {CodePageId::Utf8, "\xFF", r},
        {CodePageId::Utf8, "a\xC3", "a" + r},
        {CodePageId::Utf8, "\xC0\x80", r + r},
        {CodePageId::Utf8, "x\xED\xA0\x80y", "x" + r + r + r + "y"},
        {CodePageId::None, "caf\xE9", "café"},
        {CodePageId::None, "\x83\x41",
         "\xC2\x83"
         "A"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decodeToUtf8(c.bytes, c.codePage), c.utf8)
            << CodePage::get(c.codePage).name() << " " << c.bytes;
    }
}

TEST(TextCodec, DecodeKeepsGoingAfterAnUndefinedPair) {
    // 85 40 is an unassigned Shift-JIS code: something replaces it, and the text after it stays.
    const std::string out = decodeToUtf8("a\x85\x40\x83\x41z", CodePageId::Cp932);
    EXPECT_TRUE(test::referenceIsWellFormedUtf8(out));
    // Only a lower bound, so the test does not fix how many characters take the place of the pair.
    EXPECT_GE(countReplacements(out), 1u);
    EXPECT_EQ(out.substr(0, 1), "a");
    // Four bytes: three for ア and one for z.
    EXPECT_EQ(out.substr(out.size() - 4), "アz");
}

// Forms that old UTF-8 allowed but Unicode does not (beyond U+10FFFF, five- and six-byte forms)
// are not characters: they must not reach the window or the clipboard as they stand.
TEST(TextCodec, DecodeReplacesSequencesBeyondUnicode) {
    // F4 90 80 80 would be U+110000, the first value past the limit; F8 88 and FC 84 begin the
    // smallest values that need five and six bytes.
    for (const std::string bad : {"\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",
                                  "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80"}) {
        const std::string out = decodeToUtf8("a" + bad + "b", CodePageId::Utf8);
        EXPECT_TRUE(test::referenceIsWellFormedUtf8(out))
            << "input a " << bad.size() << "-byte form b";
        EXPECT_GE(countReplacements(out), 1u);
        // The letters on both sides show that the bad sequence swallows neither neighbour.
        EXPECT_EQ(out.front(), 'a');
        EXPECT_EQ(out.back(), 'b');
    }
}

// Any bytes at all give valid UTF-8; every byte the code page cannot read becomes U+FFFD, and
// the ASCII bytes that are characters of their own come through in order.
TEST(TextCodec, DecodeOfArbitraryBytesIsValidUtf8) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (const CodePageId id :
         {CodePageId::Cp932, CodePageId::EucJp, CodePageId::Utf8, CodePageId::None}) {
        for (int round = 0; round < 300; ++round) {
            // Lengths run from 0 to 63, so empty input can occur as well.
            std::string bytes(random() % 64, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random() % 256);
            const std::string out = decodeToUtf8(bytes, id);
            EXPECT_TRUE(test::referenceIsWellFormedUtf8(out)) << CodePage::get(id).name();
            // Each byte is a character in this code page, so nothing is replaced and encoding must
            // restore the input exactly. The other code pages can lose bytes to U+FFFD, so no
            // round trip is asked of them.
            if (id == CodePageId::None) {
                EXPECT_EQ(countReplacements(out), 0u);
                EXPECT_EQ(encodeFromUtf8(out, id), bytes);
            }
        }
    }
}

TEST(TextCodec, DecodeOfALongTextIsComplete) {
    std::string bytes;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Each round adds five bytes and expects seven. The odd step shifts the two-byte
        // characters between even and odd offsets. The literal is split because b is a hex digit
        // and would be read as part of \x41.
        bytes +=
            "\x83\x41"
            "b\x83\x5C";
        expected += "アbソ";
    }
    EXPECT_EQ(decodeToUtf8(bytes, CodePageId::Cp932), expected);
}

// `bytes` is empty (nullopt) when the text must be refused as a whole; an empty string is a
// successful result.
struct EncodeCase {
    CodePageId codePage;
    std::string utf8;
    std::optional<std::string> bytes;
};

TEST(TextCodec, EncodeFromUtf8NeverSubstitutes) {
    // One character without a code refuses everything, so "a😀b" does not yield "ab". The three
    // look-alike capitals, full-width Latin, Greek and Cyrillic, must keep separate codes.
    const std::vector<EncodeCase> cases = {
        {CodePageId::Cp932, "", ""},
        {CodePageId::Cp932, "abc", "abc"},
        {CodePageId::Cp932, "アソ", "\x83\x41\x83\x5C"},
        {CodePageId::Cp932, "　", "\x81\x40"},
        {CodePageId::Cp932, "ＡΑА", "\x82\x60\x83\x9F\x84\x40"},
        {CodePageId::Cp932, "😀", std::nullopt},
        {CodePageId::Cp932, "a😀b", std::nullopt},
        {CodePageId::Cp932, "\xFF", std::nullopt},
        {CodePageId::Utf8, "ΑΛΦΑ", "ΑΛΦΑ"},
        {CodePageId::Utf8, "a\xC3", std::nullopt},
        {CodePageId::None, "café", "caf\xE9"},
        {CodePageId::None, "€", std::nullopt},
        {CodePageId::None, "ア", std::nullopt},
    };
    for (const EncodeCase& c : cases) {
        const auto out = encodeFromUtf8(c.utf8, c.codePage);
        EXPECT_EQ(out, c.bytes) << CodePage::get(c.codePage).name() << " " << c.utf8;
        if (out) {
            // No text in the table holds a question mark, so both searches must find nothing; a
            // '?' put in for a character would show here.
            EXPECT_EQ(out->find('?'), c.utf8.find('?'));
        }
    }
}

// `terms` are bytes in `codePage`, lower-cased and in the order typed.
struct KeywordCase {
    CodePageId codePage;
    std::string utf8;
    std::vector<std::string> terms;
};

// What matters about the converted keyword text is the terms it parses into.
TEST(TextCodec, KeywordTextFromUtf8GivesTheTermsInTheFilesCodePage) {
    // Built by count, because a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    // A term with any part that cannot be converted becomes a single NUL as a whole: "ア😀" gives
    // one NUL term and keeps no ア, while the terms beside it survive. Both the ASCII and the
    // ideographic space separate terms, and runs of them make no empty term.
    const std::vector<KeywordCase> cases = {
        {CodePageId::Cp932, "", {}},
        {CodePageId::Cp932, "ABC", {"abc"}},
        {CodePageId::Cp932, "ア ソ", {"\x83\x41", "\x83\x5C"}},
        {CodePageId::Cp932, "ア　ソ", {"\x83\x41", "\x83\x5C"}},
        {CodePageId::Cp932, "　ＡＢ　 ", {"\x82\x81\x82\x82"}},
        {CodePageId::Cp932, "ア😀", {nul}},
        {CodePageId::Cp932, "😀 abc", {nul, "abc"}},
        {CodePageId::Cp932, "abc 😀　ソ", {"abc", nul, "\x83\x5C"}},
        {CodePageId::Cp932,
         "\xFF"
         "a b",
         {nul, "b"}},
        {CodePageId::Utf8, "ΑΛΦΑ　ＡＢ", {"αλφα", "ａｂ"}},
        {CodePageId::Utf8, "\xFF x", {nul, "x"}},
    };
    for (const KeywordCase& c : cases) {
        // No fold is passed, and the full-width ＡＢ is expected lower-cased but still full-width.
        const std::vector<std::string> terms =
            termsFromTypedText(c.utf8, CodePage::get(c.codePage));
        EXPECT_EQ(terms, c.terms) << CodePage::get(c.codePage).name() << " '" << c.utf8 << "'";
        for (const std::string& term : terms)
            EXPECT_EQ(term.find('?'), std::string::npos) << "'" << c.utf8 << "'";
    }
}

}  // namespace
}  // namespace narrowby

namespace narrowby {
namespace {

// A converter glibc cannot make fails loudly: an encoding that fails for want of a converter
// would make a keyword match nothing, silently.
TEST(TextCodec, AConverterThatCannotBeMadeThrows) {
    EXPECT_THROW(IconvConverter("NO-SUCH-CODE-PAGE", "UTF-8"), std::runtime_error);
    EXPECT_NO_THROW(IconvConverter("UTF-8", "CP932"));
}

}  // namespace
}  // namespace narrowby
