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

#include "core/filter/candidate_finder.h"
#include "core/filter/search_options.h"
#include "core/text/boundary_walk.h"
#include "core/text/text_fold.h"

namespace narrowby {

// Looks for one term (in search form) in a raw line under a fold, without folding the line: each
// place where a spelling of the term's first character (followed by one of its second, where the
// term has one) could start is checked, where it starts a character, by TextFold::holdsAt. Such a
// place starts a source of the fold unless its character is a mark that joins the letter before
// it; a term whose first character may be spelled with a mark is not `direct`, and the caller
// looks for it in the folded line instead.
class FoldedTermFinder {
  public:
    FoldedTermFinder(std::string_view term, const TextFold& fold, const FinderContext& context);

    bool direct() const { return direct_; }
    // Finders that stop wherever the term may start: one per spelling of its first character, or
    // per pair of spellings of its first two.
    const std::vector<CandidateFinder>& firsts() const { return firsts_; }

    // Whether the search form of `line` holds the term on a character boundary; `walk` is reset
    // for `line` by the caller.
    bool heldBy(std::string_view line, BoundaryWalk& walk) const {
        const char* end = line.data() + line.size();
        for (const CandidateFinder& finder : firsts_) {
            for (const char* at = line.data(); (at = finder.find(at, end)) != end; ++at) {
                const auto pos = static_cast<std::size_t>(at - line.data());
                if (walk.startsCharacter(pos) && fold_.holdsAt(line, pos, term_))
                    return true;
            }
        }
        return false;
    }

  private:
    static constexpr std::size_t kMostPairs = 16;

    std::string term_;
    const TextFold& fold_;
    std::vector<CandidateFinder> firsts_;
    bool direct_ = !term_.empty();
};

// Line finders for `terms` (in search form under `fold`): in AND mode those of the one term that is
// cheapest to look for, otherwise those of every term. Every place where a term can start in the
// raw text lies in a line that holds a hit of one of them. `cost` is their estimated cost in passes
// over the content: one per finder, plus the lines they land on (scan_costs.h).
struct FoldedLineFinders {
    std::vector<CandidateFinder> finders;
    double cost = 0;
};
FoldedLineFinders foldedLineFinders(const std::vector<std::string>& terms, MatchMode mode,
                                    const TextFold& fold, std::string_view content,
                                    const FinderContext& context);

}  // namespace narrowby
