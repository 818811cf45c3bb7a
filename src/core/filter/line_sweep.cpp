// The keyword filter's sweep for dense queries (LineScan::sweep): where most lines hold a candidate
// of the terms, finding candidates one by one and then checking each line's other terms costs
// more than the lines themselves. The sweep walks the content once in blocks of 64 places, the
// candidates of all terms and excluded terms of a block as bits (line_settler.h), and settles each
// line by the bits that fall inside it, in file order, leaving it as soon as its outcome is known.
#include "core/filter/line_scan.h"

#include <algorithm>
#include <cstdint>

#include "core/filter/line_settler.h"

namespace narrowby {

bool LineScan::sweep(LineIndex first, LineIndex last, Listing& listed) const {
    LineSettler settler(plan.query, plan.slotFinders);
    auto nextStart = [&](LineIndex line) {
        return base +
               (line + 1 < store.lineCount() ? starts[line + 1] : store.lineOffset(line + 1));
    };
    const char* end = base + store.lineOffset(last);
    LineIndex line = first;
    const char* lineStart = base + starts[line];
    const char* lineStop = nextStart(line);
    settler.begin(lineStart, lineStop);
    const char* block = lineStart;
    for (std::uint32_t round = 0; block < end; ++round) {
        if ((round & 1023) == 0 && (raised(stop) || raised(enough)))
            return false;
        const char* blockEnd = end - block > 64 ? block + 64 : end;
        prefetchAhead(block);
        const std::uint64_t any = settler.candidates(block, end);
        for (;;) {
            // The candidates of this block that lie in the line.
            const auto lo = static_cast<unsigned>(std::max(block, lineStart) - block);
            const auto hi = static_cast<unsigned>(std::min(blockEnd, lineStop) - block);
            std::uint64_t inLine = any & (~std::uint64_t{0} << lo);
            if (hi < 64)
                inLine &= (std::uint64_t{1} << hi) - 1;
            const bool settled = settler.take(block, inLine, end);
            if (!settled && lineStop > blockEnd) {
                block = blockEnd;  // the line goes on in the next block
                break;
            }
            if (settler.qualifies()) {
                if (listed.lines != nullptr)
                    listed.lines->push_back(line);
                if (++listed.count >= limit)
                    return true;
            }
            if (++line >= last)
                return true;
            lineStart = lineStop;
            lineStop = nextStart(line);
            settler.begin(lineStart, lineStop);
            if (lineStart >= blockEnd) {
                block = lineStart;
                break;
            }
        }
    }
    return true;
}

}  // namespace narrowby
