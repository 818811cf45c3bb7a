#include "core/store/line_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/parallel_parts.h"
#include "core/store/line_breaks.h"
#include "core/text/ascii.h"

namespace narrowby {
namespace {

// A part is worth a thread's start from this size on.
constexpr std::uint64_t kPartBytes = 1u << 20;

bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Just after the last line break in [from, known) whose every byte is known: an LF, or a CR whose
// next byte is known (and no LF, or the LF would be the break found); `from` when there is none.
std::uint64_t afterLastBreak(const char* data, std::uint64_t from, std::uint64_t known) {
    if (known <= from)
        return from;
    const auto* lf = static_cast<const char*>(::memrchr(data + from, '\n', known - from));
    std::uint64_t end = lf ? static_cast<std::uint64_t>(lf - data) + 1 : from;
    if (known - end >= 2) {
        const auto* cr = static_cast<const char*>(::memrchr(data + end, '\r', known - 1 - end));
        if (cr != nullptr)
            end = static_cast<std::uint64_t>(cr - data) + 1;
    }
    return end;
}

// One part's first pass: its breaks before its first NUL, that NUL, its first byte of 0x80 or
// more.
struct PartCount {
    std::uint64_t from = 0;
    std::uint64_t to = 0;  // the part's end, or its first NUL
    std::uint64_t breaks = 0;
    bool nul = false;
    std::uint64_t high = UINT64_MAX;  // past `to`: none
};

}  // namespace

LineIndexer::LineIndexer(std::shared_ptr<IndexBlock> index, std::uint64_t lines, std::uint64_t from)
    : index_(index != nullptr ? std::move(index) : std::make_shared<IndexBlock>()),
      lines_(lines),
      indexed_(from) {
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
    if (!fit(lines_ + 2))
        return false;
    const std::uint64_t from = indexed_;
    const std::uint64_t to = atEnd ? known : afterLastBreak(bytes, from, known);
    if (to <= from && !atEnd)
        return true;

    // The parts, each after a line break.
    const std::uint64_t threads = partThreads();
    const std::uint64_t count = std::clamp<std::uint64_t>((to - from) / kPartBytes, 1, threads);
    std::vector<PartCount> parts(count);
    std::uint64_t at = from;
    for (std::uint64_t k = 0; k < count; ++k) {
        parts[k].from = at;
        at = k + 1 == count
                 ? to
                 : std::max(at, afterBreak(bytes, to, from + (to - from) / count * (k + 1)));
        parts[k].to = at;
    }
    // First pass: each part's breaks up to its first NUL, and its first byte of 0x80 or more.
    runParts(count, [&](std::size_t k) {
        PartCount& part = parts[k];
        bool high = false;
        std::uint64_t nul = 0;
        part.breaks = countLineEndsToNul(bytes + part.from, part.to - part.from, nul,
                                         highFound_ ? nullptr : &high);
        if (high)
            part.high = part.from + firstHighByte(bytes + part.from, nul);
        if (part.from + nul < part.to) {
            part.nul = true;
            part.to = part.from + nul;
        }
        if (part.high > part.to)
            part.high = part.to;
    });
    if (raised(stop))
        return false;
    // What lies after the first NUL is no content.
    std::uint64_t used = count;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (parts[k].nul) {
            used = k + 1;
            break;
        }
    }
    std::uint64_t breaks = 0;
    std::vector<std::uint64_t> firstEntry(used);
    for (std::uint64_t k = 0; k < used; ++k) {
        firstEntry[k] = lines_ + 1 + breaks;
        breaks += parts[k].breaks;
        if (!highFound_ && parts[k].high < parts[k].to) {
            highFound_ = true;
            firstHigh_ = parts[k].high;
        }
    }
    if (!fit(lines_ + breaks + 3))
        return false;
    std::uint64_t* entries = index_->entries();
    // Second pass: each part's line starts, straight into the index.
    runParts(used, [&](std::size_t k) {
        // A mapped file written meanwhile may read with fewer breaks than were counted: the
        // entries left stand at the part's end, so that every line still lies in the content.
        std::uint64_t* out = entries + firstEntry[k];
        const std::uint64_t wrote = indexBreaks(bytes + parts[k].from, parts[k].to - parts[k].from,
                                                out, parts[k].breaks, parts[k].from);
        std::fill(out + wrote, out + parts[k].breaks, parts[k].to);
    });
    if (raised(stop))
        return false;
    lines_ += breaks;
    const PartCount& last = parts[used - 1];
    indexed_ = last.to;
    ended_ = last.nul || atEnd;
    // A last line without a break ends where the content does.
    if (ended_ && indexed_ > entries[lines_]) {
        ++lines_;
        entries[lines_] = indexed_;
    }
    entries[lines_] = indexed_;
    return true;
}

}  // namespace narrowby
