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
// lowest is taken. On large contents the lines a finder lands on are counted on a sample of the
// content, since bytes of a pattern that each look rare may stand together often (a Shift-JIS
// trail byte that is also an ASCII letter).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_scan.h"
#include "core/finder_union.h"
#include "core/text_fold.h"

namespace narrowby {

// The earliest candidate of several finders (merged where CandidateFinder::merged can). Where
// their union is usable (finder_union.h), one pass finds it for all of them and ends at it.
// Otherwise each finder looks ahead only a bounded stretch past the place asked for, so a finder
// whose pattern is rare or absent does not scan the whole content when the filter stops early (at
// its limit); over a whole scan each finder still passes over every byte about once. Where
// candidates lie within a block of the place asked for, asking every finder again for each of
// them would cost more than they do: the set then looks at blocks of 64 places with all finders at
// once, until two blocks in a row hold none.
class CandidateSet {
  public:
    explicit CandidateSet(std::vector<CandidateFinder> finders);
    CandidateSet(const CandidateSet&) = delete;
    CandidateSet& operator=(const CandidateSet&) = delete;

    // First position p >= from that some finder stops at (p + its pattern length <= end), or
    // `end`. Successive calls must ask for non-decreasing `from` with the same `end`.
    const char* find(const char* from, const char* end);

  private:
    std::vector<CandidateFinder> finders_;
    // Per finder: its next candidate (hit_) or, when not a hit, the place before which it has
    // none.
    std::vector<const char*> at_;
    std::vector<bool> hit_;
    CandidateBlocks blocks_{finders_};
    FinderUnion united_{finders_};
    bool inBlocks_ = false;
};

// Finders for `terms` (in search form under `fold`): with `allTerms` (AND) those of the one term
// that is cheapest to look for, otherwise those of every term. Every place where a term can
// start in the raw text lies in a line that holds a hit of one of them. With `cost`, sets it to
// the finders' estimated cost in passes over the content: one per finder, plus the lines they
// land on (where that is much more than the finders' number, lines are checked at most places).
std::vector<CandidateFinder> foldedCandidateFinders(const std::vector<std::string>& terms,
                                                    bool allTerms, const TextFold& fold,
                                                    std::string_view content,
                                                    const std::array<std::uint32_t, 256>& counts,
                                                    double* cost = nullptr);

}  // namespace narrowby
