/*
 * Opens a path once, then takes its type, stamp and bytes from that one descriptor, so a rename of
 * the path cannot switch files midway. The constructor settles the state, which callers check
 * before reading. Both read loops gather short reads until the capacity or the file's end.
 */
#include "core/store/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace narrowby {

RegularFile::RegularFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    struct stat info {};
    // When open() fails, fstat() is skipped and errno stays that of open(); either failure leaves
    // state_ at CannotOpen.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        error_ = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        state_ = State::NotRegular;
        return;
    }
    state_ = State::Open;
    stamp_ = stampOf(info);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFile::unchanged() const {
    // Without an open regular file there is no stamp to compare, so the answer is false.
    return state_ == State::Open && probeFileStamp(fd_) == stamp_;
}

std::int64_t RegularFile::read(char* into, std::uint64_t capacity) {
    std::uint64_t got = 0;
    while (got < capacity) {
        // One call may return less than asked, and asks for at most 1 GiB: 2.5 GiB takes at least
        // three calls.
        const ssize_t n =
            ::read(fd_, into + got,
                   static_cast<std::size_t>(std::min<std::uint64_t>(capacity - got, 1u << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t RegularFile::readAt(std::uint64_t offset, char* into, std::uint64_t capacity) {
    std::uint64_t got = 0;
    while (got < capacity) {
        const ssize_t n =
            ::pread(fd_, into + got,
                    static_cast<std::size_t>(std::min<std::uint64_t>(capacity - got, 1u << 30)),
                    static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The error travels in the result, because threads sharing this object would race on
            // error_.
            return -static_cast<std::int64_t>(errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

}  // namespace narrowby
