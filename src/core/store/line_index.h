// LineIndexer: the line index of a content, built in steps as the content becomes known from its
// start on: at once for a file read or mapped whole, as it comes for a pipe, a decompressed file
// or a converted one.
//
// Each step indexes the lines that the bytes known so far complete. The step is cut into parts,
// each after a line break, that several threads index at once (parallel_parts.h), in two passes:
// the first counts each part's breaks (with its first NUL and first byte of 0x80 or more, in the
// same pass), so that the index is made big enough for all of them at once; the second writes
// each part's line starts straight to its place in the index. A step ends after a line break
// whose every byte is known, so that no CR LF is ever cut; the content ends at its first NUL, or
// where the caller says its bytes end.
//
// The index (IndexBlock) holds, for every complete line, its start, and after the last one the
// start of the next: the entries a LineStore reads, so that a store may be made of the lines
// indexed so far at any time between steps. When a step's lines do not fit, the indexer moves to a
// bigger block, copying what it had; earlier stores keep the block they read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/store/store_blocks.h"

namespace narrowby {

class LineIndexer {
  public:
    // Indexes into `index` (null: a new block), whose first `lines` entries (and the one after
    // them, the next line's start, `from`) are already written.
    explicit LineIndexer(std::shared_ptr<IndexBlock> index = nullptr, std::uint64_t lines = 0,
                         std::uint64_t from = 0);

    // Makes room for `entries` entries at once (a load that can tell how many lines to expect);
    // false when out of memory.
    bool reserve(std::uint64_t entries);

    // Indexes the lines that bytes [0, known) complete past the ones indexed; `atEnd` when no byte
    // follows `known`, so that the last line ends there. False when out of memory or stopped (the
    // index then holds what the earlier steps wrote).
    bool advance(const char* bytes, std::uint64_t known, bool atEnd, const std::atomic<bool>* stop);

    const std::shared_ptr<IndexBlock>& index() const { return index_; }
    std::uint64_t lineCount() const { return lines_; }
    // Where the lines indexed end: the next line's start, or the content's end once ended().
    std::uint64_t indexed() const { return indexed_; }
    // The content's end is indexed: its first NUL, or the end of its bytes.
    bool ended() const { return ended_; }
    // The first byte of 0x80 or more of the lines indexed; indexed() while there is none.
    std::uint64_t firstHigh() const { return highFound_ ? firstHigh_ : indexed_; }

  private:
    // Room for `entries` entries, moving to a bigger block when needed; false when out of memory.
    bool fit(std::uint64_t entries);

    std::shared_ptr<IndexBlock> index_;
    std::uint64_t lines_;
    std::uint64_t indexed_;
    bool ended_ = false;
    bool highFound_ = false;
    std::uint64_t firstHigh_ = 0;
};

}  // namespace narrowby
