/*
 * Turns folded terms into plain byte finders by pricing several sets of patterns and keeping the
 * cheapest. Planner::best() splits a term into characters, lists the spellings of each and offers
 * set after set to one comparing step. foldedCandidateFinders() then returns the set of the
 * cheapest term in AND mode, or the sets of all terms joined in OR mode.
 */
#include "core/fold_scan.h"

#include <limits>
#include <string_view>

namespace narrowby {
namespace {

// A pass over the content costs about as much as checking one line per this many positions.
constexpr double kLineCheckCost = 5000.0;

struct Plan {
    std::vector<CandidateFinder> finders;
    // Starts at infinity so that the first set with a finite cost replaces it; a term that yields
    // no set keeps this cost and has no finders.
    double cost = std::numeric_limits<double>::infinity();
};

class Planner {
  public:
    Planner(const TextFold& fold, const std::array<std::uint32_t, 256>& counts)
        : fold_(fold), counts_(counts) {}

    Plan best(std::string_view term) const {
        std::vector<std::uint8_t> starts;
        fold_.codePage().characterStarts(term, starts);
        std::vector<std::string> chars;
        for (std::size_t i = 0; i < term.size(); ++i) {
            // The second condition opens a character for the first byte even when it is not marked
            // as a start, so back() always has an element.
            if (starts[i] || chars.empty())
                chars.emplace_back();
            chars.back() += term[i];
        }
        std::vector<std::vector<std::string>> spellings;
        for (const std::string& c : chars)
            spellings.push_back(fold_.spellings(c));

        Plan best;
        auto consider = [&](const std::vector<std::string>& patterns) {
            Plan plan;
            plan.cost = 0;
            for (const std::string& pattern : patterns) {
                plan.finders.emplace_back(pattern, fold_.codePage(), counts_);
                // Two patterns of frequency 0.001 cost 2 * (1 + 5) = 12, so a single one of
                // frequency 0.002, at 1 + 10 = 11, is preferred.
                plan.cost += 1.0 + plan.finders.back().frequency() * kLineCheckCost;
            }
            // An empty set would cost 0 and win while finding nothing, so it is refused. On equal
            // cost the set offered first stays.
            if (!patterns.empty() && plan.cost < best.cost)
                best = std::move(plan);
        };
        // Runs of characters with one spelling each.
        for (std::size_t i = 0; i < chars.size();) {
            std::string run;
            while (i < chars.size() && spellings[i].size() == 1)
                run += chars[i++];
            if (!run.empty())
                consider({run});
            while (i < chars.size() && spellings[i].size() > 1)
                ++i;
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (spellings[i].size() > 1)
                consider(spellings[i]);
        }
        for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
            // Such a pair already lies inside a run offered above.
            if (spellings[i].size() == 1 && spellings[i + 1].size() == 1)
                continue;
            std::vector<std::string> patterns;
            // If either character stands in a longer spelling, that spelling's own pattern hits;
            // otherwise both are single bytes and their pair hits. Spellings {a, A, X} and {b, B},
            // with X of two bytes, give X, ab, aB, Ab and AB.
            for (const std::size_t k : {i, i + 1}) {
                for (const std::string& s : spellings[k]) {
                    if (s.size() >= 2)
                        patterns.push_back(s);
                }
            }
            for (const std::string& a : spellings[i]) {
                for (const std::string& b : spellings[i + 1]) {
                    if (a.size() == 1 && b.size() == 1)
                        patterns.push_back(a + b);
                }
            }
            consider(patterns);
        }
        return best;
    }

  private:
    const TextFold& fold_;
    const std::array<std::uint32_t, 256>& counts_;
};

}  // namespace

std::vector<CandidateFinder> foldedCandidateFinders(const std::vector<std::string>& terms,
                                                    bool allTerms, const TextFold& fold,
                                                    const std::array<std::uint32_t, 256>& counts) {
    const Planner planner(fold, counts);
    std::vector<CandidateFinder> finders;
    Plan cheapest;
    for (const std::string& term : terms) {
        Plan plan = planner.best(term);
        if (allTerms) {
            if (plan.cost < cheapest.cost)
                cheapest = std::move(plan);
        } else {
            finders.insert(finders.end(), plan.finders.begin(), plan.finders.end());
        }
    }
    return allTerms ? std::move(cheapest.finders) : finders;
}

}  // namespace narrowby
