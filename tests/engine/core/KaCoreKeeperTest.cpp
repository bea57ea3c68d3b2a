#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/KaCoreKeeper.h"
#include "engine/core/KaThread.h"
#include "engine/core/KaWorkerThread.h"

namespace {

struct FakeSystem : KaCoreKeeper::System {
    int currentCore() override { return core; }
    long long runQueueMicroseconds() override { return waits; }
    bool keepOn(int wanted) override
    {
        ++keepAsked;
        if (!allowKeep)
            return false;
        keptOn = wanted;
        return true;
    }
    bool letGo() override
    {
        ++letGoes;
        keptOn = -1;
        return true;
    }
    int coreCount() override { return cores; }

    int core = 3;
    int cores = 8;
    long long waits = 12345;
    bool allowKeep = true;
    int keptOn = -1;
    int keepAsked = 0;
    int letGoes = 0;
};

// A run of frames: 'o' waited 0.1 ms for its core, 'W' 5 ms, '?' did not
// say (the system gave no figure).
struct Frames {
    char kind;
    int frames;
};

// Each frame ends (the keeper reads the total), waits some time for its
// core once woken, and starts (the keeper reads it again). The frame's own
// waits, between its start and its end, are no business of the keeper's.
void play(KaCoreKeeper& keeper, FakeSystem& system, const std::vector<Frames>& runs)
{
    for (const Frames& run : runs) {
        for (int i = 0; i < run.frames; ++i) {
            if (system.waits < 0)
                system.waits = 0;
            keeper.frameEnded();
            if (run.kind == '?')
                system.waits = -1;
            else
                system.waits += run.kind == 'W' ? 5000 : 100;
            keeper.frameStarted();
            if (system.waits >= 0)
                system.waits += 30000;
        }
    }
}

bool affinityIs(pthread_t thread, const cpu_set_t& expected)
{
    cpu_set_t cores;
    return pthread_getaffinity_np(thread, sizeof cores, &cores) == 0 && CPU_EQUAL(&cores, &expected);
}

} // namespace

TEST(KaCoreKeeper, KeepsAfterARunWithoutWaitsAndLetsGoAfterWaitsInARow)
{
    const int steady = static_cast<int>(KaCoreKeeper::kSteadyFrames);
    struct Case {
        const char* name;
        std::vector<Frames> runs;
        int core; // kept at the end, or -1
        unsigned long keeps;
        unsigned long releases;
    };
    const Case cases[] = {
        { "one frame short of the run", { { 'o', steady - 1 } }, -1, 0, 0 },
        { "the run", { { 'o', steady } }, 3, 1, 0 },
        { "one frame that waited is borne", { { 'o', steady }, { 'W', 1 }, { 'o', 5 } }, 3, 1, 0 },
        { "two in a row let go", { { 'o', steady }, { 'W', 2 } }, -1, 1, 1 },
        { "waits apart are borne", { { 'o', steady }, { 'W', 1 }, { 'o', 1 }, { 'W', 1 }, { 'o', 1 } }, 3, 1, 0 },
        { "a wait starts the run anew", { { 'o', steady / 2 }, { 'W', 1 }, { 'o', steady - 1 } }, -1, 0, 0 },
        { "the run after a wait", { { 'o', steady / 2 }, { 'W', 1 }, { 'o', steady } }, 3, 1, 0 },
        { "let go, then a new run before keeping again", { { 'o', steady }, { 'W', 2 }, { 'o', steady - 1 } },
            -1, 1, 1 },
        { "kept again after the new run", { { 'o', steady }, { 'W', 2 }, { 'o', steady } }, 3, 2, 1 },
        { "a long busy spell lets go once", { { 'o', steady }, { 'W', 50 } }, -1, 1, 1 },
        { "no word on waits: nothing kept", { { '?', steady * 2 } }, -1, 0, 0 },
        { "the word lost while kept lets go", { { 'o', steady }, { '?', 1 } }, -1, 1, 1 },
        { "the word back: a new run", { { 'o', steady }, { '?', 3 }, { 'o', steady } }, 3, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        KaCoreKeeper keeper(&system);
        play(keeper, system, c.runs);
        EXPECT_EQ(keeper.core(), c.core);
        EXPECT_EQ(system.keptOn, c.core);
        EXPECT_EQ(keeper.keeps(), c.keeps);
        EXPECT_EQ(keeper.releases(), c.releases);
        EXPECT_EQ(static_cast<unsigned long>(system.letGoes), c.releases);
    }
}

TEST(KaCoreKeeper, TheWaitBoundAndWhatCannotBeKept)
{
    const int steady = static_cast<int>(KaCoreKeeper::kSteadyFrames);
    // Exactly the bound is no wait; a microsecond past it is.
    {
        FakeSystem system;
        KaCoreKeeper keeper(&system);
        for (int i = 0; i < steady; ++i) {
            keeper.frameEnded();
            system.waits += KaCoreKeeper::kWaitedMicroseconds;
            keeper.frameStarted();
        }
        EXPECT_EQ(keeper.core(), 3);
        for (int i = 0; i < 2; ++i) {
            keeper.frameEnded();
            system.waits += KaCoreKeeper::kWaitedMicroseconds + 1;
            keeper.frameStarted();
        }
        EXPECT_EQ(keeper.core(), -1);
    }
    // A start with no end before it (the first frame) judges nothing: the
    // figure is a total since the thread began, not a wait.
    {
        FakeSystem system;
        KaCoreKeeper keeper(&system);
        for (int i = 0; i < steady * 2; ++i) {
            system.waits += 50000;
            keeper.frameStarted();
        }
        EXPECT_EQ(system.keepAsked, 0);
        play(keeper, system, { { 'o', steady } });
        EXPECT_EQ(keeper.core(), 3);
    }
    // A refused keep is asked again only after another run, not every frame.
    {
        FakeSystem system;
        system.allowKeep = false;
        KaCoreKeeper keeper(&system);
        play(keeper, system, { { 'o', steady * 3 + 5 } });
        EXPECT_EQ(keeper.core(), -1);
        EXPECT_EQ(system.keepAsked, 3);
        system.allowKeep = true;
        play(keeper, system, { { 'o', steady } });
        EXPECT_EQ(keeper.core(), 3);
    }
    // A process on one core has nothing to keep; nor has a core unknown.
    {
        FakeSystem system;
        system.cores = 1;
        KaCoreKeeper keeper(&system);
        play(keeper, system, { { 'o', steady * 4 } });
        EXPECT_EQ(system.keepAsked, 0);
        system.cores = 4;
        system.core = -1;
        play(keeper, system, { { 'o', steady * 2 } });
        EXPECT_EQ(system.keepAsked, 0);
        EXPECT_EQ(keeper.core(), -1);
    }
    // release() lets a kept core go once, and nothing when none is kept.
    {
        FakeSystem system;
        KaCoreKeeper keeper(&system);
        keeper.release();
        EXPECT_EQ(system.letGoes, 0);
        play(keeper, system, { { 'o', steady } });
        keeper.release();
        keeper.release();
        EXPECT_EQ(system.letGoes, 1);
        EXPECT_EQ(keeper.core(), -1);
    }
}

// Random frames from a fixed seed, checked against the rule as stated: a
// core is kept at the wake-up that completes a run of wake-ups without a
// wait (since the start, the last wait, the last keep or refusal, the last
// letting go and the last silence), and let go at the second wait in a row
// while kept, or as soon as the system stops telling the waits. A start
// with no end read before it judges nothing; waits within a frame count
// for nothing.
TEST(KaCoreKeeper, RandomFramesFollowTheRule)
{
    const unsigned int steady = KaCoreKeeper::kSteadyFrames;
    std::mt19937 random(20261214);
    for (int round = 0; round < 200; ++round) {
        FakeSystem system;
        system.allowKeep = round % 5 != 0;
        KaCoreKeeper keeper(&system);
        // Rounds differ in how busy the machine is.
        const unsigned int waitOneIn = 2 + random() % 200;
        unsigned int runLength = 0, waitsInARow = 0;
        bool kept = false;
        long long total = 0;
        for (int frame = 0; frame < 1500; ++frame) {
            // The frame's end, read or not, told or not.
            const bool ended = random() % 20 != 0;
            const bool endSilent = random() % 500 == 0;
            if (ended) {
                system.waits = endSilent ? -1 : total;
                keeper.frameEnded();
            }
            // The wake-up's wait, and the start.
            const long long waited = random() % waitOneIn == 0 ? 1001 + random() % 20000 : random() % 1001;
            total += waited;
            const bool silent = random() % 400 == 0;
            system.waits = silent ? -1 : total;
            const int asked = system.keepAsked;
            const int letGoes = system.letGoes;
            keeper.frameStarted();
            bool expectAsk = false, expectLetGo = false;
            if (silent) {
                expectLetGo = kept;
                kept = false;
                runLength = 0;
                waitsInARow = 0;
            } else if (!ended || endSilent) {
                // nothing judged
            } else if (waited > KaCoreKeeper::kWaitedMicroseconds) {
                runLength = 0;
                if (kept && ++waitsInARow >= KaCoreKeeper::kWaitedFrames) {
                    expectLetGo = true;
                    kept = false;
                    waitsInARow = 0;
                }
            } else {
                waitsInARow = 0;
                if (!kept && ++runLength >= steady) {
                    runLength = 0;
                    expectAsk = true;
                    kept = system.allowKeep;
                }
            }
            ASSERT_EQ(system.keepAsked - asked, expectAsk ? 1 : 0) << "round " << round << " frame " << frame;
            ASSERT_EQ(system.letGoes - letGoes, expectLetGo ? 1 : 0) << "round " << round << " frame " << frame;
            ASSERT_EQ(keeper.core(), kept ? system.core : -1) << "round " << round << " frame " << frame;
            // The frame's own work and its waits for the process's threads.
            total += random() % 20000;
        }
    }
}

namespace {

class AffinityThread : public KaThread {
public:
    ~AffinityThread() override
    {
        stop();
        waitForTerminate();
    }
    std::atomic<bool> matched { false };
    cpu_set_t expected {};

protected:
    void entry() override { matched = affinityIs(pthread_self(), expected); }
};

} // namespace

// On the real system: the thread kept runs on one core; the threads it
// starts meanwhile (a plain engine thread and a worker) run on the
// process's cores, not its one; let go, it has them all again.
TEST(KaCoreKeeper, ThreadsStartedFromAKeptThreadTakeTheProcessCores)
{
    cpu_set_t process;
    ASSERT_TRUE(KaCoreKeeper::processCores(process));
    if (CPU_COUNT(&process) < 2)
        GTEST_SKIP() << "one core: nothing to keep";
    // On a thread of its own, so that the test runner's is never narrowed.
    std::thread kept([&process] {
        // A frame here is a call: a loaded machine may hold the thread off
        // its core between two, which starts the run anew.
        KaCoreKeeper keeper;
        for (int i = 0; i < 1000000 && keeper.core() < 0; ++i) {
            keeper.frameEnded();
            keeper.frameStarted();
        }
        ASSERT_GE(keeper.core(), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(keeper.core(), &one);
        EXPECT_TRUE(affinityIs(pthread_self(), one));
        EXPECT_EQ(sched_getcpu(), keeper.core());

        AffinityThread plain;
        plain.expected = process;
        plain.start();
        plain.waitForTerminate();
        EXPECT_TRUE(plain.matched.load());

        // The worker's job may be taken back by wait() and run here (on a
        // busy machine, many times over): tried until the worker itself ran
        // one.
        // The worker keeps itself off its owner's core when it finds itself
        // there: the process's cores, or all of them but the kept one.
        cpu_set_t withoutKept = process;
        CPU_CLR(keeper.core(), &withoutKept);
        KaWorkerThread worker;
        std::atomic<bool> workerMatched { false };
        const pthread_t self = pthread_self();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (worker.ranOnThread() == 0 && std::chrono::steady_clock::now() < until) {
            worker.post([&] {
                if (!pthread_equal(pthread_self(), self))
                    workerMatched = affinityIs(pthread_self(), process) || affinityIs(pthread_self(), withoutKept);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            worker.wait();
        }
        ASSERT_GT(worker.ranOnThread(), 0u);
        EXPECT_TRUE(workerMatched.load());

        keeper.release();
        EXPECT_EQ(keeper.core(), -1);
        EXPECT_TRUE(affinityIs(pthread_self(), process));
    });
    kept.join();
}
