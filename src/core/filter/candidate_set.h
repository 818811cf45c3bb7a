// CandidateSet: the earliest candidate of several finders, asked for in rising order.
#pragma once

#include <vector>

#include "core/filter/candidate_blocks.h"
#include "core/filter/candidate_finder.h"
#include "core/filter/finder_union.h"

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

}  // namespace narrowby
