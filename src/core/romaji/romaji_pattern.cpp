/*
 * Expands a pattern of groups, bracketed sets and alternatives into the plain texts it matches.
 * The rules call one another and share one position, at_, which only moves forward; each returns
 * its texts to the rule above, which joins or collects them. The cap bounds every joined or
 * collected list, and expandPattern finally drops empty and repeated texts.
 */
#include "core/romaji/romaji_pattern.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace narrowby {
namespace {

// A recursive descent over the pattern; each rule returns the texts its part matches, at most
// `cap` of them.
class Expander {
  public:
    Expander(std::string_view pattern, std::size_t cap) : pattern_(pattern), cap_(cap) {}

    std::vector<std::string> alternatives() {
        std::vector<std::string> all = sequence();
        while (at_ < pattern_.size() && pattern_[at_] == '|') {
            ++at_;
            // Past the cap, further alternatives are still parsed and their texts dropped, so at_
            // reaches the group's end.
            for (std::string& text : sequence()) {
                if (all.size() >= cap_) {
                    capped_ = true;
                    break;
                }
                all.push_back(std::move(text));
            }
        }
        return all;
    }

    bool capped() const { return capped_; }

  private:
    // Items in a row: every combination of their texts, the earlier items varying slowest.
    std::vector<std::string> sequence() {
        // One empty text is the seed the first item is joined to; with no seed every product would
        // be empty.
        std::vector<std::string> texts{std::string()};
        while (at_ < pattern_.size() && pattern_[at_] != '|' && pattern_[at_] != ')') {
            const std::vector<std::string> item = this->item();
            std::vector<std::string> joined;
            for (const std::string& head : texts) {
                for (const std::string& tail : item) {
                    // With a cap of 3, "(a|b)[cd]" keeps ac, ad and bc, drops bd and sets capped_.
                    if (joined.size() >= cap_) {
                        capped_ = true;
                        break;
                    }
                    joined.push_back(head + tail);
                }
            }
            texts = std::move(joined);
        }
        return texts;
    }

    // Needs at_ inside the pattern, and consumes at least one byte, which is what ends the loop in
    // sequence().
    std::vector<std::string> item() {
        const char c = pattern_[at_];
        if (c == '(') {
            ++at_;
            std::vector<std::string> inner = alternatives();
            // A group left open at the pattern's end is accepted as it stands.
            if (at_ < pattern_.size())
                ++at_;  // the closing parenthesis
            return inner;
        }
        if (c == '[') {
            ++at_;
            std::vector<std::string> members;
            // Inside brackets '|' and '(' are ordinary characters, and a quoted ']' does not close
            // the set.
            while (at_ < pattern_.size() && pattern_[at_] != ']')
                members.push_back(character());
            if (at_ < pattern_.size())
                ++at_;
            return members;
        }
        return {character()};
    }

    // One UTF-8 character, or the character a backslash quotes.
    std::string character() {
        // A backslash that ends the pattern stands for itself.
        if (pattern_[at_] == '\\' && at_ + 1 < pattern_.size())
            ++at_;
        const auto lead = static_cast<std::uint8_t>(pattern_[at_]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string c(pattern_.substr(at_, length));
        // Advances by the bytes really taken, fewer than length when the pattern ends within a
        // character.
        at_ += c.size();
        return c;
    }

    std::string_view pattern_;
    std::size_t cap_;
    std::size_t at_ = 0;
    bool capped_ = false;
};

}  // namespace

bool isRomajiWord(std::string_view term) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // "a1" passes, while "a" is too short and "12" has no letter.
    return term.size() >= 2 && std::any_of(term.begin(), term.end(), isLetter) &&
           std::all_of(term.begin(), term.end(),
                       [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); });
}

PatternReadings expandPattern(std::string_view pattern, std::size_t cap) {
    Expander expander(pattern, cap);
    PatternReadings result;
    std::unordered_set<std::string> seen;
    for (std::string& text : expander.alternatives()) {
        // The set keeps its own copy, so the text can still be moved; the first occurrence fixes
        // the order.
        if (!text.empty() && seen.insert(text).second)
            result.readings.push_back(std::move(text));
    }
    result.capped = expander.capped();
    return result;
}

}  // namespace narrowby
