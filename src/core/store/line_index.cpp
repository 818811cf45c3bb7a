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

// One part of a step: the bytes it reads and scans, and what it found there.
struct LineIndexer::Part {
    std::uint64_t readFrom = 0;  // its range: [readFrom, to)
    std::uint64_t to = 0;
    std::uint64_t scanFrom = 0;  // readFrom, or before it for the first part: the bytes not scanned
    bool scan = true;            // false once the content has ended: the part only reads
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
    bool crBefore = false;  // a CR just before its range, which no LF follows, ends a line
};

LineIndexer::LineIndexer(std::shared_ptr<IndexBlock> index, std::uint64_t lines, std::uint64_t from,
                         IndexCuts cuts)
    : index_(index != nullptr ? std::move(index) : std::make_shared<IndexBlock>()),
      cuts_(cuts),
      lines_(lines),
      indexed_(from),
      scanned_(from) {
    if (index_->capacity() > lines_)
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
    if (!fit(lines_ + 3))
        return false;
    Reading reading;
    if (known > scanned_ && !step(bytes, scanned_, known, nullptr, reading, stop))
        return false;
    if (atEnd && !ended_) {
        if (!fit(lines_ + 3))
            return false;
        endAt(known);
    }
    return true;
}

bool LineIndexer::readAndAdvance(const char* bytes, std::uint64_t known, std::uint64_t want,
                                 const PieceRead& read, Reading& reading,
                                 const std::atomic<bool>* stop) {
    reading = {};
    if (raised(stop) || !fit(lines_ + 3))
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
        if (part.scan && !part.nul) {
            // The piece's bytes not scanned yet, up to its first NUL; a CR at their end waits
            // for the byte after it.
            const std::uint64_t from = part.scanned;
            const auto* nul = static_cast<const char*>(std::memchr(bytes + from, 0, part.end - from));
            const std::uint64_t stopAt = nul != nullptr ? static_cast<std::uint64_t>(nul - bytes) : part.end;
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

bool LineIndexer::step(const char* bytes, std::uint64_t readFrom, std::uint64_t to,
                       const PieceRead* read, Reading& reading, const std::atomic<bool>* stop) {
    const std::uint64_t count =
        std::clamp<std::uint64_t>((to - readFrom) / cuts_.partBytes, 1, partThreads());
    if (partBreaks_.size() < count)
        partBreaks_.resize(count);
    std::vector<Part> parts(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        Part& part = parts[k];
        part.readFrom = readFrom + (to - readFrom) / count * k;
        part.to = k + 1 == count ? to : readFrom + (to - readFrom) / count * (k + 1);
        part.scanFrom = k == 0 ? scanned_ : part.readFrom;
        part.scan = !ended_;
        part.list = &partBreaks_[k];
    }
    runParts(count, [&](std::size_t k) { scanPart(bytes, parts[k], read, stop); });
    if (raised(stop))
        return false;
    // The parts whose bytes are known: up to the first that read short.
    std::uint64_t used = 0;
    for (const Part& part : parts) {
        if (part.error != 0) {
            reading.error = part.error;
            return true;
        }
        if (part.outOfMemory)
            return false;
        reading.got += part.end - part.readFrom;
        ++used;
        if (part.end < part.to) {
            reading.cutShort = true;
            break;
        }
    }
    if (ended_)
        return true;

    // The parts whose breaks are content, up to the first NUL; each one's first entry.
    std::uint64_t at = scanned_;  // where every break before is placed
    std::uint64_t breaks = 0;
    std::vector<std::uint64_t> firstEntry;
    firstEntry.reserve(used);
    for (std::uint64_t k = 0; k < used; ++k) {
        Part& part = parts[k];
        if (k > 0 && at < part.scanFrom) {
            // A CR at the end of the part before: its next byte, if known, tells it.
            if (part.end == part.scanFrom)
                break;
            part.crBefore = bytes[part.scanFrom] != '\n';
            breaks += part.crBefore ? 1 : 0;
        }
        firstEntry.push_back(lines_ + 1 + breaks);
        breaks += part.breaks;
        at = part.scanned;
        if (!highFound_ && part.high != UINT64_MAX) {
            highFound_ = true;
            firstHigh_ = part.high;
        }
        if (part.nul)
            break;
    }
    if (!fit(lines_ + breaks + 3))
        return false;
    std::uint64_t* entries = index_->entries();
    runParts(firstEntry.size(), [&](std::size_t k) {
        const Part& part = parts[k];
        if (part.crBefore)
            entries[firstEntry[k] - 1] = part.scanFrom;
        if (part.breaks > 0)
            std::memcpy(entries + firstEntry[k], part.list->as<std::uint64_t>(),
                        part.breaks * sizeof(std::uint64_t));
    });
    lines_ += breaks;
    indexed_ = entries[lines_];
    scanned_ = at;
    if (parts[firstEntry.size() - 1].nul) {
        // What lies after the first NUL is no content.
        endAt(at);
    }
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
