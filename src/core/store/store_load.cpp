// The loads of a LineStore: a file or a stream read (or mapped), converted where it is UTF-16,
// decoded where it is compressed, and indexed, in steps (line_index.h), each step handing out the
// store as far as it is read (LoadOptions::prefixes).
//
// The steps grow from a megabyte to 64 MB (a plain file's to 256 MB): the first lines of any file
// are indexed, and may be searched, within milliseconds, and big files pay for few steps. A stop is
// heard between two pieces of a step. The code page is known from the first 64 KiB (a byte-order
// mark, UTF-16 by its NULs) or once the part detection reads is indexed (code_page_detect.h); until
// then only the lines before the first byte of 0x80 or more are handed out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel_parts.h"
#include "core/store/decompressor.h"
#include "core/store/growth_proof.h"
#include "core/store/memory_budget.h"
#include "core/store/store_load.h"

namespace narrowby {

LoadResult StoreLoad::file(const std::string& path) {
    RegularFile file(path);
    switch (file.state()) {
        case RegularFile::State::CannotOpen:
            return failure(LoadFailure::CannotOpen, name_, std::strerror(file.error()));
        case RegularFile::State::NotRegular:
            return failure(LoadFailure::NotRegular, name_, "not a regular file");
        case RegularFile::State::Open:
            break;
    }
    const std::uint64_t size = file.size();
    report(0, size);
    std::string head(std::min<std::uint64_t>(size, kUtf16Evidence), '\0');
    const std::int64_t got = file.readAt(0, head.data(), head.size());
    if (got < 0)
        return failure(LoadFailure::ReadError, name_, std::strerror(static_cast<int>(-got)));
    head.resize(static_cast<std::size_t>(got));
    const Compression compression = compressionOf(head);
    if (compression != Compression::None) {
        const std::unique_ptr<ByteSource> source =
            decompressingSource(file.descriptor(), compression, head);
        if (::lseek(file.descriptor(), static_cast<off_t>(head.size()), SEEK_SET) < 0)
            return failure(LoadFailure::ReadError, name_, std::strerror(errno));
        readFrom_ = &file;
        return streamed(*source, size);
    }
    utf16_ = options_.choice ? *options_.choice == CodePageId::Utf16 : showsUtf16(head);
    layout_ = utf16Layout(head);
    const bool fits =
        options_.keeping == ByteKeeping::Copy ||
        (options_.keeping == ByteKeeping::Auto && copyFits(size, options_.held, memoryFigures()));
    if (utf16_) {
        // The converted text is memory of the store's own: the file's bytes are only read, from
        // a mapping where it can be made.
        std::optional<FileMapping> raw =
            size > 0 ? FileMapping::map(::dup(file.descriptor()), size) : std::nullopt;
        readFrom_ = &file;
        if (raw) {
            readThrough_ = &*raw;
            return converted(raw->data(), raw->size());
        }
        std::string copy(size, '\0');
        const std::int64_t read = file.readAt(0, copy.data(), size);
        if (read < 0)
            return failure(LoadFailure::ReadError, name_, std::strerror(static_cast<int>(-read)));
        return converted(copy.data(), static_cast<std::uint64_t>(read));
    }
    fromFile_ = true;
    device_ = file.device();
    inode_ = file.inode();
    return plain(file, !fits);
}

LoadResult StoreLoad::stream(int fd) {
    const std::unique_ptr<ByteSource> plainBytes = plainSource(fd);
    // The first bytes tell a compressed stream (xz's mark is the longest).
    std::string head(kCompressionMark, '\0');
    std::uint64_t got = 0;
    while (got < head.size()) {
        const ByteSource::Read read = plainBytes->read(head.data() + got, head.size() - got);
        if (!read.error.empty())
            return failure(LoadFailure::ReadError, name_, read.error);
        if (read.count == 0)
            break;
        got += read.count;
    }
    head.resize(got);
    const Compression compression = compressionOf(head);
    if (compression != Compression::None) {
        const std::unique_ptr<ByteSource> decoded = decompressingSource(fd, compression, head);
        return streamed(*decoded, 0);
    }
    // The head read goes first, then the rest of the stream.
    class Rest final : public ByteSource {
      public:
        Rest(std::string head, ByteSource& rest) : head_(std::move(head)), rest_(rest) {}
        Read read(char* into, std::uint64_t capacity) override {
            if (at_ < head_.size()) {
                const std::uint64_t n = std::min<std::uint64_t>(capacity, head_.size() - at_);
                std::memcpy(into, head_.data() + at_, n);
                at_ += n;
                return {n, {}};
            }
            return rest_.read(into, capacity);
        }
        std::uint64_t consumed() const override { return rest_.consumed(); }

      private:
        std::string head_;
        std::size_t at_ = 0;
        ByteSource& rest_;
    } rest(std::move(head), *plainBytes);
    return streamed(rest, 0);
}

LoadResult StoreLoad::text(std::string_view content) {
    utf16_ = options_.choice ? *options_.choice == CodePageId::Utf16
                             : showsUtf16(content.substr(0, kUtf16Evidence));
    layout_ = utf16Layout(content.substr(0, kUtf16Evidence));
    if (utf16_)
        return converted(content.data(), content.size());
    text_ = into_.bytesFor(content.size());
    if (!text_)
        return outOfMemory();
    if (!content.empty())
        std::memcpy(text_->writable(), content.data(), content.size());
    known_ = content.size();
    if (!indexStep(true))
        return gaveUp();
    return finish();
}

LoadResult StoreLoad::plain(RegularFile& file, bool mapIt) {
    const std::uint64_t size = file.size();
    if (mapIt && size > 0) {
        std::optional<FileMapping> mapping = FileMapping::map(::dup(file.descriptor()), size);
        if (mapping) {
            proof_ = std::make_shared<const std::string>(growthProof(mapping->data(), size));
            text_ = std::make_shared<ByteBlock>();
            text_->mapped = std::move(mapping);
        }
    }
    const bool mapped = text_ != nullptr;
    if (!mapped) {
        readFrom_ = &file;
        text_ = into_.bytesFor(size);
        if (!text_)
            return outOfMemory();
    }
    enter(LoadPhase::Indexing);
    if (!mapped)
        return copied(file);
    bool atEnd = size == 0;
    for (std::uint64_t step = kFirstStep; !atEnd; step = nextPlainStep(step)) {
        if (stopped())
            return stoppedLoad();
        const std::uint64_t want = std::min(step, size - known_);
        text_->mapped->willRead(known_ + want, nextPlainStep(step));
        known_ += want;
        atEnd = known_ == size;
        report(known_, size);
        if (!indexStep(atEnd))
            return gaveUp();
        reserveIndex(size, atEnd);
    }
    return finish();
}

void StoreLoad::reserveIndex(std::uint64_t size, bool atEnd) {
    // The index is made room for at once, by the lines of the first step.
    if (known_ == std::min(kFirstStep, size) && !atEnd && indexer_.lineCount() > 0)
        indexer_.reserve(size / (known_ / indexer_.lineCount()) / 8 * 9 + (1u << 16));
}

LoadResult StoreLoad::copied(RegularFile& file) {
    // Each piece is read straight into the store's bytes and indexed while still in the cache; a
    // file that shrank meanwhile ends at the first short read.
    const std::uint64_t size = file.size();
    char* into = text_->writable();
    const LineIndexer::PieceRead read = [&](std::uint64_t at, std::uint64_t bytes) {
        return file.readAt(at, into + at, bytes);
    };
    for (std::uint64_t step = kFirstStep;; step = nextPlainStep(step)) {
        if (stopped())
            return stoppedLoad();
        LineIndexer::Reading reading;
        if (!indexer_.readAndAdvance(text_->data(), known_, std::min(step, size - known_), read,
                                     reading, stop()))
            return gaveUp();
        if (reading.error != 0)
            return failure(LoadFailure::ReadError, name_, std::strerror(reading.error));
        known_ += reading.got;
        const bool atEnd = reading.cutShort || known_ == size;
        report(known_, size);
        if (!indexStep(atEnd))
            return gaveUp();
        reserveIndex(size, atEnd);
        if (atEnd)
            return finish();
    }
}

LoadResult LineStore::load(const std::string& path, CodePageChoice choice, LoadProgress* progress) {
    LoadOptions options;
    options.choice = choice;
    options.progress = progress;
    return load(path, options);
}

LoadResult LineStore::load(const std::string& path, const LoadOptions& options) {
    return StoreLoad(*this, path, options).file(path);
}

LoadResult LineStore::loadStream(int fd, const std::string& name, const LoadOptions& options) {
    return StoreLoad(*this, name, options).stream(fd);
}

LoadResult LineStore::assign(std::string_view content, CodePageChoice choice) {
    LoadOptions options;
    options.choice = choice;
    return StoreLoad(*this, "text", options).text(content);
}

}  // namespace narrowby
