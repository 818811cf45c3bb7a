// PageBuffer: a block of memory taken straight from the system, advised to use large pages.
//
// A big file's load is dominated by first touches of fresh memory, not by copying or scanning;
// large pages make those touches far fewer. Pages never written are never made resident, so
// asking for an upper bound of what a load may need costs nothing until it is used.
// Move-only; the memory is released with the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace narrowby {

class PageBuffer {
  public:
    PageBuffer() = default;
    // At least `bytes` bytes (one more, so that an empty buffer still has an address); on
    // failure the buffer is empty and converts to false.
    explicit PageBuffer(std::uint64_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    // Lets the system take the pages back whenever it needs memory (MADV_FREE), keeping the
    // block: until then they stay in place, and a write to one keeps it. What a page held is
    // undefined after this (it may read as zeros): the caller writes before it reads.
    void releaseLazily();
    // Bytes that may be used (at least what was asked for).
    std::uint64_t capacity() const { return mapped_ > 0 ? mapped_ - 1 : 0; }
    template <typename T>
    T* as() const {
        return static_cast<T*>(data_);
    }

  private:
    void release();

    void* data_ = nullptr;
    std::uint64_t mapped_ = 0;
};

}  // namespace narrowby
