// Optional folds of the search: character widths and kana, on top of lower-casing.
//
//   width  full-width Latin letters and digits become ASCII (Ａ -> A, ０ -> 0); half-width
//          katakana become full-width katakana, a half-width voiced or semi-voiced mark joining
//          the letter before it (ｶﾞ -> ガ, ﾊﾟ -> パ). A mark that joins no letter stays as it is.
//          In Japanese code pages the yen sign, half- or full-width, becomes the backslash
//          (¥ -> \), which Japanese fonts draw as a yen sign.
//   kana   hiragana become katakana (て -> テ).
//
// The search form of a text is the text folded, then lower-cased by its code page. A term is
// kept in search form, and a line is compared in search form, so with both folds off the search
// form is the lower-cased text and the rule is the plain one.
//
// Invariants:
//   - the fold tables are derived from ICU (its NFKC normaliser, restricted to the classes
//     above, and its Hiragana-Katakana transliterator; unicode_folds.h) and carried into the
//     code page through its iconv converter once per code page, at first use: nothing is typed
//     in by hand, and a code page gets exactly the folds whose source and result it can
//     represent;
//   - a fold replaces one character, or a letter and its mark, by one whole character, at
//     character boundaries only; folding may change byte lengths, so the fold can report for
//     every byte of the result the offset of the source character it came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/code_page.h"

namespace narrowby {

struct FoldOptions {
    bool width = false;
    bool kana = false;

    bool any() const { return width || kana; }
    friend bool operator==(const FoldOptions&, const FoldOptions&) = default;
};

class TextFold {
  public:
    // The shared, immutable fold of a code page under `options` (built on first use,
    // thread-safe).
    static const TextFold& get(const CodePage& codePage, FoldOptions options);

    const CodePage& codePage() const { return codePage_; }
    FoldOptions options() const { return options_; }
    // False when the fold changes nothing in this code page (both folds off, or no fold the
    // code page can represent): the search form is then the lower-cased text.
    bool active() const { return !pairs_.empty(); }

    // Writes the search form of `text` (characters classed from text[0]) to `out`. With
    // `origin`, also writes for every byte of `out` the offset in `text` of the character (or
    // letter and mark) it came from, then one last entry text.size(); a character boundary k of
    // `out` thus maps to the boundary origin[k] of `text`.
    void searchForm(std::string_view text, std::string& out,
                    std::vector<std::size_t>* origin = nullptr) const;
    std::string searchForm(std::string_view text) const;

    // Whether the search form of `text` holds `term` (in search form) where the character at
    // `pos` lands in it, found without folding the rest of the text: the sources from `pos` on are
    // folded one at a time until the term is matched or missed. `pos` must start a character
    // that no source starting before it takes in (see startsWithMark).
    bool holdsAt(std::string_view text, std::size_t pos, std::string_view term) const;
    // Whether `text` starts with a character that a source may take in after a letter (a
    // half-width voiced mark), or is the first bytes of one: only there may a character start
    // that starts no source.
    bool startsWithMark(std::string_view text) const;

    // The fold in this code page's bytes: each source (one character, or a half-width letter and
    // its mark) with the character it becomes, before lower-casing. Longer sources first.
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

    // For one character in search form: every spelling a text may hold that takes it to that
    // character, lower-cased (the character itself first). A text holds the character in search
    // form at some place only where it holds one of these spellings, up to lower-casing. For the
    // first bytes of a character (a term may end in a cut one), the spellings of every character
    // that starts with them.
    std::vector<std::string> spellings(std::string_view searchChar) const;

  private:
    TextFold(const CodePage& codePage, FoldOptions options);

    // The longest source starting at text[i] that ends where `isStart(k)` says a character
    // starts (or at the text's end): its pair index and end, or -1.
    template <typename IsStart>
    std::pair<std::int32_t, std::size_t> longestSource(std::string_view text, std::size_t i,
                                                       const IsStart& isStart) const;

    struct Node {
        std::array<std::int32_t, 256> next;
        std::int32_t pair = -1;  // index into pairs_ of the source that ends here
    };

    const CodePage& codePage_;
    FoldOptions options_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::vector<Node> trie_;          // the sources by their bytes; node 0 is the root
    std::array<bool, 256> first_{};   // bytes some source starts with
    std::vector<std::string> marks_;  // the characters of sources after their first one
};

}  // namespace narrowby
