// FileMapping: a regular file's bytes mapped read-only, as one range of memory, guarded against the
// file being cut short under it (mapping_guard.h).
//
// The file's descriptor stays open with the mapping, so that whether the file is still as it was
// mapped is asked of the file the bytes come from, whatever stands at its path now: unchanged()
// compares its size and modification time (to the nanosecond) with those it had when mapped, and
// tells whether a page was lost. A file replaced at its path (renamed over, deleted) leaves the
// mapping whole; one written in place may show new bytes through it, which is why a reader asks
// unchanged() before taking what it read as true. Move-only; unmapped and closed with the object.
#pragma once

#include <cstdint>
#include <optional>

#include "core/store/file_stamp.h"
#include "core/store/mapping_guard.h"

namespace narrowby {

class FileMapping {
  public:
    // Maps the first `size` bytes of the regular file open at `fd` (which the mapping takes over,
    // closing it with itself; it is closed also when nothing is mapped). Nullopt for an empty size,
    // or when the system refuses the mapping or no guard is free.
    static std::optional<FileMapping> map(int fd, std::uint64_t size);

    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    const char* data() const { return static_cast<const char*>(data_); }
    std::uint64_t size() const { return size_; }

    // Whether the file still has the size and time it had when mapped, and no page read was lost.
    bool unchanged() const;
    // Whether a page read was past the file's end (and read as zeros).
    bool lost() const { return region_ && region_->lost(); }
    // Whether the file is now shorter than what is mapped of it, or a page read was lost.
    bool cutShort() const;

    // Tells the system that [offset, offset + length) is read next, in order.
    void willRead(std::uint64_t offset, std::uint64_t length) const;

  private:
    FileMapping(int fd, void* data, std::uint64_t size, FileStamp stamp, GuardedRegion region);
    void release();

    int fd_ = -1;
    void* data_ = nullptr;
    std::uint64_t size_ = 0;
    FileStamp stamp_;
    std::optional<GuardedRegion> region_;
};

}  // namespace narrowby
