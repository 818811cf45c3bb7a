// The steps of a load: what is known indexed, the code page chosen once the part detection reads
// is in, and the store handed out as far as it may be, then whole once everything is read.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/store/growth_proof.h"
#include "core/store/store_load.h"

namespace narrowby {

bool StoreLoad::indexStep(bool atEnd) {
    if (!indexer_.advance(text_->data(), known_, atEnd, stop()))
        return false;
    choose();
    if (!options_.prefixes)
        return true;
    LineIndex lines = indexer_.lineCount();
    const CodePage* codePage = nullptr;
    if (utf16_) {
        codePage = &CodePage::get(CodePageId::Utf8);
    } else if (options_.choice) {
        codePage = &CodePage::get(*options_.choice);
    } else if (chosen_) {
        codePage = &CodePage::get(chosen_->codePage);
    } else {
        // Lines before the first byte of 0x80 or more read alike in every code page.
        codePage = &CodePage::get(CodePageId::Cp932);
        if (indexer_.firstHigh() < indexer_.indexed()) {
            const std::uint64_t* entries = indexer_.index()->entries();
            lines =
                static_cast<LineIndex>(
                    std::upper_bound(entries, entries + lines, indexer_.firstHigh()) - entries) -
                1;
        }
    }
    if (lines > handedOut_ && !atEnd) {
        // Bytes read while an editor saved over the file may be part old, part new: no line of
        // them is shown, as none of them is taken at the end.
        if (readFrom_ != nullptr && !stillAsRead()) {
            changedMeanwhile_ = true;
            return false;
        }
        handedOut_ = lines;
        options_.prefixes(storeOf(lines, *codePage));
    }
    return true;
}

void StoreLoad::choose() {
    if (utf16_ || options_.choice || chosen_)
        return;
    const char* data = text_->data();
    const std::uint64_t indexed = indexer_.indexed();
    const std::string_view content(data, indexed);
    if (!indexer_.ended()) {
        // A UTF-8 mark decides at once; otherwise the part detection reads must be indexed.
        if (content.starts_with("\xEF\xBB\xBF")) {
            chosen_ = CodePageDetection{CodePageId::Utf8, true};
            return;
        }
        if (indexer_.firstHigh() >= indexed || indexed <= detectionReach(indexer_.firstHigh()))
            return;
    }
    chosen_ = detectCodePage(content, indexer_.firstHigh());
}

LineStore StoreLoad::storeOf(LineIndex lines, const CodePage& codePage) const {
    LineStore store;
    store.point(text_, indexer_.index());
    store.lineCount_ = lines;
    store.contentSize_ = indexer_.index()->entries()[lines];
    store.fileSize_ = store.contentSize_;
    store.codePage_ = &codePage;
    store.fileBytes_ = !utf16_;
    store.holdsFile_ = true;
    store.firstHigh_ = std::min(indexer_.firstHigh(), store.contentSize_);
    return store;
}

bool StoreLoad::stillAsRead() const {
    if (readThrough_ != nullptr && readThrough_->lost())
        return false;
    if (readFrom_->unchanged())
        return true;
    // A log written to while it is read only grew: its bytes as opened are what was read, proven
    // as a reload by the new bytes alone would prove them (growth_proof.h).
    return fromFile_ && onlyGrewPast(*readFrom_, known_, growthProof(text_->data(), known_));
}

LoadResult StoreLoad::finish() {
    // Bytes read while an editor saved over the file in place may be part old, part new: no line
    // of them is taken, and the previous lines stay as for any failed load.
    if (readFrom_ != nullptr && !stillAsRead())
        return changed();
    const CodePage& codePage =
        CodePage::get(utf16_            ? CodePageId::Utf8
                      : options_.choice ? *options_.choice
                                        : chosen_.value_or(CodePageDetection{}).codePage);
    LineStore store = storeOf(indexer_.lineCount(), codePage);
    store.fileSize_ = known_;
    store.detected_ = !options_.choice;
    store.evidence_ = utf16_ || (chosen_ && chosen_->evidence);
    // Lines with invalid bytes are counted where detection looks: every line that can hold one
    // when the part from the first byte of 0x80 on is small, otherwise its first 192 KiB.
    bool whole = true;
    store.invalidLines_ =
        utf16_ ? 0
               : countInvalidLines(detectionSample(store.content(), store.firstHigh_, whole),
                                   codePage.id());
    store.invalidLinesExact_ = whole;
    store.fromFile_ = fromFile_;
    store.device_ = device_;
    store.inode_ = inode_;
    store.proof_ = proof_;
    store.index_->usedBytes = store.fileSize_;
    store.index_->usedLines = store.lineCount_;
    // Only now, with everything read and indexed, are the previous lines replaced.
    store.spareBytes_ = std::move(into_.spareBytes_);
    into_ = std::move(store);
    return {};
}

}  // namespace narrowby
