#include <atomic>
#include <chrono>
#include <future>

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
