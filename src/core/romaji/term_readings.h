// Terms with readings (romaji terms): a term that matches where any of its readings stands.
//
// A term's readings are texts in search form (lower-cased, folded when folds are on), the term's
// own text among them. A line holds the term when its search form holds one of the readings
// starting on a character boundary: the rule of every other term, applied to each reading.
//
// ReadingSet looks for all readings of one term in one pass over a text in search form.
// readingCandidates() gives the literals that lead the filter to the lines worth checking: every
// place where a reading can stand, once the raw text is put in search form, is an occurrence of
// one of them in the raw text. A candidate literal is a reading's prefix as the raw text may
// spell it (each character in either case and, with folds, in every spelling the fold takes to
// it), as many characters as keep a reading's spellings to a few dozen.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/romaji/literal_matcher.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

// Readings of terms (romaji terms, romaji_dictionary.h): readings[i], when not empty, are the
// texts term i matches, in the terms' search form. An empty list, or one shorter than the terms,
// gives the rest no readings.
using TermReadings = std::vector<std::vector<std::string>>;

class ReadingSet {
  public:
    explicit ReadingSet(const std::vector<std::string>& readings);

    // Whether a reading stands in `form` (search form) starting on a character boundary.
    // `starts` is a work buffer.
    bool occursIn(std::string_view form, const CodePage& codePage, LiteralMatcher::Scratch& scratch,
                  std::vector<std::uint8_t>& starts) const;

    // Every such occurrence as (start, byte length), by start; `starts` as
    // CodePage::characterStarts gives them for `form`.
    void occurrences(std::string_view form, const std::vector<std::uint8_t>& starts,
                     LiteralMatcher::Scratch& scratch,
                     std::vector<std::pair<std::size_t, std::size_t>>& found) const;

    const LiteralMatcher& matcher() const { return matcher_; }
    std::size_t longest() const { return longest_; }

  private:
    std::vector<std::size_t> lengths_;
    LiteralMatcher matcher_;
    std::size_t longest_ = 0;
};

// Per term, its ReadingSet, or null for a term without readings.
using ReadingSets = std::vector<std::unique_ptr<ReadingSet>>;
ReadingSets makeReadingSets(const TermReadings& readings);

// Whether any term has readings.
bool hasReadings(const TermReadings& readings);

struct CandidateLiterals {
    static constexpr std::size_t kPart = static_cast<std::size_t>(-1);
    std::vector<LiteralMatcher::Literal> literals;
    // Per literal: the term one of whose readings it spells whole, with no fold active, or kPart.
    // Where such a literal stands on a character boundary, the line holds that term.
    std::vector<std::size_t> wholeTerm;
};

// The candidate literals for `terms` with `readings` under `fold`: with `allTerms` (AND) those of
// one term (a term without readings if there is one, the longest; else the term with the fewest
// readings), otherwise those of every term.
CandidateLiterals readingCandidates(const std::vector<std::string>& terms,
                                    const TermReadings& readings, bool allTerms,
                                    const TextFold& fold);

}  // namespace narrowby
