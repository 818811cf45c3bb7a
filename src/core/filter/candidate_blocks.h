// CandidateBlocks: the candidates of several finders among 64 places at once, where they lie close
// together. It uses AVX2 where the processor has it and the finders' plain loops elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/filter/candidate_finder.h"

namespace narrowby {

class FinderUnion;

// The candidates of several finders among 64 places at once, where they lie close together and
// each finder's find() would stop at them one by one. The finders of one-byte terms are taken
// together: one set of bytes, compared once per place.
class CandidateBlocks {
  public:
    // A scan that found a candidate within a block of where it stood goes on in blocks; after this
    // many empty blocks in a row it skips with the finders again.
    static constexpr unsigned kEmptyBlocksBeforeSkip = 2;

    // `finders` must outlive this.
    explicit CandidateBlocks(const std::vector<CandidateFinder>& finders);
    ~CandidateBlocks();

    // Bit k set when some finder could start its term at p = at + k (p + its length <= end).
    std::uint64_t find(const char* at, const char* end) const;

  private:
    __attribute__((target("avx2"))) std::uint64_t findAvx2(const char* at) const;

    const std::vector<CandidateFinder>& finders_;
    std::vector<std::uint8_t> firstBytes_;  // the byte sets of the one-byte finders, together
    // firstBytes_ as two tables of 16 bytes, by the high and the low half of a byte: b is one
    // of them when highs_[b >> 4] & lows_[b & 15] is not 0. Each bit stands for one high half,
    // so this holds when they have at most 8 high halves (letters have 4).
    bool byHalves_ = false;
    std::array<std::uint8_t, 16> highs_{};
    std::array<std::uint8_t, 16> lows_{};
    // The other finders, grouped by a byte set they share (the same bytes at the same offset):
    // a group's shared set is compared once per block for all of them, then each member's other
    // set (null: none, every place).
    struct Group {
        const CandidateFinder::ByteSet* shared;
        std::vector<const CandidateFinder::ByteSet*> others;
    };
    std::vector<Group> others_;
    std::size_t longest_ = 0;  // the longest term of all finders
    bool vector_ = true;       // every finder runs the vector kernels
    // Where it is usable, the finders' union tells a block's candidates in fewer steps.
    std::unique_ptr<FinderUnion> united_;
};

}  // namespace narrowby
