// LineStore: every line of the current file, in file order, as raw bytes.
//
// The whole file is read into one buffer and indexed by the start offset of every line:
//
//   buffer   a b c CR LF CR LF d e NUL x y z
//            0 1 2 3  4  5  6  7 8 9   ...
//   starts   0, 5, 7, 9            (line count + 1 entries; the last is the end of the content)
//   lines    "abc", "", "de"
//
// Line i spans [starts[i], starts[i + 1]) less its line break (CR LF, lone CR or lone LF); a line
// never holds CR, LF or NUL, so the break is found by looking at the last one or two bytes.
// The content ends at the first NUL or at the end of the file; what follows is ignored.
// A UTF-16 file (by its byte-order mark, or chosen) is first converted to UTF-8 as a whole, and
// the rules above apply to the converted text; its lines are then utf-8.
// Sizes and offsets are 64-bit, so files of 2 GiB and more load.
//
// load() replaces everything at once, and only on success: a failed load leaves the previous
// lines, their code page and their count exactly as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/page_buffer.h"

namespace narrowby {

using LineIndex = std::uint64_t;

enum class LoadFailure {
    None,
    CannotOpen,   // missing, no permission, invalid name
    NotRegular,   // a directory, FIFO, socket or device
    ReadError,    // the read itself failed
    OutOfMemory,  // the buffer or the line index could not be made
};

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::string message;  // a short English description for logs and the command line
    explicit operator bool() const { return failure == LoadFailure::None; }
};

class LineStore {
  public:
    LineStore();

    LoadResult load(const std::string& path, CodePageChoice choice = kAutomaticCodePage);
    // Splits `content` as a file's bytes would be split (used by load and by tests).
    LoadResult assign(std::string_view content, CodePageChoice choice = kAutomaticCodePage);
    void clear();

    LineIndex lineCount() const { return lineCount_; }
    std::string_view line(LineIndex index) const;
    const CodePage& codePage() const { return *codePage_; }

    // The content, up to its first NUL, and the offsets of the lines within it.
    std::string_view content() const;
    const std::uint64_t* lineStarts() const { return starts_.as<std::uint64_t>(); }
    // Index of the line holding content offset `offset` (which lies before the content's end);
    // `from` is a line known to start at or before it, where the search begins.
    LineIndex lineAt(std::uint64_t offset, LineIndex from = 0) const;

  private:
    LoadResult adopt(PageBuffer bytes, std::uint64_t size, CodePageChoice choice,
                     const std::string& name);

    PageBuffer bytes_;               // the file as read
    std::uint64_t contentSize_ = 0;  // bytes before the first NUL
    PageBuffer starts_;              // lineCount_ + 1 offsets into bytes_
    LineIndex lineCount_ = 0;
    const CodePage* codePage_;
};

// Modification time of `path` in whole seconds since 1970-01-01 UTC: 0 when the path cannot be
// examined, -1 when the time does not fit a positive signed 32-bit count. The file is not opened.
std::int32_t probeFileTime(const std::string& path);

}  // namespace narrowby
