#include "core/filter/candidate_finder.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/vector_kernels.h"

namespace narrowby {

FinderContext finderContext(std::string_view content, Kernels kernels) {
    FinderContext context{{}, kernels};
    std::array<std::uint32_t, 256>& counts = context.byteCounts;
    counts.fill(1);
    constexpr std::size_t kChunk = 4096;
    constexpr std::size_t kChunks = 256;
    auto count = [&](std::string_view part) {
        for (const char c : part)
            ++counts[static_cast<std::uint8_t>(c)];
    };
    if (content.size() <= kChunk * kChunks) {
        count(content);
        return context;
    }
    const std::size_t step = (content.size() - kChunk) / (kChunks - 1);
    for (std::size_t i = 0; i < kChunks; ++i)
        count(content.substr(i * step, kChunk));
    return context;
}

void CandidateFinder::ByteSet::assign(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::copy(bytes.begin(), bytes.end(), values.begin());
    size = bytes.size();
    offset = at;
    members = {};
    for (const std::uint8_t b : bytes)
        members[b >> 6] |= std::uint64_t{1} << (b & 63);
}

CandidateFinder::CandidateFinder(std::string_view term, const CodePage& codePage,
                                 const FinderContext& context)
    : length_(term.size()), kernels_(context.kernels) {
    const std::array<std::uint32_t, 256>& byteCounts = context.byteCounts;
    // The bytes that may stand at each place of an occurrence. A whole character of the term
    // stands in the text as one of the characters that lower-case to it, which names its bytes
    // place by place; a byte of a cut character may be any byte that lower-cases to it.
    std::vector<std::vector<std::uint8_t>> sources(term.size());
    std::vector<std::uint8_t> starts;
    codePage.characterStarts(term, starts);
    for (std::size_t i = 0; i < term.size();) {
        std::size_t next = i + 1;
        while (next < term.size() && starts[next] == 0)
            ++next;
        const std::vector<std::string> characters =
            codePage.characterSources(term.substr(i, next - i));
        for (std::size_t k = i; k < next; ++k) {
            if (characters.empty())
                sources[k] = codePage.foldSources(static_cast<std::uint8_t>(term[k]));
            for (const std::string& character : characters) {
                const auto byte = static_cast<std::uint8_t>(character[k - i]);
                if (std::find(sources[k].begin(), sources[k].end(), byte) == sources[k].end())
                    sources[k].push_back(byte);
            }
        }
        i = next;
    }
    double total = 0;
    for (const std::uint32_t c : byteCounts)
        total += c;
    std::vector<double> share(term.size(), 2.0);  // above any real share: not usable
    for (std::size_t i = 0; i < term.size(); ++i) {
        if (sources[i].size() > kMaxSet)
            continue;
        double sum = 0;
        for (const std::uint8_t s : sources[i])
            sum += byteCounts[s];
        share[i] = sum / total;
    }
    auto rarest = [&](std::size_t except) {
        std::size_t best = term.size();
        for (std::size_t i = 0; i < term.size(); ++i) {
            if (i != except && share[i] <= 1.0 && (best == term.size() || share[i] < share[best]))
                best = i;
        }
        return best;
    };
    auto fill = [&](ByteSet& set, std::size_t at) { set.assign(sources[at], at); };
    const std::size_t a = rarest(term.size());
    if (a == term.size())
        return;  // no byte narrows the search: every position is a candidate
    fill(first_, a);
    frequency_ = share[a];
    const std::size_t b = rarest(a);
    if (b == term.size())
        return;  // one byte narrows the search: the second set stays open
    fill(second_, b);
    frequency_ *= share[b];
}

std::vector<CandidateFinder> CandidateFinder::merged(std::vector<CandidateFinder> finders) {
    std::vector<CandidateFinder> result;
    for (const CandidateFinder& finder : finders) {
        if (std::none_of(result.begin(), result.end(),
                         [&](CandidateFinder& into) { return into.absorb(finder); }))
            result.push_back(finder);
    }
    return result;
}

bool CandidateFinder::absorb(const CandidateFinder& other) {
    auto same = [](const ByteSet& a, const ByteSet& b) {
        return a.offset == b.offset && a.size == b.size && a.members == b.members;
    };
    // A set of size 0 takes any byte: such finders are left as they are.
    if (length_ != other.length_ || kernels_ != other.kernels_ || first_.size == 0 ||
        second_.size == 0 || other.first_.size == 0 || other.second_.size == 0)
        return false;
    ByteSet* widened = nullptr;
    const ByteSet* added = nullptr;
    if (same(first_, other.first_) && second_.offset == other.second_.offset) {
        widened = &second_;
        added = &other.second_;
    } else if (same(second_, other.second_) && first_.offset == other.first_.offset) {
        widened = &first_;
        added = &other.first_;
    } else {
        return false;
    }
    std::vector<std::uint8_t> bytes(
        widened->values.begin(),
        widened->values.begin() + static_cast<std::ptrdiff_t>(widened->size));
    for (std::size_t i = 0; i < added->size; ++i) {
        if (!widened->contains(added->values[i]))
            bytes.push_back(added->values[i]);
    }
    if (bytes.size() > kMaxSet)
        return false;
    widened->assign(bytes, widened->offset);
    frequency_ += other.frequency_;
    return true;
}

const char* CandidateFinder::find(const char* from, const char* end) const {
    if (length_ == 0 || end - from < static_cast<std::ptrdiff_t>(length_))
        return end;
    if (first_.size == 0)
        return from;
    if (kernels_ == Kernels::Vector)
        from = findAvx2(from, end);
    return findPlain(from, end);
}

const char* CandidateFinder::findPlain(const char* from, const char* end) const {
    const char* last = end - length_;
    for (const char* p = from; p <= last; ++p) {
        if (couldStartAt(p))
            return p;
    }
    return end;
}

namespace {

// N values to compare with; with N = 0 (the second set of a term of one byte) the set is left
// out of the comparison.
template <std::size_t N>
struct Avx2Set {
    __m256i v[N > 0 ? N : 1];
};

template <std::size_t N>
__attribute__((target("avx2"))) inline __m256i matchSet(const Avx2Set<N>& set, __m256i block) {
    __m256i m = _mm256_cmpeq_epi8(block, set.v[0]);
    for (std::size_t i = 1; i < N; ++i)
        m = _mm256_or_si256(m, _mm256_cmpeq_epi8(block, set.v[i]));
    return m;
}

template <std::size_t N>
__attribute__((target("avx2"))) Avx2Set<N> broadcast(const std::uint8_t* values, std::size_t size) {
    Avx2Set<N> set{};
    for (std::size_t i = 0; i < N; ++i)
        set.v[i] = _mm256_set1_epi8(static_cast<char>(values[std::min(i, size - 1)]));
    return set;
}

template <std::size_t Size1, std::size_t Size2>
__attribute__((target("avx2"))) inline std::uint32_t pairMask(const Avx2Set<Size1>& s1,
                                                              std::size_t o1,
                                                              const Avx2Set<Size2>& s2,
                                                              std::size_t o2, const char* at) {
    const __m256i a = matchSet(s1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o1)));
    if constexpr (Size2 == 0) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
    } else {
        const __m256i b =
            matchSet(s2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o2)));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
    }
}

// Returns the first candidate among the positions it covers, or the first position it left to
// the plain loop (fewer than 32 candidate positions before `stop`).
template <std::size_t Size1, std::size_t Size2>
__attribute__((target("avx2"))) inline std::uint64_t pairMask64(const Avx2Set<Size1>& s1,
                                                                std::size_t o1,
                                                                const Avx2Set<Size2>& s2,
                                                                std::size_t o2, const char* at) {
    return pairMask(s1, o1, s2, o2, at) |
           static_cast<std::uint64_t>(pairMask(s1, o1, s2, o2, at + 32)) << 32;
}

template <std::size_t Size1, std::size_t Size2>
__attribute__((target("avx2"))) const char* scanPair(const char* p, const char* stop,
                                                     const std::uint8_t* v1, std::size_t n1,
                                                     std::size_t o1, const std::uint8_t* v2,
                                                     std::size_t n2, std::size_t o2) {
    const Avx2Set<Size1> s1 = broadcast<Size1>(v1, n1);
    const Avx2Set<Size2> s2 = broadcast<Size2>(v2, n2);
    for (; stop - p >= 64; p += 64) {
        prefetchAhead(p);
        if (const std::uint64_t mask = pairMask64(s1, o1, s2, o2, p); mask != 0)
            return p + std::countr_zero(mask);
    }
    for (; stop - p >= 32; p += 32) {
        if (const std::uint32_t mask = pairMask(s1, o1, s2, o2, p); mask != 0)
            return p + std::countr_zero(mask);
    }
    return p;
}

using ScanFn = const char* (*)(const char*, const char*, const std::uint8_t*, std::size_t,
                               std::size_t, const std::uint8_t*, std::size_t, std::size_t);

// The scan comes in one version per pair of set widths: 1, 2, 4 or 8 values for the first set,
// and also none for the second.
constexpr std::size_t kWidths[] = {0, 1, 2, 4, 8};

constexpr std::size_t sizeClass(std::size_t n) {
    return n == 0 ? 0 : n <= 1 ? 1 : n <= 2 ? 2 : n <= 4 ? 3 : 4;
}

constexpr std::size_t versionOf(std::size_t firstSize, std::size_t secondSize) {
    return (sizeClass(firstSize) - 1) * 5 + sizeClass(secondSize);
}

template <std::size_t... I>
constexpr std::array<ScanFn, 20> scanTable(std::index_sequence<I...>) {
    return {&scanPair<kWidths[I / 5 + 1], kWidths[I % 5]>...};
}

constexpr auto kScanTable = scanTable(std::make_index_sequence<20>{});

}  // namespace

const char* CandidateFinder::findAvx2(const char* from, const char* end) const {
    // Candidate positions run up to `stop` (exclusive); a block of 32 starting at p reads bytes
    // up to p + 31 + offset < p + 32 + length - 1 <= end.
    const char* stop = end - length_ + 1;
    const ScanFn scan = kScanTable[versionOf(first_.size, second_.size)];
    const char* p = scan(from, stop, first_.values.data(), first_.size, first_.offset,
                         second_.values.data(), second_.size, second_.offset);
    // Fewer than 32 places are left (the whole of a short line): they are looked at as one block,
    // in a copy of the bytes they cover padded to a block's reach. The copy is made only where
    // fewer than 32 places are left, whatever the bytes read a second time: a mapped file written
    // meanwhile may read otherwise then, and the copy must still fit.
    if (p >= stop || stop - p >= 32 || length_ > kPaddedTerm || couldStartAt(p))
        return p;
    char padded[32 + kPaddedTerm] = {};
    std::memcpy(padded, p, static_cast<std::size_t>(end - p));
    const std::ptrdiff_t found =
        scan(padded, padded + 32, first_.values.data(), first_.size, first_.offset,
             second_.values.data(), second_.size, second_.offset) -
        padded;
    return found < stop - p ? p + found : end;
}

std::uint64_t CandidateFinder::blockPlain(const char* at, const char* end) const {
    const std::ptrdiff_t room = end - at - static_cast<std::ptrdiff_t>(length_) + 1;
    if (length_ == 0 || room <= 0)
        return 0;
    std::uint64_t mask = 0;
    for (std::ptrdiff_t k = 0; k < std::min<std::ptrdiff_t>(room, 64); ++k)
        mask |= static_cast<std::uint64_t>(couldStartAt(at + k)) << k;
    return mask;
}

}  // namespace narrowby
