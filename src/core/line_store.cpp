/*
 * Turns a file or a piece of text into one buffer of content bytes and a table of line start
 * offsets, from which lines are served as views without copying. Loading from a path and taking
 * text from memory differ only in how the buffer is filled; both then go through adopt, which
 * settles the code page, cuts the content at its first NUL and indexes the lines. Views point into
 * the store's own buffer, so they must not be used after a later successful load or a clear.
 */
#include "core/line_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/byte_scan.h"
#include "core/code_page_detect.h"
#include "core/regular_file.h"
#include "core/text_codec.h"

namespace narrowby {
namespace {

LoadResult failure(LoadFailure kind, const std::string& path, const char* what) {
    return {kind, path + ": " + what};
}

std::uint64_t contentSizeOf(const PageBuffer& bytes, std::uint64_t size) {
    const char* nul = static_cast<const char*>(std::memchr(bytes.as<char>(), 0, size));
    return nul ? static_cast<std::uint64_t>(nul - bytes.as<char>()) : size;
}

}  // namespace

// The code page pointer is set from the start, so it is not null before the first load.
LineStore::LineStore() : codePage_(&CodePage::get(CodePageId::Cp932)) {}

LoadResult LineStore::load(const std::string& path, CodePageChoice choice) {
    RegularFile file(path);
    switch (file.state()) {
        case RegularFile::State::CannotOpen:
            return failure(LoadFailure::CannotOpen, path, std::strerror(file.error()));
        case RegularFile::State::NotRegular:
            return failure(LoadFailure::NotRegular, path, "not a regular file");
        case RegularFile::State::Open:
            break;
    }
    PageBuffer bytes(file.size());
    if (!bytes)
        return failure(LoadFailure::OutOfMemory, path, "out of memory");
    // A file that shrank meanwhile gives what was read.
    const std::int64_t got = file.read(bytes.as<char>(), file.size());
    if (got < 0)
        return failure(LoadFailure::ReadError, path, std::strerror(file.error()));
    return adopt(std::move(bytes), static_cast<std::uint64_t>(got), choice, path);
}

LoadResult LineStore::assign(std::string_view content, CodePageChoice choice) {
    PageBuffer bytes(content.size());
    if (!bytes)
        return {LoadFailure::OutOfMemory, "out of memory"};
    std::memcpy(bytes.as<char>(), content.data(), content.size());
    return adopt(std::move(bytes), content.size(), choice, "text");
}

LoadResult LineStore::adopt(PageBuffer bytes, std::uint64_t size, CodePageChoice choice,
                            const std::string& name) {
    std::uint64_t contentSize = contentSizeOf(bytes, size);
    const CodePageId chosen =
        choice ? *choice : detectCodePage(std::string_view(bytes.as<char>(), contentSize));
    if (chosen == CodePageId::Utf16) {
        // UTF-16 holds zero bytes everywhere: the whole file is converted, and its content ends
        // at the first NUL of the UTF-8 text.
        PageBuffer converted(utf8SizeBoundForUtf16(size));
        if (!converted)
            return failure(LoadFailure::OutOfMemory, name, "out of memory");
        size = convertUtf16ToUtf8(std::string_view(bytes.as<char>(), size), converted.as<char>());
        bytes = std::move(converted);
        // The earlier size was measured on the raw UTF-16 bytes, where "A" in little-endian order
        // (41 00) already ends after one byte, so it is measured again on the converted text.
        contentSize = contentSizeOf(bytes, size);
    }
    const CodePage& codePage =
        CodePage::get(chosen == CodePageId::Utf16 ? CodePageId::Utf8 : chosen);
    // Room for the start of the first line, one start after each line end, and a closing entry:
    // "a\nb" has one line end and needs three entries, 0, 2 and 3.
    PageBuffer starts((countLineEnds(bytes.as<char>(), contentSize) + 2) * sizeof(std::uint64_t));
    if (!starts)
        return failure(LoadFailure::OutOfMemory, name, "out of memory");
    const std::uint64_t startCount =
        indexLineStarts(bytes.as<char>(), contentSize, starts.as<std::uint64_t>());

    // Only now, with everything read and indexed, are the previous lines replaced.
    bytes_ = std::move(bytes);
    contentSize_ = contentSize;
    starts_ = std::move(starts);
    // The closing entry is no line; it is there so that the last line also has a next start to end
    // at.
    lineCount_ = startCount - 1;
    codePage_ = &codePage;
    return {};
}

// The code page of the last load stays in place.
void LineStore::clear() {
    bytes_ = PageBuffer();
    contentSize_ = 0;
    starts_ = PageBuffer();
    lineCount_ = 0;
}

// The index must be below the line count. "\n" is dropped before "\r", so "ab\r\n" shrinks from 4
// bytes to 3 to 2; just one "\r" goes, even where no "\n" follows it.
std::string_view LineStore::line(LineIndex index) const {
    const std::uint64_t* starts = starts_.as<std::uint64_t>();
    const std::uint64_t begin = starts[index];
    std::uint64_t end = starts[index + 1];
    const char* bytes = bytes_.as<char>();
    if (end > begin && bytes[end - 1] == '\n')
        --end;
    if (end > begin && bytes[end - 1] == '\r')
        --end;
    return {bytes + begin, static_cast<std::size_t>(end - begin)};
}

std::string_view LineStore::content() const {
    return {bytes_.as<char>(), static_cast<std::size_t>(contentSize_)};
}

LineIndex LineStore::lineAt(std::uint64_t offset, LineIndex from) const {
    const std::uint64_t* starts = starts_.as<std::uint64_t>();
    return static_cast<LineIndex>(std::upper_bound(starts + from, starts + lineCount_, offset) -
                                  starts) -
           1;
}

// Gives 0 when the file's status cannot be read and -1 when its modification time does not fit the
// range 0 to 2147483647.
std::int32_t probeFileTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(seconds);
}

}  // namespace narrowby
