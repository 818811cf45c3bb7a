#include "core/keyword_filter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "core/byte_scan.h"
#include "core/fold_scan.h"
#include "core/line_match.h"
#include "core/page_buffer.h"
#include "core/reading_scan.h"

namespace narrowby {
namespace {

// Where a scan's lines go: their indices to `lines` (unless null: only counted), and how many.
struct Listing {
    std::vector<LineIndex>* lines;
    std::uint64_t count = 0;
};

// One scan over the lines [first, last) of a store, in file order.
struct Scan {
    const LineStore& store;
    const std::vector<std::string>& terms;
    const std::vector<std::string>& excluded;
    // AND: the rarest term's; OR: one per term, or with folds one per spelling of each term's
    // first character. Each stops where its term may start.
    const std::vector<CandidateFinder>& finders;
    const std::vector<std::size_t>& finderTerm;  // the term each finder looks for
    MatchMode mode;
    std::uint64_t limit;
    const TextFold* fold;  // null: no folds
    // With folds, unless `finders` are given, finders whose hits lie in every line that can
    // qualify (fold_scan.h); a hit tells the line, not where a term starts in it.
    const std::vector<CandidateFinder>& foldedFinders;
    // With excluded terms alone, finders whose hits lie in every line that holds one of them.
    const std::vector<CandidateFinder>& exclusionFinders;
    // Without folds, a finder for each term and then each excluded term, for LineMatcher; with
    // folds, the same as folded finders.
    const std::vector<CandidateFinder>& matchFinders;
    const std::vector<FoldedTermFinder>& foldedMatchFinders;
    const std::atomic<bool>* stop;    // the caller's: give up as soon as possible
    const std::atomic<bool>* enough;  // the earlier share's: its lines fill the limit
    // With readings: each term's, and the matcher of the literals that lead to candidate lines.
    const ReadingSets* readingSets;
    const LiteralMatcher* readingCandidates;
    const std::vector<std::size_t>* wholeTerm;  // CandidateLiterals::wholeTerm
    // The store's bytes and line starts, looked up once.
    const char* base = store.content().data();
    const std::uint64_t* starts = store.lineStarts();

    // Listed lines, at most `limit`; false when stopped before the end.
    //
    // Where candidates are rare, each finder skips ahead to its next candidate on its own, and
    // the earliest is checked. Where they are dense (one lies within a block of where the scan
    // stood), asking every finder again after each listed line would cost more than the lines:
    // the scan then looks at blocks of 64 places, each with every finder's candidates in it, and
    // checks them in order, going on in the same block after a listed line.
    bool run(LineIndex first, LineIndex last, Listing& listed) const {
        if (terms.empty())
            return runCandidates(first, last, listed, exclusionFinders, true);
        if (readingCandidates != nullptr)
            return runReadings(first, last, listed);
        if (fold != nullptr && finders.empty())
            return runCandidates(first, last, listed, foldedFinders, false);
        const CodePage& codePage = store.codePage();
        LineMatcher matcher(terms, excluded, mode, codePage, fold, &matchFinders, nullptr,
                            &foldedMatchFinders);
        // Whether the line holds term `term` at `pos`, a character start.
        auto holdsAt = [&](std::string_view text, std::size_t pos, std::size_t term) {
            return fold != nullptr ? fold->holdsAt(text, pos, terms[term])
                                   : termAt(codePage, text, pos, terms[term]);
        };
        BoundaryWalk walk(codePage);
        const char* end = base + store.lineOffset(last);
        std::vector<const char*> next(finders.size(), nullptr);  // each finder's next candidate
        const CandidateBlocks blocks(finders);
        const char* from = base + starts[first];  // every place before it has been looked at
        bool inBlocks = false;
        unsigned emptyBlocks = 0;
        LineIndex line = first;
        LineIndex walked = last;  // the line `walk` was reset for, and its text
        std::string_view text;
        // The term that `candidate` starts, of those whose finders `stopsAt` tells stop there,
        // or terms.size().
        auto termAtCandidate = [&](const char* candidate, auto stopsAt) {
            line = lineOf(static_cast<std::uint64_t>(candidate - base), line);
            if (walked != line) {
                text = store.line(line);
                walk.reset(text);
                walked = line;
            }
            const auto pos = static_cast<std::size_t>(candidate - (base + starts[line]));
            if (!walk.startsCharacter(pos))
                return terms.size();
            for (std::size_t i = 0; i < finders.size(); ++i) {
                if (stopsAt(i) && holdsAt(text, pos, finderTerm[i]))
                    return finderTerm[i];
            }
            return terms.size();
        };
        for (std::uint32_t round = 0;; ++round) {
            if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
                return false;
            if (!inBlocks) {
                const char* candidate = end;
                for (std::size_t i = 0; i < finders.size(); ++i) {
                    if (next[i] == nullptr || next[i] < from)
                        next[i] = finders[i].find(from, end);
                    candidate = std::min(candidate, next[i]);
                }
                if (candidate == end)
                    return true;
                inBlocks = candidate - from < 64;
                emptyBlocks = 0;
                const std::size_t term =
                    termAtCandidate(candidate, [&](std::size_t i) { return next[i] == candidate; });
                if (term == terms.size()) {
                    from = candidate + 1;
                } else if (!takeLine(matcher, line, text, term, last, listed, from)) {
                    return true;
                }
                continue;
            }
            if (from >= end)
                return true;
            const char* block = from;
            std::uint64_t any = blocks.find(block, end);
            emptyBlocks = any == 0 ? emptyBlocks + 1 : 0;
            inBlocks = emptyBlocks < CandidateBlocks::kEmptyBlocksBeforeSkip;
            from = end - block > 64 ? block + 64 : end;
            while (any != 0) {
                const auto k = static_cast<unsigned>(std::countr_zero(any));
                any &= any - 1;
                const char* candidate = block + k;
                const std::size_t term = termAtCandidate(candidate, [&](std::size_t i) {
                    return finders[i].couldStart(candidate, end);
                });
                if (term == terms.size())
                    continue;
                const char* nextLine = nullptr;
                if (!takeLine(matcher, line, text, term, last, listed, nextLine))
                    return true;
                // Candidates of the block that lie in later lines are still to be checked.
                if (nextLine >= from) {
                    from = nextLine;
                    break;
                }
                any &= ~std::uint64_t{0} << (nextLine - block);
            }
        }
    }

    // The scan over the hits of a set of finders, each line a hit lands on checked whole: with
    // folds, the terms' finders; with excluded terms alone, theirs (`listBetween`), and the lines
    // before the line a hit lands on are listed as they stand, since they hold none of them.
    bool runCandidates(LineIndex first, LineIndex last, Listing& listed,
                       const std::vector<CandidateFinder>& finderSet, bool listBetween) const {
        LineMatcher matcher(terms, excluded, mode, store.codePage(), fold, &matchFinders, nullptr,
                            &foldedMatchFinders);
        CandidateSet candidates(finderSet);
        const char* end = base + store.lineOffset(last);
        const char* from = base + starts[first];
        LineIndex line = first;
        for (std::uint32_t round = 0;; ++round) {
            if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
                return false;
            const char* candidate = candidates.find(from, end);
            const LineIndex hit = candidate == end
                                      ? last
                                      : lineOf(static_cast<std::uint64_t>(candidate - base), line);
            if (listBetween) {
                const std::uint64_t take =
                    std::min<std::uint64_t>(hit - line, limit - listed.count);
                if (listed.lines != nullptr) {
                    for (LineIndex i = line; i < line + take; ++i)
                        listed.lines->push_back(i);
                }
                listed.count += take;
                if (listed.count >= limit)
                    return true;
            }
            if (hit == last)
                return true;
            if (!takeLine(matcher, hit, store.line(hit), terms.size(), last, listed, from))
                return true;
            line = hit + 1;
        }
    }

    // The scan with readings: each line a candidate literal lands on is checked whole. The
    // content is passed to the matcher in stretches, so a stop is heard between them.
    bool runReadings(LineIndex first, LineIndex last, Listing& listed) const {
        constexpr std::uint64_t kStretch = 16u << 20;
        LineMatcher matcher(terms, excluded, mode, store.codePage(), fold, nullptr, readingSets,
                            &foldedMatchFinders);
        BoundaryWalk walk(store.codePage());
        LineIndex walked = last;  // the line `walk` was reset for
        LiteralMatcher::Scratch scratch;
        scratch.fit(*readingCandidates);
        const std::uint64_t end = store.lineOffset(last);
        std::uint64_t from = starts[first];  // candidates before it are passed over
        LineIndex line = first;
        bool done = false;
        std::uint32_t hits = 0;
        while (!done && from < end) {
            if (raised(stop) || raised(enough))
                return false;
            const LineIndex stretchEnd =
                std::min<LineIndex>(last, store.lineAt(std::min(end - 1, from + kStretch)) + 1);
            const std::uint64_t stretchStart = from;
            const std::string_view stretch(base + from,
                                           store.lineOffset(stretchEnd) - stretchStart);
            bool stopped = false;
            readingCandidates->scan(stretch, scratch, [&](std::size_t begin, std::size_t literal) {
                const std::uint64_t at = stretchStart + begin;
                if (at < from)
                    return true;
                if ((++hits & 1023) == 0 && (raised(stop) || raised(enough))) {
                    stopped = true;
                    return false;
                }
                line = lineOf(at, line);
                const std::string_view text = store.line(line);
                // A literal that spells a reading whole on a character boundary settles its term.
                std::size_t known = (*wholeTerm)[literal];
                if (known != CandidateLiterals::kPart) {
                    if (walked != line) {
                        walk.reset(text);
                        walked = line;
                    }
                    if (!walk.startsCharacter(at - starts[line]))
                        known = CandidateLiterals::kPart;
                }
                if (known == CandidateLiterals::kPart)
                    known = terms.size();
                const char* next = nullptr;
                done = !takeLine(matcher, line, text, known, last, listed, next);
                if (!done)
                    from = static_cast<std::uint64_t>(next - base);
                return !done;
            });
            if (stopped)
                return false;
            if (!done)
                from = std::max(from, store.lineOffset(stretchEnd));
        }
        return true;
    }

    // Lists `line` when it qualifies (`known`: a term found in it already, or terms.size()), and
    // sets `from` to the next line's start; false when the scan is done: the limit reached, or
    // `line` its last.
    bool takeLine(LineMatcher& matcher, LineIndex line, std::string_view text, std::size_t known,
                  LineIndex last, Listing& listed, const char*& from) const {
        if (matcher.qualifies(text, known)) {
            if (listed.lines != nullptr)
                listed.lines->push_back(line);
            if (++listed.count >= limit)
                return false;
        }
        if (line + 1 >= last)
            return false;
        from = base + starts[line + 1];
        return true;
    }

    static bool raised(const std::atomic<bool>* flag) {
        return flag != nullptr && flag->load(std::memory_order_relaxed);
    }

    // The line holding content offset `offset`, at or after line `from`: most candidates lie in
    // the line looked at last or a few after it, so the search gallops forward from there.
    LineIndex lineOf(std::uint64_t offset, LineIndex from) const {
        const LineIndex count = store.lineCount();
        if (from + 1 >= count || starts[from + 1] > offset)
            return from;
        LineIndex step = 1;
        while (from + step < count && starts[from + step] <= offset) {
            from += step;
            step *= 2;
        }
        const LineIndex bound = std::min(count, from + step);
        return static_cast<LineIndex>(std::upper_bound(starts + from, starts + bound, offset) -
                                      starts) -
               1;
    }
};

// Lines are split between threads only where each share is worth a thread's start.
constexpr std::uint64_t kBytesPerShare = 8u << 20;

// The fold to apply, or null where it would change nothing.
const TextFold* activeFold(const CodePage& codePage, FoldOptions options) {
    if (!options.any())
        return nullptr;
    const TextFold& fold = TextFold::get(codePage, options);
    return fold.active() ? &fold : nullptr;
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
        if (mode == MatchMode::Any && cost > kDenseLines * static_cast<double>(foldedFinders.size()) &&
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
        return Scan{store,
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
                    &candidates.wholeTerm};
    };

    // Two shares of the lines, the later one on a second thread; the later share's lines are
    // wanted only while the earlier one has not reached the limit.
    const std::uint64_t contentSize = store.content().size();
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 2u));
    if (threads < 2 || contentSize < 2 * kBytesPerShare)
        return scanOf(nullptr).run(0, lineCount, listed);
    // Room for every line the limit allows: the space is only taken as lines are listed, and no
    // list is moved while it grows.
    auto reserve = [&](std::vector<LineIndex>* lines, std::uint64_t most) {
        if (lines == nullptr)
            return;
        lines->reserve(most);
        adviseLargePages(lines->data(), lines->capacity() * sizeof(LineIndex));
    };
    reserve(listed.lines, std::min<std::uint64_t>(limit, lineCount));
    const LineIndex middle = std::max<LineIndex>(1, store.lineAt(contentSize / 2));
    std::atomic<bool> earlierFull{false};
    std::vector<LineIndex> laterLines;
    Listing later{listed.lines != nullptr ? &laterLines : nullptr};
    bool laterComplete = true;
    std::thread worker([&] {
        reserve(later.lines, std::min<std::uint64_t>(limit, lineCount - middle));
        laterComplete = scanOf(&earlierFull).run(middle, lineCount, later);
    });
    const bool complete = scanOf(nullptr).run(0, middle, listed);
    const bool full = listed.count >= limit;
    if (full)
        earlierFull.store(true, std::memory_order_relaxed);
    worker.join();
    if (full || !complete)
        return complete;
    const std::uint64_t taken = std::min(limit - listed.count, later.count);
    if (listed.lines != nullptr) {
        listed.lines->insert(listed.lines->end(), laterLines.begin(),
                             laterLines.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    listed.count += taken;
    return laterComplete;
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
