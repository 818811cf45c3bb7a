// The loads that convert or take bytes as they come: UTF-16 units converted to UTF-8 in parts on
// every core, and a stream's (or compressed file's) bytes read into a text block that grows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/parallel_parts.h"
#include "core/store/memory_budget.h"
#include "core/store/store_load.h"

namespace narrowby {

bool StoreLoad::fitText(std::uint64_t bytes) {
    if (text_ != nullptr && text_->capacity() >= bytes)
        return true;
    auto bigger = std::make_shared<ByteBlock>();
    bigger->own =
        PageBuffer(std::max(bytes, text_ != nullptr ? text_->capacity() * 2 : kFirstStreamBlock));
    if (!bigger->own)
        return false;
    if (text_ != nullptr && known_ > 0)
        std::memcpy(bigger->writable(), text_->data(), known_);
    text_ = std::move(bigger);
    return true;
}

bool StoreLoad::convertAppend(std::string_view units) {
    const std::uint64_t parts = std::clamp<std::uint64_t>(units.size() >> 20, 1, partThreads());
    std::vector<std::uint64_t> cuts(parts + 1, 0);
    for (std::uint64_t k = 1; k < parts; ++k)
        cuts[k] = std::max(cuts[k - 1], utf16CutAt(units, units.size() / parts * k, layout_.order));
    cuts[parts] = units.size();
    // Each part is converted into a buffer of its own, kept from step to step and given back to
    // the system with the load: no step's conversion stays behind in the allocator's pools.
    if (partOut_.size() < parts)
        partOut_.resize(parts);
    std::vector<std::uint64_t> sizes(parts, 0);
    runParts(parts, [&](std::size_t k) {
        const std::string_view part = units.substr(cuts[k], cuts[k + 1] - cuts[k]);
        const std::uint64_t bound = utf8SizeBoundForUtf16(part.size());
        if (partOut_[k].capacity() < bound) {
            partOut_[k] = PageBuffer(std::max(bound, partOut_[k].capacity() * 2));
            if (!partOut_[k])
                return;  // out of memory: the buffer stays empty
        }
        sizes[k] = convertUtf16Units(part, layout_.order, partOut_[k].as<char>());
    });
    std::uint64_t total = 0;
    for (std::uint64_t k = 0; k < parts; ++k) {
        if (!partOut_[k])
            return false;
        total += sizes[k];
    }
    if (!fitText(known_ + total))
        return false;
    // The parts are copied in on their threads too: the text's pages are first touched there.
    std::vector<std::uint64_t> at(parts, known_);
    for (std::uint64_t k = 1; k < parts; ++k)
        at[k] = at[k - 1] + sizes[k - 1];
    char* text = text_->writable();
    runParts(parts,
             [&](std::size_t k) { std::memcpy(text + at[k], partOut_[k].as<char>(), sizes[k]); });
    known_ += total;
    return true;
}

LoadResult StoreLoad::converted(const char* raw, std::uint64_t size) {
    enter(LoadPhase::Converting);
    const std::string_view units(raw + std::min<std::uint64_t>(layout_.mark, size),
                                 size - std::min<std::uint64_t>(layout_.mark, size));
    text_ = std::make_shared<ByteBlock>();
    text_->own = PageBuffer(utf8SizeBoundForUtf16(units.size()));
    if (!text_->own)
        return outOfMemory();
    std::uint64_t from = 0;
    bool atEnd = units.empty();
    for (std::uint64_t step = kFirstStep; !atEnd; step = nextStep(step)) {
        if (stopped())
            return stoppedLoad();
        const std::uint64_t to = from + step >= units.size()
                                     ? units.size()
                                     : utf16CutAt(units, from + step, layout_.order);
        if (!convertAppend(units.substr(from, to - from)))
            return outOfMemory();
        from = to;
        atEnd = from == units.size();
        report(from + layout_.mark, size);
        if (!indexStep(atEnd))
            return gaveUp();
    }
    if (units.empty() && !indexStep(true))
        return gaveUp();
    return finish();
}

LoadResult StoreLoad::streamed(ByteSource& source, std::uint64_t total) {
    enter(LoadPhase::Reading);
    // The first 64 KiB (or all, when there is less) tell UTF-16 and its byte order; a code page
    // chosen other than UTF-16 needs no evidence, so a slow pipe's first lines come at once.
    std::string raw;
    raw.resize(kUtf16Evidence);
    std::uint64_t rawSize = 0;
    bool atEnd = false;
    std::string error;
    const bool plainChosen = options_.choice && *options_.choice != CodePageId::Utf16;
    const std::uint64_t enough = plainChosen ? 1 : kUtf16Evidence;
    while (rawSize < enough && !atEnd && error.empty()) {
        const ByteSource::Read read = source.read(raw.data() + rawSize, raw.size() - rawSize);
        rawSize += read.count;
        error = read.error;
        atEnd = read.count == 0 || !error.empty();
    }
    const std::string_view head(raw.data(), rawSize);
    utf16_ = options_.choice ? *options_.choice == CodePageId::Utf16 : showsUtf16(head);
    layout_ = utf16Layout(head);
    if (!fitText(std::max<std::uint64_t>(kFirstStreamBlock, total * 4)))
        return outOfMemory();
    std::uint64_t units = 0;  // raw bytes taken as UTF-16 units so far
    if (utf16_) {
        units = std::min<std::uint64_t>(layout_.mark, rawSize);
    } else {
        std::memcpy(text_->writable(), raw.data(), rawSize);
        known_ = rawSize;
    }
    for (std::uint64_t step = kFirstStep;; step = nextStep(step)) {
        if (stopped())
            return stoppedLoad();
        if (utf16_) {
            // Whole units, and never half of a surrogate pair, are converted before the end.
            const std::string_view pending(raw.data() + units, rawSize - units);
            const std::uint64_t take =
                atEnd ? pending.size() : utf16CutBefore(pending, layout_.order);
            if (!convertAppend(pending.substr(0, take)))
                return outOfMemory();
            raw.erase(0, units + take);
            rawSize -= units + take;
            units = 0;
        }
        // Bytes read before an error are handed out as lines read so far, never as a whole.
        if (!indexStep(atEnd && error.empty()))
            return gaveUp();
        report(source.consumed(), total);
        // A compressed file that reads as damaged may only have been written to meanwhile.
        if (!error.empty())
            return readFrom_ != nullptr && !stillAsRead()
                       ? changed()
                       : failure(LoadFailure::ReadError, name_, error);
        if (atEnd)
            break;
        // The next bytes, as many as a step takes or as the source has at hand.
        if (utf16_) {
            raw.resize(rawSize + step);
            const ByteSource::Read read = source.read(raw.data() + rawSize, step);
            rawSize += read.count;
            raw.resize(rawSize);
            error = read.error;
            atEnd = read.count == 0 || !error.empty();
        } else {
            if (!fitText(known_ + step))
                return outOfMemory();
            const ByteSource::Read read = source.read(text_->writable() + known_, step);
            known_ += read.count;
            error = read.error;
            atEnd = read.count == 0 || !error.empty();
        }
    }
    return finish();
}

}  // namespace narrowby
