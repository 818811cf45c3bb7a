/*
 * Tells, for 64 neighbouring places at once, where any of several finders may have a match
 * starting, as one bit per place. The constructor sorts the finders' byte sets so that shared ones
 * are compared only once, and builds a FinderUnion when more than one set of comparisons would
 * remain. find() then takes the union, findAvx2 or, near the end of the text, each finder's plain
 * search, and ORs the results.
 */
#include "core/filter/candidate_blocks.h"

#include <immintrin.h>

#include <algorithm>

#include "core/filter/finder_union.h"
#include "core/vector_kernels.h"

namespace narrowby {
namespace {

// Bit k set where the byte at at + k is one of `values` (k < 64).
__attribute__((target("avx2"))) inline std::uint64_t setMask64(const std::uint8_t* values,
                                                               std::size_t size, const char* at) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    __m256i lowHits = _mm256_setzero_si256();
    __m256i highHits = _mm256_setzero_si256();
    for (std::size_t i = 0; i < size; ++i) {
        const __m256i value = _mm256_set1_epi8(static_cast<char>(values[i]));
        lowHits = _mm256_or_si256(lowHits, _mm256_cmpeq_epi8(low, value));
        highHits = _mm256_or_si256(highHits, _mm256_cmpeq_epi8(high, value));
    }
    // The movemask result is a signed int; without the cast to 32 unsigned bits, a hit at place 31
    // would spread into the upper half.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lowHits)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(highHits)))
               << 32;
}

// Bit k set where the byte b at at + k has highs[b >> 4] & lows[b & 15] != 0 (k < 64).
__attribute__((target("avx2"))) inline std::uint64_t halvesMask64(
    const std::array<std::uint8_t, 16>& highs, const std::array<std::uint8_t, 16>& lows,
    const char* at) {
    const __m128i high128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(highs.data()));
    const __m128i low128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lows.data()));
    const __m256i highTable = _mm256_broadcastsi128_si256(high128);
    const __m256i lowTable = _mm256_broadcastsi128_si256(low128);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    std::uint64_t mask = 0;
    for (const int half : {0, 32}) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + half));
        // The shift works on 16-bit units and pulls in bits of the neighbouring byte, which the
        // nibble mask removes. The shuffle looks up within each 128-bit lane, so both lanes hold
        // the same table.
        const __m256i high =
            _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble));
        const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(high, low), _mm256_setzero_si256());
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(~_mm256_movemask_epi8(none)))
                << half;
    }
    return mask;
}

}  // namespace

// The groups keep pointers to byte sets inside `finders`, so that vector must stay in place,
// unchanged, while this object is used.
CandidateBlocks::CandidateBlocks(const std::vector<CandidateFinder>& finders) : finders_(finders) {
    std::vector<const CandidateFinder*> paired;
    for (const CandidateFinder& f : finders) {
        vector_ = vector_ && f.kernels() == Kernels::Vector;
        longest_ = std::max(longest_, f.length_);
        if (f.length_ == 0)
            continue;  // starts nothing
        if (f.length_ == 1 && f.first_.size != 0) {
            firstBytes_.insert(
                firstBytes_.end(), f.first_.values.begin(),
                f.first_.values.begin() + static_cast<std::ptrdiff_t>(f.first_.size));
        } else {
            paired.push_back(&f);
        }
    }
    // Each finder joins the group of whichever of its sets more finders hold.
    using ByteSet = CandidateFinder::ByteSet;
    auto sameSet = [](const ByteSet& a, const ByteSet& b) {
        return a.offset == b.offset && a.size == b.size && a.members == b.members;
    };
    auto holders = [&](const ByteSet& set) {
        return std::count_if(paired.begin(), paired.end(), [&](const CandidateFinder* f) {
            return sameSet(f->first_, set) || (f->second_.size != 0 && sameSet(f->second_, set));
        });
    };
    // Picks the set held by more finders as the shared one, keeping first_ on a tie. Finders with
    // sets {P, Q}, {P, R} and {S, P} form one group: P shared, with Q, R and S as the others, so
    // four sets are compared instead of six.
    for (const CandidateFinder* f : paired) {
        const ByteSet* other = f->second_.size != 0 ? &f->second_ : nullptr;
        const ByteSet* shared = &f->first_;
        if (other != nullptr && holders(*other) > holders(*shared))
            std::swap(shared, other);
        auto group = std::find_if(others_.begin(), others_.end(),
                                  [&](const Group& g) { return sameSet(*g.shared, *shared); });
        if (group != others_.end())
            group->others.push_back(other);
        else
            others_.push_back({shared, {other}});
    }
    std::sort(firstBytes_.begin(), firstBytes_.end());
    firstBytes_.erase(std::unique(firstBytes_.begin(), firstBytes_.end()), firstBytes_.end());
    // Gives each distinct high half its own bit. Bytes 41 and 61 set highs_[4] to 1, highs_[6] to
    // 2 and lows_[1] to 3; byte 51 then finds highs_[5] at 0 and does not match. Eight bits allow
    // eight high halves: a ninth keeps 0, which clears byHalves_, and the bytes are compared one
    // by one.
    std::size_t halves = 0;
    for (const std::uint8_t b : firstBytes_) {
        const std::size_t high = b >> 4;
        if (highs_[high] == 0 && halves < 8)
            highs_[high] = static_cast<std::uint8_t>(1u << halves++);
        lows_[b & 15] |= highs_[high];
    }
    byHalves_ =
        !firstBytes_.empty() && std::all_of(firstBytes_.begin(), firstBytes_.end(),
                                            [&](std::uint8_t b) { return highs_[b >> 4] != 0; });
    // One set of comparisons (the one-byte finders' bytes by halves, or one group) is faster as
    // it is; more are fewer steps in the union.
    if (others_.size() + (firstBytes_.empty() ? 0 : 1) > 1)
        united_ = std::make_unique<FinderUnion>(finders);
    if (united_ && !united_->usable())
        united_.reset();
}

// Defined here because deleting united_ needs the complete FinderUnion type.
CandidateBlocks::~CandidateBlocks() = default;

std::uint64_t CandidateBlocks::find(const char* at, const char* end) const {
    // With room for the longest term after the last of the 64 places, every byte read lies
    // before `end`.
    if (vector_ && end - at >= 63 + static_cast<std::ptrdiff_t>(longest_))
        return united_ ? united_->block(at, end) : findAvx2(at);
    std::uint64_t any = 0;
    for (const CandidateFinder& f : finders_)
        any |= f.blockPlain(at, end);
    return any;
}

std::uint64_t CandidateBlocks::findAvx2(const char* at) const {
    std::uint64_t any = byHalves_ ? halvesMask64(highs_, lows_, at)
                        : firstBytes_.empty()
                            ? 0
                            : setMask64(firstBytes_.data(), firstBytes_.size(), at);
    for (const Group& group : others_) {
        // An empty shared set rules nothing out, so every place is a candidate and further groups
        // cannot add any.
        if (group.shared->size == 0)
            return ~std::uint64_t{0};
        std::uint64_t others = 0;
        for (const CandidateFinder::ByteSet* set : group.others) {
            // This finder has no second set: a hit in the shared one is enough.
            if (set == nullptr) {
                others = ~std::uint64_t{0};
                break;
            }
            others |= setMask64(set->values.data(), set->size, at + set->offset);
        }
        // Each set is read at its own offset, so bit k means the same starting place in both
        // masks: with offsets 0 and 3, bit 5 needs fitting bytes at 5 and 8.
        any |= others & setMask64(group.shared->values.data(), group.shared->size,
                                  at + group.shared->offset);
    }
    return any;
}

}  // namespace narrowby
