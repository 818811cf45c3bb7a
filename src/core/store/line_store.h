// LineStore: every line of the current file, in file order, as raw bytes.
//
// The file's content is one range of bytes, indexed by the start offset of every line:
//
//   bytes    a b c CR LF CR LF d e NUL x y z
//            0 1 2 3  4  5  6  7 8 9   ...
//   starts   0, 5, 7, 9          (one entry per line, then where the content ends)
//   lines    "abc", "", "de"
//
// Line i spans [starts[i], starts[i + 1]) less its line break (CR LF, lone CR or lone LF); the
// last line ends at the end of the content. A line never holds CR, LF or NUL, so the break is
// found by looking at the last one or two bytes. The content ends at the first NUL or at the end
// of the file; what follows is ignored. Sizes and offsets are 64-bit, so files of any size load.
//
// Where the bytes are (store_blocks.h): a file is copied into memory of the store's own while that
// fits the memory the program may use (memory_budget.h), and otherwise mapped read-only, its bytes
// read where they lie, from the page cache or the disk: the program then holds only the index.
// A mapped file can change under the store: unchanged() tells whether the store still reads the
// file as it was loaded, and whoever takes a line as the file's asks it first (a file cut short
// reads as zeros past its new end, never ends the program: mapping_guard.h). A compressed file
// (gzip, xz, zstd, bzip2, known by its first bytes) is decoded into memory of its own as it loads,
// and so is a pipe (loadStream). A UTF-16 file (by its byte-order mark, by NUL bytes at every other
// place of its first bytes, or chosen) is converted to UTF-8 as it loads, and the rules above apply
// to the converted text; its lines are then utf-8.
//
// A load reads and indexes the file in steps, on every core the process may use, and may hand out
// the store as far as it has read (LoadOptions::prefixes): the lines of a prefix are the final
// store's first lines, the same bytes in the same code page, unless the code page is not known
// yet; then only the lines before the first byte of 0x80 or more are handed out, which read alike
// in every code page.
//
// Memory: copies of a store share its blocks (copies are cheap, read-only views). A block of its
// own is reserved larger than the file, so that a store for the same file grown at its end
// (loadAppended) writes only past what every earlier copy reads. The memory of a store no one
// reads any more can be handed to the next load (reuseMemoryOf), which then touches no fresh
// pages; until then its pages are the system's to take back (MADV_FREE).
//
// load() replaces everything at once, and only on success: a failed or stopped load leaves the
// previous lines, their code page and their count exactly as they were. A file whose stamp
// (file_stamp.h) moved while its bytes were copied, converted or decoded fails the load, so that
// no line made of old and new bytes is ever taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/file_stamp.h"
#include "core/text/code_page.h"

namespace narrowby {

using LineIndex = std::uint64_t;

struct ByteBlock;
struct IndexBlock;
class RegularFile;
class StoreLoad;

enum class LoadFailure {
    None,
    CannotOpen,   // missing, no permission, invalid name
    NotRegular,   // a directory, FIFO, socket or device
    ReadError,    // the read failed, or a compressed file is damaged
    Changed,      // a file read into memory of the store's own was written to meanwhile, other
                  // than at its end
    OutOfMemory,  // the buffer or the line index could not be made
    Stopped,      // the caller asked the load to stop
    NotAppended,  // loadAppended: the file did not only grow; load it whole
};

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::string message;  // a short English description for logs and the command line
    explicit operator bool() const { return failure == LoadFailure::None; }
};

// What a load found of its code page, for the user to see a wrong choice at once.
struct CodePageNote {
    CodePageId codePage = CodePageId::Cp932;  // as LineStore::fileCodePage()
    // Lines holding bytes that are no valid character in it: stray or cut-off bytes, sequences
    // out of range, or ones that name no character (0 for none and utf-16). Counted where the
    // automatic choice looks (code_page_detect.h), and over every line a grown file added.
    std::uint64_t invalidLines = 0;
    // Every line holding a byte of 0x80 or more was counted; false when only the first part of a
    // big file was (the count is then a lower bound).
    bool exact = true;
};

// Shared between a load and whoever watches it from another thread. The load looks at the stop
// flag between its steps (a few megabytes each), so a stop takes effect within milliseconds.
enum class LoadPhase { Reading, Choosing, Converting, Indexing };

struct LoadProgress {
    std::atomic<LoadPhase> phase{LoadPhase::Reading};  // what the load does now
    std::atomic<std::uint64_t> done{0};   // bytes read so far (of a compressed file: compressed)
    std::atomic<std::uint64_t> total{0};  // bytes to read (0 until the file is open, or unknown)
    const std::atomic<bool>* stop = nullptr;  // when raised, the load ends soon as Stopped
};

class LineStore;

// Where a load keeps the file's bytes: as memory_budget.h decides, or always copied, or always
// mapped where the file can be (tests, and loads that know better).
enum class ByteKeeping { Auto, Copy, Map };

struct LoadOptions {
    CodePageChoice choice = kAutomaticCodePage;
    LoadProgress* progress = nullptr;
    // Called on the loading thread with the store as far as it is read, each time a step added
    // lines that may be handed out (see above). A load that fails hands out nothing more.
    std::function<void(const LineStore& prefix)> prefixes{};
    // Bytes of its own the store this load replaces holds meanwhile, weighed against the copy.
    std::uint64_t held = 0;
    ByteKeeping keeping = ByteKeeping::Auto;
};

class LineStore {
  public:
    LineStore();

    LoadResult load(const std::string& path, CodePageChoice choice = kAutomaticCodePage,
                    LoadProgress* progress = nullptr);
    LoadResult load(const std::string& path, const LoadOptions& options);
    // Reads the bytes of the pipe (or any file) open at `fd` to their end, decoded when they are
    // compressed; `name` names it in messages. The descriptor stays the caller's.
    LoadResult loadStream(int fd, const std::string& name, const LoadOptions& options);
    // When the file at `path` is this store's file grown at its end, makes `grown` this store
    // plus the lines of the new bytes, reading only those; a last line without a break is split
    // again. "Grown at its end" is proven by: the same device and inode as this store's load, a
    // larger size, and the old bytes read back unchanged at the head, just before the old end
    // and at pieces spread in between (growth_proof.h tells how many and why). Fails with
    // NotAppended in every other case (another file at the path, shrunk, rewritten, same size, a
    // NUL in the old content, no reserved room, lines not loaded from a plain file, or a code page
    // that a whole load would now choose otherwise), and then the caller loads the file whole.
    // This store is not changed.
    LoadResult loadAppended(const std::string& path, LineStore& grown,
                            LoadProgress* progress = nullptr) const;
    // Splits `content` as a file's bytes would be split (used by load and by tests).
    LoadResult assign(std::string_view content, CodePageChoice choice = kAutomaticCodePage);
    void clear();
    // A store of the lines of `content`, which lie in memory of the caller's with their `starts`
    // (as lineStarts() reads them: lineCount + 1 entries, the last content.size()), read in
    // `codePage`; that memory must outlive the store and its copies. Holds no file: for the
    // pieces of a file visited without loading it (file_pieces.h).
    static LineStore over(std::string_view content, const std::uint64_t* starts,
                          LineIndex lineCount, const CodePage& codePage);
    // Keeps the memory of `retired` (its lines', or else what it kept for its own next load) for
    // this store's next load, when no other copy uses it, and empties `retired`. The kept pages
    // are given back to the system lazily: they count as resident only until the system needs
    // them, and a load that comes first finds them still in place.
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
    std::string_view content() const { return {data_, static_cast<std::size_t>(contentSize_)}; }
    // starts[i] for i < lineCount(); read lineOffset() for the end of the last line.
    const std::uint64_t* lineStarts() const { return starts_; }
    // Start of line `index`; for index == lineCount(), the end of the content.
    std::uint64_t lineOffset(LineIndex index) const {
        return index < lineCount_ ? starts_[index] : contentSize_;
    }
    // Index of the line holding content offset `offset` (which lies before the content's end);
    // `from` is a line known to start at or before it, where the search begins.
    LineIndex lineAt(std::uint64_t offset, LineIndex from = 0) const;

    // Whether the bytes are the file itself, mapped, rather than memory of the store's own.
    bool mapped() const;
    // Whether the store still reads what it loaded: always for bytes of its own; for a mapped
    // file, while the file keeps the size and modification time it had and no page read was lost.
    bool unchanged() const;
    // Whether a mapped file was cut short under the store: the lines past its new end read as
    // zeros. Never for bytes of its own.
    bool cutShort() const;
    // Whether the store still reads what it loaded: it is unchanged(), or its mapped file (at
    // `path`) only grew at its end since, proven as loadAppended() proves it.
    bool stillReadIn(const std::string& path) const;
    // How many bytes of memory of its own the store's bytes take (0 for a mapped file).
    std::uint64_t ownBytes() const;

  private:
    // Whether `file` is this store's file (the same device and inode), grown at its end since it
    // was read: more bytes, and the old ones read back as the growth proof holds them.
    bool grewInto(RegularFile& file) const;
    friend class StoreLoad;

    // Blocks for `bytes` bytes of file with room to grow: the spare ones when big enough.
    std::shared_ptr<ByteBlock> bytesFor(std::uint64_t bytes);
    void point(std::shared_ptr<ByteBlock> bytes, std::shared_ptr<IndexBlock> index);

    std::shared_ptr<ByteBlock> bytes_;   // shared with copies; never null
    std::shared_ptr<IndexBlock> index_;  // shared with copies; never null
    const char* data_ = nullptr;         // bytes_'s and index_'s own, looked up once
    const std::uint64_t* starts_ = nullptr;
    std::uint64_t fileSize_ = 0;     // bytes of text: the file's, or converted
    std::uint64_t contentSize_ = 0;  // bytes before the first NUL
    LineIndex lineCount_ = 0;
    const CodePage* codePage_;
    bool fileBytes_ = true;        // the bytes are the file's own, not converted from UTF-16
    bool holdsFile_ = false;       // a load or assign succeeded since construction or clear()
    bool fromFile_ = false;        // the lines are a plain file's: device_ and inode_ name it
    bool detected_ = false;        // the code page was chosen automatically
    bool evidence_ = false;        // ... on a byte-order mark or bytes of 0x80 or more
    std::uint64_t firstHigh_ = 0;  // the content's first byte of 0x80 or more; contentSize_: none
    std::uint64_t invalidLines_ = 0;
    bool invalidLinesExact_ = true;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    // What a mapped file's growth is proven against: its bytes at the proof's places, as loaded.
    std::shared_ptr<const std::string> proof_;
    // Memory for the next load.
    std::shared_ptr<ByteBlock> spareBytes_;
    std::shared_ptr<IndexBlock> spareIndex_;
};

}  // namespace narrowby
