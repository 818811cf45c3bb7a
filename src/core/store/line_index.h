// LineIndexer: the line index of a content, built in steps as the content becomes known from its
// start on: at once for a text at hand or a mapped file, as it is read for a copied file, as it
// comes for a pipe, a decompressed file or a converted one.
//
// Each step indexes the line breaks among the bytes it adds. The step is cut into parts, byte
// ranges that several threads index at once (parallel_parts.h), each a piece at a time: a part
// reads a piece (when the step reads its bytes) and writes the offsets after its breaks to a list
// of its own while the piece is still in the cache. Then it waits for the tally of the parts
// before it (how many breaks, where they end, whether the content or its bytes ended), hands its
// own to the next part, and copies its list to its place in the index. So the bytes are read from
// memory once, by the copy that brings them or by the scan, and a step costs one round of threads.
//
// A CR at the end of a part or a step is a break only if no LF follows: it is decided once the
// next byte is known (by the next part, the next step, or the content's end). The content ends
// at its first NUL (a CR just before it ends a line), or where the caller says its bytes end.
//
// The index (IndexBlock) holds, for every complete line, its start, and after the last one the
// start of the next: the entries a LineStore reads, so that a store may be made of the lines
// indexed so far at any time between steps. When a step's lines do not fit, the indexer moves to a
// bigger block, copying what it had; earlier stores keep the block they read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/store/page_buffer.h"
#include "core/store/store_blocks.h"

namespace narrowby {

// How an indexer cuts a step: a part is worth a thread's start from `partBytes` on; a part scans
// `pieceBytes` at a time. Tests cut small to meet every boundary.
struct IndexCuts {
    std::uint64_t partBytes = 1u << 20;
    std::uint64_t pieceBytes = 256u << 10;
};

class LineIndexer {
  public:
    // Indexes into `index` (null: a new block), whose first `lines` entries (and the one after
    // them, the next line's start, `from`) are already written.
    explicit LineIndexer(std::shared_ptr<IndexBlock> index = nullptr, std::uint64_t lines = 0,
                         std::uint64_t from = 0, IndexCuts cuts = {});

    // Makes room for `entries` entries at once (a load that can tell how many lines to expect);
    // false when out of memory.
    bool reserve(std::uint64_t entries);

    // Indexes the lines that bytes [0, known) complete past the ones indexed; `atEnd` when no byte
    // follows `known`, so that the last line ends there. False when out of memory or stopped (the
    // index then holds what the earlier steps wrote).
    bool advance(const char* bytes, std::uint64_t known, bool atEnd, const std::atomic<bool>* stop);

    // Puts the content's bytes [at, at + size) in place; returns how many it put (fewer: the
    // content ends there) or -errno. Called on the parts' threads, for ranges that never overlap.
    using PieceRead = std::function<std::int64_t(std::uint64_t at, std::uint64_t size)>;
    struct Reading {
        std::uint64_t got = 0;  // bytes put in place from `known` on
        bool cutShort = false;  // fewer than wanted: the content ends at known + got
        int error = 0;          // errno of a read that failed; then nothing is indexed
    };
    // Reads `want` bytes from `known` on (the end of the bytes known so far) through `read` into
    // `bytes`, and indexes them as advance(bytes, known + got, false) would, each piece while it
    // is still in the cache. Once the content has ended (a NUL), it only reads. False when out of
    // memory or stopped.
    bool readAndAdvance(const char* bytes, std::uint64_t known, std::uint64_t want,
                        const PieceRead& read, Reading& reading, const std::atomic<bool>* stop);

    const std::shared_ptr<IndexBlock>& index() const { return index_; }
    std::uint64_t lineCount() const { return lines_; }
    // Where the lines indexed end: the next line's start, or the content's end once ended().
    std::uint64_t indexed() const { return indexed_; }
    // The content's end is indexed: its first NUL, or the end of its bytes.
    bool ended() const { return ended_; }
    // The first byte of 0x80 or more of the lines indexed; indexed() while there is none.
    std::uint64_t firstHigh() const {
        return highFound_ ? std::min(firstHigh_, indexed_) : indexed_;
    }

  private:
    struct Part;
    struct Tally;
    // Scans [scanned_, to), the bytes from readFrom on read first through `read` when given.
    bool step(const char* bytes, std::uint64_t readFrom, std::uint64_t to, const PieceRead* read,
              Reading& reading, const std::atomic<bool>* stop);
    void scanPart(const char* bytes, Part& part, const PieceRead* read,
                  const std::atomic<bool>* stop);
    // The tally of the parts up to `part`, from the one of those before it; tells `part` where
    // its breaks go.
    static Tally tallyAfter(const char* bytes, const Tally& before, Part& part);
    // Writes a placed part's breaks to their place in `entries`, when they fit its capacity.
    void write(Part& part, std::uint64_t* entries, std::uint64_t capacity) const;
    // Ends the content at `end`, the end of its bytes: a CR left there ends a line, and so does
    // the last line.
    void endAt(std::uint64_t end);
    // Room for `entries` entries, moving to a bigger block when needed; false when out of memory.
    bool fit(std::uint64_t entries);
    // The entries a step needs past its lines: the next line's start, and the last line's end
    // that endAt() may add, with one to spare.
    static constexpr std::uint64_t kSlack = 3;
    // Whether a block of `capacity` entries holds the lines indexed, `breaks` more, and the slack.
    bool roomFor(std::uint64_t breaks, std::uint64_t capacity) const {
        return lines_ + breaks + kSlack <= capacity;
    }

    std::shared_ptr<IndexBlock> index_;
    IndexCuts cuts_;
    std::uint64_t lines_;
    std::uint64_t indexed_;
    // Where the breaks are all indexed: indexed() or after, before a CR whose next byte is not
    // known yet, or the content's end.
    std::uint64_t scanned_;
    bool ended_ = false;
    bool highFound_ = false;
    std::uint64_t firstHigh_ = 0;
    // Each part's list of breaks, kept from step to step so that its memory is touched once.
    std::vector<PageBuffer> partBreaks_;
};

}  // namespace narrowby
