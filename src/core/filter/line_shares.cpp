#include "core/filter/line_shares.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "core/parallel_parts.h"

namespace narrowby {
namespace {

// A share is worth a thread's start from this size on.
constexpr std::uint64_t kBytesPerShare = 8u << 20;

// One share's scan, written only by the thread that runs it, read after that thread is joined.
// Each share has cache lines of its own: the threads write their lists' ends and counts at every
// listed line.
struct alignas(64) Share {
    LineIndex first = 0;
    LineIndex last = 0;
    std::vector<LineIndex> lines;  // the first share lists into the caller's list instead
    Listing listing{nullptr};
    bool complete = false;  // scanned to its end, or to the limit
};

// Everything the threads of one scan share.
class ShareBoard {
  public:
    ShareBoard(std::size_t shares, std::uint64_t limit)
        : shares_(shares),
          limit_(limit),
          enough_(std::make_unique<std::atomic<bool>[]>(shares)),
          ended_(shares, false),
          counts_(shares, 0) {}

    // Raised once the shares before `share` fill the limit, or once a share failed.
    const std::atomic<bool>* enough(std::size_t share) const { return &enough_[share]; }

    // Tells every share to end: a share failed, so no share's lines will be taken.
    void abandon() {
        for (std::size_t k = 0; k < shares_; ++k)
            enough_[k].store(true, std::memory_order_relaxed);
    }

    // Records that `share` ended with `count` lines, and tells the shares whose lines can no
    // longer be wanted to end.
    void ended(std::size_t share, std::uint64_t count) {
        const std::lock_guard lock(mutex_);
        ended_[share] = true;
        counts_[share] = count;
        std::uint64_t before = 0;  // lines of the shares up to the one looked at
        bool allEnded = true;      // and whether all of those have ended
        for (std::size_t k = 0; k + 1 < counts_.size(); ++k) {
            allEnded = allEnded && ended_[k];
            before += counts_[k];
            if (counts_[k] >= limit_ || (allEnded && before >= limit_)) {
                for (std::size_t later = k + 1; later < counts_.size(); ++later)
                    enough_[later].store(true, std::memory_order_relaxed);
                return;
            }
        }
    }

  private:
    const std::size_t shares_;
    const std::uint64_t limit_;
    std::unique_ptr<std::atomic<bool>[]> enough_;
    std::mutex mutex_;  // guards ended_ and counts_
    std::vector<bool> ended_;
    std::vector<std::uint64_t> counts_;
};

}  // namespace

std::vector<LineIndex> shareStarts(const LineStore& store, unsigned threads, LineIndex first) {
    const std::uint64_t from = store.lineOffset(first);
    const std::uint64_t size = store.content().size() - from;
    const std::uint64_t shares =
        std::clamp<std::uint64_t>(size / kBytesPerShare, 1, std::max(threads, 1u));
    std::vector<LineIndex> starts{first};
    for (std::uint64_t i = 1; i < shares; ++i) {
        const LineIndex line = store.lineAt(from + size / shares * i, first);
        if (line > starts.back() && line < store.lineCount())
            starts.push_back(line);
    }
    return starts;
}

bool scanInShares(const std::vector<LineIndex>& starts, LineIndex lineCount, std::uint64_t limit,
                  Listing& listed, const ShareScan& scan) {
    if (starts.size() == 1)
        return scan(starts[0], lineCount, nullptr, listed);
    std::vector<Share> shares(starts.size());
    for (std::size_t k = 0; k < shares.size(); ++k) {
        shares[k].first = starts[k];
        shares[k].last = k + 1 < starts.size() ? starts[k + 1] : lineCount;
        shares[k].listing.lines = k == 0 ? listed.lines : &shares[k].lines;
    }
    ShareBoard board(shares.size(), limit);
    auto run = [&](std::size_t k) {
        Share& share = shares[k];
        // Room for every line the limit allows (the first share's list takes the others' too):
        // the space is only taken as lines are listed, and no list is moved while it grows.
        if (share.listing.lines != nullptr)
            share.listing.lines->reserve(
                share.listing.lines->size() +
                std::min<std::uint64_t>(limit, k == 0 ? lineCount : share.last - share.first));
        share.complete = scan(share.first, share.last, board.enough(k), share.listing);
        board.ended(k, share.listing.count);
    };
    runParts(shares.size(), run, [&board] { board.abandon(); });

    // The shares in order, until the limit is reached or a share whose lines are wanted was
    // stopped: a later share's lines would not follow on from its own.
    listed.count = shares[0].listing.count;
    if (!shares[0].complete)
        return false;
    for (std::size_t k = 1; k < shares.size() && listed.count < limit; ++k) {
        const Share& share = shares[k];
        const std::uint64_t taken = std::min(limit - listed.count, share.listing.count);
        if (listed.lines != nullptr)
            listed.lines->insert(listed.lines->end(), share.lines.begin(),
                                 share.lines.begin() + static_cast<std::ptrdiff_t>(taken));
        listed.count += taken;
        if (!share.complete)
            return false;
    }
    return true;
}

}  // namespace narrowby
