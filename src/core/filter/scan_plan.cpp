/*
 * Prepares the finders one query is scanned with and settles which strategy uses them. planScan()
 * first builds one match finder per slot; the slot finders and the expected candidates per line
 * are derived from those, and with the cost of the folded line finders they pick the strategy.
 * suits() reads the finders stored in the plan, so a forced strategy can be judged only once they
 * are built. The finders the scan skips ahead with are filled in last, because they depend on the
 * strategy finally taken.
 */
#include "core/filter/scan_plan.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/filter/scan_costs.h"
#include "core/vector_kernels.h"

namespace narrowby {
namespace {

// Readings count only beside ordinary terms: a query of excluded terms alone is planned as if it
// had none, even when the pointer is set.
bool withReadings(const ScanQuery& query) {
    return query.readings != nullptr && !query.terms.empty();
}

bool direct(const std::vector<FoldedTermFinder>& finders, std::size_t count) {
    return std::all_of(finders.begin(), finders.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const FoldedTermFinder& f) { return f.direct(); });
}

// Finders of each term and then each excluded term that stop wherever it may start, where every
// one has them and they fit the 64 bits of a block.
std::vector<std::vector<CandidateFinder>> slotFindersOf(const ScanPlan& plan) {
    const ScanQuery& query = plan.query;
    std::vector<std::vector<CandidateFinder>> slots;
    // This test must come before the loop: with readings and no folds, matchFinders is empty and
    // indexing it would run past its end. The limit counts both kinds of slot, so 40 terms and 25
    // excluded terms make 65 and get no slot finders.
    if (withReadings(query) || query.slots() > 64 ||
        (query.fold != nullptr && !direct(plan.foldedMatchFinders, query.slots())))
        return slots;
    for (std::size_t k = 0; k < query.slots(); ++k) {
        if (query.fold != nullptr)
            slots.push_back(plan.foldedMatchFinders[k].firsts());
        else
            slots.push_back({plan.matchFinders[k]});
    }
    return slots;
}

// The candidates that lead to lines, expected per line: in AND mode the rarest term's, in OR
// mode every term's, with excluded terms alone theirs.
double leadingPerLine(const LineStore& store, const ScanPlan& plan) {
    const std::size_t terms = plan.query.terms.size();
    const auto& slots = plan.slotFinders;
    if (slots.empty())
        return 0;
    auto frequency = [&](std::size_t k) {
        double sum = 0;
        for (const CandidateFinder& finder : slots[k])
            sum += finder.frequency();
        return sum;
    };
    // Frequencies are shares of the content's positions. With 0.01 and 0.002 and lines of 100
    // bytes, OR expects 0.012 * 100 = 1.2 candidates a line, enough for a sweep, while AND expects
    // 0.2, which is not. The start value of 1 in AND mode also caps the share at one candidate per
    // position.
    const bool every = terms == 0 || plan.query.rule.mode() == MatchMode::Any;
    double leading = every ? 0 : 1;
    for (std::size_t k = 0; k < (terms == 0 ? slots.size() : terms); ++k)
        leading = every ? leading + frequency(k) : std::min(leading, frequency(k));
    // The line count is raised to at least 1 so that a store without lines does not divide by
    // zero.
    const double lineLength = static_cast<double>(store.content().size()) /
                              static_cast<double>(std::max<LineIndex>(1, store.lineCount()));
    return leading * lineLength;
}

// The Candidates strategy's finders: each term's (without folds its finder, with folds those of
// its first spellings), in AND mode only those of the term whose finders stop least often.
void takeTermFinders(ScanPlan& plan) {
    const ScanQuery& query = plan.query;
    std::vector<std::vector<CandidateFinder>> perTerm;
    for (std::size_t t = 0; t < query.terms.size(); ++t) {
        perTerm.push_back(query.fold != nullptr ? plan.foldedMatchFinders[t].firsts()
                                                : std::vector{plan.matchFinders[t]});
    }
    auto frequency = [](const std::vector<CandidateFinder>& finders) {
        double sum = 0;
        for (const CandidateFinder& finder : finders)
            sum += finder.frequency();
        return sum;
    };
    std::size_t first = 0;
    std::size_t end = perTerm.size();
    // AND needs at least one term here, or perTerm[0] would not exist; the Candidates strategy is
    // neither chosen nor accepted by suits() without terms. On a tie the earlier term is kept.
    if (query.rule.mode() == MatchMode::All) {
        first = static_cast<std::size_t>(std::min_element(perTerm.begin(), perTerm.end(),
                                                          [&](const auto& a, const auto& b) {
                                                              return frequency(a) < frequency(b);
                                                          }) -
                                         perTerm.begin());
        end = first + 1;
    }
    for (std::size_t t = first; t < end; ++t) {
        for (const CandidateFinder& finder : perTerm[t]) {
            // Both lists grow together, so finderTerm[i] belongs to finders[i]. It holds the
            // term's number in the query: if term 2 is the rarest and has two first spellings,
            // finderTerm becomes {2, 2}.
            plan.finders.push_back(finder);
            plan.finderTerm.push_back(t);
        }
    }
}

}  // namespace

bool suits(ScanStrategy strategy, const ScanPlan& plan) {
    const ScanQuery& query = plan.query;
    if (withReadings(query))
        return strategy == ScanStrategy::Readings;
    switch (strategy) {
        case ScanStrategy::EveryLine:
            return query.slots() == 0;
        case ScanStrategy::Sweep:
            return !plan.slotFinders.empty();
        case ScanStrategy::Candidates:
            // Only the ordinary terms must be direct here, because takeTermFinders() takes no
            // finder from an excluded term.
            return !query.terms.empty() &&
                   (query.fold == nullptr || direct(plan.foldedMatchFinders, query.terms.size()));
        case ScanStrategy::FoldedCandidates:
            return !query.terms.empty() && query.fold != nullptr;
        case ScanStrategy::ExclusionsOnly:
            return query.terms.empty() && !query.excluded.empty();
        case ScanStrategy::Readings:
            return false;
    }
    return false;
}

ScanPlan planScan(const LineStore& store, ScanQuery query, const TermReadings& readings,
                  const FilterTuning& tuning) {
    // The query is moved into the plan, so from here on it is read through `q` and no longer
    // through the parameter.
    ScanPlan plan(std::move(query));
    const ScanQuery& q = plan.query;
    if (q.slots() == 0)
        return plan;
    const FinderContext context =
        finderContext(store.content(), tuning.plainKernels ? Kernels::Plain : processKernels());
    // Slots are visited in order, so index k in either list is slot k, and the first terms.size()
    // entries are the ordinary terms; direct() relies on this when given that count.
    for (std::size_t k = 0; k < q.slots(); ++k) {
        if (q.fold != nullptr)
            plan.foldedMatchFinders.emplace_back(q.slot(k), *q.fold, context);
        else if (!withReadings(q))
            plan.matchFinders.emplace_back(q.slot(k), *q.codePage, context);
    }
    // A query with readings has a single possible strategy, so it returns before any weighing and
    // tuning.force is not consulted.
    if (withReadings(q)) {
        plan.strategy = ScanStrategy::Readings;
        plan.readingLiterals =
            readingCandidates(q.terms, readings, q.rule.mode() == MatchMode::All,
                              q.fold != nullptr ? *q.fold : TextFold::get(*q.codePage, {}));
        plan.readingMatcher = std::make_unique<LiteralMatcher>(plan.readingLiterals.literals);
        return plan;
    }
    plan.slotFinders = slotFindersOf(plan);
    // Must follow the slot finders, which it sums; without them it is 0 and the sweep is not
    // chosen.
    plan.leadingPerLine = leadingPerLine(store, plan);

    // The folded line finders, weighed once where a folded query needs them.
    FoldedLineFinders folded;
    bool weighed = false;
    // The line finders are built at most once, and only on demand: usually while choosing, but
    // after a sweep was chosen only if FoldedCandidates is forced. It dereferences q.fold, so it
    // may be called for folded queries alone.
    auto foldedFinders = [&]() -> FoldedLineFinders& {
        if (!weighed) {
            folded = foldedLineFinders(q.terms, q.rule.mode(), *q.fold, store.content(), context);
            weighed = true;
        }
        return folded;
    };
    ScanStrategy chosen = ScanStrategy::Candidates;
    if (!plan.slotFinders.empty() && plan.leadingPerLine >= scan_costs::kSweepCandidatesPerLine) {
        chosen = ScanStrategy::Sweep;
    } else if (q.terms.empty()) {
        chosen = ScanStrategy::ExclusionsOnly;
    } else if (q.fold != nullptr) {
        const FoldedLineFinders& lineFinders = foldedFinders();
        // With two finders the bound is 8: a cost of 9 makes the OR dense, a cost of 8 does not.
        const bool denseOr = q.rule.mode() == MatchMode::Any &&
                             lineFinders.cost > scan_costs::kDenseFoldedLines *
                                                    static_cast<double>(lineFinders.finders.size());
        chosen = denseOr && direct(plan.foldedMatchFinders, q.slots())
                     ? ScanStrategy::Candidates
                     : ScanStrategy::FoldedCandidates;
    }
    plan.strategy = tuning.force && suits(*tuning.force, plan) ? *tuning.force : chosen;

    switch (plan.strategy) {
        case ScanStrategy::Candidates:
            takeTermFinders(plan);
            break;
        case ScanStrategy::FoldedCandidates:
            // Moving the finders out is fine at this point, since their cost and number have
            // already been used.
            plan.finders = std::move(foldedFinders().finders);
            break;
        case ScanStrategy::ExclusionsOnly:
            // Any is passed whatever the query's own mode, since a line holding just one of the
            // excluded terms must already be hit. Without folds the list is copied, not moved,
            // because LineMatcher still looks with matchFinders.
            plan.finders = q.fold != nullptr ? foldedLineFinders(q.excluded, MatchMode::Any,
                                                                 *q.fold, store.content(), context)
                                                   .finders
                                             : plan.matchFinders;
            break;
        case ScanStrategy::EveryLine:
        case ScanStrategy::Sweep:
        case ScanStrategy::Readings:
            break;
    }
    return plan;
}

}  // namespace narrowby
