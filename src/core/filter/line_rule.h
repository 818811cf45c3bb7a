// The keyword filter's rule for one line, in one place: a line qualifies when it holds the terms
// by the match mode (every one, or at least one; with no terms, every line does) and none of the
// excluded terms. A term held twice counts twice, as the terms are counted one by one. Every way
// of scanning (scan_plan.h) decides a line through this rule, whatever it found the line with.
#pragma once

#include <cstddef>

#include "core/filter/search_options.h"

namespace narrowby {

class LineRule {
  public:
    LineRule(MatchMode mode, std::size_t terms, std::size_t excluded)
        : mode_(mode), terms_(terms), excluded_(excluded) {}

    MatchMode mode() const { return mode_; }
    std::size_t terms() const { return terms_; }
    std::size_t excluded() const { return excluded_; }

    // Whether a line that holds `held` of the terms, and an excluded term or not, qualifies.
    bool qualifies(std::size_t held, bool excludedHeld) const {
        return !excludedHeld && termsMet(held);
    }
    // Whether what is known of a line already decides it: an excluded term is held, or there is
    // none to look for and the terms are met.
    bool settled(std::size_t held, bool excludedHeld) const {
        return excludedHeld || (excluded_ == 0 && termsMet(held));
    }

    // The same rule with each term asked for one at a time, as few as the outcome needs:
    // `holds(k)` tells whether the line holds term k (k < terms()) or excluded term
    // k - terms(); `known` is a term already found in the line (terms() for none). AND ends at the
    // first term missing, OR at the first term held; the excluded terms are asked only then.
    template <typename Holds>
    bool ask(std::size_t known, const Holds& holds) const {
        std::size_t held = 0;
        if (known < terms_ && (mode_ == MatchMode::Any || terms_ == 1)) {
            held = terms_;
        } else {
            for (std::size_t k = 0; k < terms_; ++k) {
                const bool holdsTerm = k == known || holds(k);
                held += holdsTerm ? 1 : 0;
                if (holdsTerm == (mode_ == MatchMode::Any))
                    break;
            }
        }
        if (!termsMet(held))
            return false;
        for (std::size_t k = 0; k < excluded_; ++k) {
            if (holds(terms_ + k))
                return false;
        }
        return true;
    }

  private:
    bool termsMet(std::size_t held) const {
        return terms_ == 0 || (mode_ == MatchMode::All ? held >= terms_ : held > 0);
    }

    MatchMode mode_;
    std::size_t terms_;
    std::size_t excluded_;
};

}  // namespace narrowby
