/*
 * Walks a content forward and returns the next place where one of several finders stops. find()
 * tries blocks of 64 places while inBlocks_ holds, then the union where usable, or else each
 * finder over bounded stretches. How near a result lay decides, through inBlocks_, how the next
 * call starts.
 */
#include "core/filter/candidate_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace narrowby {
// Merging may shorten the list, so at_ and hit_ are sized by finders_, not by the argument.
CandidateSet::CandidateSet(std::vector<CandidateFinder> finders)
    : finders_(CandidateFinder::merged(std::move(finders))),
      at_(finders_.size(), nullptr),
      hit_(finders_.size(), false) {}

const char* CandidateSet::find(const char* from, const char* end) {
    constexpr std::ptrdiff_t kBlock = 64;
    for (unsigned empty = 0; inBlocks_ && from < end; ++empty) {
        prefetchAhead(from);
        if (const std::uint64_t any = blocks_.find(from, end); any != 0)
            return from + std::countr_zero(any);
        inBlocks_ = empty + 1 < CandidateBlocks::kEmptyBlocksBeforeSkip;
        from = end - from > kBlock ? from + kBlock : end;
    }
    if (finders_.size() > 1 && united_.usable()) {
        const char* found = united_.find(from, end);
        inBlocks_ = found - from < kBlock;
        return found;
    }
    const char* asked = from;
    constexpr std::ptrdiff_t kStretch = 1 << 18;
    for (const char* stretchStart = from; stretchStart < end;) {
        const char* stretchEnd = end - stretchStart > kStretch ? stretchStart + kStretch : end;
        const char* best = end;
        for (std::size_t i = 0; i < finders_.size(); ++i) {
            // A hit at or past `from` is kept and needs no new search.
            if (at_[i] == nullptr || (hit_[i] && at_[i] < from)) {
                at_[i] = from;
                hit_[i] = false;
            }
            if (!hit_[i] && at_[i] < stretchEnd) {
                // Positions up to stretchEnd - 1 are looked at.
                const auto length = static_cast<std::ptrdiff_t>(finders_[i].length());
                // A term of 5 bytes starting at stretchEnd - 1 ends at stretchEnd + 4, so the
                // limit lets it be found.
                const char* limit = end - stretchEnd > length - 1 ? stretchEnd + (length - 1) : end;
                const char* found = finders_[i].find(std::max(at_[i], from), limit);
                hit_[i] = found != limit;
                // After a miss, later calls resume this finder at stretchEnd instead of
                // rescanning.
                at_[i] = hit_[i] ? found : stretchEnd;
            }
            if (hit_[i])
                best = std::min(best, at_[i]);
        }
        if (best < stretchEnd) {
            inBlocks_ = best - asked < kBlock;
            return best;
        }
        stretchStart = stretchEnd;
    }
    return end;
}

}  // namespace narrowby
