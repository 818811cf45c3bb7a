/*
 * Obtains and gives back a PageBuffer's memory: a private anonymous mapping, or a heap block under
 * AddressSanitizer. In both builds data_ and mapped_ change together, either null with 0 or an
 * address with the requested size plus one. The destructor and move assignment rely on that
 * pairing when they call release().
 */
#include "core/store/page_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace narrowby {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the memory comes from the heap, where a read past its end is reported.
PageBuffer::PageBuffer(std::uint64_t bytes) {
    data_ = ::operator new(bytes + 1, std::nothrow);
    mapped_ = data_ != nullptr ? bytes + 1 : 0;
}

void PageBuffer::release() {
    ::operator delete(data_);
    data_ = nullptr;
    mapped_ = 0;
}

void PageBuffer::releaseLazily() {}
#else
PageBuffer::PageBuffer(std::uint64_t bytes) {
    // mmap refuses a length of 0, so a request for 0 bytes maps 1 and capacity() reports 0.
    const std::uint64_t length = bytes + 1;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return;
    ::madvise(p, length, MADV_HUGEPAGE);
    data_ = p;
    mapped_ = length;
}

void PageBuffer::release() {
    if (data_ != nullptr)
        ::munmap(data_, mapped_);
    // Cleared so that a second release() finds nothing to unmap.
    data_ = nullptr;
    mapped_ = 0;
}

void PageBuffer::releaseLazily() {
    if (data_ != nullptr)
        ::madvise(data_, mapped_, MADV_FREE);
}
#endif

PageBuffer::~PageBuffer() {
    release();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        // The old block goes first, since the next line overwrites its only address.
        release();
        data_ = std::exchange(other.data_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

}  // namespace narrowby
