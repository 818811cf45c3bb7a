#include "core/line_shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/line_store.h"

namespace narrowby {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The lines a scan of [first, last) lists: every seventh line, and every line from 600 to 650.
bool isHit(LineIndex line) {
    return line % 7 == 3 || (line >= 600 && line < 650);
}

std::vector<LineIndex> hitsUpTo(LineIndex lineCount, std::uint64_t limit) {
    std::vector<LineIndex> hits;
    for (LineIndex line = 0; line < lineCount && hits.size() < limit; ++line) {
        if (isHit(line))
            hits.push_back(line);
    }
    return hits;
}

// A share's scan as the filter's: the hits in order up to the limit, ending early (false) when
// told to.
bool scanHits(LineIndex first, LineIndex last, std::uint64_t limit, const std::atomic<bool>* enough,
              Listing& listed) {
    for (LineIndex line = first; line < last; ++line) {
        if (enough != nullptr && enough->load())
            return false;
        if (!isHit(line))
            continue;
        if (listed.lines != nullptr)
            listed.lines->push_back(line);
        if (++listed.count >= limit)
            return true;
    }
    return true;
}

// Shares of every size, empty of hits, or one line long, joined at every limit, list what one
// scan lists, and count what it counts.
TEST(LineSharesOnThreads, JoinedSharesListWhatOneScanLists) {
    constexpr LineIndex kLines = 1000;
    const std::vector<std::vector<LineIndex>> shareSets = {
        {0},
        {0, 500},
        {0, 1, 2, 3},             // one-line shares, the first two without a hit
        {0, 100, 101, 600, 640},  // a share without a hit, and one all hits
        {0, 10, 20, 30, 40, 50, 60, 990},
    };
    for (const std::vector<LineIndex>& starts : shareSets) {
        for (const std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{15},
                                          std::uint64_t{100}, std::uint64_t{180}, kNoLimit}) {
            auto scan = [&](LineIndex first, LineIndex last, const std::atomic<bool>* enough,
                            Listing& share) { return scanHits(first, last, limit, enough, share); };
            std::vector<LineIndex> lines;
            Listing listed{&lines};
            EXPECT_TRUE(scanInShares(starts, kLines, limit, listed, scan));
            EXPECT_EQ(lines, hitsUpTo(kLines, limit))
                << starts.size() << " shares, limit " << limit;
            EXPECT_EQ(listed.count, lines.size());
            Listing counted{nullptr};
            EXPECT_TRUE(scanInShares(starts, kLines, limit, counted, scan));
            EXPECT_EQ(counted.count, lines.size()) << starts.size() << " shares, limit " << limit;
        }
    }
}

// Once the shares before a share fill the limit, on their own or together, it is told to end,
// and the lines are still those of one scan. The share told to end waits for it, so a board that
// never tells it would fail the test after the wait.
TEST(LineSharesOnThreads, LaterSharesAreToldToEndOnceTheLimitIsFilled) {
    constexpr LineIndex kLines = 1000;
    struct Case {
        std::vector<LineIndex> starts;
        std::uint64_t limit;
        std::size_t waiting;  // the share that waits to be told to end
        bool firstHeld;       // the first share does not end before the waiting one is told
    };
    const Case cases[] = {
        {{0, 500, 800}, 3, 1, false},     // the first share fills the limit alone
        {{0, 500, 800}, 3, 2, false},     // so does it for every later share
        {{0, 5, 12, 900}, 2, 3, false},   // the first two shares fill it together (3 and 10)
        {{0, 5, 600, 900}, 20, 3, true},  // the second one alone, while the first still scans
    };
    for (const Case& c : cases) {
        std::atomic<bool> toldToEnd{false};
        std::atomic<bool> toldWhileTheFirstWasHeld{false};
        auto waitFor = [](const std::atomic<bool>& flag) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!flag.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            return flag.load();
        };
        auto scan = [&](LineIndex first, LineIndex last, const std::atomic<bool>* enough,
                        Listing& share) {
            const std::size_t k = static_cast<std::size_t>(
                std::find(c.starts.begin(), c.starts.end(), first) - c.starts.begin());
            if (k == c.waiting) {
                toldToEnd = waitFor(*enough);
                return false;
            }
            if (k == 0 && c.firstHeld)
                toldWhileTheFirstWasHeld = waitFor(toldToEnd);
            return scanHits(first, last, c.limit, enough, share);
        };
        std::vector<LineIndex> lines;
        Listing listed{&lines};
        EXPECT_TRUE(scanInShares(c.starts, kLines, c.limit, listed, scan)) << c.limit;
        EXPECT_TRUE(toldToEnd.load()) << "limit " << c.limit << ", share " << c.waiting;
        EXPECT_EQ(toldWhileTheFirstWasHeld.load(), c.firstHeld) << c.limit;
        EXPECT_EQ(lines, hitsUpTo(kLines, c.limit)) << c.limit;
    }
}

// A share stopped by the caller while its lines are wanted makes the whole scan incomplete, with
// the lines found up to where it stopped; a share stopped after the limit was filled does not.
TEST(LineSharesOnThreads, AStoppedShareEndsTheListAtItsLines) {
    constexpr LineIndex kLines = 1000;
    const std::vector<LineIndex> starts = {0, 300, 700};
    for (const std::size_t stopped : {0u, 1u, 2u}) {
        std::uint64_t limit = kNoLimit;
        auto scan = [&](LineIndex first, LineIndex last, const std::atomic<bool>* enough,
                        Listing& share) {
            const bool isStopped = first == starts[stopped];
            const bool complete =
                scanHits(first, isStopped ? first + 50 : last, limit, enough, share);
            return complete && !isStopped;
        };
        std::vector<LineIndex> lines;
        Listing listed{&lines};
        EXPECT_FALSE(scanInShares(starts, kLines, kNoLimit, listed, scan)) << stopped;
        EXPECT_EQ(lines, hitsUpTo(starts[stopped] + 50, kNoLimit)) << stopped;
        // With a limit the shares before it fill, the stop does not matter.
        if (stopped > 0) {
            lines.clear();
            limit = 5;
            Listing limited{&lines};
            EXPECT_TRUE(scanInShares(starts, kLines, 5, limited, scan)) << stopped;
            EXPECT_EQ(lines, hitsUpTo(kLines, 5)) << stopped;
        }
    }
}

// Shares start at line starts, in order, one per thread at most, each worth a thread's start;
// a small store, or one whose bytes are all in one line, is one share.
// A share whose scan throws (out of memory for its list, say), on this thread or a helper,
// fails the whole scan with that exception on the caller's thread, after every share has ended.
TEST(LineSharesOnThreads, AShareThatThrowsFailsTheScan) {
    constexpr LineIndex kLines = 1000;
    const std::vector<LineIndex> starts = {0, 100, 400, 700};
    for (std::size_t failing = 0; failing < starts.size(); ++failing) {
        std::atomic<std::size_t> ended{0};
        auto scan = [&](LineIndex first, LineIndex last, const std::atomic<bool>*, Listing& share) {
            if (first == starts[failing])
                throw std::bad_alloc();
            const bool complete = scanHits(first, last, kNoLimit, nullptr, share);
            ++ended;
            return complete;
        };
        std::vector<LineIndex> lines;
        Listing listed{&lines};
        EXPECT_THROW(scanInShares(starts, kLines, kNoLimit, listed, scan), std::bad_alloc)
            << "share " << failing;
        EXPECT_EQ(ended.load(), starts.size() - 1) << "share " << failing;
    }
}

TEST(LineSharesOnThreads, SharesOfAStoreFollowItsLines) {
    std::string content;
    for (int i = 0; content.size() < (33u << 20); ++i)
        content +=
            "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x') + "\n";
    LineStore store;
    ASSERT_TRUE(store.assign(content));
    for (const unsigned threads : {1u, 2u, 3u, 4u, 8u}) {
        const std::vector<LineIndex> starts = shareStarts(store, threads);
        EXPECT_EQ(starts.size(), std::min(threads, 4u)) << threads;  // 33 MB: four shares
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts[0], 0u);
        for (std::size_t k = 1; k < starts.size(); ++k) {
            EXPECT_LT(starts[k - 1], starts[k]);
            EXPECT_LT(starts[k], store.lineCount());
            // About the same bytes each.
            const std::uint64_t size =
                store.lineOffset(starts[k]) - store.lineOffset(starts[k - 1]);
            EXPECT_NEAR(static_cast<double>(size),
                        static_cast<double>(content.size()) / static_cast<double>(starts.size()),
                        200.0);
        }
    }
    LineStore small;
    ASSERT_TRUE(small.assign("a\nb\nc\n"));
    EXPECT_EQ(shareStarts(small, 8), std::vector<LineIndex>{0});
    LineStore oneLine;
    ASSERT_TRUE(oneLine.assign(std::string(20u << 20, 'x') + "\n"));
    EXPECT_EQ(shareStarts(oneLine, 8), std::vector<LineIndex>{0});
}

}  // namespace
}  // namespace narrowby
