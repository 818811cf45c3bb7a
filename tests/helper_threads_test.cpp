// Work handed to helper threads: all of it runs, join() waits for it, and what it throws comes
// back to the caller as an exception, never as the end of the program.
#include "core/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/content_scan.h"

namespace narrowby {
namespace {

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(HelperThreadsOnThreads, EveryPieceRunsBeforeJoinReturns) {
    std::atomic<int> done{0};
    HelperThreads helpers;
    for (int i = 0; i < 6; ++i) {
        helpers.run([&done] {
            pause();
            ++done;
        });
    }
    helpers.join();
    EXPECT_EQ(done.load(), 6);
}

// The exception is the caller's once every piece has ended, the slow one too.
TEST(HelperThreadsOnThreads, JoinRethrowsWhatAPieceThrew) {
    std::atomic<bool> slowEnded{false};
    HelperThreads helpers;
    helpers.run([&slowEnded] {
        pause();
        pause();
        slowEnded = true;
    });
    helpers.run([] { throw std::runtime_error("piece failed"); });
    try {
        helpers.join();
        ADD_FAILURE() << "join() did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "piece failed");
    }
    EXPECT_TRUE(slowEnded.load());
}

// The caller's own failure leaves the scope while a piece still runs: the scope waits for it.
TEST(HelperThreadsOnThreads, LeavingWithoutJoinWaitsForThePieces) {
    std::atomic<bool> ended{false};
    EXPECT_THROW(
        {
            HelperThreads helpers;
            helpers.run([&ended] {
                pause();
                ended = true;
            });
            throw std::bad_alloc();
        },
        std::bad_alloc);
    EXPECT_TRUE(ended.load());
}

TEST(InTwoOnTwoThreads, WhatTheSecondThreadThrowsReachesTheCaller) {
    bool secondRan = false;
    EXPECT_THROW(inTwo(
                     true, [] { throw std::bad_alloc(); }, [&secondRan] { secondRan = true; }),
                 std::bad_alloc);
    EXPECT_TRUE(secondRan);
}

}  // namespace
}  // namespace narrowby
