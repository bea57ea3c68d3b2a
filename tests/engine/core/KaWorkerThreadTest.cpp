#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/KaWorkerThread.h"

// Jobs handed over one after the other: each one's plain writes are there
// once wait() returns, whichever thread ran it (the worker, or wait() itself
// when the worker had not taken it yet), and none overlaps the next.
TEST(KaWorkerThread, EachJobsWritesAreSeenAfterItsWait)
{
    KaWorkerThread worker;
    EXPECT_FALSE(worker.pending());
    worker.wait(); // nothing handed over: returns at once
    std::vector<int> values(4096, 0);
    std::atomic<int> running { 0 };
    bool overlapped = false;
    for (int round = 1; round <= 200; ++round) {
        worker.post([&values, &running, &overlapped, round] {
            overlapped = overlapped || running.fetch_add(1) != 0;
            for (int& value : values)
                value += round;
            running.fetch_sub(1);
        });
        EXPECT_TRUE(worker.pending());
        // Some rounds give the worker time to take the job, others take it
        // back at once.
        if (round % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        worker.wait();
        EXPECT_FALSE(worker.pending());
        const int expected = round * (round + 1) / 2;
        ASSERT_EQ(expected, values.front()) << "round " << round;
        ASSERT_EQ(expected, values.back()) << "round " << round;
    }
    EXPECT_FALSE(overlapped);
}

// A job handed over while the one before is still under way waits for it:
// the two never run at once, and both are done.
TEST(KaWorkerThread, PostWaitsForTheJobBefore)
{
    KaWorkerThread worker;
    std::atomic<int> running { 0 };
    std::atomic<int> done { 0 };
    bool overlapped = false;
    const auto job = [&] {
        overlapped = overlapped || running.fetch_add(1) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        running.fetch_sub(1);
        done.fetch_add(1);
    };
    for (int i = 0; i < 10; ++i)
        worker.post(job);
    worker.wait();
    EXPECT_EQ(10, done.load());
    EXPECT_FALSE(overlapped);
}

// The worker ends with its owner, once the job handed over last is done,
// waited for or not.
TEST(KaWorkerThread, EndsAfterTheLastJob)
{
    std::atomic<int> done { 0 };
    {
        KaWorkerThread worker;
        worker.post([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            done.fetch_add(1);
        });
    }
    EXPECT_EQ(1, done.load());
    // Never handed a job: no thread to end.
    { KaWorkerThread idle; }
}

// Jobs run away from the caller when the worker is given a core: over many
// rounds with time to take them, some run on the worker's own thread.
TEST(KaWorkerThread, RunsJobsOnItsOwnThread)
{
    KaWorkerThread worker;
    const std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
    for (int round = 0; round < 50 && elsewhere == 0; ++round) {
        std::thread::id ranOn;
        worker.post([&ranOn] { ranOn = std::this_thread::get_id(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        worker.wait();
        elsewhere += ranOn != caller ? 1 : 0;
    }
    EXPECT_GT(elsewhere, 0);
}
