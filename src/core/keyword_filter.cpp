#include "core/keyword_filter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "core/byte_scan.h"
#include "core/fold_scan.h"
#include "core/line_match.h"
#include "core/reading_scan.h"
#include "core/text_codec.h"

namespace narrowby {
namespace {

// Candidates that lie closer than a block to where the scan stood are dense: the scan goes on in
// blocks. After this many empty blocks in a row it skips with the finders again.
constexpr unsigned kEmptyBlocksBeforeSkip = 2;

// One scan over the lines [first, last) of a store, in file order.
struct Scan {
    const LineStore& store;
    const std::vector<std::string>& terms;
    const std::vector<CandidateFinder>& finders;  // AND: the rarest term's; OR: one per term
    const std::vector<std::size_t>& finderTerm;   // the term each finder looks for
    MatchMode mode;
    std::uint64_t limit;
    const TextFold* fold;  // null: no folds
    // With folds, finders whose hits lie in every line that can qualify (fold_scan.h); a hit
    // tells the line, not where a term starts in it.
    const std::vector<CandidateFinder>& foldedFinders;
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
    bool run(LineIndex first, LineIndex last, std::vector<LineIndex>& listed) const {
        if (readingCandidates != nullptr)
            return runReadings(first, last, listed);
        if (fold != nullptr)
            return runFolded(first, last, listed);
        const CodePage& codePage = store.codePage();
        LineMatcher matcher(terms, mode, codePage, nullptr);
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
                if (stopsAt(i) && termAt(codePage, text, pos, terms[finderTerm[i]]))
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
            inBlocks = emptyBlocks < kEmptyBlocksBeforeSkip;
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

    // The scan with folds: each line a hit lands on is checked whole.
    bool runFolded(LineIndex first, LineIndex last, std::vector<LineIndex>& listed) const {
        LineMatcher matcher(terms, mode, store.codePage(), fold);
        CandidateSet candidates(foldedFinders);
        const char* end = base + store.lineOffset(last);
        const char* from = base + starts[first];
        LineIndex line = first;
        for (std::uint32_t round = 0;; ++round) {
            if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
                return false;
            const char* candidate = candidates.find(from, end);
            if (candidate == end)
                return true;
            line = lineOf(static_cast<std::uint64_t>(candidate - base), line);
            if (!takeLine(matcher, line, store.line(line), terms.size(), last, listed, from))
                return true;
        }
    }

    // The scan with readings: each line a candidate literal lands on is checked whole. The
    // content is passed to the matcher in stretches, so a stop is heard between them.
    bool runReadings(LineIndex first, LineIndex last, std::vector<LineIndex>& listed) const {
        constexpr std::uint64_t kStretch = 16u << 20;
        LineMatcher matcher(terms, mode, store.codePage(), fold, readingSets);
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

    // Lists `line` when it holds the terms (`known`: one found already, or terms.size()), and
    // sets `from` to the next line's start; false when the scan is done: the limit reached, or
    // `line` its last.
    bool takeLine(LineMatcher& matcher, LineIndex line, std::string_view text, std::size_t known,
                  LineIndex last, std::vector<LineIndex>& listed, const char*& from) const {
        if (matcher.qualifies(text, known)) {
            listed.push_back(line);
            if (listed.size() >= limit)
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

std::string searchForm(std::string_view text, const CodePage& codePage, FoldOptions options) {
    const TextFold* fold = activeFold(codePage, options);
    return fold != nullptr ? fold->searchForm(text) : codePage.lowered(text);
}

}  // namespace

std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage,
                                       FoldOptions fold) {
    std::string text(keywordText);
    // Every full-width space becomes one half-width space. Where the code page has no such
    // character (an empty lead-byte set), only its first byte is replaced: 81 40 -> 20 40.
    const std::string_view fullWidth = codePage.fullWidthSpace();
    for (std::size_t at; (at = codePage.findAligned(text, fullWidth)) != std::string::npos;) {
        const bool whole = codePage.isLeadByte(static_cast<std::uint8_t>(text[at]));
        text[at] = ' ';
        if (whole)
            text.erase(at + 1, fullWidth.size() - 1);
    }
    std::vector<std::string> terms;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t space = codePage.findAligned(rest, " ");
        const std::string_view piece = rest.substr(0, space);
        if (!piece.empty())
            terms.push_back(searchForm(piece, codePage, fold));
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    return terms;
}

std::vector<std::string> termsFromTypedText(std::string_view utf8, const CodePage& codePage,
                                            FoldOptions fold) {
    if (codePage.id() == CodePageId::None)
        return parseKeywords(utf8, codePage, fold);
    constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    std::vector<std::string> terms;
    while (!utf8.empty()) {
        std::size_t end = 0;
        std::size_t separator = 0;
        for (; end < utf8.size(); ++end) {
            if (utf8[end] == ' ') {
                separator = 1;
                break;
            }
            if (utf8.substr(end, kFullWidthSpace.size()) == kFullWidthSpace) {
                separator = kFullWidthSpace.size();
                break;
            }
        }
        if (end > 0) {
            const auto encoded = encodeFromUtf8(utf8.substr(0, end), codePage.id());
            terms.push_back(encoded ? searchForm(*encoded, codePage, fold) : std::string(1, '\0'));
        }
        utf8.remove_prefix(end + separator);
    }
    return terms;
}

FilterResult runFilter(const LineStore& store, std::vector<std::string> terms, MatchMode mode,
                       std::int32_t maxView, FoldOptions fold, const std::atomic<bool>* stop,
                       TermReadings readings) {
    FilterResult result;
    const CodePage& codePage = store.codePage();
    result.terms = std::move(terms);
    const LineIndex lineCount = store.lineCount();
    if (lineCount == 0)
        return result;
    const TextFold* textFold = activeFold(codePage, fold);
    const bool withReadings = hasReadings(readings);
    if (withReadings)
        result.readingSets = std::make_shared<const ReadingSets>(makeReadingSets(readings));
    const ReadingSets noReadings;
    const ReadingSets& readingSets = withReadings ? *result.readingSets : noReadings;
    LineMatcher matcher(result.terms, mode, codePage, textFold, &readingSets);

    // A limit of 0 or less ends the scan after the first line.
    if (maxView <= 0) {
        if (matcher.qualifies(store.line(0), result.terms.size()))
            result.lines.push_back(0);
        return result;
    }
    const auto limit = static_cast<std::uint64_t>(maxView);
    if (result.terms.empty()) {
        const LineIndex listed = std::min<LineIndex>(lineCount, limit);
        result.lines.resize(listed);
        for (LineIndex i = 0; i < listed; ++i)
            result.lines[i] = i;
        return result;
    }

    // Lines without a candidate of the needed terms cannot qualify and are passed over; the
    // scan visits the others in file order. In AND mode one term must occur in every listed
    // line, so only the rarest is looked for; in OR mode any of them.
    const auto counts = sampleByteCounts(store.content());
    std::vector<CandidateFinder> finders;
    std::vector<std::size_t> finderTerm;
    std::vector<CandidateFinder> foldedFinders;
    std::unique_ptr<LiteralMatcher> candidateMatcher;
    CandidateLiterals candidates;
    if (withReadings) {
        candidates =
            readingCandidates(result.terms, readings, mode == MatchMode::All,
                              textFold != nullptr ? *textFold : TextFold::get(codePage, {}));
        candidateMatcher = std::make_unique<LiteralMatcher>(candidates.literals);
    } else if (textFold != nullptr) {
        foldedFinders = foldedCandidateFinders(result.terms, mode == MatchMode::All, *textFold,
                                               store.content(), counts);
    } else {
        for (std::size_t i = 0; i < result.terms.size(); ++i) {
            finders.emplace_back(result.terms[i], codePage, counts);
            finderTerm.push_back(i);
        }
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
    const Scan scan{store,
                    result.terms,
                    finders,
                    finderTerm,
                    mode,
                    limit,
                    textFold,
                    foldedFinders,
                    stop,
                    nullptr,
                    &readingSets,
                    candidateMatcher.get(),
                    &candidates.wholeTerm};

    // Two shares of the lines, the later one on a second thread; the later share's lines are
    // wanted only while the earlier one has not reached the limit.
    const std::uint64_t contentSize = store.content().size();
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 2u));
    if (threads < 2 || contentSize < 2 * kBytesPerShare) {
        result.complete = scan.run(0, lineCount, result.lines);
        return result;
    }
    // Room for every line the limit allows: the space is only taken as lines are listed, and no
    // list is moved while it grows.
    result.lines.reserve(std::min<std::uint64_t>(limit, lineCount));
    const LineIndex middle = std::max<LineIndex>(1, store.lineAt(contentSize / 2));
    std::atomic<bool> earlierFull{false};
    std::vector<LineIndex> later;
    bool laterComplete = true;
    std::thread worker([&] {
        const Scan laterScan{store,
                             result.terms,
                             finders,
                             finderTerm,
                             mode,
                             limit,
                             textFold,
                             foldedFinders,
                             stop,
                             &earlierFull,
                             &readingSets,
                             candidateMatcher.get(),
                             &candidates.wholeTerm};
        later.reserve(std::min<std::uint64_t>(limit, lineCount - middle));
        laterComplete = laterScan.run(middle, lineCount, later);
    });
    result.complete = scan.run(0, middle, result.lines);
    const bool full = result.lines.size() >= limit;
    if (full)
        earlierFull.store(true, std::memory_order_relaxed);
    worker.join();
    if (full || !result.complete)
        return result;
    result.complete = laterComplete;
    const std::size_t room = static_cast<std::size_t>(limit) - result.lines.size();
    result.lines.insert(result.lines.end(), later.begin(),
                        later.begin() + static_cast<std::ptrdiff_t>(std::min(room, later.size())));
    return result;
}

}  // namespace narrowby
