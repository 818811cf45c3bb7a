#include "core/filter/keyword_filter.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/filter/line_matcher.h"
#include "core/filter/line_scan.h"
#include "core/filter/line_shares.h"
#include "core/filter/scan_plan.h"
#include "core/parallel_parts.h"

namespace narrowby {
namespace {

// The fold to apply, or null where it would change nothing.
const TextFold* activeFold(const CodePage& codePage, FoldOptions options) {
    if (!options.any())
        return nullptr;
    const TextFold& fold = TextFold::get(codePage, options);
    return fold.active() ? &fold : nullptr;
}

ScanQuery scanQuery(const LineStore& store, const Query& query, const SearchOptions& options,
                    const ReadingSets* readings) {
    return {query.terms,
            query.excluded,
            LineRule(options.mode, query.terms.size(), query.excluded.size()),
            &store.codePage(),
            activeFold(store.codePage(), options.folds),
            readings};
}

// A limited search over shares is tried on this many bytes of its first lines alone first: when
// they fill the limit, the threads of the other shares would have cost their starts for nothing.
constexpr std::uint64_t kProbeBytes = 1u << 20;

// Scans the store's lines from run.firstLine on by `plan` into `listed`, at most `limit` lines;
// false when stopped.
bool scanStore(const LineStore& store, const ScanPlan& plan, std::uint64_t limit,
               const FilterRun& run, Listing& listed) {
    const LineIndex count = store.lineCount();
    LineIndex first = run.firstLine;
    if (first >= count)
        return true;
    const unsigned threads = partThreads();
    std::vector<LineIndex> starts = shareStarts(store, threads, first);
    if (starts.size() > 1 && limit != std::numeric_limits<std::uint64_t>::max()) {
        const LineIndex probeEnd =
            std::min(starts[1], store.lineAt(store.lineOffset(first) + kProbeBytes, first) + 1);
        const LineScan probe{store, plan, limit, run.stop, nullptr};
        if (!probe.run(first, probeEnd, listed))
            return false;
        if (listed.count >= limit)
            return true;
        first = probeEnd;
        starts = shareStarts(store, threads, first);
    }
    // The shares list after the probe's lines, in the same list, and count on their own.
    const std::uint64_t rest = limit - listed.count;
    Listing shares{listed.lines};
    const bool complete = scanInShares(
        starts, count, rest, shares,
        [&](LineIndex from, LineIndex last, const std::atomic<bool>* enough, Listing& share) {
            const LineScan scan{store, plan, rest, run.stop, enough};
            return scan.run(from, last, share);
        });
    listed.count += shares.count;
    return complete;
}

// Counts the lines of `query` with no limit.
std::uint64_t countLines(const LineStore& store, const Query& query, const SearchOptions& options,
                         const FilterRun& run, bool& complete) {
    const PieceSearch count(store, query, options, run);
    Listing listed{nullptr};
    complete =
        scanStore(store, count.plan(), std::numeric_limits<std::uint64_t>::max(), run, listed) &&
        complete;
    return listed.count;
}

}  // namespace

PieceSearch::PieceSearch(const LineStore& sample, const Query& query, const SearchOptions& options,
                       const FilterRun& run) {
    const bool withReadings = !query.terms.empty() && hasReadings(run.readings);
    if (withReadings)
        readingSets_ = makeReadingSets(run.readings);
    plan_ = std::make_unique<const ScanPlan>(
        planScan(sample, scanQuery(sample, query, options, withReadings ? &readingSets_ : nullptr),
                 run.readings, run.tuning));
}

PieceSearch::~PieceSearch() = default;

std::uint64_t PieceSearch::lines(const LineStore& piece) const {
    Listing listed{nullptr};
    const LineScan scan{piece, *plan_, std::numeric_limits<std::uint64_t>::max(), nullptr, nullptr};
    scan.run(0, piece.lineCount(), listed);
    return listed.count;
}

std::vector<LineIndex> PieceSearch::list(const LineStore& piece, std::uint64_t limit) const {
    std::vector<LineIndex> lines;
    Listing listed{&lines};
    const LineScan scan{piece, *plan_, limit, nullptr, nullptr};
    scan.run(0, piece.lineCount(), listed);
    return lines;
}

bool PieceSearch::mayList(std::string_view bytes) const {
    if (plan_->strategy != ScanStrategy::Candidates &&
        plan_->strategy != ScanStrategy::FoldedCandidates)
        return true;
    const char* end = bytes.data() + bytes.size();
    return std::any_of(
        plan_->finders.begin(), plan_->finders.end(),
        [&](const CandidateFinder& finder) { return finder.find(bytes.data(), end) != end; });
}

FilterResult runFilter(const LineStore& store, Query query, const SearchOptions& options,
                       const FilterRun& run) {
    FilterResult result;
    if (store.lineCount() == 0) {
        result.terms = std::move(query.terms);
        result.excluded = std::move(query.excluded);
        return result;
    }
    // Readings belong to the ordinary terms; with none of those there is nothing to read.
    if (!query.terms.empty() && hasReadings(run.readings))
        result.readingSets = std::make_shared<const ReadingSets>(makeReadingSets(run.readings));
    ScanQuery scanned = scanQuery(store, query, options, result.readingSets.get());
    result.terms = std::move(query.terms);
    result.excluded = std::move(query.excluded);
    // A limit of 0 or less ends the scan after the first line.
    if (options.limit <= 0) {
        LineMatcher matcher(scanned);
        if (run.firstLine == 0 && matcher.qualifies(store.line(0), result.terms.size()))
            result.lines.push_back(0);
        return result;
    }
    const ScanPlan plan = planScan(store, std::move(scanned), run.readings, run.tuning);
    result.strategy = plan.strategy;
    Listing listed{&result.lines};
    result.complete =
        scanStore(store, plan, static_cast<std::uint64_t>(options.limit), run, listed);
    return result;
}

MatchCounts countMatches(const LineStore& store, const Query& query, const SearchOptions& options,
                         CountScope scope, const FilterRun& run) {
    MatchCounts counts;
    counts.lines = countLines(store, query, options, run, counts.complete);
    if (scope == CountScope::Lines)
        return counts;
    // A lone term's own count is the total.
    if (query.terms.size() == 1 && query.excluded.empty()) {
        counts.perTerm = {counts.lines};
        return counts;
    }
    for (std::size_t i = 0; i < query.terms.size(); ++i) {
        FilterRun own{run.stop, {}, run.firstLine, run.tuning};
        if (i < run.readings.size())
            own.readings = {run.readings[i]};
        counts.perTerm.push_back(
            countLines(store, Query{{query.terms[i]}, {}}, options, own, counts.complete));
    }
    return counts;
}

}  // namespace narrowby
