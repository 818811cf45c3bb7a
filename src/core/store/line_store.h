// LineStore: every line of the current file, in file order, as raw bytes.
//
// The whole file is read into one buffer and indexed by the start offset of every line:
//
//   buffer   a b c CR LF CR LF d e NUL x y z
//            0 1 2 3  4  5  6  7 8 9   ...
//   starts   0, 5, 7            (one entry per line)
//   lines    "abc", "", "de"
//
// Line i spans [starts[i], starts[i + 1]) less its line break (CR LF, lone CR or lone LF); the
// last line ends at the end of the content. A line never holds CR, LF or NUL, so the break is
// found by looking at the last one or two bytes. The content ends at the first NUL or at the end
// of the file; what follows is ignored. Sizes and offsets are 64-bit, so files of 2 GiB and more
// load.
// A UTF-16 file (by its byte-order mark, by NUL bytes at every other place, or chosen) is first
// converted to UTF-8 as a whole, and the rules above apply to the converted text; its lines are
// then utf-8.
//
// Memory: the buffer and the index live in one block of memory that copies of a store share
// (copies are cheap, read-only views). The block is reserved larger than the file, so that a
// store for the same file grown at its end (loadAppended) writes only past what every earlier
// copy reads: the bytes after their content and the index entries after their last line. A
// block is extended by one load at a time. The memory of a store no one reads any more can be
// handed to the next load (reuseMemoryOf), which then touches no fresh pages; until then its
// pages are the system's to take back (MADV_FREE), so a kept block costs no memory the system
// cannot reclaim, and a program that keeps one holds about one file's memory, not two.
//
// load() replaces everything at once, and only on success: a failed or stopped load leaves the
// previous lines, their code page and their count exactly as they were.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/file_stamp.h"
#include "core/store/page_buffer.h"
#include "core/text/code_page.h"

namespace narrowby {

using LineIndex = std::uint64_t;

enum class LoadFailure {
    None,
    CannotOpen,   // missing, no permission, invalid name
    NotRegular,   // a directory, FIFO, socket or device
    ReadError,    // the read itself failed
    OutOfMemory,  // the buffer or the line index could not be made
    Stopped,      // the caller asked the load to stop
    NotAppended,  // loadAppended: the file did not only grow; load it whole
};

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::string message;  // a short English description for logs and the command line
    explicit operator bool() const { return failure == LoadFailure::None; }
};

// Shared between a load and whoever watches it from another thread.
// What a load found of its code page, for the user to see a wrong choice at once.
struct CodePageNote {
    CodePageId codePage = CodePageId::Cp932;  // as LineStore::fileCodePage()
    // Lines holding bytes that are no valid character in it: stray or cut-off bytes, sequences
    // out of range, or ones that name no character (0 for none and utf-16). Counted where the
    // automatic choice looks (code_page_detect.h), and over every line a grown file added.
    std::uint64_t invalidLines = 0;
    // Every line holding a byte of 0x80 or more was counted; false when only the pieces of a big
    // file were (the count is then a lower bound).
    bool exact = true;
};

// Shared between a load and whoever watches it from another thread. The load looks at the stop
// flag every few megabytes in each of its passes (read, code page, UTF-16 conversion, line
// index), so a stop takes effect within milliseconds.
enum class LoadPhase { Reading, Choosing, Converting, Indexing };

struct LoadProgress {
    std::atomic<LoadPhase> phase{LoadPhase::Reading};  // what the load does now
    std::atomic<std::uint64_t> done{0};                // bytes read so far
    std::atomic<std::uint64_t> total{0};               // bytes to read (0 until the file is open)
    const std::atomic<bool>* stop = nullptr;           // when raised, the load ends soon as Stopped
};

class LineStore {
  public:
    LineStore();

    LoadResult load(const std::string& path, CodePageChoice choice = kAutomaticCodePage,
                    LoadProgress* progress = nullptr);
    // When the file at `path` is this store's file grown at its end, makes `grown` this store
    // plus the lines of the new bytes, reading only those; a last line without a break is split
    // again. "Grown at its end" is proven by: the same device and inode as this store's load, a
    // larger size, and the old bytes read back unchanged at the head, just before the old end
    // and at pieces spread in between (line_store.cpp tells how many and why). Fails with
    // NotAppended in every other case (another file at the path, shrunk, rewritten, same size, a
    // NUL in the old content, no reserved room, or lines not loaded from a file), and then the
    // caller loads the file whole. This store is not changed.
    LoadResult loadAppended(const std::string& path, LineStore& grown,
                            LoadProgress* progress = nullptr) const;
    // Splits `content` as a file's bytes would be split (used by load and by tests).
    LoadResult assign(std::string_view content, CodePageChoice choice = kAutomaticCodePage);
    void clear();
    // Keeps the memory of `retired` (its lines', or else what it kept for its own next load) for
    // this store's next load, when no other copy uses it, and empties `retired`. The kept pages
    // are given back to the system lazily: they count as resident only until the system needs
    // them, and a load that comes first finds them still in place. Called when a store is
    // retired, it keeps what the program holds within the current file's memory and the spare's
    // pages that the system may take; called again on the store holding the spare, it moves it.
    void reuseMemoryOf(LineStore&& retired);

    LineIndex lineCount() const { return lineCount_; }
    std::string_view line(LineIndex index) const;
    // The line that runs from `begin` up to `next`, the next line's start: its bytes without
    // the line break.
    static std::string_view lineBefore(const char* begin, const char* next) {
        if (next > begin && next[-1] == '\n')
            --next;
        if (next > begin && next[-1] == '\r')
            --next;
        return {begin, static_cast<std::size_t>(next - begin)};
    }
    const CodePage& codePage() const { return *codePage_; }
    // The code page the file was read in, as chosen or detected: utf-16 for a converted file,
    // whose codePage() is utf-8; otherwise codePage()'s. Nullopt while the store holds no file
    // (new, or cleared).
    std::optional<CodePageId> fileCodePage() const;

    // The code page the lines were read in (as fileCodePage()) and how many lines hold bytes
    // invalid in it; nullopt while the store holds no file.
    std::optional<CodePageNote> codePageNote() const;

    // The content, up to its first NUL, and the offsets of the lines within it.
    std::string_view content() const;
    // starts[i] for i < lineCount(); read lineOffset() for the end of the last line.
    const std::uint64_t* lineStarts() const;
    // Start of line `index`; for index == lineCount(), the end of the content.
    std::uint64_t lineOffset(LineIndex index) const;
    // Index of the line holding content offset `offset` (which lies before the content's end);
    // `from` is a line known to start at or before it, where the search begins.
    LineIndex lineAt(std::uint64_t offset, LineIndex from = 0) const;

    struct Memory;

  private:
    LoadResult adopt(std::shared_ptr<Memory> memory, std::uint64_t size, CodePageChoice choice,
                     const std::string& name, LoadProgress* progress);
    // Memory for `bytes` bytes of file with room to grow: the spare block when it is big enough.
    std::shared_ptr<Memory> memoryFor(std::uint64_t bytes);

    std::shared_ptr<Memory> memory_;  // shared with copies; never null
    std::uint64_t fileSize_ = 0;      // bytes read from the file
    std::uint64_t contentSize_ = 0;   // bytes before the first NUL
    LineIndex lineCount_ = 0;
    const CodePage* codePage_;
    bool fileBytes_ = true;        // the bytes are the file's own, not converted from UTF-16
    bool holdsFile_ = false;       // a load or assign succeeded since construction or clear()
    bool fromFile_ = false;        // the lines are a load's: device_ and inode_ name its file
    bool detected_ = false;        // the code page was chosen automatically
    bool evidence_ = false;        // ... on a byte-order mark or bytes of 0x80 or more
    std::uint64_t firstHigh_ = 0;  // the content's first byte of 0x80 or more; contentSize_: none
    std::uint64_t invalidLines_ = 0;
    bool invalidLinesExact_ = true;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::shared_ptr<Memory> spare_;  // memory for the next load
};

}  // namespace narrowby
