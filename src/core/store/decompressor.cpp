/*
 * Turns a file, plain or compressed with gzip, xz, zstd or bzip2, into a stream of bytes that a
 * caller pulls block by block. The format is told from the file's first bytes; those bytes then go
 * to the decoder as its first input, since the descriptor already stands behind them. Each
 * decoder's read() takes input in blocks and runs its library until the caller's buffer is full,
 * the input ends or damage shows. A result carries a count and an error text together, so the
 * bytes decoded before a failure still reach the caller. No source closes the descriptor.
 */
#include "core/store/decompressor.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace narrowby {
namespace {

// Gets no head, unlike the decoders: it delivers what follows the descriptor's current position.
class PlainSource final : public ByteSource {
  public:
    explicit PlainSource(int fd) : fd_(fd) {}

    Read read(char* into, std::uint64_t capacity) override {
        for (;;) {
            // One call asks for at most 1 GiB, and may return less than asked before the file's
            // end; only a count of 0 without an error marks the end.
            const ssize_t n = ::read(fd_, into,
                                     static_cast<std::size_t>(std::min<std::uint64_t>(
                                         capacity, std::uint64_t{1} << 30)));
            if (n >= 0) {
                consumed_ += static_cast<std::uint64_t>(n);
                return {static_cast<std::uint64_t>(n), {}};
            }
            if (errno != EINTR)
                return {0, std::strerror(errno)};
        }
    }
    std::uint64_t consumed() const override { return consumed_; }

  private:
    int fd_;
    std::uint64_t consumed_ = 0;
};

// A decoder's input: the head already read, then the file in blocks.
class Input {
  public:
    // The head is copied, so the caller's view need not outlive the constructor. It counts as
    // consumed at once, which keeps consumed() in step with the descriptor's position in the file.
    Input(int fd, std::string_view head) : fd_(fd), buffer_(head.begin(), head.end()) {
        if (buffer_.capacity() < kBlock)
            buffer_.reserve(kBlock);
        consumed_ = buffer_.size();
    }

    // The bytes not decoded yet, refilled when none is left; false at the file's end or on a
    // read error (error() then tells).
    bool fill() {
        if (at_ < buffer_.size())
            return true;
        // The last refill may have shrunk the buffer to a short read (3000 bytes, say), so it is
        // brought back to a full block before reading. This discards the old bytes, which is why
        // it happens only once all of them are taken.
        buffer_.resize(kBlock);
        at_ = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error_ = std::strerror(errno);
            // At the end or on an error the buffer becomes empty, so size() is 0 and a later call
            // tries the file again instead of handing out stale bytes.
            buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            consumed_ += buffer_.size();
            return n > 0;
        }
    }
    const std::uint8_t* data() const {
        return reinterpret_cast<const std::uint8_t*>(buffer_.data()) + at_;
    }
    std::size_t size() const { return buffer_.size() - at_; }
    // `n` must not exceed size(): past that, the unsigned subtraction in size() would wrap.
    void take(std::size_t n) { at_ += n; }
    // Counts the compressed bytes read from the file, which can run ahead of what is decoded by
    // what is still in the buffer.
    std::uint64_t consumed() const { return consumed_; }
    const std::string& error() const { return error_; }

  private:
    static constexpr std::size_t kBlock = 256u << 10;
    int fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::uint64_t consumed_ = 0;
    std::string error_;
};

// What every decoder shares: reading its input, telling its end and its damage apart.
class Decoder : public ByteSource {
  public:
    Decoder(int fd, std::string_view head) : input_(fd, head) {}
    std::uint64_t consumed() const override { return input_.consumed(); }

  protected:
    // The bytes end: at the end of the input after whole streams, or with damage.
    Read endOfInput(std::uint64_t count, bool betweenStreams) {
        // A read error comes first: it too stops the input mid-stream, and would otherwise be
        // reported as a short file.
        if (!input_.error().empty())
            return {count, input_.error()};
        if (!betweenStreams)
            return {count, "the compressed data is cut short"};
        return {count, {}};
    }
    Input input_;
};

class GzipSource final : public Decoder {
  public:
    GzipSource(int fd, std::string_view head) : Decoder(fd, head) {
        // 15 + 32: a gzip or zlib header, told by the data itself.
        ok_ = inflateInit2(&stream_, 15 + 32) == Z_OK;
    }
    ~GzipSource() override { inflateEnd(&stream_); }

    Read read(char* into, std::uint64_t capacity) override {
        if (!ok_)
            return {0, "out of memory"};
        stream_.next_out = reinterpret_cast<Bytef*>(into);
        // avail_out is 32 bits wide. Without the limit a capacity of 4 GiB would become 0, the
        // loop would not run, and the empty result would look like the end of the data.
        stream_.avail_out = static_cast<uInt>(std::min<std::uint64_t>(capacity, 1u << 30));
        while (stream_.avail_out > 0) {
            if (!input_.fill())
                return endOfInput(written(into), betweenStreams_);
            stream_.next_in = const_cast<Bytef*>(input_.data());
            stream_.avail_in = static_cast<uInt>(input_.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // inflate() lowers avail_in by what it used: given 1000 bytes with 200 left over, 800
            // are taken and the rest is offered again next time.
            input_.take(input_.size() - stream_.avail_in);
            betweenStreams_ = status == Z_STREAM_END;
            if (status == Z_STREAM_END) {
                // Another stream may follow.
                inflateReset(&stream_);
                continue;
            }
            // Z_BUF_ERROR only says that no progress was possible with these buffers; it is not
            // damage, and the loop goes on with more input.
            if (status != Z_OK && status != Z_BUF_ERROR)
                return {written(into), "damaged gzip data"};
            betweenStreams_ = false;
        }
        return {written(into), {}};
    }

  private:
    std::uint64_t written(const char* into) const {
        return static_cast<std::uint64_t>(reinterpret_cast<const char*>(stream_.next_out) - into);
    }
    z_stream stream_{};
    bool ok_ = false;
    // True from the start, so that an input without a single byte ends without an error.
    bool betweenStreams_ = true;
};

class XzSource final : public Decoder {
  public:
    XzSource(int fd, std::string_view head) : Decoder(fd, head) {
        // No memory limit is set. With LZMA_CONCATENATED the library passes from one stream to the
        // next itself, so this class needs no flag for standing between streams, but it reports
        // the end only once told to finish.
        ok_ = lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
    }
    ~XzSource() override { lzma_end(&stream_); }

    Read read(char* into, std::uint64_t capacity) override {
        if (!ok_)
            return {0, "out of memory"};
        stream_.next_out = reinterpret_cast<std::uint8_t*>(into);
        stream_.avail_out = static_cast<std::size_t>(capacity);
        while (stream_.avail_out > 0 && !ended_) {
            // At the input's end the decoder is told to finish: it then says whether the last
            // stream was whole.
            if (!finishing_ && !input_.fill()) {
                if (!input_.error().empty())
                    return {written(into), input_.error()};
                // Stays set: after LZMA_FINISH the library must not be given LZMA_RUN again.
                finishing_ = true;
            }
            stream_.next_in = finishing_ ? nullptr : input_.data();
            stream_.avail_in = finishing_ ? 0 : input_.size();
            const lzma_ret status = lzma_code(&stream_, finishing_ ? LZMA_FINISH : LZMA_RUN);
            if (!finishing_)
                input_.take(input_.size() - stream_.avail_in);
            if (status == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            // liblzma lets one call without progress pass as LZMA_OK and returns LZMA_BUF_ERROR on
            // the next, so a file cut short takes another turn of the loop before it is reported.
            if (status != LZMA_OK)
                return {written(into), status == LZMA_BUF_ERROR ? "the compressed data is cut short"
                                                                : "damaged xz data"};
        }
        return {written(into), {}};
    }

  private:
    std::uint64_t written(const char* into) const {
        return static_cast<std::uint64_t>(reinterpret_cast<const char*>(stream_.next_out) - into);
    }
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ok_ = false;
    bool finishing_ = false;
    // Once set, later reads return 0 bytes without an error and leave the finished decoder alone.
    bool ended_ = false;
};

class ZstdSource final : public Decoder {
  public:
    ZstdSource(int fd, std::string_view head) : Decoder(fd, head), stream_(ZSTD_createDStream()) {}
    ~ZstdSource() override { ZSTD_freeDStream(stream_); }

    Read read(char* into, std::uint64_t capacity) override {
        if (stream_ == nullptr)
            return {0, "out of memory"};
        ZSTD_outBuffer out{into, static_cast<std::size_t>(capacity), 0};
        while (out.pos < out.size) {
            if (!input_.fill())
                return endOfInput(out.pos, betweenFrames_);
            ZSTD_inBuffer in{input_.data(), input_.size(), 0};
            const std::size_t status = ZSTD_decompressStream(stream_, &out, &in);
            input_.take(in.pos);
            if (ZSTD_isError(status) != 0)
                return {out.pos, "damaged zstd data"};
            // 0 means a frame is decoded and fully written out. The next call starts a new frame
            // by itself, so nothing is reset here.
            betweenFrames_ = status == 0;
        }
        return {out.pos, {}};
    }

  private:
    ZSTD_DStream* stream_;
    bool betweenFrames_ = true;
};

class Bzip2Source final : public Decoder {
  public:
    Bzip2Source(int fd, std::string_view head) : Decoder(fd, head) {
        ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    }
    ~Bzip2Source() override {
        if (ok_)
            BZ2_bzDecompressEnd(&stream_);
    }

    Read read(char* into, std::uint64_t capacity) override {
        if (!ok_)
            return {0, "out of memory"};
        stream_.next_out = into;
        stream_.avail_out = static_cast<unsigned>(std::min<std::uint64_t>(capacity, 1u << 30));
        while (stream_.avail_out > 0) {
            if (!input_.fill())
                return endOfInput(written(into), betweenStreams_);
            stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.data()));
            stream_.avail_in = static_cast<unsigned>(input_.size());
            const int status = BZ2_bzDecompress(&stream_);
            input_.take(input_.size() - stream_.avail_in);
            betweenStreams_ = status == BZ_STREAM_END;
            if (status == BZ_STREAM_END) {
                // Another stream may follow.
                BZ2_bzDecompressEnd(&stream_);
                // bzlib has no reset, so the decoder is ended and set up anew; next_out and
                // avail_out keep their values, and the output goes on where it was. If the setup
                // fails, ok_ keeps the destructor from ending the decoder a second time and makes
                // later reads fail.
                ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
                if (!ok_)
                    return {written(into), "out of memory"};
                continue;
            }
            if (status != BZ_OK)
                return {written(into), "damaged bzip2 data"};
        }
        return {written(into), {}};
    }

  private:
    std::uint64_t written(const char* into) const {
        return static_cast<std::uint64_t>(stream_.next_out - into);
    }
    bz_stream stream_{};
    bool ok_ = false;
    bool betweenStreams_ = true;
};

}  // namespace

// A head shorter than a format's signature does not match it, so the caller should pass at least
// six bytes where the file has them.
Compression compressionOf(std::string_view head) {
    if (head.starts_with("\x1F\x8B"))
        return Compression::Gzip;
    // The length is given because the signature ends in a NUL, which a plain literal would lose.
    if (head.starts_with(std::string_view("\xFD\x37\x7A\x58\x5A\x00", 6)))
        return Compression::Xz;
    if (head.starts_with("\x28\xB5\x2F\xFD"))
        return Compression::Zstd;
    // The digit after "BZh" is the block size, 1 to 9: "BZh9" matches, "BZh0" does not. The size
    // test comes first so that head[3] exists.
    if (head.size() >= 4 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9')
        return Compression::Bzip2;
    return Compression::None;
}

std::unique_ptr<ByteSource> plainSource(int fd) {
    return std::make_unique<PlainSource>(fd);
}

// `head` must be exactly the bytes already read from `fd`, since decoding starts with them and
// goes on from the descriptor's position. Compression::None gives null: such a file is read
// through plainSource().
std::unique_ptr<ByteSource> decompressingSource(int fd, Compression compression,
                                                std::string_view head) {
    switch (compression) {
        case Compression::Gzip:
            return std::make_unique<GzipSource>(fd, head);
        case Compression::Xz:
            return std::make_unique<XzSource>(fd, head);
        case Compression::Zstd:
            return std::make_unique<ZstdSource>(fd, head);
        case Compression::Bzip2:
            return std::make_unique<Bzip2Source>(fd, head);
        case Compression::None:
            break;
    }
    return nullptr;
}

}  // namespace narrowby
