// Reading a compressed file (a rotated log: app.log.2.gz) as the bytes it holds.
//
// The compression is told by the file's first bytes, never by its name: gzip (1F 8B), xz
// (FD 37 7A 58 5A 00), zstd (28 B5 2F FD) or bzip2 ("BZh"). Debian's libraries decode them (zlib,
// liblzma, libzstd, libbz2); files of several streams one after another (as `cat a.gz b.gz`
// makes) read as their streams joined. Damage (bad data, or a stream cut short) ends the read
// with a message, after the bytes that could be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace narrowby {

enum class Compression { None, Gzip, Xz, Zstd, Bzip2 };

// The compression a file's first bytes show; this many bytes tell any of them.
constexpr std::size_t kCompressionMark = 6;
Compression compressionOf(std::string_view head);

// Where a load reads bytes from in order, when it cannot read them where it likes: a pipe, or a
// compressed file's decoded bytes.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    struct Read {
        std::uint64_t count = 0;  // bytes read; 0 with no error: the end
        std::string error;        // not empty: the bytes end here, short of the source's end
    };
    // Reads up to `capacity` bytes (at least one) into `into`.
    virtual Read read(char* into, std::uint64_t capacity) = 0;
    // How many bytes of the underlying file or pipe were taken so far: the progress of a load.
    virtual std::uint64_t consumed() const = 0;
};

// The bytes of the file or pipe open at `fd` as they stand (the descriptor stays the caller's).
std::unique_ptr<ByteSource> plainSource(int fd);

// The decoded bytes of the compressed file open at `fd` (the descriptor stays the caller's);
// `head` is what was read of it already, to be decoded first.
std::unique_ptr<ByteSource> decompressingSource(int fd, Compression compression,
                                                std::string_view head);

}  // namespace narrowby
