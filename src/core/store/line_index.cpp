#include "core/store/line_index.h"

#include <algorithm>
#include <cstring>

#include "core/parallel_parts.h"
#include "core/store/line_breaks.h"
#include "core/text/ascii.h"

namespace narrowby {
namespace {

bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// A part's list never has less room than this many more entries.
constexpr std::uint64_t kLeastListRoom = 1u << 16;

}  // namespace

// What the parts of a step up to one of them came to, handed from each part to the next.
struct LineIndexer::Tally {
    std::uint64_t got = 0;    // bytes put in place
    bool bytesEnded = false;  // a part read short or failed: no later part's bytes count
    int error = 0;
    bool outOfMemory = false;
    // A later part's breaks are content: the content goes on, and no byte before it is unknown.
    bool placing = true;
    std::uint64_t breaks = 0;         // breaks placed: the entries the step adds
    std::uint64_t at = 0;             // where the breaks placed end
    std::uint64_t high = UINT64_MAX;  // the first byte of 0x80 or more among them
    bool nul = false;                 // the content ended at `at`
};

// One part of a step: the bytes it reads and scans, what it found there, and where its breaks go.
struct LineIndexer::Part {
    std::uint64_t readFrom = 0;  // its range: [readFrom, to)
    std::uint64_t to = 0;
    std::uint64_t scanFrom = 0;  // readFrom, or before it for the first part: the bytes not scanned
    PageBuffer* list = nullptr;  // the offsets after its breaks
    // What it found.
    std::uint64_t end = 0;      // the end of its bytes: `to`, or where a short read ended them
    std::uint64_t scanned = 0;  // where its breaks are all listed: its end, before a CR there, or
                                // its first NUL
    std::uint64_t breaks = 0;   // entries in its list
    bool nul = false;
    std::uint64_t high = UINT64_MAX;  // its first byte of 0x80 or more before its NUL, if any
    int error = 0;
    bool outOfMemory = false;
    // Where its breaks go, once the parts before it are tallied.
    bool placed = false;           // its breaks are content
    bool crBefore = false;         // a CR just before its range, which no LF follows, ends a line
    std::uint64_t firstBreak = 0;  // its first entry, counted from the step's first
    Tally tally;                   // this part and those before it
    std::atomic<bool> tallied{false};
};

LineIndexer::LineIndexer(std::shared_ptr<IndexBlock> index, std::uint64_t lines, std::uint64_t from,
                         IndexCuts cuts)
    : index_(index != nullptr ? std::move(index) : std::make_shared<IndexBlock>()),
      cuts_(cuts),
      lines_(lines),
      indexed_(from),
      scanned_(from) {
    // Written only when it differs: a block that is extended already holds the entry, and copies
    // of the store on it may be reading it.
    if (index_->capacity() > lines_ && index_->entries()[lines_] != from)
        index_->entries()[lines_] = from;
}

bool LineIndexer::reserve(std::uint64_t entries) {
    return fit(entries);
}

bool LineIndexer::fit(std::uint64_t entries) {
    if (index_->capacity() >= entries)
        return true;
    auto bigger = std::make_shared<IndexBlock>();
    const std::uint64_t room = std::max<std::uint64_t>(entries + entries / 2, 1u << 16);
    bigger->starts = PageBuffer(room * sizeof(std::uint64_t));
    if (!bigger->starts)
        return false;
    if (index_->capacity() > 0)
        std::memcpy(bigger->entries(), index_->entries(), (lines_ + 1) * sizeof(std::uint64_t));
    else
        bigger->entries()[lines_] = indexed_;
    index_ = std::move(bigger);
    return true;
}

bool LineIndexer::advance(const char* bytes, std::uint64_t known, bool atEnd,
                          const std::atomic<bool>* stop) {
    if (ended_ || raised(stop))
        return !raised(stop);
    if (!fit(lines_ + kSlack))
        return false;
    Reading reading;
    if (known > scanned_ && !step(bytes, scanned_, known, nullptr, reading, stop))
        return false;
    if (atEnd && !ended_) {
        if (!fit(lines_ + kSlack))
            return false;
        endAt(known);
    }
    return true;
}

bool LineIndexer::readAndAdvance(const char* bytes, std::uint64_t known, std::uint64_t want,
                                 const PieceRead& read, Reading& reading,
                                 const std::atomic<bool>* stop) {
    reading = {};
    if (raised(stop) || !fit(lines_ + kSlack))
        return false;
    return step(bytes, known, known + want, &read, reading, stop);
}

void LineIndexer::scanPart(const char* bytes, Part& part, const PieceRead* read,
                           const std::atomic<bool>* stop) {
    part.end = part.readFrom;
    part.scanned = part.scanFrom;
    bool lookForHigh = !highFound_;
    while (part.end < part.to && !raised(stop)) {
        const std::uint64_t want = std::min(cuts_.pieceBytes, part.to - part.end);
        std::uint64_t got = want;
        if (read != nullptr) {
            const std::int64_t put = (*read)(part.end, want);
            if (put < 0) {
                part.error = static_cast<int>(-put);
                return;
            }
            got = static_cast<std::uint64_t>(put);
        }
        part.end += got;
        if (!ended_ && !part.nul) {
            // The piece's bytes not scanned yet, up to its first NUL; a CR at their end waits
            // for the byte after it.
            const std::uint64_t from = part.scanned;
            const auto* nul =
                static_cast<const char*>(std::memchr(bytes + from, 0, part.end - from));
            const std::uint64_t stopAt =
                nul != nullptr ? static_cast<std::uint64_t>(nul - bytes) : part.end;
            if (lookForHigh) {
                const std::uint64_t high = from + firstHighByte(bytes + from, stopAt - from);
                if (high < stopAt) {
                    part.high = high;
                    lookForHigh = false;
                }
            }
            const std::uint64_t cut =
                nul == nullptr && stopAt > from && bytes[stopAt - 1] == '\r' ? stopAt - 1 : stopAt;
            PageBuffer& list = *part.list;
            const std::uint64_t room = list.capacity() / sizeof(std::uint64_t);
            if (part.breaks + (cut - from) > room) {
                PageBuffer bigger(std::max(room * 2, part.breaks + (cut - from) + kLeastListRoom) *
                                  sizeof(std::uint64_t));
                if (!bigger) {
                    part.outOfMemory = true;
                    return;
                }
                if (part.breaks > 0)
                    std::memcpy(bigger.as<std::uint64_t>(), list.as<std::uint64_t>(),
                                part.breaks * sizeof(std::uint64_t));
                list = std::move(bigger);
            }
            part.breaks += indexBreaks(bytes + from, cut - from,
                                       list.as<std::uint64_t>() + part.breaks, cut - from, from);
            part.scanned = cut;
            part.nul = nul != nullptr;
        }
        if (got < want)
            return;
    }
}

LineIndexer::Tally LineIndexer::tallyAfter(const char* bytes, const Tally& before, Part& part) {
    Tally after = before;
    if (before.bytesEnded)
        return after;
    if (part.error != 0 || part.outOfMemory) {
        after.error = part.error;
        after.outOfMemory = part.outOfMemory;
        after.bytesEnded = true;
        return after;
    }
    after.got += part.end - part.readFrom;
    after.bytesEnded = part.end < part.to;
    if (!before.placing)
        return after;
    if (before.at < part.scanFrom) {
        // A CR at the end of the part before: its next byte, if known, tells it.
        if (part.end == part.scanFrom) {
            after.placing = false;
            return after;
        }
        part.crBefore = bytes[part.scanFrom] != '\n';
    }
    part.placed = true;
    part.firstBreak = before.breaks + (part.crBefore ? 1 : 0);
    after.breaks = part.firstBreak + part.breaks;
    after.at = part.scanned;
    if (after.high == UINT64_MAX)
        after.high = part.high;
    after.nul = part.nul;
    after.placing = !part.nul;
    return after;
}

void LineIndexer::write(Part& part, std::uint64_t* entries, std::uint64_t capacity) const {
    const std::uint64_t first = lines_ + 1 + part.firstBreak;
    if (!part.placed || !roomFor(part.firstBreak + part.breaks, capacity))
        return;
    if (part.crBefore)
        entries[first - 1] = part.scanFrom;
    if (part.breaks > 0)
        std::memcpy(entries + first, part.list->as<std::uint64_t>(),
                    part.breaks * sizeof(std::uint64_t));
}

bool LineIndexer::step(const char* bytes, std::uint64_t readFrom, std::uint64_t to,
                       const PieceRead* read, Reading& reading, const std::atomic<bool>* stop) {
    const std::uint64_t count =
        std::clamp<std::uint64_t>((to - readFrom) / cuts_.partBytes, 1, partThreads(kEveryCore));
    if (partBreaks_.size() < count)
        partBreaks_.resize(count);
    std::vector<Part> parts(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        Part& part = parts[k];
        part.readFrom = readFrom + (to - readFrom) / count * k;
        part.to = k + 1 == count ? to : readFrom + (to - readFrom) / count * (k + 1);
        part.scanFrom = k == 0 ? scanned_ : part.readFrom;
        part.list = &partBreaks_[k];
    }
    // Once the content has ended the parts only read.
    Tally start;
    start.at = scanned_;
    start.placing = !ended_;
    std::uint64_t* entries = index_->entries();
    const std::uint64_t capacity = index_->capacity();
    // Each part, once scanned, waits for the tally of the parts before it (those on this thread
    // for want of one of their own run in order, so none waits on a later one), hands its own on,
    // and writes its breaks to their place while the next parts tally.
    runParts(count, [&](std::size_t k) {
        Part& part = parts[k];
        try {
            scanPart(bytes, part, read, stop);
            if (k > 0)
                parts[k - 1].tallied.wait(false, std::memory_order_acquire);
            part.tally = tallyAfter(bytes, k == 0 ? start : parts[k - 1].tally, part);
        } catch (...) {
            part.tally.bytesEnded = true;
            part.tally.placing = false;
            part.tallied.store(true, std::memory_order_release);
            part.tallied.notify_one();
            throw;
        }
        part.tallied.store(true, std::memory_order_release);
        part.tallied.notify_one();
        write(part, entries, capacity);
    });
    if (raised(stop))
        return false;
    const Tally& tally = parts.back().tally;
    if (tally.error != 0) {
        reading.error = tally.error;
        return true;
    }
    if (tally.outOfMemory)
        return false;
    reading.got = tally.got;
    reading.cutShort = tally.bytesEnded;
    if (ended_)
        return true;
    if (!roomFor(tally.breaks, capacity)) {
        // The breaks did not all fit: in a bigger block, each part writes them again.
        if (!fit(lines_ + tally.breaks + kSlack))
            return false;
        entries = index_->entries();
        runParts(count, [&](std::size_t k) { write(parts[k], entries, index_->capacity()); });
    }
    lines_ += tally.breaks;
    indexed_ = entries[lines_];
    scanned_ = tally.at;
    if (!highFound_ && tally.high != UINT64_MAX) {
        highFound_ = true;
        firstHigh_ = tally.high;
    }
    // What lies after the first NUL is no content.
    if (tally.nul)
        endAt(tally.at);
    return true;
}

void LineIndexer::endAt(std::uint64_t end) {
    std::uint64_t* entries = index_->entries();
    // A last line without a break ends there, a CR left unscanned at its end with it.
    if (indexed_ < end) {
        ++lines_;
        entries[lines_] = end;
    }
    indexed_ = end;
    scanned_ = end;
    ended_ = true;
    entries[lines_] = end;
}

}  // namespace narrowby
