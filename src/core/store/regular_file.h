// RegularFile: a file opened for one whole read, refusing anything but a regular file.
//
// Opening never blocks: a FIFO with no writer would make a plain open() wait, so the file is
// opened non-blocking and turned away by its type before anything is read. Devices, sockets and
// directories are turned away the same way. The file is closed with the object.
#pragma once

#include <cstdint>
#include <string>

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
    std::uint64_t size() const { return size_; }
    // The file's identity: the same pair names the same file, whatever its path.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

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
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace narrowby
