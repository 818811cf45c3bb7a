/*
 * Walks a range of lines in ascending order and records the ones that qualify, using whichever
 * strategy the plan names. Apart from the plain listing, a strategy finds places in the raw bytes
 * where a term could start, maps each to its line, has the whole line decided, and then moves on
 * to the next line's start. The scan object itself stays unchanged: progress lives in locals and
 * in the caller's listing, whose count is measured against the limit. A false result means a flag
 * cut the scan short, while reaching the limit or the end of the range gives true.
 */
#include "core/filter/line_scan.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "core/filter/candidate_set.h"
#include "core/filter/line_matcher.h"
#include "core/filter/line_settler.h"

namespace narrowby {

bool LineScan::run(LineIndex first, LineIndex last, Listing& listed) const {
    switch (plan.strategy) {
        case ScanStrategy::EveryLine:
            return listEvery(first, last, listed);
        case ScanStrategy::Sweep:
            return sweep(first, last, listed);
        case ScanStrategy::Candidates:
            return runCandidates(first, last, listed);
        case ScanStrategy::FoldedCandidates:
            return runLineFinders(first, last, listed, false);
        case ScanStrategy::ExclusionsOnly:
            return runLineFinders(first, last, listed, true);
        case ScanStrategy::Readings:
            return runReadings(first, last, listed);
    }
    return true;
}

bool LineScan::listEvery(LineIndex first, LineIndex last, Listing& listed) const {
    const std::uint64_t take = std::min<std::uint64_t>(last - first, limit - listed.count);
    if (listed.lines != nullptr) {
        for (LineIndex i = first; i < first + take; ++i)
            listed.lines->push_back(i);
    }
    listed.count += take;
    return true;
}

bool LineScan::runCandidates(LineIndex first, LineIndex last, Listing& listed) const {
    const ScanQuery& query = plan.query;
    const std::vector<CandidateFinder>& finders = plan.finders;
    LineMatcher matcher(query, plan.matcherAids());
    BoundaryWalk walk(*query.codePage);
    const char* end = base + store.lineOffset(last);
    std::vector<const char*> next(finders.size(), nullptr);  // each finder's next candidate
    const CandidateBlocks blocks(finders);
    const char* from = base + starts[first];  // every place before it has been looked at
    bool inBlocks = false;
    unsigned emptyBlocks = 0;
    LineIndex line = first;
    // `last` lies outside the range, so it matches no candidate's line and the first candidate
    // always sets up `text` and `walk`.
    LineIndex walked = last;  // the line `walk` was reset for, and its text
    std::string_view text;
    const std::size_t none = query.terms.size();
    // The term that `candidate` starts, of those whose finders `stopsAt` tells stop there, or
    // `none`.
    auto termAtCandidate = [&](const char* candidate, auto stopsAt) {
        line = lineOf(static_cast<std::uint64_t>(candidate - base), line);
        if (walked != line) {
            text = store.line(line);
            walk.reset(text);
            walked = line;
        }
        const auto pos = static_cast<std::size_t>(candidate - (base + starts[line]));
        // A byte that matches a term may be the inside of a multi-byte character; such a place
        // starts no term.
        if (!walk.startsCharacter(pos))
            return none;
        for (std::size_t i = 0; i < finders.size(); ++i) {
            // The term found here is handed to the matcher as already known, so it is not looked
            // for a second time.
            if (stopsAt(i) && holdsTermAt(*query.codePage, query.fold, text, pos,
                                          query.terms[plan.finderTerm[i]]))
                return plan.finderTerm[i];
        }
        return none;
    };
    for (std::uint32_t round = 0;; ++round) {
        if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
            return false;
        if (!inBlocks) {
            const char* candidate = end;
            for (std::size_t i = 0; i < finders.size(); ++i) {
                // A finder is asked again only once the scan has passed its cached place. If one
                // finder's next place is 9000 and another's is 120, moving on to 200 searches
                // again with the second alone.
                if (next[i] == nullptr || next[i] < from)
                    next[i] = finders[i].find(from, end);
                candidate = std::min(candidate, next[i]);
            }
            if (candidate == end)
                return true;
            // The candidate just found is still checked in this round; blocks begin with the next
            // one, from wherever that check leaves `from`.
            inBlocks = candidate - from < 64;
            emptyBlocks = 0;
            const std::size_t term =
                termAtCandidate(candidate, [&](std::size_t i) { return next[i] == candidate; });
            if (term == none) {
                // Only one byte is passed, because a real start may still follow in the same line.
                from = candidate + 1;
            } else if (!takeLine(matcher.qualifies(text, term), line, last, listed, from)) {
                return true;
            }
            continue;
        }
        if (from >= end)
            return true;
        const char* block = from;
        prefetchAhead(block);
        std::uint64_t any = blocks.find(block, end);
        emptyBlocks = any == 0 ? emptyBlocks + 1 : 0;
        // A single empty block does not end block mode; only an unbroken run of them returns the
        // scan to skipping finder by finder.
        inBlocks = emptyBlocks < CandidateBlocks::kEmptyBlocksBeforeSkip;
        // Set before the block's bits are handled, so a block without a listed or rejected line
        // still moves the scan on. With 40 bytes left it becomes `end`, never a pointer beyond it.
        from = end - block > 64 ? block + 64 : end;
        while (any != 0) {
            const auto k = static_cast<unsigned>(std::countr_zero(any));
            any &= any - 1;
            const char* candidate = block + k;
            const std::size_t term = termAtCandidate(
                candidate, [&](std::size_t i) { return finders[i].couldStart(candidate, end); });
            if (term == none)
                continue;
            // Kept apart from `from`, which must go on marking the end of this block for the
            // comparison below.
            const char* nextLine = nullptr;
            if (!takeLine(matcher.qualifies(text, term), line, last, listed, nextLine))
                return true;
            // Candidates of the block that lie in later lines are still to be checked.
            if (nextLine >= from) {
                // The line just decided reaches to the block's end or beyond, so the bits left all
                // belong to it and are dropped.
                from = nextLine;
                break;
            }
            // Drops the places before the next line, as this line is decided whether it was listed
            // or not. If the next line starts at block + 10, bits 0 to 9 are cleared. The shift
            // stays below 64 because `nextLine` lies before the block's end.
            any &= ~std::uint64_t{0} << (nextLine - block);
        }
    }
}

bool LineScan::runLineFinders(LineIndex first, LineIndex last, Listing& listed,
                              bool listBetween) const {
    // With every term's finders at hand, a line is settled by all their candidates at once.
    std::optional<LineSettler> settler;
    std::optional<LineMatcher> matcher;
    if (!plan.slotFinders.empty())
        settler.emplace(plan.query, plan.slotFinders);
    else
        matcher.emplace(plan.query, plan.matcherAids());
    CandidateSet candidates(plan.finders);
    const char* end = base + store.lineOffset(last);
    const char* from = base + starts[first];
    LineIndex line = first;
    for (std::uint32_t round = 0;; ++round) {
        if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
            return false;
        const char* candidate = candidates.find(from, end);
        // With no candidate left, `last` stands for the hit, so the lines remaining are listed
        // below before the scan ends.
        const LineIndex hit =
            candidate == end ? last : lineOf(static_cast<std::uint64_t>(candidate - base), line);
        if (listBetween) {
            const std::uint64_t take = std::min<std::uint64_t>(hit - line, limit - listed.count);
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
        // A hit only shows that a term may start there, so even among excluded terms the line can
        // still qualify.
        const bool qualifies =
            settler ? settler->qualifies(base + starts[hit], base + store.lineOffset(hit + 1), end)
                    : matcher->qualifies(store.line(hit), plan.query.terms.size());
        if (!takeLine(qualifies, hit, last, listed, from))
            return true;
        // The hit line has been dealt with by takeLine, so the next run of lines between hits
        // starts after it.
        line = hit + 1;
    }
}

bool LineScan::runReadings(LineIndex first, LineIndex last, Listing& listed) const {
    constexpr std::uint64_t kStretch = 16u << 20;
    const ScanQuery& query = plan.query;
    LineMatcher matcher(query, plan.matcherAids());
    const LiteralMatcher& literals = *plan.readingMatcher;
    BoundaryWalk walk(*query.codePage);
    LineIndex walked = last;  // the line `walk` was reset for
    LiteralMatcher::Scratch scratch;
    scratch.fit(literals);
    const std::uint64_t end = store.lineOffset(last);
    std::uint64_t from = starts[first];  // candidates before it are passed over
    LineIndex line = first;
    bool done = false;
    std::uint32_t hits = 0;
    while (!done && from < end) {
        if (raised(stop) || raised(enough))
            return false;
        // A stretch is carried on to the end of the line it reaches, so no line, and no literal
        // within one, is split between two stretches.
        const LineIndex stretchEnd =
            std::min<LineIndex>(last, store.lineAt(std::min(end - 1, from + kStretch)) + 1);
        const std::uint64_t stretchStart = from;
        const std::string_view stretch(base + from, store.lineOffset(stretchEnd) - stretchStart);
        bool stopped = false;
        literals.scan(stretch, scratch, [&](std::size_t begin, std::size_t literal) {
            const std::uint64_t at = stretchStart + begin;
            // The matcher goes on reporting literals in a line already decided; these are passed
            // over until the next line's start.
            if (at < from)
                return true;
            if ((++hits & 1023) == 0 && (raised(stop) || raised(enough))) {
                stopped = true;
                return false;
            }
            line = lineOf(at, line);
            const std::string_view text = store.line(line);
            // A literal that spells a reading whole on a character boundary settles its term.
            std::size_t known = plan.readingLiterals.wholeTerm[literal];
            if (known != CandidateLiterals::kPart) {
                if (walked != line) {
                    walk.reset(text);
                    walked = line;
                }
                if (!walk.startsCharacter(at - starts[line]))
                    known = CandidateLiterals::kPart;
            }
            if (known == CandidateLiterals::kPart)
                known = query.terms.size();
            const char* next = nullptr;
            done = !takeLine(matcher.qualifies(text, known), line, last, listed, next);
            if (!done)
                from = static_cast<std::uint64_t>(next - base);
            return !done;
        });
        if (stopped)
            return false;
        // Without this a stretch with no hits would be scanned again forever, since `from`
        // otherwise moves only when a line is decided.
        if (!done)
            from = std::max(from, store.lineOffset(stretchEnd));
    }
    return true;
}

bool LineScan::takeLine(bool qualifies, LineIndex line, LineIndex last, Listing& listed,
                        const char*& from) const {
    if (qualifies) {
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

bool LineScan::raised(const std::atomic<bool>* flag) {
    // Relaxed order is enough, as the flag is read for its own value and no other data is reached
    // through it.
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

LineIndex LineScan::lineOf(std::uint64_t offset, LineIndex from) const {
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

}  // namespace narrowby
