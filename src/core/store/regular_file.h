// RegularFile: a file opened for one whole read, refusing anything but a regular file.
//
// Opening never blocks: a FIFO with no writer would make a plain open() wait, so the file is
// opened non-blocking and turned away by its type before anything is read. Devices, sockets and
// directories are turned away the same way. The file is closed with the object.
//
// The stamp taken when the file was opened stays with it: unchanged() asks the open file (not
// whatever stands at its path now) whether it still has that stamp, so that a reader can tell
// that nothing was written to it while it read.
#pragma once

#include <cstdint>
#include <string>

#include "core/store/file_stamp.h"

namespace narrowby {

class RegularFile {
  public:
    enum class State { Open, CannotOpen, NotRegular };

    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    State state() const { return state_; }
    // The open descriptor (the object closes it).
    int descriptor() const { return fd_; }
    int error() const { return error_; }  // errno of the last failure
    std::uint64_t size() const { return stamp_.size; }
    // The file's identity: the same pair names the same file, whatever its path.
    std::uint64_t device() const { return stamp_.device; }
    std::uint64_t inode() const { return stamp_.inode; }
    // Whether the open file still has the stamp it had when opened (its size and modification
    // time to the nanosecond): false once it was written to, and when it cannot be asked.
    bool unchanged() const;

    // Reads until `capacity` bytes are read or the file ends (it may have shrunk meanwhile);
    // returns the count read, or -1 on a read error.
    std::int64_t read(char* into, std::uint64_t capacity);
    // The same from byte `offset` of the file, leaving the file position and error() alone, so
    // that several threads may read parts of one file at once; a read error gives minus errno.
    std::int64_t readAt(std::uint64_t offset, char* into, std::uint64_t capacity);

  private:
    int fd_ = -1;
    State state_ = State::CannotOpen;
    int error_ = 0;
    FileStamp stamp_;  // as opened; empty unless the file is open and regular
};

}  // namespace narrowby
