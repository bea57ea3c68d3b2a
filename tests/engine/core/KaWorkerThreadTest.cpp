#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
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

namespace {

// Spins for a number of pause-length steps: a delay short enough to land
// anywhere in the other thread's few steps, with no sleep to round it up.
void spinFor(unsigned int steps)
{
    volatile unsigned int sink = 0;
    for (unsigned int i = 0; i < steps; ++i)
        sink = sink + i;
}

} // namespace

// The hand-over under random interleavings (a fixed seed): the thread woken
// ahead or not, with a bound it may outlive, sent back to sleep or not, the
// job handed over and waited for after random delays on either side. Every
// job runs exactly once, by the thread or by wait(), never both and never
// lost, and what it wrote is there after its wait; the two counts add up.
TEST(KaWorkerThread, EachJobRunsOnceUnderRandomInterleavings)
{
    KaWorkerThread worker;
    std::mt19937 random(52);
    const auto below = [&random](unsigned int n) { return static_cast<unsigned int>(random() % n); };
    const int rounds = 3000;
    std::vector<int> runs(rounds, 0);
    std::vector<unsigned int> written(64, 0);
    int takenBackSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        switch (below(4)) {
        case 0: // not woken: post wakes it
            break;
        case 1: // woken with a bound that may end before the job comes
            worker.wake(below(40));
            break;
        default:
            worker.wake(200 + below(2000));
            break;
        }
        spinFor(below(4) == 0 ? below(20000) : below(200));
        if (below(8) == 0) {
            worker.release();
            spinFor(below(2000));
        }
        const unsigned int value = static_cast<unsigned int>(round) + 1;
        worker.post([&runs, &written, round, value] {
            ++runs[static_cast<size_t>(round)];
            for (unsigned int& w : written)
                w = value;
        });
        spinFor(below(3) == 0 ? below(50000) : below(500));
        const bool takenBack = worker.wait();
        takenBackSeen += takenBack ? 1 : 0;
        ASSERT_EQ(1, runs[static_cast<size_t>(round)]) << "round " << round;
        for (unsigned int w : written)
            ASSERT_EQ(value, w) << "round " << round;
        // A later wait has nothing left to run.
        ASSERT_FALSE(worker.wait());
    }
    EXPECT_EQ(static_cast<unsigned long>(rounds), worker.ranOnThread() + worker.takenBack());
    EXPECT_EQ(static_cast<unsigned long>(takenBackSeen), worker.takenBack());
    for (int count : runs)
        EXPECT_EQ(1, count);
}

// Woken ahead of its job, the thread is waiting awake when the job comes
// and takes it without another wake-up: with a bound long enough for any
// machine's wake-up, every job of these rounds runs on the thread, none is
// taken back.
TEST(KaWorkerThread, AWokenThreadTakesTheJobHandedOverWithinItsBound)
{
    KaWorkerThread worker;
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 20; ++round) {
        worker.wake(5000000);
        // However long the wake-up takes on a loaded machine.
        const auto awakeBy = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!worker.waitingAwake() && std::chrono::steady_clock::now() < awakeBy)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_TRUE(worker.waitingAwake()) << "round " << round;
        std::thread::id ranOn = caller;
        const unsigned long wakeUps = worker.wakeUps();
        worker.post([&ranOn] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(wakeUps, worker.wakeUps()) << "round " << round;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (worker.ranOnThread() == static_cast<unsigned long>(round) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        EXPECT_FALSE(worker.wait()) << "round " << round;
        EXPECT_NE(caller, ranOn) << "round " << round;
        // Back to sleep once the job is done: its wait no longer costs a
        // core.
        const auto asleepBy = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (worker.waitingAwake() && std::chrono::steady_clock::now() < asleepBy)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_FALSE(worker.waitingAwake()) << "round " << round;
    }
    EXPECT_EQ(20u, worker.ranOnThread());
    EXPECT_EQ(0u, worker.takenBack());
}

// A thread woken for a job that does not come, or released, ends with its
// owner without one; a job handed over and never waited for still runs.
TEST(KaWorkerThread, EndsWhileWokenOrReleased)
{
    for (int how = 0; how < 3; ++how) {
        std::atomic<int> done { 0 };
        {
            KaWorkerThread worker;
            worker.wake(1000000);
            if (how == 1)
                worker.release();
            if (how == 2)
                worker.post([&done] { done.fetch_add(1); });
        }
        EXPECT_EQ(how == 2 ? 1 : 0, done.load()) << "case " << how;
    }
}

// Put on its owner's core (here by a job that pins it there, as the
// scheduler does to a thread woken beside a busy waker), the thread moves
// itself off that core and runs the next job beside its owner; while the
// owner stays on that core, no job changes the thread's affinity again.
TEST(KaWorkerThread, AThreadPutOnItsOwnersCoreMovesOffItOnce)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof original, &original));
    if (CPU_COUNT(&original) < 2)
        GTEST_SKIP() << "needs two cores";
    int core = 0;
    while (!CPU_ISSET(core, &original))
        ++core;
    const auto pinTo = [](int cpu) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        return pthread_setaffinity_np(pthread_self(), sizeof only, &only) == 0;
    };
    // Runs the job on the thread (polled for, never taken back) and waits.
    const auto runOnThread = [](KaWorkerThread& worker, std::function<void()> job) {
        const unsigned long ran = worker.ranOnThread();
        worker.post(std::move(job));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (worker.ranOnThread() == ran && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        EXPECT_FALSE(worker.wait());
    };
    // The test's thread gets its cores back however the test ends.
    struct Restore {
        const cpu_set_t& cores;
        ~Restore() { pthread_setaffinity_np(pthread_self(), sizeof cores, &cores); }
    } restore { original };
    {
        KaWorkerThread worker;
        // Started while its owner may run anywhere: it may too.
        runOnThread(worker, [] {});
        ASSERT_TRUE(pinTo(core));
        bool pinned = false;
        runOnThread(worker, [&] { pinned = pinTo(core) && sched_getcpu() == core; });
        ASSERT_TRUE(pinned);
        // Only a move undoes the pin (at the pin's own job's end, should
        // it have started on the owner's core, or at the next wake-up).
        unsigned long changes = 0;
        for (int round = 0; round < 6; ++round) {
            int ranOn = -1;
            runOnThread(worker, [&ranOn] { ranOn = sched_getcpu(); });
            EXPECT_NE(core, ranOn) << "round " << round;
            EXPECT_TRUE(worker.lastRanBeside()) << "round " << round;
            if (round == 0)
                changes = worker.affinityChanges();
            EXPECT_EQ(changes, worker.affinityChanges()) << "round " << round;
        }
        EXPECT_LE(1u, changes);
    }
}

namespace {

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether a gap the test's clock measured between two wakes is the gap the
// case meant, as the pace sees it: a frame's gap late by less than a quarter
// of it (so still on its tick, and a late frame's still off it), and the
// gaps outside any frame's still outside. A busy machine's sleep
// may overrun by far more: such a run says nothing about the forecast and is
// played again.
bool keptTheGap(int meantMilliseconds, long long measuredNanoseconds)
{
    const long long meant = meantMilliseconds * 1000000LL;
    if (meant >= KaWakePace::kLongestPace)
        return measuredNanoseconds > KaWakePace::kLongestPace;
    if (meant < KaWakePace::kShortestPace)
        return measuredNanoseconds < KaWakePace::kShortestPace;
    return measuredNanoseconds >= meant && measuredNanoseconds < std::min(meant + meant / 4, KaWakePace::kLongestPace);
}

// wait(), bounded: past the bound the test program ends, naming the wait,
// rather than hang until the suite's own limit with nothing said. A wait
// that never returns cannot be failed and left behind: the worker it waits
// on, and the test's thread, are stuck in it.
bool waitWithin(KaWorkerThread& worker, int seconds, const char* what)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(seconds), [&done] { return done; })) {
            ADD_FAILURE() << what << ": wait() did not return within " << seconds << " s";
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    const bool takenBack = worker.wait();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
    return takenBack;
}

} // namespace

// The next wake is foretold from the wakes' pace, and only from a steady
// one: not from a first wake, nor across a gap longer than any frame's; a
// late frame does not move it. (How it is foretold is KaWakePace's, tested
// with exact times; here, that the thread is told it.) The bounds come from
// the test's own clock around each wake (the thread may have risen for the
// wake already and taken the foretelling: then there is nothing to
// compare). A run whose sleeps the machine did not keep is played again, up
// to a bound far above what a busy machine needs.
TEST(KaWorkerThread, ForetellsTheNextWakeFromASteadyPaceOnly)
{
    struct Case {
        const char* what;
        std::vector<int> gapsMilliseconds; // before each wake after the first
        bool foretold;
        bool lastIsLate; // the last gap is not the pace's
    };
    const Case cases[] = {
        { "a first wake", {}, false, false },
        // A slow frame's pace (25 frames a second): its gaps leave a busy
        // machine's sleeps more room to be late by and still be on the pace.
        { "a frame's pace", { 40, 40, 40 }, true, false },
        { "a steady pace after a long gap", { 150, 40, 40 }, true, false },
        { "a late frame", { 40, 40, 40, 80 }, true, true },
        { "a gap longer than any frame's", { 40, 40, 150 }, false, false },
        { "a gap shorter than any frame's", { 40, 0 }, false, false },
    };
    for (const Case& c : cases) {
        const int kAttempts = 200;
        int attempt = 0;
        for (; attempt < kAttempts; ++attempt) {
            KaWorkerThread worker;
            // Each wake's pace lies between what the clock read on the two
            // wakes' near and far sides; the foretold pace between the
            // shortest and the longest of the steady run that ends the case.
            long long before = 0;
            long long after = 0;
            long long shortest = 0;
            long long longest = 0;
            bool kept = true;
            // The foretellings the thread took (rose for or gave up) before
            // the last wake.
            unsigned long consumed = 0;
            std::vector<int> gaps = c.gapsMilliseconds;
            gaps.insert(gaps.begin(), 0);
            for (size_t i = 0; i < gaps.size() && kept; ++i) {
                if (gaps[i] > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(gaps[i]));
                const long long lastBefore = before;
                const long long lastAfter = after;
                consumed = worker.risings() + worker.givenUp();
                before = steadyNanoseconds();
                worker.wake(100);
                after = steadyNanoseconds();
                if (i == 0)
                    continue;
                kept = keptTheGap(gaps[i], before - lastAfter) && keptTheGap(gaps[i], after - lastBefore);
                if (gaps[i] >= 100) {
                    shortest = longest = 0;
                    continue;
                }
                if (c.lastIsLate && i + 1 == gaps.size())
                    continue;
                const long long low = before - lastAfter;
                const long long high = after - lastBefore;
                shortest = shortest == 0 ? low : std::min(shortest, low);
                longest = std::max(longest, high);
            }
            if (!kept)
                continue;
            const long long expected = worker.expectedWake();
            if (!c.foretold) {
                EXPECT_EQ(0, expected) << c.what;
                break;
            }
            // The thread took the last foretelling already (a busy machine
            // held the test between the wake and this read): played again.
            if (expected == 0 && worker.risings() + worker.givenUp() != consumed)
                continue;
            ASSERT_NE(0, expected) << c.what;
            // The grid the wakes place may lag the last wake by their paces'
            // spread, at most, for each wake.
            const long long spread = static_cast<long long>(gaps.size()) * (longest - shortest);
            EXPECT_GE(expected, before + shortest - spread) << c.what;
            EXPECT_LE(expected, after + longest) << c.what;
            break;
        }
        EXPECT_LT(attempt, kAttempts) << c.what << ": the machine never kept the case's gaps";
    }
}

// Woken at a frame's pace, the thread rises by itself for the wakes that
// follow, and every job still runs once, on the thread or taken back; when
// the wakes stop, it rises at most once more, then sleeps until woken. On a
// busy machine the thread may get its core too late to rise for many wakes
// in a row: the wakes go on until it has risen, within a bound far above
// what such a machine needs.
TEST(KaWorkerThread, RisesForPacedWakesAndStopsWithThem)
{
    KaWorkerThread worker;
    const int leastRounds = 30;
    const auto roundsUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int rounds = 0;
    auto next = std::chrono::steady_clock::now();
    while (rounds < leastRounds || (worker.risings() == 0 && std::chrono::steady_clock::now() < roundsUntil)) {
        next += std::chrono::milliseconds(8);
        // A round that overran the grid starts the grid again rather than
        // waking twice at once.
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + std::chrono::milliseconds(8);
        std::this_thread::sleep_until(next);
        worker.wake(1500);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        int runs = 0;
        worker.post([&runs] { ++runs; });
        worker.wait();
        ASSERT_EQ(1, runs) << "round " << rounds;
        ++rounds;
    }
    EXPECT_EQ(static_cast<unsigned long>(rounds), worker.ranOnThread() + worker.takenBack());
    EXPECT_LT(0u, worker.risings()) << "after " << rounds << " paced wakes";
    // The last wake's foretelling is risen for, or given up (the thread went
    // back to sleep after its rise was due): then nothing is foretold, the
    // thread rises no more and goes back to sleep until woken.
    const auto settledBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (worker.expectedWake() != 0 && std::chrono::steady_clock::now() < settledBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(0, worker.expectedWake());
    const unsigned long risings = worker.risings();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(risings, worker.risings());
    EXPECT_EQ(0, worker.expectedWake());
    const auto asleepBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (worker.waitingAwake() && std::chrono::steady_clock::now() < asleepBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(worker.waitingAwake());
}

// The thread goes back to sleep after the rise for the next wake was due, on
// purpose: woken with a bound longer than the pace, it waits awake past the
// foretold wake, and goes to sleep only when released after it. It gives
// that wake up rather than leaving it foretold, and does not rise for it.
// The wakes go on at a slow frame's pace until one is foretold (a busy
// machine may break the pace for a while), within a bound far above what
// such a machine needs.
TEST(KaWorkerThread, GivesUpAForetoldWakeItWentBackToSleepTooLateFor)
{
    KaWorkerThread worker;
    // Far longer than the pace and than any stretch the test is held: the
    // thread waits awake from the first wake until it is released.
    const unsigned int kAwakeMicroseconds = 60000000;
    long long foretold = 0;
    unsigned long givenUp = 0;
    unsigned long risings = 0;
    const auto pacedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next = std::chrono::steady_clock::now();
    while (foretold == 0 && std::chrono::steady_clock::now() < pacedUntil) {
        next += std::chrono::milliseconds(20);
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        worker.wake(kAwakeMicroseconds);
        // Read while the thread waits awake, which it does not leave for
        // the foretelling (or, still on its way there, before it slept).
        givenUp = worker.givenUp();
        risings = worker.risings();
        foretold = worker.expectedWake();
    }
    ASSERT_NE(0, foretold) << "no wake foretold from wakes at a 20 ms pace within 60 s";
    // Past the foretold wake, and so past the rise ahead of it.
    while (steadyNanoseconds() <= foretold)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.release();
    const auto givenUpBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (worker.expectedWake() != 0 && std::chrono::steady_clock::now() < givenUpBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(0, worker.expectedWake()) << "the late wake still foretold 60 s after the thread was released";
    EXPECT_LT(givenUp, worker.givenUp());
    EXPECT_EQ(risings, worker.risings());
    const auto asleepBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (worker.waitingAwake() && std::chrono::steady_clock::now() < asleepBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(worker.waitingAwake());
    // Asleep until woken: it no longer rises by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(risings, worker.risings());
    // And the thread still serves the next job.
    int runs = 0;
    worker.post([&runs] { ++runs; });
    waitWithin(worker, 60, "the job handed over after the given-up wake");
    EXPECT_EQ(1, runs);
}

// The end comes while the thread sleeps on its timer for a foretold wake:
// it ends at once rather than rising first, and a job handed over is still
// run.
TEST(KaWorkerThread, EndsWhileSleepingForAForetoldWake)
{
    for (int withJob = 0; withJob < 2; ++withJob) {
        std::atomic<int> done { 0 };
        {
            KaWorkerThread worker;
            worker.wake(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            worker.wake(100);
            if (withJob)
                worker.post([&done] { done.fetch_add(1); });
        }
        EXPECT_EQ(withJob, done.load());
    }
}
