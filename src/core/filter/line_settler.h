// Settles one line of the keyword filter by the candidates of all its terms at once: the places
// where any term or excluded term may start come as bits, 64 places at a time, and each is
// checked for the terms whose finders stop there, until the line's outcome is known. A term is
// held where a candidate of its own starts a character and holds the term by the exact rule
// (holdsTermAt), and the line decided by the rule (line_rule.h), so the outcome is LineMatcher's.
// Only the filter's own sources include this.
//
// The finders of a term must stop wherever it may start: with folds, the firsts() of a direct
// FoldedTermFinder. At most 64 terms and excluded terms together.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/candidate_blocks.h"
#include "core/filter/candidate_finder.h"
#include "core/filter/line_matcher.h"
#include "core/filter/scan_query.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"

namespace narrowby {

class LineSettler {
  public:
    // `slotFinders`: the finders of each term, then of each excluded term. All arguments must
    // outlive this.
    LineSettler(const ScanQuery& query,
                const std::vector<std::vector<CandidateFinder>>& slotFinders)
        : query_(query),
          rule_(query.rule),
          codePage_(*query.codePage),
          fold_(query.fold),
          finders_(flatten(slotFinders, slotOf_)),
          blocks_(finders_),
          walk_(*query.codePage) {
        assert(slotFinders.size() == query.slots() && slotFinders.size() <= 64);
        allTerms_ = lowBits(query.terms.size());
        excludedSlots_ = lowBits(slotFinders.size()) & ~allTerms_;
        for (std::size_t i = 0; i < finders_.size() && i < 64; ++i) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                if (finders_[i].mayStartWith(static_cast<std::uint8_t>(byte)))
                    startingWith_[byte] |= std::uint64_t{1} << i;
            }
        }
    }
    LineSettler(const LineSettler&) = delete;
    LineSettler& operator=(const LineSettler&) = delete;

    // Candidate places of the 64 from `block` (of every term; p + its length <= end).
    std::uint64_t candidates(const char* block, const char* end) const {
        return blocks_.find(block, end);
    }

    // Starts on the line from `lineStart` up to `next`, the next line's start.
    void begin(const char* lineStart, const char* next) {
        lineStart_ = lineStart;
        next_ = next;
        held_ = 0;
        termsHeld_ = 0;
        textReady_ = false;
    }

    // Takes the candidates `bits` of the block at `block` that lie in the line; true once the
    // line's outcome is known (an excluded term held, or with none excluded the terms held).
    bool take(const char* block, std::uint64_t bits, const char* end) {
        for (; bits != 0; bits &= bits - 1) {
            const char* p = block + std::countr_zero(bits);
            if (!textReady_) {
                text_ = LineStore::lineBefore(lineStart_, next_);
                walk_.reset(text_);
                textReady_ = true;
            }
            const auto pos = static_cast<std::size_t>(p - lineStart_);
            if (pos >= text_.size() || !walk_.startsCharacter(pos))
                continue;
            auto check = [&](std::size_t i) {
                const std::uint64_t slot = std::uint64_t{1} << slotOf_[i];
                if ((held_ & slot) == 0 && finders_[i].couldStart(p, end) &&
                    holdsAt(pos, slotOf_[i])) {
                    held_ |= slot;
                    termsHeld_ += (slot & allTerms_) != 0 ? 1 : 0;
                }
            };
            if (finders_.size() <= 64) {
                for (std::uint64_t f = startingWith_[static_cast<std::uint8_t>(*p)]; f != 0;
                     f &= f - 1)
                    check(static_cast<std::size_t>(std::countr_zero(f)));
            } else {
                for (std::size_t i = 0; i < finders_.size(); ++i)
                    check(i);
            }
            if (rule_.settled(termsHeld_, (held_ & excludedSlots_) != 0))
                return true;
        }
        return false;
    }

    // Whether the line qualifies, by what was taken of it.
    bool qualifies() const {
        assert(termsHeld_ == static_cast<std::size_t>(std::popcount(held_ & allTerms_)));
        return rule_.qualifies(termsHeld_, (held_ & excludedSlots_) != 0);
    }

    // The whole line from `lineStart` up to `next`, whose bytes up to `end` may be read.
    bool qualifies(const char* lineStart, const char* next, const char* end) {
        begin(lineStart, next);
        for (const char* block = lineStart; block < next; block += 64) {
            std::uint64_t bits = candidates(block, end);
            if (next - block < 64)
                bits &= (std::uint64_t{1} << (next - block)) - 1;
            if (take(block, bits, end))
                break;
        }
        return qualifies();
    }

  private:
    // The lowest `count` bits (up to all 64) set.
    static std::uint64_t lowBits(std::size_t count) {
        return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    }

    static std::vector<CandidateFinder> flatten(
        const std::vector<std::vector<CandidateFinder>>& slotFinders,
        std::vector<std::size_t>& slotOf) {
        std::vector<CandidateFinder> all;
        for (std::size_t slot = 0; slot < slotFinders.size(); ++slot) {
            for (const CandidateFinder& finder : slotFinders[slot]) {
                all.push_back(finder);
                slotOf.push_back(slot);
            }
        }
        return all;
    }

    bool holdsAt(std::size_t pos, std::size_t slot) const {
        return holdsTermAt(codePage_, fold_, text_, pos, query_.slot(slot));
    }

    const ScanQuery& query_;
    // Read on every candidate: held here rather than through the query.
    const LineRule rule_;
    const CodePage& codePage_;
    const TextFold* fold_;
    std::vector<std::size_t> slotOf_;  // the slot of each finder; filled before finders_
    std::vector<CandidateFinder> finders_;
    CandidateBlocks blocks_;
    std::uint64_t allTerms_ = 0;
    std::uint64_t excludedSlots_ = 0;
    // Per byte, the finders that may start a place that begins with it (bit i: finders_[i]);
    // with more than 64 finders, every one is asked instead.
    std::array<std::uint64_t, 256> startingWith_{};
    BoundaryWalk walk_;
    // The line being settled.
    const char* lineStart_ = nullptr;
    const char* next_ = nullptr;
    std::string_view text_;
    bool textReady_ = false;
    std::uint64_t held_ = 0;      // slots whose terms the line holds
    std::size_t termsHeld_ = 0;  // of them, the terms' slots (not the excluded terms')
};

}  // namespace narrowby
