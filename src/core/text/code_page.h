// Code pages: how the bytes of a loaded file divide into characters and fold to lower case.
//
// A loaded file is searched as raw bytes in one of the code pages of the table in code_page.cpp,
// chosen per file. Each has one of these layouts:
//   lead-byte  a lead byte starts a character of the length the table gives it (two or three
//              bytes); the bytes after it are its trail bytes, whatever their value, and any
//              other byte is a character of its own (cp932: leads 0x81-0x9F, 0xE0-0xFC, all of
//              length 2; ア = 83 41, ソ = 83 5C. euc-jp: leads 0xA1-0xFE and 0x8E of length 2,
//              0x8F of length 3). A character cut by the end of a text runs to that end.
//              With no lead bytes (none) every byte is a one-byte character. Lead bytes are
//              0x80 and above, so a byte below 0x80 is always a whole character or a trail byte.
//   utf-8      a byte 0x80-0xBF never starts a character; every other byte does.
//
// utf-16 is a choice of the load only: such a file is converted to UTF-8 as it is loaded, and the
// loaded lines are utf-8. Its page here describes that UTF-8 text.
//
// Invariants every code page keeps:
//   - lower-casing never changes the byte length of a text nor the boundaries of its characters,
//     and never touches a trail byte (cp932, euc-jp) or a continuation byte on its own;
//   - the folding tables are derived once, at first use, from glibc's converter and its Unicode
//     lower-casing, so nothing here is typed in by hand but A-Z.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace narrowby {

enum class CodePageId { Cp932, EucJp, Utf8, Utf16, None };

// Which code page a load gives its lines: a fixed one, or (nullopt) the one the content shows.
using CodePageChoice = std::optional<CodePageId>;
inline constexpr CodePageChoice kAutomaticCodePage = std::nullopt;

enum class CodePageLayout { LeadByte, Utf8 };

class CodePage {
  public:
    // The shared, immutable instance for a code page (built on first use, thread-safe).
    static const CodePage& get(CodePageId id);

    CodePageId id() const { return id_; }
    CodePageLayout layout() const { return layout_; }
    std::string_view name() const;  // "cp932", "euc-jp", "utf-8", "utf-16", "none"
    // The name glibc's iconv knows the code page by ("CP932", "EUC-JP", "UTF-8", ...).
    const char* converterName() const;

    // Whether `byte` starts a character of more than one byte (a UTF-8 lead byte for utf-8).
    bool isLeadByte(std::uint8_t byte) const { return length_[byte] > 1; }
    // The byte length of a character starting with `byte`: 1 for every byte but a lead byte.
    std::size_t characterLength(std::uint8_t byte) const { return length_[byte]; }
    // The full-width space of the keyword box in this code page (81 40 for cp932 and none,
    // A1 A1 for euc-jp).
    std::string_view fullWidthSpace() const;

    // Lower-cases `text` in place, keeping its length; characters are classed from text[0].
    void lowerInPlace(char* text, std::size_t size) const;
    std::string lowered(std::string_view text) const;

    // Marks, for each byte of `text`, whether a character starts there (classes from text[0]).
    // `starts` is resized to text.size().
    void characterStarts(std::string_view text, std::vector<std::uint8_t>& starts) const;

    // The first character start at or after `pos` in `text`, walking from `from`, a character
    // start at or before `pos` (text.size() when none is left).
    std::size_t nextCharacterStart(std::string_view text, std::size_t from, std::size_t pos) const;

    // Byte position (from 0) of the first occurrence of `pattern` in `text` that begins on a
    // character boundary, or npos. An empty pattern or text is found nowhere.
    std::size_t findAligned(std::string_view text, std::string_view pattern) const;

    // For every byte value b: all byte values that lower-case to b at some position of some
    // character (b itself included). The search uses it to look for raw bytes that may match.
    const std::vector<std::uint8_t>& foldSources(std::uint8_t byte) const {
        return foldSources_[byte];
    }

    // When `character` is one whole character as lower-casing takes it (the length its first
    // byte gives; in utf-8, continuation bytes after the first): every character that
    // lower-cases to it, itself first. Otherwise empty.
    std::vector<std::string> characterSources(std::string_view character) const;

    // One row of the code-page table in code_page.cpp.
    struct Traits;

  private:
    explicit CodePage(const Traits& traits);
    void buildFolding();
    void buildUtf8Folding();
    void buildLeadByteFolding();
    void addFold(std::string_view from, std::string_view to);

    const Traits& traits_;
    CodePageId id_;
    CodePageLayout layout_;
    std::array<std::uint8_t, 256> length_{};
    bool hasLeadBytes_ = false;  // of the lead-byte layout
    // One-byte characters: their lower-case byte.
    std::array<std::uint8_t, 256> single_{};
    // Two-byte lead-byte characters (index lead << 8 | trail) or two-byte UTF-8 sequences (index
    // the code point): the lower-case character, or 0 when it folds to itself.
    std::vector<std::uint16_t> doubleFold_;
    // Three-byte UTF-8 sequences, indexed by code point: the lower-case code point or 0.
    std::vector<std::uint16_t> tripleFold_;
    // Three-byte lead-byte characters that fold, as (bytes, lower-case bytes) with the bytes
    // packed big-end first, sorted: they are few (the Latin and Greek letters of euc-jp's 8F set).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tripleLeadFold_;
    std::array<std::vector<std::uint8_t>, 256> foldSources_;
    // (lower-case character, a character that folds to it), sorted by the first alone so that
    // the characters folding to one keep the order they were found in.
    std::vector<std::pair<std::string, std::string>> upperCases_;
};

// The code page a name of the table gives: "cp932", "euc-jp", "utf-8", "utf-16", "none"; nullopt
// for anything else.
std::optional<CodePageId> codePageFromName(std::string_view name);

}  // namespace narrowby
