/*
 * Checks two ways of bounding work in time: FinishWithin reports whether the work ended, while
 * FinishHereOrEndWithin runs it on the calling thread and ends the process once the bound passes.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/qt/Bounded.h"

using namespace std::chrono_literals;

TEST(BoundedWait, WorkThatFinishesInTimeIsWaitedFor)
{
    std::atomic<bool> done = false;
    EXPECT_TRUE(FinishWithin([&] { done = true; }, 2000ms));
    EXPECT_TRUE(done);
}

TEST(BoundedWait, WorkThatHangsIsGivenUpAtTheBound)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ended;
    std::future<void> endedFuture = ended.get_future();
    const auto start = std::chrono::steady_clock::now();
    // The work copies the shared future but holds only a reference to the promise "ended", so this
    // test must outlive it; hence the wait on endedFuture.
    EXPECT_FALSE(FinishWithin(
        [released, &ended] {
            released.wait();
            ended.set_value();
        },
        200ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2000ms);
    // Let the stuck work go, so that it ends before the test does.
    release.set_value();
    endedFuture.wait();
}

TEST(BoundedTeardown, WorkThatFinishesRunsHereAndReturnsWithoutWaitingForTheBound)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    const auto start = std::chrono::steady_clock::now();
    FinishHereOrEndWithin([&] { ranOn = std::this_thread::get_id(); }, 5000ms, "the work");
    EXPECT_EQ(ranOn, caller);
    // Well under the 5000 ms bound, so a wait for the full bound would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

TEST(BoundedTeardownDeathTest, WorkThatHangsEndsTheProcessWithZeroAndSaysWhat)
{
    // This style runs the death test in a freshly started process instead of a bare fork, which
    // matters where threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> never;
            FinishHereOrEndWithin([&] { never.get_future().wait(); }, 200ms, "the stuck work");
        },
        testing::ExitedWithCode(0), "the stuck work did not finish within 200 ms; ending without it");
}
