/*
 * Turns an open descriptor into a guarded read-only mapping and later tells whether the file
 * behind it still matches. map() takes the stamp, then the mapping, then the guard, and undoes
 * what it holds on failure, so a mapping is returned only with all three in place. The descriptor
 * is kept for the later checks, and release() gives everything back for both the destructor and
 * move assignment.
 */
#include "core/store/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace narrowby {

std::optional<FileMapping> FileMapping::map(int fd, std::uint64_t size) {
    struct stat info {};
    if (size == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<GuardedRegion> region = GuardedRegion::claim(data, size);
    if (!region) {
        ::munmap(data, size);
        ::close(fd);
        return std::nullopt;
    }
    // The stamp comes from the fstat made before mmap, so unchanged() also covers a write that
    // lands between the two.
    return FileMapping(fd, data, size, stampOf(info), std::move(*region));
}

FileMapping::FileMapping(int fd, void* data, std::uint64_t size, FileStamp stamp,
                         GuardedRegion region)
    : fd_(fd), data_(data), size_(size), stamp_(stamp), region_(std::move(region)) {}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      stamp_(other.stamp_),
      region_(std::move(other.region_)) {
    // A moved-from optional still holds a value, so it is emptied here; otherwise lost() would ask
    // a region already given away.
    other.region_.reset();
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        stamp_ = other.stamp_;
        region_ = std::move(other.region_);
        other.region_.reset();
    }
    return *this;
}

FileMapping::~FileMapping() {
    release();
}

void FileMapping::release() {
    if (data_ != nullptr)
        ::munmap(data_, size_);
    // The guard goes only once nothing is mapped where it stood.
    region_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

bool FileMapping::unchanged() const {
    // If fstat fails, the probe's stamp has exists false and cannot equal the stored one: the file
    // counts as changed.
    return !lost() && probeFileStamp(fd_) == stamp_;
}

bool FileMapping::cutShort() const {
    struct stat info {};
    return lost() || ::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < size_;
}

void FileMapping::willRead(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= size_)
        return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start: with 4096-byte pages, offset 5000 is rounded down to
    // 4096.
    const std::uint64_t from = offset / page * page;
    const std::uint64_t to = std::min(size_, offset + length);
    ::madvise(static_cast<char*>(data_) + from, to - from, MADV_WILLNEED);
}

}  // namespace narrowby
