// The two blocks of memory a LineStore reads, which copies of a store share: the bytes of its
// content and its line index. Only the store's own sources include this.
//
//   bytes   a block of the store's own (a copied, converted, decompressed or piped file), with room
//           to grow at its end; or the file itself, mapped read-only (file_mapping.h)
//   index   the start offset of every line, 8 bytes a line, with room to grow at its end
//
// A load writes a block only past what every earlier copy reads: the bytes after their content and
// the index entries after their last line. So a load may hand out copies of the store as far as it
// has read (its prefixes) while it goes on, and a store for the same file grown at its end
// (LineStore::loadAppended) extends the blocks of the store it grew from (its lines go to a bigger
// index block of its own when the block has no room for them). A block is extended by one load at
// a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/store/file_mapping.h"
#include "core/store/page_buffer.h"

namespace narrowby {

struct ByteBlock {
    PageBuffer own;
    std::optional<FileMapping> mapped;

    const char* data() const { return mapped ? mapped->data() : own.as<const char>(); }
    char* writable() { return own.as<char>(); }
    // Bytes that may be read (mapped) or written (own).
    std::uint64_t capacity() const { return mapped ? mapped->size() : own.capacity(); }
};

struct IndexBlock {
    PageBuffer starts;
    // Held by the one load that extends the blocks; it guards the two extents below, which tell
    // how far the longest store on the blocks reaches.
    std::atomic<bool> extending{false};
    std::uint64_t usedBytes = 0;
    std::uint64_t usedLines = 0;

    std::uint64_t* entries() const { return starts.as<std::uint64_t>(); }
    std::uint64_t capacity() const { return starts.capacity() / sizeof(std::uint64_t); }
};

}  // namespace narrowby
