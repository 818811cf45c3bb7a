// The store as a view of its blocks, and its growth at the end of its file (the loads themselves
// are store_load.cpp's).
#include "core/store/line_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/store/growth_proof.h"
#include "core/store/line_index.h"
#include "core/store/regular_file.h"
#include "core/store/store_blocks.h"
#include "core/text/ascii.h"
#include "core/text/code_page_detect.h"

namespace narrowby {
namespace {

LoadResult failure(LoadFailure kind, const std::string& path, const char* what) {
    return {kind, path + ": " + what};
}

// Room to grow left behind the bytes of a file.
std::uint64_t roomFor(std::uint64_t bytes) {
    return std::max<std::uint64_t>(bytes / 4, 1u << 20);
}

bool stopped(const LoadProgress* progress) {
    return progress != nullptr && progress->stop != nullptr &&
           progress->stop->load(std::memory_order_relaxed);
}

// Whether no other store shares `block`, with this thread's writes to it (and the pages given
// back) ordered after the last reads of the stores that let go of it on other threads.
template <typename Block>
bool soleOwner(const std::shared_ptr<Block>& block) {
    if (block == nullptr || block.use_count() != 1)
        return false;
        // use_count() is a relaxed load; the fence gives it acquire ordering. ThreadSanitizer does
        // not model fences (and GCC warns of them there).
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return true;
}

}  // namespace

LineStore::LineStore() : codePage_(&CodePage::get(CodePageId::Cp932)) {
    point(std::make_shared<ByteBlock>(), std::make_shared<IndexBlock>());
}

void LineStore::point(std::shared_ptr<ByteBlock> bytes, std::shared_ptr<IndexBlock> index) {
    bytes_ = std::move(bytes);
    index_ = std::move(index);
    data_ = bytes_->data();
    starts_ = index_->entries();
}

LineStore LineStore::over(std::string_view content, const std::uint64_t* starts,
                          LineIndex lineCount, const CodePage& codePage) {
    LineStore store;
    store.data_ = content.data();
    store.starts_ = starts;
    store.lineCount_ = lineCount;
    store.contentSize_ = content.size();
    store.fileSize_ = content.size();
    store.firstHigh_ = content.size();
    store.codePage_ = &codePage;
    return store;
}

std::shared_ptr<ByteBlock> LineStore::bytesFor(std::uint64_t bytes) {
    std::shared_ptr<ByteBlock> block = std::move(spareBytes_);
    if (!soleOwner(block) || block->mapped || block->own.capacity() < bytes) {
        block = std::make_shared<ByteBlock>();
        block->own = PageBuffer(bytes + roomFor(bytes));
        if (!block->own)
            return nullptr;
    }
    return block;
}

void LineStore::reuseMemoryOf(LineStore&& retired) {
    std::shared_ptr<ByteBlock> bytes = std::move(retired.bytes_);
    std::shared_ptr<IndexBlock> index = std::move(retired.index_);
    std::shared_ptr<ByteBlock> spareBytes = std::move(retired.spareBytes_);
    std::shared_ptr<IndexBlock> spareIndex = std::move(retired.spareIndex_);
    retired.clear();
    if (!soleOwner(bytes) || bytes->mapped || !bytes->own)
        bytes = std::move(spareBytes);
    if (soleOwner(bytes) && !bytes->mapped && bytes->own) {
        bytes->own.releaseLazily();
        spareBytes_ = std::move(bytes);
    }
    if (!soleOwner(index) || !index->starts)
        index = std::move(spareIndex);
    if (soleOwner(index) && index->starts) {
        index->starts.releaseLazily();
        spareIndex_ = std::move(index);
    }
}

LoadResult LineStore::loadAppended(const std::string& path, LineStore& grown,
                                   LoadProgress* progress) const {
    const LoadResult notAppended = failure(LoadFailure::NotAppended, path, "not an append");
    if (lineCount_ == 0 || contentSize_ != fileSize_ || !fileBytes_ || !fromFile_)
        return notAppended;
    RegularFile file(path);
    if (!grewInto(file) || (!mapped() && file.size() > bytes_->capacity()))
        return notAppended;
    // One load at a time extends the blocks, and only from their end.
    bool idle = false;
    if (!index_->extending.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return notAppended;
    struct Release {
        IndexBlock& index;
        ~Release() { index.extending.store(false, std::memory_order_release); }
    } release{*index_};
    if (index_->usedBytes != fileSize_ || index_->usedLines != lineCount_)
        return notAppended;

    const std::uint64_t added = file.size() - fileSize_;
    if (progress != nullptr)
        progress->total.store(added, std::memory_order_relaxed);
    std::shared_ptr<ByteBlock> bytes = bytes_;
    std::shared_ptr<const std::string> proof = proof_;
    std::uint64_t got = 0;
    if (mapped()) {
        // The grown file is mapped again, whole; earlier stores keep the mapping they read.
        std::optional<FileMapping> mapping =
            FileMapping::map(::dup(file.descriptor()), file.size());
        if (!mapping)
            return notAppended;
        got = std::min(mapping->size(), file.size()) - fileSize_;
        proof = std::make_shared<const std::string>(growthProof(mapping->data(), mapping->size()));
        bytes = std::make_shared<ByteBlock>();
        bytes->mapped = std::move(mapping);
    } else {
        char* into = bytes_->writable() + fileSize_;
        for (std::uint64_t done = 0; done < added;) {
            if (stopped(progress))
                return failure(LoadFailure::Stopped, path, "stopped");
            const std::int64_t n = file.readAt(fileSize_ + done, into + done,
                                               std::min<std::uint64_t>(added - done, 8u << 20));
            if (n < 0)
                return failure(LoadFailure::ReadError, path, std::strerror(static_cast<int>(-n)));
            done += static_cast<std::uint64_t>(n);
            got = done;
            if (progress != nullptr)
                progress->done.store(done, std::memory_order_relaxed);
            if (n == 0)
                break;
        }
    }
    const char* data = bytes->data();
    const std::uint64_t size = fileSize_ + got;
    const char* nul =
        static_cast<const char*>(std::memchr(data + fileSize_, 0, static_cast<std::size_t>(got)));
    const std::uint64_t contentSize = nul ? static_cast<std::uint64_t>(nul - data) : size;
    // A code page chosen automatically is chosen again as a whole load of the grown file would
    // choose it, on the same bytes (detection looks at the part from the first byte of 0x80 on,
    // and at every other byte's NUL where a NUL cuts the content short); another answer needs the
    // whole file read in that one.
    const std::uint64_t firstHigh =
        firstHigh_ < contentSize_
            ? firstHigh_
            : fileSize_ + firstHighByte(data + fileSize_, contentSize - fileSize_);
    bool evidence = evidence_;
    if (detected_) {
        const CodePageDetection detection =
            detectFileCodePage(std::string_view(data, size), contentSize, firstHigh);
        if (detection.codePage != codePage_->id())
            return notAppended;
        evidence = detection.evidence;
    }

    // The last line is split again with the new bytes: it may have had no break, or a CR whose
    // LF only now arrived. Entries up to it stay as they are; earlier copies never read the ones
    // after their last line. Lines that do not fit the block go to a bigger one, which only the
    // grown store reads.
    const std::uint64_t lastStart = starts_[lineCount_ - 1];
    LineIndexer tailIndex(index_, lineCount_ - 1, lastStart);
    if (!tailIndex.advance(data, contentSize, true, nullptr))
        return notAppended;
    const std::shared_ptr<IndexBlock> index = tailIndex.index();
    const LineIndex lines = tailIndex.lineCount();
    const std::uint64_t tail = contentSize - lastStart;

    // The last line is counted again with what was added to it.
    const std::uint64_t invalidLines =
        invalidLines_ -
        countInvalidLines(std::string_view(data + lastStart, fileSize_ - lastStart),
                          codePage_->id()) +
        countInvalidLines(std::string_view(data + lastStart, tail), codePage_->id());

    grown = *this;
    grown.point(std::move(bytes), index);
    grown.spareBytes_.reset();
    grown.spareIndex_.reset();
    grown.proof_ = proof_ ? std::move(proof) : nullptr;
    grown.fileSize_ = size;
    grown.contentSize_ = contentSize;
    grown.lineCount_ = lines;
    grown.evidence_ = evidence;
    grown.firstHigh_ = firstHigh;
    grown.invalidLines_ = invalidLines;
    // The bytes are shared whichever index block the lines went to: the block of the store it
    // grew from is used up to the same end, so that no store on it grows into them again.
    index_->usedBytes = size;
    index_->usedLines = lines;
    index->usedBytes = size;
    index->usedLines = lines;
    return {};
}

void LineStore::clear() {
    point(std::make_shared<ByteBlock>(), std::make_shared<IndexBlock>());
    fileSize_ = 0;
    contentSize_ = 0;
    lineCount_ = 0;
    holdsFile_ = false;
    fromFile_ = false;
    proof_.reset();
}

std::optional<CodePageId> LineStore::fileCodePage() const {
    if (!holdsFile_)
        return std::nullopt;
    return fileBytes_ ? codePage_->id() : CodePageId::Utf16;
}

std::optional<CodePageNote> LineStore::codePageNote() const {
    if (!holdsFile_)
        return std::nullopt;
    return CodePageNote{*fileCodePage(), invalidLines_, invalidLinesExact_};
}

std::string_view LineStore::line(LineIndex index) const {
    return lineBefore(data_ + starts_[index], data_ + lineOffset(index + 1));
}

LineIndex LineStore::lineAt(std::uint64_t offset, LineIndex from) const {
    return static_cast<LineIndex>(std::upper_bound(starts_ + from, starts_ + lineCount_, offset) -
                                  starts_) -
           1;
}

bool LineStore::mapped() const {
    return bytes_->mapped.has_value();
}

bool LineStore::unchanged() const {
    return !bytes_->mapped || bytes_->mapped->unchanged();
}

bool LineStore::grewInto(RegularFile& file) const {
    if (!fromFile_ || file.state() != RegularFile::State::Open || file.device() != device_ ||
        file.inode() != inode_ || file.size() <= fileSize_)
        return false;
    // A mapped file is proven against its bytes as they were when mapped; a copy against itself.
    const std::string ownProof = proof_ ? std::string() : growthProof(data_, fileSize_);
    return onlyGrewPast(file, fileSize_, proof_ ? *proof_ : ownProof);
}

bool LineStore::stillReadIn(const std::string& path) const {
    if (unchanged())
        return true;
    RegularFile file(path);
    return grewInto(file);
}

bool LineStore::cutShort() const {
    return bytes_->mapped && bytes_->mapped->cutShort();
}

std::uint64_t LineStore::ownBytes() const {
    return bytes_->mapped ? 0 : fileSize_;
}

}  // namespace narrowby
