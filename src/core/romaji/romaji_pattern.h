// Romaji words and the pattern the romaji dictionary answers them with.
//
// A keyword term counts as a romaji word when it is at least two ASCII letters and digits with a
// letter among them (a single letter stays as typed: its readings would be most of the kanji).
// The dictionary gives a word's readings as a pattern over UTF-8 text: alternatives "a|b",
// groups "(...)", character classes "[...]" of single characters, and "\" quoting the character
// after it. Expanding it yields the literal readings, each a text the pattern matches whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace narrowby {

bool isRomajiWord(std::string_view term);

// At most this many readings are kept of one pattern: a two-letter prefix gives about two
// thousand (most of them single kanji), a whole word a few dozen.
inline constexpr std::size_t kMaxReadings = 8192;

struct PatternReadings {
    std::vector<std::string> readings;  // in the pattern's order, without duplicates
    // True when the pattern reads as more than the cap: `readings` are then the first ones in the
    // pattern's order, whole alternatives before later ones.
    bool capped = false;
};

PatternReadings expandPattern(std::string_view pattern, std::size_t cap = kMaxReadings);

}  // namespace narrowby
