// The width and kana folds of text_fold.h in Unicode, before any code page holds them.
//
// Invariants:
//   - nothing here is typed in by hand: the width and yen folds are derived from ICU's NFKC
//     normaliser and its character properties (and glibc's JIS X 0201 Roman for the yen sign)
//     the first time a fold asks for them; the kana fold is what ICU's Hiragana-Katakana
//     transliterator gives, derived when the program is built, since making that transliterator
//     reads ICU's registry of every transliterator first and costs a process more than a small
//     search takes;
//   - the kana table lists its folds by ascending code point of their first source character;
//     the width table lists the single characters so, then the letters with their marks.
#pragma once

#include <string>
#include <vector>

namespace narrowby {

// One fold: a character, or a letter and its mark, and the character it becomes.
struct UnicodeFold {
    std::u32string from;
    char32_t to;

    friend bool operator==(const UnicodeFold&, const UnicodeFold&) = default;
};

enum class FoldTable { Width, Yen, Kana };

// The shared table (built on first use, thread-safe).
const std::vector<UnicodeFold>& unicodeFolds(FoldTable table);

// The kana fold as ICU's transliterator gives it now: every hiragana character that it turns
// into one other character. Only the program that writes the built-in table and the tests call
// it (kana_transliteration.cpp, linked by them alone).
std::vector<UnicodeFold> transliteratedKanaFolds();

}  // namespace narrowby
