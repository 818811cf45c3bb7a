// One load of a LineStore, shared by the files that make it up: store_load.cpp reads a file, a
// stream or a text and hands it to plain or streamed; store_load_conversion.cpp converts UTF-16;
// store_load_steps.cpp indexes what is known in steps, chooses the code page and hands the store
// out as far as it may.
//
// Invariants: `into` is replaced only by finish(), when the whole load succeeded and a file read
// into memory of the store's own was not written to meanwhile (or only grew); before the code page
// is chosen, only lines before the first byte of 0x80 or more are handed out.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/decompressor.h"
#include "core/store/line_index.h"
#include "core/store/line_store.h"
#include "core/store/regular_file.h"
#include "core/store/store_blocks.h"
#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"

namespace narrowby {

inline constexpr std::uint64_t kFirstStep = 1u << 20;
inline constexpr std::uint64_t kLongestStep = 64u << 20;
// A plain file's steps grow faster and further, each one costing a round of thread starts; but
// a step's lists of breaks (line_index.h) hold 8 bytes a line until it ends, so a file of short
// lines takes shorter steps, whose lists stay within kStepLists.
inline constexpr std::uint64_t kLongestPlainStep = 256u << 20;
inline constexpr std::uint64_t kStepLists = 64u << 20;
// A stream's block of its own starts this big and doubles when full.
inline constexpr std::uint64_t kFirstStreamBlock = 16u << 20;

inline LoadResult failure(LoadFailure kind, const std::string& name, const std::string& what) {
    return {kind, name + ": " + what};
}

inline bool raised(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Whether the first bytes of a file show UTF-16 without being chosen (code_page_detect.h, rule 1).
inline bool showsUtf16(std::string_view head) {
    return showsUtf16(head, std::min(head.find('\0'), head.size()));
}

// One load into `into`, which it replaces only when it succeeds.
class StoreLoad {
  public:
    StoreLoad(LineStore& into, std::string name, const LoadOptions& options)
        : into_(into), name_(std::move(name)), options_(options), indexer_(spareIndex(into)) {}

    LoadResult file(const std::string& path);
    LoadResult stream(int fd);
    LoadResult text(std::string_view content);

  private:
    // The index block the store kept for its next load, when no other copy reads it.
    static std::shared_ptr<IndexBlock> spareIndex(LineStore& into) {
        std::shared_ptr<IndexBlock> index = std::move(into.spareIndex_);
        return index != nullptr && index.use_count() == 1 ? index : nullptr;
    }
    const std::atomic<bool>* stop() const {
        return options_.progress != nullptr ? options_.progress->stop : nullptr;
    }
    bool stopped() const { return raised(stop()); }
    void enter(LoadPhase phase) const {
        if (options_.progress != nullptr)
            options_.progress->phase.store(phase, std::memory_order_relaxed);
    }
    void report(std::uint64_t done, std::uint64_t total) const {
        if (options_.progress == nullptr)
            return;
        options_.progress->done.store(done, std::memory_order_relaxed);
        options_.progress->total.store(total, std::memory_order_relaxed);
    }
    static std::uint64_t nextStep(std::uint64_t step) { return std::min(step * 2, kLongestStep); }
    std::uint64_t nextPlainStep(std::uint64_t step) const {
        const std::uint64_t lines = std::max<std::uint64_t>(indexer_.lineCount(), 1);
        const std::uint64_t lineBytes = std::max<std::uint64_t>(known_ / lines, 1);
        return std::max(kFirstStep, std::min({step * 4, kLongestPlainStep,
                                              kStepLists / sizeof(std::uint64_t) * lineBytes}));
    }

    // The whole of a plain file's bytes, mapped or copied.
    LoadResult plain(RegularFile& file, bool mapIt);
    // A plain file copied into the store's bytes, a step at a time.
    LoadResult copied(RegularFile& file);
    // Makes room in the index for the whole file, once the first step tells its lines' length.
    void reserveIndex(std::uint64_t size, bool atEnd);
    // A UTF-16 file's or text's bytes, all at hand, converted.
    LoadResult converted(const char* raw, std::uint64_t size);
    // The bytes of `source` as they come, converted when they show UTF-16.
    LoadResult streamed(ByteSource& source, std::uint64_t total);

    // Room in the text block for `bytes` bytes, moving to a bigger block when needed.
    bool fitText(std::uint64_t bytes);
    // Converts `units` (UTF-16 without its mark) in parts and appends the UTF-8 to the text.
    bool convertAppend(std::string_view units);
    // Indexes what is known of the text, chooses the code page once it can, and hands the store
    // out as far as it may; false when it gave up (gaveUp() tells why).
    bool indexStep(bool atEnd);
    void choose();
    // The store of the first `lines` lines indexed.
    LineStore storeOf(LineIndex lines, const CodePage& codePage) const;
    // Whether the file read into memory of the store's own still holds the bytes read: it was
    // not written to, and no page of the mapping it was read through was lost; or a plain file
    // only grew at its end (the store then holds it as it was opened).
    bool stillAsRead() const;
    LoadResult changed() const {
        return failure(LoadFailure::Changed, name_, "the file changed while it was read");
    }
    LoadResult stoppedLoad() const { return failure(LoadFailure::Stopped, name_, "stopped"); }
    LoadResult outOfMemory() const {
        return failure(LoadFailure::OutOfMemory, name_, "out of memory");
    }
    // Why a step that gave up did: the file changed while it was read, a stop was raised, or
    // memory could not be had.
    LoadResult gaveUp() const {
        return changedMeanwhile_ ? changed() : stopped() ? stoppedLoad() : outOfMemory();
    }
    LoadResult finish();

    LineStore& into_;
    std::string name_;
    const LoadOptions& options_;
    std::shared_ptr<ByteBlock> text_;  // the text indexed: the file's bytes, or converted
    std::vector<PageBuffer> partOut_;  // each part's UTF-8, from step to step of a conversion
    std::uint64_t known_ = 0;          // bytes of text_ known
    LineIndexer indexer_;
    bool utf16_ = false;
    Utf16Layout layout_;
    std::optional<CodePageDetection> chosen_;
    LineIndex handedOut_ = 0;
    bool changedMeanwhile_ = false;  // a step found the file no longer as read
    // A plain regular file's identity, and the bytes its growth is proven against when mapped.
    bool fromFile_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::shared_ptr<const std::string> proof_;
    // The file whose bytes are copied, converted or decoded into memory of the store's own, and the
    // mapping they are read through: finish() asks them whether the file stayed as it was opened.
    // Null for a mapped plain file, whose store asks its mapping whenever it is read.
    RegularFile* readFrom_ = nullptr;
    const FileMapping* readThrough_ = nullptr;
};

}  // namespace narrowby
