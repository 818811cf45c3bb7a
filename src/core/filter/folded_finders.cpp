/*
 * Chooses which raw byte patterns to scan for when a term may be spelled several ways under a
 * fold. For line finding, each term is cut into characters, the fold lists the spellings of each,
 * and candidate pattern sets are priced by passes plus expected line checks; the cheapest set of
 * one term, or the sets of all terms together, goes back to the caller. Separately,
 * FoldedTermFinder builds finders for the start of a single term, whose hits its heldBy then
 * checks against the fold.
 */
#include "core/filter/folded_finders.h"

#include "core/filter/scan_costs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace narrowby {
namespace {

using scan_costs::kLineCheckCost;
using scan_costs::kSampleChunk;
using scan_costs::kSampleChunks;
using scan_costs::kSampledContent;

struct Plan {
    std::vector<CandidateFinder> finders;
    // Infinity lets the first priced set win; a plan still at infinity has no finders, as for an
    // empty term.
    double cost = std::numeric_limits<double>::infinity();
};

// Lives only within one foldedLineFinders call, as it keeps references to the caller's fold and
// context and a view of the content.
class Planner {
  public:
    Planner(const TextFold& fold, std::string_view content, const FinderContext& context)
        : fold_(fold), content_(content), context_(context) {}

    // Share of positions at which the scan checks a line: estimated from byte counts, or on large
    // contents counted on evenly spread chunks (after a stop the scan moves to the next line).
    double frequency(const CandidateFinder& finder) const {
        if (content_.size() < kSampledContent)
            return finder.frequency();
        std::size_t stops = 0;
        // The last chunk starts at (kSampleChunks - 1) * step, which is at most size -
        // kSampleChunk, so no chunk reads past the content.
        const std::size_t step = (content_.size() - kSampleChunk) / (kSampleChunks - 1);
        for (std::size_t i = 0; i < kSampleChunks; ++i) {
            const char* p = content_.data() + i * step;
            const char* end = p + kSampleChunk;
            while ((p = finder.find(p, end)) != end) {
                ++stops;
                const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                // Several hits in one line count once: for a finder of "a", the chunk "aab\nab"
                // gives 2 stops, not 3. A chunk with no further line break is done.
                p = lineEnd != nullptr ? static_cast<const char*>(lineEnd) + 1 : end;
            }
        }
        // The added 1 keeps a finder that hit nothing in the sample from being rated as never
        // stopping.
        return static_cast<double>(stops + 1) / static_cast<double>(kSampleChunk * kSampleChunks);
    }

    Plan best(std::string_view term) const {
        std::vector<std::uint8_t> starts;
        fold_.codePage().characterStarts(term, starts);
        std::vector<std::string> chars;
        for (std::size_t i = 0; i < term.size(); ++i) {
            // The test for empty gives the first byte a string to go into even if it is not marked
            // as a start.
            if (starts[i] || chars.empty())
                chars.emplace_back();
            chars.back() += term[i];
        }
        std::vector<std::vector<std::string>> spellings;
        for (const std::string& c : chars)
            spellings.push_back(fold_.spellings(c));

        Plan best;
        auto consider = [&](std::vector<std::string> patterns) {
            std::sort(patterns.begin(), patterns.end());
            // Spellings can coincide, and each duplicate would be priced and scanned as a further
            // pass.
            patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
            Plan plan;
            plan.cost = 0;
            for (const std::string& pattern : patterns) {
                plan.finders.emplace_back(pattern, fold_.codePage(), context_);
                plan.cost += 1.0 + frequency(plan.finders.back()) * kLineCheckCost;
                // The cost only grows with further finders, so a set that has reached the best
                // cost is dropped early. On a tie the set considered first stays.
                if (plan.cost >= best.cost)
                    return;
            }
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
            // Two characters of one spelling each already stand together in a run above.
            if (spellings[i].size() == 1 && spellings[i + 1].size() == 1)
                continue;
            std::vector<std::string> patterns;
            for (const std::size_t k : {i, i + 1}) {
                for (const std::string& s : spellings[k]) {
                    // A longer spelling is looked for alone, whatever its neighbour is, so only
                    // places where both characters take one byte are left for the pairs. With a,
                    // A, ａ, Ａ beside b, B, ｂ, Ｂ that makes 4 single patterns and 4 pairs.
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
    std::string_view content_;
    const FinderContext& context_;
};

}  // namespace

FoldedTermFinder::FoldedTermFinder(std::string_view term, const TextFold& fold,
                                   const FinderContext& context)
    : term_(term), fold_(fold) {
    std::vector<std::uint8_t> starts;
    fold.codePage().characterStarts(term, starts);
    auto characterEnd = [&](std::size_t from) {
        std::size_t end = from + 1;
        while (end < term.size() && !starts[end])
            ++end;
        return end;
    };
    // For an empty term characterEnd(0) gives 1, which the minimum brings back to 0.
    const std::size_t firstEnd = std::min(characterEnd(0), term.size());
    const std::vector<std::string> firsts = fold.spellings(term.substr(0, firstEnd));
    // With a second character, each spelling of the first is looked for followed by each
    // spelling of the second, while they are few: a pair of bytes is rarer than one.
    std::vector<std::string> seconds;
    if (firstEnd < term.size())
        seconds = fold.spellings(term.substr(firstEnd, characterEnd(firstEnd) - firstEnd));
    // Four spellings by four make 16 pairs and are still paired; four by five would make 20, so
    // the 4 spellings of the first character are looked for alone, which stops more often but
    // misses no place.
    const bool pairs = !seconds.empty() && firsts.size() * seconds.size() <= kMostPairs;
    for (const std::string& first : firsts) {
        // One spelling that starts with a mark is enough to make the term not direct for good.
        direct_ = direct_ && !fold.startsWithMark(first);
        for (std::size_t k = 0; k < (pairs ? seconds.size() : 1); ++k)
            firsts_.emplace_back(pairs ? first + seconds[k] : first, fold.codePage(), context);
    }
}

FoldedLineFinders foldedLineFinders(const std::vector<std::string>& terms, MatchMode mode,
                                    const TextFold& fold, std::string_view content,
                                    const FinderContext& context) {
    const Planner planner(fold, content, context);
    FoldedLineFinders all;
    Plan cheapest;
    for (const std::string& term : terms) {
        Plan plan = planner.best(term);
        if (mode == MatchMode::All) {
            // A line must hold every term in this mode, so the finders of any one term reach all
            // lines that can match.
            if (plan.cost < cheapest.cost)
                cheapest = std::move(plan);
        } else {
            all.cost += plan.cost;
            // A line may match through any one term here, so no term's finders can be left out and
            // their costs add up.
            all.finders.insert(all.finders.end(), plan.finders.begin(), plan.finders.end());
        }
    }
    if (mode == MatchMode::All)
        return {std::move(cheapest.finders), cheapest.cost};
    return all;
}

}  // namespace narrowby
