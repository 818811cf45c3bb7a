#include "core/filter/finder_union.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>

#include "core/vector_kernels.h"

namespace narrowby {
namespace {

// A part of a byte set: the bytes whose high half is one of `highs` and low half one of `lows`
// (bit h of each standing for the half h).
struct Part {
    std::uint16_t highs;
    std::uint16_t lows;
};

constexpr Part kAnyByte{0xFFFF, 0xFFFF};

// The bytes of a set grouped by high half, the high halves with the same low halves together:
// the parts hold exactly the set's bytes.
std::vector<Part> partsOf(const std::uint8_t* values, std::size_t size) {
    std::array<std::uint16_t, 16> lowsOf{};
    for (std::size_t i = 0; i < size; ++i)
        lowsOf[values[i] >> 4] |= static_cast<std::uint16_t>(1u << (values[i] & 15));
    std::vector<Part> parts;
    for (unsigned high = 0; high < 16; ++high) {
        if (lowsOf[high] == 0)
            continue;
        auto same = std::find_if(parts.begin(), parts.end(),
                                 [&](const Part& part) { return part.lows == lowsOf[high]; });
        if (same != parts.end())
            same->highs |= static_cast<std::uint16_t>(1u << high);
        else
            parts.push_back({static_cast<std::uint16_t>(1u << high), lowsOf[high]});
    }
    return parts;
}

template <typename Tables>
void mark(Tables& tables, Part part, std::uint8_t bit) {
    for (unsigned half = 0; half < 16; ++half) {
        if ((part.highs >> half & 1) != 0)
            tables.highs[half] |= bit;
        if ((part.lows >> half & 1) != 0)
            tables.lows[half] |= bit;
    }
}

__attribute__((target("avx2"))) inline __m256i table(const std::array<std::uint8_t, 16>& bytes) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

// The bits of the parts each of 32 bytes lies in.
__attribute__((target("avx2"))) inline __m256i classes(const char* at, __m256i highs,
                                                       __m256i lows) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_and_si256(
        _mm256_shuffle_epi8(highs, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)),
        _mm256_shuffle_epi8(lows, _mm256_and_si256(bytes, nibble)));
}

// The tables of N groups, ready for 32 places at a time.
template <std::size_t N>
struct Lookups {
    std::size_t near[N];
    std::size_t far[N];
    __m256i nearHighs[N];
    __m256i nearLows[N];
    __m256i farHighs[N];
    __m256i farLows[N];
};

template <std::size_t N, typename Group>
__attribute__((target("avx2"))) inline Lookups<N> lookupsOf(const Group* groups) {
    Lookups<N> lookups;
    for (std::size_t g = 0; g < N; ++g) {
        lookups.near[g] = groups[g].near;
        lookups.far[g] = groups[g].far;
        lookups.nearHighs[g] = table(groups[g].nearTables.highs);
        lookups.nearLows[g] = table(groups[g].nearTables.lows);
        lookups.farHighs[g] = table(groups[g].farTables.highs);
        lookups.farLows[g] = table(groups[g].farTables.lows);
    }
    return lookups;
}

// Not 0 at the places of the 32 from `at` that some group's bit holds at both its places.
template <std::size_t N>
__attribute__((target("avx2"))) inline __m256i candidatesAt(const Lookups<N>& lookups,
                                                            const char* at) {
    __m256i any = _mm256_setzero_si256();
    for (std::size_t g = 0; g < N; ++g) {
        any = _mm256_or_si256(
            any, _mm256_and_si256(
                     classes(at + lookups.near[g], lookups.nearHighs[g], lookups.nearLows[g]),
                     classes(at + lookups.far[g], lookups.farHighs[g], lookups.farLows[g])));
    }
    return any;
}

// Bit k set where byte k of `any` is not 0.
__attribute__((target("avx2"))) inline std::uint32_t setPlaces(__m256i any) {
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256())));
}

// The first of 32 places that is not 0 in `any` (which has one).
__attribute__((target("avx2"))) inline int firstSet(__m256i any) {
    return std::countr_zero(setPlaces(any));
}

}  // namespace

FinderUnion::FinderUnion(const std::vector<CandidateFinder>& finders) : finders_(finders) {
    if (std::any_of(finders.begin(), finders.end(),
                    [](const CandidateFinder& f) { return f.kernels() != Kernels::Vector; }))
        return;
    // The finders of two sets first: a finder of one set then joins a group that looks at its
    // place, where there is one.
    std::vector<const CandidateFinder*> order;
    for (const CandidateFinder& finder : finders) {
        if (finder.length_ == 0)
            continue;  // stops nowhere
        if (finder.first_.size == 0)
            return;  // stops everywhere: nothing to look for
        longest_ = std::max(longest_, finder.length_);
        order.push_back(&finder);
    }
    std::stable_partition(order.begin(), order.end(),
                          [](const CandidateFinder* f) { return f->second_.size != 0; });
    for (const CandidateFinder* finder : order) {
        if (!take(*finder)) {
            groups_.clear();
            return;
        }
    }
}

bool FinderUnion::take(const CandidateFinder& finder) {
    const CandidateFinder::ByteSet* nearSet = &finder.first_;
    const CandidateFinder::ByteSet* farSet = finder.second_.size != 0 ? &finder.second_ : nullptr;
    if (farSet != nullptr && farSet->offset < nearSet->offset)
        std::swap(nearSet, farSet);
    const std::vector<Part> nearParts = partsOf(nearSet->values.data(), nearSet->size);
    const std::vector<Part> farParts = farSet != nullptr
                                           ? partsOf(farSet->values.data(), farSet->size)
                                           : std::vector<Part>{kAnyByte};
    const std::size_t bits = nearParts.size() * farParts.size();
    // A finder of one set joins a group whose first place is its place.
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.bits + bits <= 8 && g.near == nearSet->offset &&
               (farSet == nullptr || g.far == farSet->offset);
    });
    if (group == groups_.end()) {
        if (groups_.size() == kMostGroups || bits > 8)
            return false;
        const std::size_t near = nearSet->offset;
        group = groups_.insert(groups_.end(),
                               Group{near, farSet != nullptr ? farSet->offset : near, {}, {}});
    }
    for (const Part& nearPart : nearParts) {
        for (const Part& farPart : farParts) {
            const auto bit = static_cast<std::uint8_t>(1u << group->bits++);
            mark(group->nearTables, nearPart, bit);
            mark(group->farTables, farPart, bit);
        }
    }
    return true;
}

template <std::size_t N>
__attribute__((target("avx2"))) const char* FinderUnion::scan(const Group* groups, const char* p,
                                                              const char* stop, bool& hit) {
    const Lookups<N> lookups = lookupsOf<N>(groups);
    // Blocks of 64 while they fit, looked at as two halves of 32 with one test for both.
    for (; stop - p >= 64; p += 64) {
        prefetchAhead(p);
        const __m256i low = candidatesAt(lookups, p);
        const __m256i high = candidatesAt(lookups, p + 32);
        const __m256i both = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(both, both)) {
            hit = true;
            return _mm256_testz_si256(low, low) ? p + 32 + firstSet(high) : p + firstSet(low);
        }
    }
    for (; stop - p >= 32; p += 32) {
        const __m256i any = candidatesAt(lookups, p);
        if (!_mm256_testz_si256(any, any)) {
            hit = true;
            return p + firstSet(any);
        }
    }
    return p;
}

template <std::size_t N>
__attribute__((target("avx2"))) std::uint64_t FinderUnion::blockOf(const Group* groups,
                                                                   const char* at) {
    const Lookups<N> lookups = lookupsOf<N>(groups);
    return setPlaces(candidatesAt(lookups, at)) |
           static_cast<std::uint64_t>(setPlaces(candidatesAt(lookups, at + 32))) << 32;
}

std::uint64_t FinderUnion::block(const char* at, [[maybe_unused]] const char* end) const {
    assert(usable() && end - at >= 63 + static_cast<std::ptrdiff_t>(longest_));
    switch (groups_.size()) {
        case 1:
            return blockOf<1>(groups_.data(), at);
        case 2:
            return blockOf<2>(groups_.data(), at);
        default:
            return blockOf<kMostGroups>(groups_.data(), at);
    }
}

const char* FinderUnion::find(const char* from, const char* end) const {
    assert(usable());
    const char* p = from;
    if (end - from >= static_cast<std::ptrdiff_t>(longest_)) {
        // Every place before `stop` has room for the longest term.
        const char* stop = end - longest_ + 1;
        bool hit = false;
        switch (groups_.size()) {
            case 1:
                p = scan<1>(groups_.data(), p, stop, hit);
                break;
            case 2:
                p = scan<2>(groups_.data(), p, stop, hit);
                break;
            default:
                p = scan<kMostGroups>(groups_.data(), p, stop, hit);
                break;
        }
        if (hit)
            return p;
    }
    // The last places, fewer than a block's, each finder on its own.
    const char* best = end;
    for (const CandidateFinder& finder : finders_)
        best = std::min(best, finder.find(p, end));
    return best;
}

}  // namespace narrowby
