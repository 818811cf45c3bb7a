// The filter run every way it can run a query: by each strategy that suits the query (scan_plan.h),
// forced, and by the one it chooses, each on every kernel kind the machine has (the vector kernels
// where it has AVX2, and always the plain ones, which are all a machine without AVX2 runs). Every
// way must list and count the same lines: the tests and the fuzz targets hold each to the others,
// and the chosen one to the reference. Needs no test framework.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "kernels.h"

namespace narrowby::test {

inline const char* strategyName(ScanStrategy strategy) {
    switch (strategy) {
        case ScanStrategy::EveryLine:
            return "every line";
        case ScanStrategy::Sweep:
            return "sweep";
        case ScanStrategy::Candidates:
            return "candidates";
        case ScanStrategy::FoldedCandidates:
            return "folded candidates";
        case ScanStrategy::ExclusionsOnly:
            return "exclusions only";
        case ScanStrategy::Readings:
            return "readings";
    }
    return "?";
}

constexpr ScanStrategy kStrategies[] = {
    ScanStrategy::EveryLine,        ScanStrategy::Sweep,          ScanStrategy::Candidates,
    ScanStrategy::FoldedCandidates, ScanStrategy::ExclusionsOnly, ScanStrategy::Readings};

struct Way {
    ScanStrategy strategy;
    Kernels kernels;
    bool chosen;  // the strategy the filter chose itself
    FilterResult result;
};

// Whether `strategy` might suit the query, by its shape alone: a strategy forced where it does
// not suit runs the chosen one again, which tells nothing new.
inline bool mightSuit(ScanStrategy strategy, const Query& query, const SearchOptions& options,
                      const FilterRun& run) {
    const bool readings = !query.terms.empty() && hasReadings(run.readings);
    const std::size_t slots = query.terms.size() + query.excluded.size();
    switch (strategy) {
        case ScanStrategy::EveryLine:
            return slots == 0;
        case ScanStrategy::Readings:
            return readings;
        case ScanStrategy::Sweep:
            return !readings && slots > 0 && slots <= 64;
        case ScanStrategy::Candidates:
            return !readings && !query.terms.empty();
        case ScanStrategy::FoldedCandidates:
            return !readings && !query.terms.empty() && options.folds.any();
        case ScanStrategy::ExclusionsOnly:
            return !readings && query.terms.empty() && !query.excluded.empty();
    }
    return false;
}

// The chosen way first, then each other strategy that ran when forced, on every kernel kind.
inline std::vector<Way> everyWay(const LineStore& store, const Query& query,
                                 const SearchOptions& options, const FilterRun& run = {}) {
    std::vector<Way> ways;
    for (const Kernels kernels : kernelsHere()) {
        FilterRun own = run;
        own.tuning.plainKernels = kernels == Kernels::Plain;
        own.tuning.force.reset();
        FilterResult chosen = runFilter(store, query, options, own);
        const ScanStrategy chosenStrategy = chosen.strategy;
        ways.push_back({chosenStrategy, kernels, true, std::move(chosen)});
        for (const ScanStrategy strategy : kStrategies) {
            if (strategy == chosenStrategy || !mightSuit(strategy, query, options, run))
                continue;
            own.tuning.force = strategy;
            FilterResult forced = runFilter(store, query, options, own);
            if (forced.strategy == strategy)
                ways.push_back({strategy, kernels, false, std::move(forced)});
        }
    }
    return ways;
}

// What differs between the ways: empty when every way listed the same lines as the first.
inline std::string differences(const std::vector<Way>& ways) {
    std::string told;
    for (const Way& way : ways) {
        if (way.result.lines != ways.front().result.lines ||
            way.result.complete != ways.front().result.complete) {
            told += std::string(strategyName(way.strategy)) + " on the " +
                    kernelsName(way.kernels) + " lists " + std::to_string(way.result.lines.size()) +
                    " lines, the chosen way " + std::to_string(ways.front().result.lines.size()) +
                    "; ";
        }
    }
    return told;
}

}  // namespace narrowby::test
