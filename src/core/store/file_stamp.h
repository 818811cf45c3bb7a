// What tells whether a file changed since it was last looked at: read by its path, without
// opening it, or of a file open already.
//
// FileStamp is the finer stamp a reload is decided on: the modification time to the nanosecond,
// the size, and the device and inode, so that a write landing in the same second as the last
// look, or a file replaced by another of the same time, still changes it. Nothing shows the time,
// so no whole-second form of it is kept.
#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace narrowby {

struct FileStamp {
    std::int64_t seconds = 0;      // modification time, seconds since 1970-01-01 UTC
    std::int64_t nanoseconds = 0;  // and the part of a second
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool exists = false;  // false: the path could not be examined, every other field is 0

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of `path`; the file is not opened.
FileStamp probeFileStamp(const std::string& path);
// The stamp of the file open at `fd`, whatever stands at its path now.
FileStamp probeFileStamp(int fd);

// The stamp that `info` (what stat or fstat gave) describes.
FileStamp stampOf(const struct stat& info);

}  // namespace narrowby
