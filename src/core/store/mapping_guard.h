// MappingGuard: what keeps a read of a mapped file from ending the program when the file is cut
// short under it.
//
// Reading a page of a read-only file mapping that lies past the file's end, because another program
// truncated the file, raises SIGBUS. The guard's handler, installed with the first guarded region,
// maps a page of zeros over the page read, so that the read goes on and sees zeros, and marks the
// region lost; whoever reads the region checks lost() before taking what it read as the file's
// bytes. A SIGBUS anywhere else goes on to the handler that was there before (by default, the
// program ends as it would have).
//
// The regions are the one process-wide table of the core: a signal handler can find them through
// nothing else. The table has a fixed number of slots, read by the handler without locks (its
// fields are lock-free atomics); a region is claimed before its mapping is read and released only
// after it is unmapped. Where every slot is taken, no region is guarded and the caller does not
// map.
#pragma once

#include <cstddef>
#include <optional>

namespace narrowby {

class GuardedRegion {
  public:
    static constexpr std::size_t kRegions = 64;

    // Guards [begin, begin + size); nullopt when every slot is taken or the handler could not be
    // installed.
    static std::optional<GuardedRegion> claim(const void* begin, std::size_t size);

    GuardedRegion(GuardedRegion&& other) noexcept;
    GuardedRegion& operator=(GuardedRegion&& other) noexcept;
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;
    // Releases the slot: call only once the region is unmapped.
    ~GuardedRegion();

    // Whether a page of the region was read past the file's end and replaced by zeros.
    bool lost() const;

  private:
    explicit GuardedRegion(std::size_t slot) : slot_(slot) {}
    void release();

    static constexpr std::size_t kNone = kRegions;
    std::size_t slot_ = kNone;
};

}  // namespace narrowby
