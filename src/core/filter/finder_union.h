// Several candidate finders looked for in one pass over the text, where a pass each would read
// the text again for every finder (the spellings of a folded term: "rr" in any case, and a
// full-width "ｒ", are such finders).
//
// Each byte set of a finder is cut into parts that are products of halves: a byte lies in a part
// when its high half is one of the part's high halves and its low half one of its low halves.
// Every pair of parts of a finder's two sets takes a bit of its own in two tables of 16 bytes per
// place (one by the high half, one by the low half), so that two lookups per place tell, for 32
// places at once, which parts each byte lies in. A place is a candidate exactly when some bit is
// set at both of the places it stands for: the union stops where one of the finders would, and
// nowhere else. Finders that look at the same two places share their tables, 8 bits at most; a
// finder of one set joins a group whose first place is its place, its part at the second place
// taking every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/filter/candidate_finder.h"

namespace narrowby {

class FinderUnion {
  public:
    // `finders` must outlive this.
    explicit FinderUnion(const std::vector<CandidateFinder>& finders);

    // Whether the finders fit the tables (at most kMostGroups pairs of places, and every finder
    // on the vector kernels); find() and block() may be called only then.
    bool usable() const { return !groups_.empty(); }

    // First position p, from <= p, that some finder could start its term at (p + its length <=
    // end): the least of the finders' own find(); `end` when there is none.
    const char* find(const char* from, const char* end) const;

    // Bit k set when some finder could start its term at at + k, for the 64 places from `at`,
    // all of whose bytes lie before `end`: at + 63 + the longest term's length must not pass it.
    std::uint64_t block(const char* at, const char* end) const;

  private:
    static constexpr std::size_t kMostGroups = 3;
    // A byte b lies in bit k of a place's tables when highs[b >> 4] and lows[b & 15] both hold k.
    struct Tables {
        std::array<std::uint8_t, 16> highs{};
        std::array<std::uint8_t, 16> lows{};
    };
    struct Group {
        std::size_t near = 0;  // the earlier place, as an offset from the position looked at
        std::size_t far = 0;   // the later place (near, for finders of one set)
        Tables nearTables;
        Tables farTables;
        unsigned bits = 0;  // bits taken
    };
    // Gives the finder bits in a group that looks at its places, or in a new group; false when
    // it does not fit.
    bool take(const CandidateFinder& finder);
    // The blocks of 32 places from p on while stop - p >= 32, by N groups' tables: the first
    // place a finder stops at, with `hit` set, or where the blocks ended.
    template <std::size_t N>
    static const char* scan(const Group* groups, const char* p, const char* stop, bool& hit);
    template <std::size_t N>
    static std::uint64_t blockOf(const Group* groups, const char* at);

    const std::vector<CandidateFinder>& finders_;
    std::vector<Group> groups_;  // empty: not usable
    std::size_t longest_ = 0;    // the longest term of the finders
};

}  // namespace narrowby
