// The loads of a LineStore: a file or a stream read (or mapped), converted where it is UTF-16,
// decoded where it is compressed, and indexed, in steps (line_index.h), each step handing out the
// store as far as it is read (LoadOptions::prefixes).
//
// The steps grow from a megabyte to 64 MB: the first lines of any file are indexed, and may be
// searched, within milliseconds, and big files pay for few steps. Between two steps a stop is
// heard. The code page is known from the first 64 KiB (a byte-order mark, UTF-16 by its NULs) or
// once the part detection reads is indexed (code_page_detect.h); until then only the lines before
// the first byte of 0x80 or more are handed out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel_parts.h"
#include "core/store/decompressor.h"
#include "core/store/growth_proof.h"
#include "core/store/line_index.h"
#include "core/store/line_store.h"
#include "core/store/memory_budget.h"
#include "core/store/regular_file.h"
#include "core/store/store_blocks.h"
#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"

namespace narrowby {
namespace {

constexpr std::uint64_t kFirstStep = 1u << 20;
constexpr std::uint64_t kLongestStep = 64u << 20;
// A stream's block of its own starts this big and doubles when full.
constexpr std::uint64_t kFirstStreamBlock = 16u << 20;

LoadResult failure(LoadFailure kind, const std::string& name, const std::string& what) {
    return {kind, name + ": " + what};
}

bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Whether the first bytes of a file show UTF-16 without being chosen: a byte-order mark of
// UTF-16, or NUL bytes at every other place (which cut the content short) as utf16ByteOrder
// reads them; a UTF-8 mark says otherwise.
bool showsUtf16(std::string_view head) {
    const std::string_view content = head.substr(0, head.find('\0'));
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
        return true;
    if (content.starts_with("\xEF\xBB\xBF") || content.size() == head.size())
        return false;
    return utf16ByteOrder(head).has_value();
}

}  // namespace

// One load into `into`, which it replaces only when it succeeds.
class StoreLoad {
  public:
    StoreLoad(LineStore& into, std::string name, const LoadOptions& options)
        : into_(into), name_(std::move(name)), options_(options), indexer_(spareIndex(into)) {}

    LoadResult file(const std::string& path);
    LoadResult stream(int fd);
    LoadResult text(std::string_view content);

  private:
    // The index block the store kept for its next load, when no other copy reads it.
    static std::shared_ptr<IndexBlock> spareIndex(LineStore& into) {
        std::shared_ptr<IndexBlock> index = std::move(into.spareIndex_);
        return index != nullptr && index.use_count() == 1 ? index : nullptr;
    }
    const std::atomic<bool>* stop() const {
        return options_.progress != nullptr ? options_.progress->stop : nullptr;
    }
    bool stopped() const { return raised(stop()); }
    void enter(LoadPhase phase) const {
        if (options_.progress != nullptr)
            options_.progress->phase.store(phase, std::memory_order_relaxed);
    }
    void report(std::uint64_t done, std::uint64_t total) const {
        if (options_.progress == nullptr)
            return;
        options_.progress->done.store(done, std::memory_order_relaxed);
        options_.progress->total.store(total, std::memory_order_relaxed);
    }
    static std::uint64_t nextStep(std::uint64_t step) { return std::min(step * 2, kLongestStep); }

    // The whole of a plain file's bytes, mapped or copied.
    LoadResult plain(RegularFile& file, bool mapIt);
    // A UTF-16 file's or text's bytes, all at hand, converted.
    LoadResult converted(const char* raw, std::uint64_t size);
    // The bytes of `source` as they come, converted when they show UTF-16.
    LoadResult streamed(ByteSource& source, std::uint64_t total);

    // Room in the text block for `bytes` bytes, moving to a bigger block when needed.
    bool fitText(std::uint64_t bytes);
    // Converts `units` (UTF-16 without its mark) in parts and appends the UTF-8 to the text.
    bool convertAppend(std::string_view units);
    // Indexes what is known of the text, chooses the code page once it can, and hands the store
    // out as far as it may.
    bool indexStep(bool atEnd);
    void choose();
    // The store of the first `lines` lines indexed.
    LineStore storeOf(LineIndex lines, const CodePage& codePage) const;
    LoadResult finish();

    LineStore& into_;
    std::string name_;
    const LoadOptions& options_;
    std::shared_ptr<ByteBlock> text_;  // the text indexed: the file's bytes, or converted
    std::uint64_t known_ = 0;          // bytes of text_ known
    LineIndexer indexer_;
    bool utf16_ = false;
    Utf16Layout layout_;
    std::optional<CodePageDetection> chosen_;
    LineIndex handedOut_ = 0;
    // A plain regular file's identity, and the bytes its growth is proven against when mapped.
    bool fromFile_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::shared_ptr<const std::string> proof_;
};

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
        if (raw)
            return converted(raw->data(), raw->size());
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
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    if (!content.empty())
        std::memcpy(text_->writable(), content.data(), content.size());
    known_ = content.size();
    if (!indexStep(true))
        return stopped() ? failure(LoadFailure::Stopped, name_, "stopped")
                         : failure(LoadFailure::OutOfMemory, name_, "out of memory");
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
        text_ = into_.bytesFor(size);
        if (!text_)
            return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    }
    enter(LoadPhase::Indexing);
    bool atEnd = size == 0;
    for (std::uint64_t step = kFirstStep; !atEnd; step = nextStep(step)) {
        if (stopped())
            return failure(LoadFailure::Stopped, name_, "stopped");
        const std::uint64_t want = std::min(step, size - known_);
        if (mapped) {
            text_->mapped->willRead(known_ + want, nextStep(step));
            known_ += want;
        } else {
            // The step is read in parts at once; a file that shrank meanwhile ends at the first
            // short read.
            const std::uint64_t parts = std::clamp<std::uint64_t>(want >> 22, 1, partThreads());
            std::vector<std::int64_t> read(parts, 0);
            char* into = text_->writable() + known_;
            runParts(parts, [&](std::size_t k) {
                const std::uint64_t from = want / parts * k;
                const std::uint64_t to = k + 1 == parts ? want : want / parts * (k + 1);
                read[k] = file.readAt(known_ + from, into + from, to - from);
            });
            std::uint64_t got = 0;
            for (std::size_t k = 0; k < parts; ++k) {
                if (read[k] < 0)
                    return failure(LoadFailure::ReadError, name_,
                                   std::strerror(static_cast<int>(-read[k])));
                const std::uint64_t partSize =
                    (k + 1 == parts ? want : want / parts * (k + 1)) - want / parts * k;
                got += static_cast<std::uint64_t>(read[k]);
                if (static_cast<std::uint64_t>(read[k]) < partSize) {
                    atEnd = true;
                    break;
                }
            }
            known_ += got;
        }
        atEnd = atEnd || known_ == size;
        report(known_, size);
        if (!indexStep(atEnd))
            return stopped() ? failure(LoadFailure::Stopped, name_, "stopped")
                             : failure(LoadFailure::OutOfMemory, name_, "out of memory");
        // The index is made room for at once, by the lines of the first step.
        if (known_ == std::min(kFirstStep, size) && !atEnd && indexer_.lineCount() > 0)
            indexer_.reserve(size / (known_ / indexer_.lineCount()) / 8 * 9 + (1u << 16));
    }
    if (!mapped && known_ == 0 && !indexStep(true))
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    return finish();
}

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
    std::vector<std::string> outs(parts);
    runParts(parts, [&](std::size_t k) {
        const std::string_view part = units.substr(cuts[k], cuts[k + 1] - cuts[k]);
        outs[k].resize(utf8SizeBoundForUtf16(part.size()));
        outs[k].resize(convertUtf16Units(part, layout_.order, outs[k].data()));
    });
    std::uint64_t total = 0;
    for (const std::string& out : outs)
        total += out.size();
    if (!fitText(known_ + total))
        return false;
    for (const std::string& out : outs) {
        std::memcpy(text_->writable() + known_, out.data(), out.size());
        known_ += out.size();
    }
    return true;
}

LoadResult StoreLoad::converted(const char* raw, std::uint64_t size) {
    enter(LoadPhase::Converting);
    const std::string_view units(raw + std::min<std::uint64_t>(layout_.mark, size),
                                 size - std::min<std::uint64_t>(layout_.mark, size));
    text_ = std::make_shared<ByteBlock>();
    text_->own = PageBuffer(utf8SizeBoundForUtf16(units.size()));
    if (!text_->own)
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    std::uint64_t from = 0;
    bool atEnd = units.empty();
    for (std::uint64_t step = kFirstStep; !atEnd; step = nextStep(step)) {
        if (stopped())
            return failure(LoadFailure::Stopped, name_, "stopped");
        const std::uint64_t to = from + step >= units.size()
                                     ? units.size()
                                     : utf16CutAt(units, from + step, layout_.order);
        if (!convertAppend(units.substr(from, to - from)))
            return failure(LoadFailure::OutOfMemory, name_, "out of memory");
        from = to;
        atEnd = from == units.size();
        report(from + layout_.mark, size);
        if (!indexStep(atEnd))
            return stopped() ? failure(LoadFailure::Stopped, name_, "stopped")
                             : failure(LoadFailure::OutOfMemory, name_, "out of memory");
    }
    if (units.empty() && !indexStep(true))
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    return finish();
}

LoadResult StoreLoad::streamed(ByteSource& source, std::uint64_t total) {
    enter(LoadPhase::Reading);
    // The first 64 KiB (or all, when there is less) tell UTF-16 and its byte order.
    std::string raw;
    raw.resize(kUtf16Evidence);
    std::uint64_t rawSize = 0;
    bool atEnd = false;
    std::string error;
    auto readRaw = [&](std::uint64_t want) {
        while (rawSize < want && !atEnd && error.empty()) {
            const ByteSource::Read read = source.read(raw.data() + rawSize, want - rawSize);
            rawSize += read.count;
            error = read.error;
            atEnd = read.count == 0 || !error.empty();
        }
    };
    readRaw(kUtf16Evidence);
    const std::string_view head(raw.data(), rawSize);
    utf16_ = options_.choice ? *options_.choice == CodePageId::Utf16 : showsUtf16(head);
    layout_ = utf16Layout(head);
    if (!fitText(std::max<std::uint64_t>(kFirstStreamBlock, total * 4)))
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    std::uint64_t units = 0;  // raw bytes taken as UTF-16 units so far
    if (utf16_) {
        units = std::min<std::uint64_t>(layout_.mark, rawSize);
    } else {
        std::memcpy(text_->writable(), raw.data(), rawSize);
        known_ = rawSize;
    }
    for (std::uint64_t step = kFirstStep;; step = nextStep(step)) {
        if (stopped())
            return failure(LoadFailure::Stopped, name_, "stopped");
        if (utf16_) {
            // Whole units, and never half of a surrogate pair, are converted before the end.
            const std::string_view pending(raw.data() + units, rawSize - units);
            std::uint64_t take = atEnd ? pending.size() : pending.size() & ~std::uint64_t{1};
            if (!atEnd && take >= 2 && utf16CutAt(pending, take - 2, layout_.order) != take - 2)
                take -= 2;
            if (!convertAppend(pending.substr(0, take)))
                return failure(LoadFailure::OutOfMemory, name_, "out of memory");
            raw.erase(0, units + take);
            rawSize -= units + take;
            units = 0;
        }
        if (!indexStep(atEnd))
            return stopped() ? failure(LoadFailure::Stopped, name_, "stopped")
                             : failure(LoadFailure::OutOfMemory, name_, "out of memory");
        report(source.consumed(), total);
        if (!error.empty())
            return failure(LoadFailure::ReadError, name_, error);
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
                return failure(LoadFailure::OutOfMemory, name_, "out of memory");
            const ByteSource::Read read = source.read(text_->writable() + known_, step);
            known_ += read.count;
            error = read.error;
            atEnd = read.count == 0 || !error.empty();
        }
    }
    return finish();
}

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

LoadResult StoreLoad::finish() {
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
