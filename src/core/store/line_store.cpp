#include "core/store/line_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/parallel_parts.h"
#include "core/store/content_passes.h"
#include "core/store/line_breaks.h"
#include "core/store/regular_file.h"
#include "core/text/ascii.h"
#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"

namespace narrowby {

struct LineStore::Memory {
    PageBuffer bytes;   // the file's bytes, then room to grow
    PageBuffer starts;  // line start offsets, then room to grow
    // Held by the one load that extends the block; it guards the two extents below, which tell
    // how far the longest store on the block reaches.
    std::atomic<bool> extending{false};
    std::uint64_t usedBytes = 0;
    LineIndex usedLines = 0;

    std::uint64_t startsCapacity() const { return starts.capacity() / sizeof(std::uint64_t); }
};

namespace {

LoadResult failure(LoadFailure kind, const std::string& path, const char* what) {
    return {kind, path + ": " + what};
}

// Files from this size on are read in two halves at once.
constexpr std::uint64_t kParallelBytes = 32u << 20;
// Reads go in slices, so that progress shows and a stop is noticed.
constexpr std::uint64_t kReadSlice = 8u << 20;
// What is read back of a grown file to tell that its old part is unchanged: its head and the
// part just before the old end, where a report regenerated in place differs first (its header,
// its totals, its last rows), and pieces spread evenly through the rest, where a regenerated
// section of any size beyond the spacing (the old size / 17, so 60 MB of a 1 GB file) cannot
// hide. That is 192 KiB read back, under a millisecond from the page cache whatever the size,
// against a whole load, which a full comparison would cost. A change confined to a few bytes
// between the pieces is not seen; the file's identity, its growth and these bytes are the proof.
constexpr std::uint64_t kAppendEnds = 64u << 10;
constexpr std::uint64_t kAppendSamples = 16;
constexpr std::uint64_t kAppendSample = 4u << 10;

// Room to grow left behind the bytes of a file, and behind its line index.
std::uint64_t roomFor(std::uint64_t bytes) {
    return std::max<std::uint64_t>(bytes / 4, 1u << 20);
}
std::uint64_t lineRoomFor(std::uint64_t bytes) {
    return roomFor(bytes) / 32 + 16;
}

bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

bool stopped(const LoadProgress* progress) {
    return progress != nullptr && raised(progress->stop);
}

// Reads `size` bytes from `offset` in slices; returns the count read (short when the file shrank
// meanwhile), minus errno on a read error, or nullopt when stopped.
std::optional<std::int64_t> readSlices(RegularFile& file, std::uint64_t offset, char* into,
                                       std::uint64_t size, LoadProgress* progress) {
    std::uint64_t got = 0;
    while (got < size) {
        if (stopped(progress))
            return std::nullopt;
        const std::uint64_t want = std::min(kReadSlice, size - got);
        const std::int64_t n = file.readAt(offset + got, into + got, want);
        if (n < 0)
            return n;
        got += static_cast<std::uint64_t>(n);
        if (progress != nullptr)
            progress->done.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        if (static_cast<std::uint64_t>(n) < want)
            break;
    }
    return static_cast<std::int64_t>(got);
}

// Whether `file` still holds `old`, its first `size` bytes as loaded, at the places above.
bool oldPartUnchanged(RegularFile& file, const char* old, std::uint64_t size) {
    std::string back;
    auto same = [&](std::uint64_t from, std::uint64_t length) {
        back.resize(length);
        return file.readAt(from, back.data(), length) == static_cast<std::int64_t>(length) &&
               std::memcmp(back.data(), old + from, length) == 0;
    };
    const std::uint64_t ends = std::min(kAppendEnds, size);
    if (!same(0, ends) || !same(size - ends, ends))
        return false;
    for (std::uint64_t i = 1; i <= kAppendSamples; ++i) {
        const std::uint64_t from = size * i / (kAppendSamples + 1);
        if (!same(from, std::min(kAppendSample, size - from)))
            return false;
    }
    return true;
}

// Whether no other store shares `memory`, with this thread's writes to it (and the pages given
// back) ordered after the last reads of the stores that let go of it on other threads.
bool soleOwner(const std::shared_ptr<LineStore::Memory>& memory) {
    if (memory == nullptr || memory.use_count() != 1)
        return false;
        // use_count() is a relaxed load; the fence gives it acquire ordering. ThreadSanitizer does
        // not model fences (and GCC warns of them there).
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return true;
}

}  // namespace

LineStore::LineStore()
    : memory_(std::make_shared<Memory>()), codePage_(&CodePage::get(CodePageId::Cp932)) {}

std::shared_ptr<LineStore::Memory> LineStore::memoryFor(std::uint64_t bytes) {
    std::shared_ptr<Memory> memory = std::move(spare_);
    if (!soleOwner(memory) || memory->bytes.capacity() < bytes) {
        memory = std::make_shared<Memory>();
        memory->bytes = PageBuffer(bytes + roomFor(bytes));
        if (!memory->bytes)
            return nullptr;
    }
    memory->usedBytes = 0;
    memory->usedLines = 0;
    return memory;
}

void LineStore::reuseMemoryOf(LineStore&& retired) {
    std::shared_ptr<Memory> memory = std::move(retired.memory_);
    std::shared_ptr<Memory> spare = std::move(retired.spare_);
    retired.clear();
    if (!soleOwner(memory) || !memory->bytes)
        memory = std::move(spare);
    if (!soleOwner(memory) || !memory->bytes)
        return;
    memory->bytes.releaseLazily();
    memory->starts.releaseLazily();
    spare_ = std::move(memory);
}

LoadResult LineStore::load(const std::string& path, CodePageChoice choice, LoadProgress* progress) {
    RegularFile file(path);
    switch (file.state()) {
        case RegularFile::State::CannotOpen:
            return failure(LoadFailure::CannotOpen, path, std::strerror(file.error()));
        case RegularFile::State::NotRegular:
            return failure(LoadFailure::NotRegular, path, "not a regular file");
        case RegularFile::State::Open:
            break;
    }
    const std::uint64_t size = file.size();
    if (progress != nullptr)
        progress->total.store(size, std::memory_order_relaxed);
    std::shared_ptr<Memory> memory = memoryFor(size);
    if (!memory)
        return failure(LoadFailure::OutOfMemory, path, "out of memory");

    // Two halves read at once. A file that shrank meanwhile gives what was read up to the first
    // short read.
    char* into = memory->bytes.as<char>();
    const std::uint64_t half = size >= kParallelBytes ? size / 2 : size;
    std::optional<std::int64_t> first, second = 0;
    runParts(half < size ? 2 : 1, [&](std::size_t k) {
        if (k == 0)
            first = readSlices(file, 0, into, half, progress);
        else
            second = readSlices(file, half, into + half, size - half, progress);
    });
    if (!first || !second)
        return failure(LoadFailure::Stopped, path, "stopped");
    if (*first < 0 || *second < 0)
        return failure(LoadFailure::ReadError, path,
                       std::strerror(static_cast<int>(-std::min(*first, *second))));
    const auto got = static_cast<std::uint64_t>(*first) < half
                         ? static_cast<std::uint64_t>(*first)
                         : half + static_cast<std::uint64_t>(*second);
    if (stopped(progress))
        return failure(LoadFailure::Stopped, path, "stopped");
    LoadResult result = adopt(std::move(memory), got, choice, path, progress);
    if (result) {
        fromFile_ = true;
        device_ = file.device();
        inode_ = file.inode();
    }
    return result;
}

LoadResult LineStore::assign(std::string_view content, CodePageChoice choice) {
    std::shared_ptr<Memory> memory = memoryFor(content.size());
    if (!memory)
        return {LoadFailure::OutOfMemory, "out of memory"};
    std::memcpy(memory->bytes.as<char>(), content.data(), content.size());
    return adopt(std::move(memory), content.size(), choice, "text", nullptr);
}

LoadResult LineStore::adopt(std::shared_ptr<Memory> memory, std::uint64_t size,
                            CodePageChoice choice, const std::string& name,
                            LoadProgress* progress) {
    const LoadResult stopResult = failure(LoadFailure::Stopped, name, "stopped");
    const std::atomic<bool>* stop = progress ? progress->stop : nullptr;
    auto enter = [&](LoadPhase phase) {
        if (progress != nullptr)
            progress->phase.store(phase, std::memory_order_relaxed);
    };
    enter(LoadPhase::Choosing);
    std::optional<ContentScan> scan = scanContent(memory->bytes.as<char>(), size, stop);
    if (!scan)
        return stopResult;
    const CodePageDetection detection =
        choice ? CodePageDetection{*choice, true}
               : detectFileCodePage(std::string_view(memory->bytes.as<char>(), size),
                                    scan->contentSize, scan->firstHigh);
    if (raised(stop))
        return stopResult;
    const bool converted = detection.codePage == CodePageId::Utf16;
    if (converted) {
        // UTF-16 holds zero bytes everywhere: the whole file is converted, and its content ends
        // at the first NUL of the UTF-8 text.
        enter(LoadPhase::Converting);
        auto utf8 = std::make_shared<Memory>();
        utf8->bytes = PageBuffer(utf8SizeBoundForUtf16(size));
        if (!utf8->bytes)
            return failure(LoadFailure::OutOfMemory, name, "out of memory");
        const std::optional<std::uint64_t> written = convertUtf16ToUtf8(
            std::string_view(memory->bytes.as<char>(), size), utf8->bytes.as<char>(), stop);
        if (!written)
            return stopResult;
        size = *written;
        memory = std::move(utf8);
        scan = scanContent(memory->bytes.as<char>(), size, stop);
        if (!scan)
            return stopResult;
    }
    const CodePage& codePage = CodePage::get(converted ? CodePageId::Utf8 : detection.codePage);

    enter(LoadPhase::Indexing);
    const std::uint64_t entries = scan->lineEnds + 2;
    if (memory->startsCapacity() < entries) {
        memory->starts = PageBuffer((entries + lineRoomFor(size)) * sizeof(std::uint64_t));
        if (!memory->starts)
            return failure(LoadFailure::OutOfMemory, name, "out of memory");
    }
    const std::optional<std::uint64_t> startCount =
        indexLines(memory->bytes.as<char>(), *scan, memory->starts.as<std::uint64_t>(), stop);
    if (!startCount)
        return stopResult;
    memory->usedBytes = size;
    memory->usedLines = *startCount - 1;

    // Lines with invalid bytes are counted where detection looks: every line that can hold one
    // when the part from the first byte of 0x80 on is small, otherwise its first 192 KiB.
    const std::string_view content(memory->bytes.as<char>(), scan->contentSize);
    bool whole = true;
    const std::uint64_t invalidLines =
        converted ? 0
                  : countInvalidLines(detectionSample(content, scan->firstHigh, whole),
                                      detection.codePage);

    // Only now, with everything read and indexed, are the previous lines replaced.
    memory_ = std::move(memory);
    fileSize_ = size;
    contentSize_ = scan->contentSize;
    lineCount_ = *startCount - 1;
    codePage_ = &codePage;
    fileBytes_ = !converted;
    holdsFile_ = true;
    fromFile_ = false;
    detected_ = !choice;
    evidence_ = detection.evidence;
    firstHigh_ = scan->firstHigh;
    invalidLines_ = invalidLines;
    invalidLinesExact_ = whole;
    return {};
}

LoadResult LineStore::loadAppended(const std::string& path, LineStore& grown,
                                   LoadProgress* progress) const {
    const LoadResult notAppended = failure(LoadFailure::NotAppended, path, "not an append");
    if (lineCount_ == 0 || contentSize_ != fileSize_ || !fileBytes_ || !fromFile_)
        return notAppended;
    RegularFile file(path);
    if (file.state() != RegularFile::State::Open || file.device() != device_ ||
        file.inode() != inode_ || file.size() <= fileSize_ ||
        file.size() > memory_->bytes.capacity())
        return notAppended;
    // One load at a time extends a block, and only from its end.
    bool idle = false;
    if (!memory_->extending.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return notAppended;
    struct Release {
        Memory& memory;
        ~Release() { memory.extending.store(false, std::memory_order_release); }
    } release{*memory_};
    if (memory_->usedBytes != fileSize_ || memory_->usedLines != lineCount_)
        return notAppended;

    char* bytes = memory_->bytes.as<char>();
    if (!oldPartUnchanged(file, bytes, fileSize_))
        return notAppended;

    const std::uint64_t added = file.size() - fileSize_;
    if (progress != nullptr)
        progress->total.store(added, std::memory_order_relaxed);
    const auto got = readSlices(file, fileSize_, bytes + fileSize_, added, progress);
    if (!got)
        return failure(LoadFailure::Stopped, path, "stopped");
    if (*got < 0)
        return failure(LoadFailure::ReadError, path, std::strerror(static_cast<int>(-*got)));
    const std::uint64_t size = fileSize_ + static_cast<std::uint64_t>(*got);
    const char* nul =
        static_cast<const char*>(std::memchr(bytes + fileSize_, 0, static_cast<std::size_t>(*got)));
    const std::uint64_t contentSize = nul ? static_cast<std::uint64_t>(nul - bytes) : size;
    // A code page chosen automatically is chosen again as a whole load of the grown file would
    // choose it, on the same bytes (detection looks at the part from the first byte of 0x80 on,
    // and at every other byte's NUL where a NUL cuts the content short); another answer needs the
    // whole file read in that one.
    const std::uint64_t firstHigh =
        firstHigh_ < contentSize_
            ? firstHigh_
            : fileSize_ + firstHighByte(bytes + fileSize_, contentSize - fileSize_);
    bool evidence = evidence_;
    if (detected_) {
        const CodePageDetection detection =
            detectFileCodePage(std::string_view(bytes, size), contentSize, firstHigh);
        if (detection.codePage != codePage_->id())
            return notAppended;
        evidence = detection.evidence;
    }

    // The last line is split again with the new bytes: it may have had no break, or a CR whose
    // LF only now arrived. Entries up to it stay as they are; earlier copies never read the ones
    // after their last line.
    const std::uint64_t* starts = memory_->starts.as<std::uint64_t>();
    const std::uint64_t lastStart = starts[lineCount_ - 1];
    const std::uint64_t tail = contentSize - lastStart;
    std::vector<std::uint64_t> tailStarts(countLineEnds(bytes + lastStart, tail) + 2);
    const std::uint64_t tailCount = indexLineStarts(bytes + lastStart, tail, tailStarts.data());
    const LineIndex lines = lineCount_ - 1 + (tailCount - 1);
    if (lines + 1 > memory_->startsCapacity())
        return notAppended;
    std::uint64_t* out = memory_->starts.as<std::uint64_t>() + lineCount_;
    for (std::uint64_t i = 1; i < tailCount; ++i)
        out[i - 1] = lastStart + tailStarts[i];

    // The last line is counted again with what was added to it.
    const std::uint64_t invalidLines =
        invalidLines_ -
        countInvalidLines(std::string_view(bytes + lastStart, fileSize_ - lastStart),
                          codePage_->id()) +
        countInvalidLines(std::string_view(bytes + lastStart, tail), codePage_->id());

    grown = *this;
    grown.spare_.reset();
    grown.fileSize_ = size;
    grown.contentSize_ = contentSize;
    grown.lineCount_ = lines;
    grown.evidence_ = evidence;
    grown.firstHigh_ = firstHigh;
    grown.invalidLines_ = invalidLines;
    memory_->usedBytes = size;
    memory_->usedLines = lines;
    return {};
}

void LineStore::clear() {
    memory_ = std::make_shared<Memory>();
    fileSize_ = 0;
    contentSize_ = 0;
    lineCount_ = 0;
    holdsFile_ = false;
    fromFile_ = false;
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

const std::uint64_t* LineStore::lineStarts() const {
    return memory_->starts.as<std::uint64_t>();
}

std::uint64_t LineStore::lineOffset(LineIndex index) const {
    return index < lineCount_ ? lineStarts()[index] : contentSize_;
}

std::string_view LineStore::line(LineIndex index) const {
    const char* bytes = memory_->bytes.as<char>();
    return lineBefore(bytes + lineStarts()[index], bytes + lineOffset(index + 1));
}

std::string_view LineStore::content() const {
    return {memory_->bytes.as<char>(), static_cast<std::size_t>(contentSize_)};
}

LineIndex LineStore::lineAt(std::uint64_t offset, LineIndex from) const {
    const std::uint64_t* starts = lineStarts();
    return static_cast<LineIndex>(std::upper_bound(starts + from, starts + lineCount_, offset) -
                                  starts) -
           1;
}

}  // namespace narrowby
