#include "core/filter/keyword_filter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/filter/candidate_finder.h"
#include "core/filter/candidate_set.h"
#include "core/filter/folded_finders.h"
#include "core/filter/line_matcher.h"
#include "core/filter/line_scan.h"
#include "core/filter/line_shares.h"
#include "core/romaji/term_readings.h"

namespace narrowby {
namespace {

// The fold to apply, or null where it would change nothing.
const TextFold* activeFold(const CodePage& codePage, FoldOptions options) {
    if (!options.any())
        return nullptr;
    const TextFold& fold = TextFold::get(codePage, options);
    return fold.active() ? &fold : nullptr;
}

// The finders of each term and then each excluded term, each stopping wherever its term may
// start (LineScan::slotFinders); empty where some term has none (with folds, one not direct) or
// there are more than 64.
std::vector<std::vector<CandidateFinder>> settlingFinders(
    std::size_t slots, const TextFold* textFold, const std::vector<CandidateFinder>& matchFinders,
    const std::vector<FoldedTermFinder>& foldedMatchFinders) {
    std::vector<std::vector<CandidateFinder>> slotFinders;
    if (slots > 64 ||
        (textFold != nullptr && !std::all_of(foldedMatchFinders.begin(), foldedMatchFinders.end(),
                                             [](const FoldedTermFinder& f) { return f.direct(); })))
        return slotFinders;
    for (std::size_t k = 0; k < slots; ++k) {
        if (textFold != nullptr)
            slotFinders.push_back(foldedMatchFinders[k].firsts());
        else
            slotFinders.push_back({matchFinders[k]});
    }
    return slotFinders;
}

// Whether a sweep (LineScan::sweep) suits the query: where the candidates that lead to lines (in
// AND mode the rarest term's, in OR mode every term's, with excluded terms alone theirs) are
// expected at least once a line, a sweep settles lines faster than finding candidates one by one.
bool sweepPays(const LineStore& store, std::size_t termCount, MatchMode mode,
               const std::vector<std::vector<CandidateFinder>>& slotFinders) {
    constexpr double kCandidatesPerLine = 1.0;
    if (slotFinders.empty())
        return false;
    auto frequency = [&](std::size_t k) {
        double sum = 0;
        for (const CandidateFinder& finder : slotFinders[k])
            sum += finder.frequency();
        return sum;
    };
    const bool every = termCount == 0 || mode == MatchMode::Any;
    double leading = every ? 0 : 1;
    for (std::size_t k = 0; k < (termCount == 0 ? slotFinders.size() : termCount); ++k)
        leading = every ? leading + frequency(k) : std::min(leading, frequency(k));
    const double lineLength = static_cast<double>(store.content().size()) /
                              static_cast<double>(std::max<LineIndex>(1, store.lineCount()));
    return leading * lineLength >= kCandidatesPerLine;
}

// Scans the whole store for the terms into `listed`, at most `limit` lines; false when stopped.
// The finders are chosen here: lines without a candidate of the needed terms cannot qualify and
// are passed over. In AND mode one term must occur in every listed line, so only the rarest is
// looked for; in OR mode any of them; with excluded terms alone, the excluded ones, whose lines
// are the ones passed over. With `readingSets` (made of `readings`), the candidates are the
// literals that lead to the terms' readings.
bool scanStore(const LineStore& store, const std::vector<std::string>& terms,
               const std::vector<std::string>& excluded, MatchMode mode, std::uint64_t limit,
               const TextFold* textFold, const std::atomic<bool>* stop,
               const TermReadings& readings, const ReadingSets* readingSets, Listing& listed) {
    const LineIndex lineCount = store.lineCount();
    if (terms.empty() && excluded.empty()) {
        listed.count = std::min<LineIndex>(lineCount, limit);
        if (listed.lines != nullptr) {
            listed.lines->resize(listed.count);
            for (LineIndex i = 0; i < listed.count; ++i)
                (*listed.lines)[i] = i;
        }
        return true;
    }
    const CodePage& codePage = store.codePage();
    const auto counts = sampleByteCounts(store.content());
    std::vector<CandidateFinder> finders;
    std::vector<std::size_t> finderTerm;
    std::vector<CandidateFinder> foldedFinders;
    std::vector<CandidateFinder> exclusionFinders;
    std::vector<CandidateFinder> matchFinders;
    std::vector<FoldedTermFinder> foldedMatchFinders;
    std::unique_ptr<LiteralMatcher> candidateMatcher;
    CandidateLiterals candidates;
    const bool withReadings = readingSets != nullptr && !terms.empty();
    for (const auto* list : {&terms, &excluded}) {
        for (const std::string& term : *list) {
            if (textFold != nullptr)
                foldedMatchFinders.emplace_back(term, *textFold, counts);
            else if (!withReadings)
                matchFinders.emplace_back(term, codePage, counts);
        }
    }
    if (withReadings) {
        candidates =
            readingCandidates(terms, readings, mode == MatchMode::All,
                              textFold != nullptr ? *textFold : TextFold::get(codePage, {}));
        candidateMatcher = std::make_unique<LiteralMatcher>(candidates.literals);
    } else if (terms.empty() && textFold != nullptr) {
        exclusionFinders =
            foldedCandidateFinders(excluded, false, *textFold, store.content(), counts);
    } else if (terms.empty()) {
        exclusionFinders = matchFinders;
    } else if (textFold != nullptr) {
        double cost = 0;
        foldedFinders = foldedCandidateFinders(terms, mode == MatchMode::All, *textFold,
                                               store.content(), counts, &cost);
        // Where an OR's finders land on lines at most places, its candidates are rather checked
        // where they stand, each settling the line when its term is held there.
        constexpr double kDenseLines = 4.0;
        if (mode == MatchMode::Any &&
            cost > kDenseLines * static_cast<double>(foldedFinders.size()) &&
            std::all_of(foldedMatchFinders.begin(), foldedMatchFinders.end(),
                        [](const FoldedTermFinder& f) { return f.direct(); })) {
            foldedFinders.clear();
            for (std::size_t i = 0; i < terms.size(); ++i) {
                for (const CandidateFinder& first : foldedMatchFinders[i].firsts()) {
                    finders.push_back(first);
                    finderTerm.push_back(i);
                }
            }
        }
    } else {
        finders.assign(matchFinders.begin(),
                       matchFinders.begin() + static_cast<std::ptrdiff_t>(terms.size()));
        for (std::size_t i = 0; i < terms.size(); ++i)
            finderTerm.push_back(i);
    }
    // Where the lines that hold a candidate of the terms are most lines, the query is swept.
    const std::vector<std::vector<CandidateFinder>> slotFinders =
        withReadings ? std::vector<std::vector<CandidateFinder>>{}
                     : settlingFinders(terms.size() + excluded.size(), textFold, matchFinders,
                                       foldedMatchFinders);
    const bool sweepLines = sweepPays(store, terms.size(), mode, slotFinders);
    if (mode == MatchMode::All && !finders.empty()) {
        const auto rarest =
            static_cast<std::size_t>(std::min_element(finders.begin(), finders.end(),
                                                      [](const auto& a, const auto& b) {
                                                          return a.frequency() < b.frequency();
                                                      }) -
                                     finders.begin());
        finders = {finders[rarest]};
        finderTerm = {rarest};
    }
    auto scanOf = [&](const std::atomic<bool>* enough) {
        return LineScan{store,
                        terms,
                        excluded,
                        finders,
                        finderTerm,
                        mode,
                        limit,
                        textFold,
                        foldedFinders,
                        exclusionFinders,
                        matchFinders,
                        foldedMatchFinders,
                        stop,
                        enough,
                        withReadings ? readingSets : nullptr,
                        candidateMatcher.get(),
                        &candidates.wholeTerm,
                        slotFinders.empty() ? nullptr : &slotFinders,
                        sweepLines};
    };

    return scanInShares(shareStarts(store, shareThreads()), lineCount, limit, listed,
                        [&](LineIndex first, LineIndex last, const std::atomic<bool>* enough,
                            Listing& share) { return scanOf(enough).run(first, last, share); });
}

// Counts the lines of the query with no limit.
std::uint64_t countLines(const LineStore& store, const std::vector<std::string>& terms,
                         const std::vector<std::string>& excluded, MatchMode mode,
                         const TextFold* textFold, const std::atomic<bool>* stop,
                         const TermReadings& readings, bool& complete) {
    Listing listed{nullptr};
    const bool withReadings = !terms.empty() && hasReadings(readings);
    const ReadingSets readingSets = withReadings ? makeReadingSets(readings) : ReadingSets{};
    complete = scanStore(store, terms, excluded, mode, std::numeric_limits<std::uint64_t>::max(),
                         textFold, stop, readings, withReadings ? &readingSets : nullptr, listed) &&
               complete;
    return listed.count;
}

}  // namespace

FilterResult runFilter(const LineStore& store, Query query, MatchMode mode, std::int32_t maxView,
                       FoldOptions fold, const std::atomic<bool>* stop, TermReadings readings) {
    FilterResult result;
    result.terms = std::move(query.terms);
    result.excluded = std::move(query.excluded);
    if (store.lineCount() == 0)
        return result;
    const TextFold* textFold = activeFold(store.codePage(), fold);
    // Readings belong to the ordinary terms; with none of those there is nothing to read.
    if (!result.terms.empty() && hasReadings(readings))
        result.readingSets = std::make_shared<const ReadingSets>(makeReadingSets(readings));
    const ReadingSets* readingSets = result.readingSets.get();
    // A limit of 0 or less ends the scan after the first line.
    if (maxView <= 0) {
        LineMatcher matcher(result.terms, result.excluded, mode, store.codePage(), textFold,
                            nullptr, readingSets);
        if (matcher.qualifies(store.line(0), result.terms.size()))
            result.lines.push_back(0);
        return result;
    }
    Listing listed{&result.lines};
    result.complete =
        scanStore(store, result.terms, result.excluded, mode, static_cast<std::uint64_t>(maxView),
                  textFold, stop, readings, readingSets, listed);
    return result;
}

FilterResult runFilter(const LineStore& store, std::vector<std::string> terms, MatchMode mode,
                       std::int32_t maxView, FoldOptions fold, const std::atomic<bool>* stop,
                       TermReadings readings) {
    return runFilter(store, Query{std::move(terms), {}}, mode, maxView, fold, stop,
                     std::move(readings));
}

MatchCounts countMatches(const LineStore& store, const Query& query, MatchMode mode,
                         FoldOptions fold, const std::atomic<bool>* stop, bool eachTerm,
                         const TermReadings& readings) {
    MatchCounts counts;
    const TextFold* textFold = activeFold(store.codePage(), fold);
    counts.lines = countLines(store, query.terms, query.excluded, mode, textFold, stop, readings,
                              counts.complete);
    if (!eachTerm)
        return counts;
    // A lone term's own count is the total.
    if (query.terms.size() == 1 && query.excluded.empty()) {
        counts.perTerm = {counts.lines};
        return counts;
    }
    for (std::size_t i = 0; i < query.terms.size(); ++i) {
        const TermReadings own = i < readings.size() ? TermReadings{readings[i]} : TermReadings{};
        counts.perTerm.push_back(
            countLines(store, {query.terms[i]}, {}, mode, textFold, stop, own, counts.complete));
    }
    return counts;
}

}  // namespace narrowby
