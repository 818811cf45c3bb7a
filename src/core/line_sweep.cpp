// The keyword filter's sweep for dense queries (LineScan::sweep): where most lines hold a candidate
// of the terms, finding candidates one by one and then checking each line's other terms costs
// more than the lines themselves. The sweep walks the content once in blocks of 64 places, the
// candidates of all terms and excluded terms of a block as bits, and settles each line by the
// bits that fall inside it, in file order: a term is held where a candidate of its own starts a
// character and holds the term by the exact rule, and a line is left as soon as its outcome is
// known.
#include <bit>

#include "core/line_scan.h"

namespace narrowby {

bool LineScan::sweep(LineIndex first, LineIndex last, Listing& listed) const {
    const CodePage& codePage = store.codePage();
    // Every finder of every slot (the terms, then the excluded terms), taken together in blocks.
    std::vector<CandidateFinder> finderSet;
    std::vector<std::size_t> slotOf;
    for (std::size_t slot = 0; slot < slotFinders->size(); ++slot) {
        for (const CandidateFinder& finder : (*slotFinders)[slot]) {
            finderSet.push_back(finder);
            slotOf.push_back(slot);
        }
    }
    const CandidateBlocks blocks(finderSet);
    const std::size_t slots = slotFinders->size();
    const std::uint64_t allTerms = (std::uint64_t{1} << terms.size()) - 1;
    const std::uint64_t allSlots =
        slots == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << slots) - 1;
    const std::uint64_t excludedSlots = allSlots & ~allTerms;
    // Whether the terms held so far (`held`) qualify a line that holds no excluded term.
    auto termsMet = [&](std::uint64_t held) {
        if (terms.empty())
            return true;
        return mode == MatchMode::All ? (held & allTerms) == allTerms : (held & allTerms) != 0;
    };
    // Whether `text` holds the term of `slot` at `pos`, a character start.
    auto holdsAt = [&](std::string_view text, std::size_t pos, std::size_t slot) {
        const std::string& term = slot < terms.size() ? terms[slot] : excluded[slot - terms.size()];
        return fold != nullptr ? fold->holdsAt(text, pos, term) : termAt(codePage, text, pos, term);
    };
    auto nextStart = [&](LineIndex line) {
        return base +
               (line + 1 < store.lineCount() ? starts[line + 1] : store.lineOffset(line + 1));
    };

    BoundaryWalk walk(codePage);
    const char* end = base + store.lineOffset(last);
    LineIndex line = first;
    const char* lineStart = base + starts[line];
    const char* lineStop = nextStart(line);
    bool textReady = false;  // whether `walk` has the line's text
    std::string_view text;
    std::uint64_t held = 0;  // slots whose terms the line holds
    const char* block = lineStart;
    for (std::uint32_t round = 0; block < end; ++round) {
        if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
            return false;
        const char* blockEnd = end - block > 64 ? block + 64 : end;
        const std::uint64_t any = blocks.find(block, end);
        for (;;) {
            // The candidates of this block that lie in the line.
            const auto lo = static_cast<unsigned>(std::max(block, lineStart) - block);
            const auto hi = static_cast<unsigned>(std::min(blockEnd, lineStop) - block);
            std::uint64_t inLine = any & (~std::uint64_t{0} << lo);
            if (hi < 64)
                inLine &= (std::uint64_t{1} << hi) - 1;
            // An excluded term settles the line; so do the terms, where none is excluded.
            bool settled = false;
            for (; inLine != 0 && !settled; inLine &= inLine - 1) {
                const char* p = block + std::countr_zero(inLine);
                if (!textReady) {
                    text = LineStore::lineBefore(lineStart, lineStop);
                    walk.reset(text);
                    textReady = true;
                }
                const auto pos = static_cast<std::size_t>(p - lineStart);
                if (pos >= text.size() || !walk.startsCharacter(pos))
                    continue;
                for (std::size_t i = 0; i < finderSet.size(); ++i) {
                    const std::uint64_t bit = std::uint64_t{1} << slotOf[i];
                    if ((held & bit) == 0 && finderSet[i].couldStart(p, end) &&
                        holdsAt(text, pos, slotOf[i]))
                        held |= bit;
                }
                settled = (held & excludedSlots) != 0 || (excludedSlots == 0 && termsMet(held));
            }
            if (!settled && lineStop > blockEnd) {
                block = blockEnd;  // the line goes on in the next block
                break;
            }
            if ((held & excludedSlots) == 0 && termsMet(held)) {
                if (listed.lines != nullptr)
                    listed.lines->push_back(line);
                if (++listed.count >= limit)
                    return true;
            }
            if (++line >= last)
                return true;
            lineStart = lineStop;
            lineStop = nextStart(line);
            textReady = false;
            held = 0;
            if (lineStart >= blockEnd) {
                block = lineStart;
                break;
            }
        }
    }
    return true;
}

}  // namespace narrowby
