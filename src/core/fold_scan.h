// The candidate search of a folded filter.
//
// A term in search form may stand in the raw text in several spellings per character (テ as テ,
// て or ﾃ; a as a, A, ａ or Ａ), so one finder over the term's bytes would miss places. Instead a
// term is looked for through a small set of finders whose hits together cover every place where
// the term can occur after folding, each finder still a plain CandidateFinder over raw bytes:
//   - a run of the term's characters that have one spelling each: one finder over the run;
//   - one character: one finder per spelling;
//   - two adjacent characters: one finder per spelling of two bytes or more of either, and one
//     per pair of their one-byte spellings taken together.
// Of these, the set whose estimated cost (one pass per finder, plus the lines it lands on) is
// lowest is taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_scan.h"
#include "core/text_fold.h"

namespace narrowby {

// Finders for `terms` (in search form under `fold`): with `allTerms` (AND) those of the one term
// that is cheapest to look for, otherwise those of every term. Every place where a term can
// start in the raw text lies in a line that holds a hit of one of them.
std::vector<CandidateFinder> foldedCandidateFinders(const std::vector<std::string>& terms,
                                                    bool allTerms, const TextFold& fold,
                                                    const std::array<std::uint32_t, 256>& counts);

}  // namespace narrowby
