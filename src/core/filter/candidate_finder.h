// CandidateFinder: the search for places where a keyword term could start in raw text, and the
// byte counts its estimates rest on. It uses AVX2 where the processor has it and a plain loop
// elsewhere; the two give the same answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"
#include "core/vector_kernels.h"

namespace narrowby {

// Scans that read a content in order ask, on each block, for the bytes they will read this far
// ahead. The processor fetches ahead on its own, but not far enough: a scan that waits for memory
// took half the time with this on the hosts measured (docs/performance.md).
constexpr std::ptrdiff_t kPrefetchDistance = 2048;
inline void prefetchAhead(const char* at) {
    __builtin_prefetch(at + kPrefetchDistance);
}

// What the finders of one store are made with: how often each byte value occurs in an evenly
// spread sample of its content (their estimates rest on it), and the kernels they run.
struct FinderContext {
    std::array<std::uint32_t, 256> byteCounts;
    Kernels kernels;
};
FinderContext finderContext(std::string_view content, Kernels kernels);

// Finds places where a lower-cased term could start in raw, not lower-cased text. It looks at the
// two rarest bytes of the term (the one byte of a term of one byte), each of which may stand in
// the text as the byte at its place of any character that lower-cases to the term's character
// there (any byte that lower-cases to it, in a character the term cuts). Every occurrence that
// begins on a character boundary is found; a place found may still be no occurrence, so the
// caller checks the line it lies in by the exact rule.
class CandidateFinder {
  public:
    CandidateFinder(std::string_view term, const CodePage& codePage, const FinderContext& context);

    // First position p, from <= p and p + term length <= end, that could start the term; `end`
    // when there is none.
    const char* find(const char* from, const char* end) const;

    // Whether p could start the term (p + term length <= end): the test find() applies.
    bool couldStart(const char* p, const char* end) const {
        return length_ != 0 && end - p >= static_cast<std::ptrdiff_t>(length_) && couldStartAt(p);
    }

    // Whether the term may start with `byte`: false when the byte set of its first place, if it
    // has one, leaves the byte out.
    bool mayStartWith(std::uint8_t byte) const {
        return length_ != 0 && (first_.offset != 0 || first_.contains(byte)) &&
               (second_.offset != 0 || second_.contains(byte));
    }

    // Finders that stop at the places `finders` stop at together, in fewer passes: finders of one
    // length that look at the same two places and share the byte set of one of them become one,
    // whose other set holds the bytes of all of theirs (at most 8). It stops exactly where they
    // do.
    static std::vector<CandidateFinder> merged(std::vector<CandidateFinder> finders);

    // Estimated share of text positions that find() stops at: the lower, the faster a scan.
    double frequency() const { return frequency_; }
    // Byte length of the term looked for.
    std::size_t length() const { return length_; }
    Kernels kernels() const { return kernels_; }

  private:
    static constexpr std::size_t kMaxSet = 8;
    // Terms up to this long have their last places looked at in one padded block.
    static constexpr std::size_t kPaddedTerm = 64;
    struct ByteSet {
        std::array<std::uint8_t, kMaxSet> values{};
        std::size_t size = 0;                    // 0: any byte matches
        std::size_t offset = 0;                  // position in the term
        std::array<std::uint64_t, 4> members{};  // bit b: byte b is one of the values
        void assign(const std::vector<std::uint8_t>& bytes, std::size_t at);
        bool contains(std::uint8_t byte) const {
            return size == 0 || (members[byte >> 6] >> (byte & 63) & 1) != 0;
        }
    };
    // Takes in `other` when merged() may: true when it did.
    bool absorb(const CandidateFinder& other);
    // Whether the bytes at p fit both sets (p + term length must not pass the end).
    bool couldStartAt(const char* p) const {
        return first_.contains(static_cast<std::uint8_t>(p[first_.offset])) &&
               second_.contains(static_cast<std::uint8_t>(p[second_.offset]));
    }
    const char* findPlain(const char* from, const char* end) const;
    const char* findAvx2(const char* from, const char* end) const;
    // The places from `at` (at most 64) that could start the term, one by one, as bits.
    std::uint64_t blockPlain(const char* at, const char* end) const;

    friend class CandidateBlocks;
    friend class FinderUnion;

    ByteSet first_;
    ByteSet second_;
    std::size_t length_;
    double frequency_ = 1.0;
    Kernels kernels_;
};

}  // namespace narrowby
