#include "core/filter/folded_finders.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace narrowby {
namespace {

// A pass over the content costs about as much as checking one line per this many positions.
constexpr double kLineCheckCost = 5000.0;
// Contents from this size on have their finders tried on a sample.
constexpr std::size_t kSampledContent = std::size_t{64} << 20;
constexpr std::size_t kSampleChunk = 4096;
constexpr std::size_t kSampleChunks = 256;

struct Plan {
    std::vector<CandidateFinder> finders;
    double cost = std::numeric_limits<double>::infinity();
};

class Planner {
  public:
    Planner(const TextFold& fold, std::string_view content,
            const std::array<std::uint32_t, 256>& counts)
        : fold_(fold), content_(content), counts_(counts) {}

    // Share of positions at which the scan checks a line: estimated from byte counts, or on large
    // contents counted on evenly spread chunks (after a stop the scan moves to the next line).
    double frequency(const CandidateFinder& finder) const {
        if (content_.size() < kSampledContent)
            return finder.frequency();
        std::size_t stops = 0;
        const std::size_t step = (content_.size() - kSampleChunk) / (kSampleChunks - 1);
        for (std::size_t i = 0; i < kSampleChunks; ++i) {
            const char* p = content_.data() + i * step;
            const char* end = p + kSampleChunk;
            while ((p = finder.find(p, end)) != end) {
                ++stops;
                const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                p = lineEnd != nullptr ? static_cast<const char*>(lineEnd) + 1 : end;
            }
        }
        return static_cast<double>(stops + 1) / static_cast<double>(kSampleChunk * kSampleChunks);
    }

    Plan best(std::string_view term) const {
        std::vector<std::uint8_t> starts;
        fold_.codePage().characterStarts(term, starts);
        std::vector<std::string> chars;
        for (std::size_t i = 0; i < term.size(); ++i) {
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
            patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
            Plan plan;
            plan.cost = 0;
            for (const std::string& pattern : patterns) {
                plan.finders.emplace_back(pattern, fold_.codePage(), counts_);
                plan.cost += 1.0 + frequency(plan.finders.back()) * kLineCheckCost;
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
            if (spellings[i].size() == 1 && spellings[i + 1].size() == 1)
                continue;
            std::vector<std::string> patterns;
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
    std::string_view content_;
    const std::array<std::uint32_t, 256>& counts_;
};

}  // namespace

std::vector<CandidateFinder> foldedCandidateFinders(const std::vector<std::string>& terms,
                                                    bool allTerms, const TextFold& fold,
                                                    std::string_view content,
                                                    const std::array<std::uint32_t, 256>& counts,
                                                    double* cost) {
    const Planner planner(fold, content, counts);
    std::vector<CandidateFinder> finders;
    Plan cheapest;
    double total = 0;
    for (const std::string& term : terms) {
        Plan plan = planner.best(term);
        if (allTerms) {
            if (plan.cost < cheapest.cost)
                cheapest = std::move(plan);
        } else {
            total += plan.cost;
            finders.insert(finders.end(), plan.finders.begin(), plan.finders.end());
        }
    }
    if (cost != nullptr)
        *cost = allTerms ? cheapest.cost : total;
    return allTerms ? std::move(cheapest.finders) : finders;
}

}  // namespace narrowby
