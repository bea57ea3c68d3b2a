#include "engine/base/KaFreedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs the main loop's call until it hands back, at most `frames` times;
// the number of the call that did, 0 when none did.
unsigned int framesUntilRelease(unsigned int frames)
{
    for (unsigned int frame = 1; frame <= frames; ++frame)
        if (KaFreedMemory::releaseIfSettled())
            return frame;
    return 0;
}

} // namespace

TEST(KaFreedMemoryTest, PagesGoBackOnceTheFramesAfterTheLastNote)
{
    framesUntilRelease(KaFreedMemory::settleFrames + 1);
    EXPECT_EQ(framesUntilRelease(20), 0u) << "nothing noted, nothing to hand back";

    const unsigned int before = KaFreedMemory::releases();
    KaFreedMemory::note();
    EXPECT_EQ(framesUntilRelease(20), KaFreedMemory::settleFrames);
    EXPECT_EQ(KaFreedMemory::releases(), before + 1);
    EXPECT_EQ(framesUntilRelease(20), 0u) << "one burst, one hand-back";

    // Notes a frame apart, as a scene loads over several frames: the wait
    // starts again at each, and the pages go back once.
    KaFreedMemory::note();
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(KaFreedMemory::releaseIfSettled());
        KaFreedMemory::note();
    }
    EXPECT_EQ(framesUntilRelease(20), KaFreedMemory::settleFrames);
    EXPECT_EQ(KaFreedMemory::releases(), before + 2);
}

TEST(KaFreedMemoryTest, NotesFromOtherThreadsLeaveTheCountWhole)
{
    framesUntilRelease(KaFreedMemory::settleFrames + 1);
    // Threads freeing pictures while the main loop counts its frames. Which
    // note a hand-back covers depends on the interleaving; what must hold is
    // that the count is never corrupted: after the threads are done, at
    // most one hand-back is still to come, and a new note is followed by
    // one on exactly the settle frame.
    const int threadCount = 4, notesEach = 100;
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> notesDone{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&notesDone] {
                for (int i = 0; i < notesEach; ++i) {
                    KaFreedMemory::note();
                    notesDone.fetch_add(1);
                }
            });
        for (int frame = 0; frame < 10 || notesDone.load() < threadCount * notesEach; ++frame)
            KaFreedMemory::releaseIfSettled();
        for (std::thread& thread : threads)
            thread.join();
        const unsigned int before = KaFreedMemory::releases();
        const unsigned int pending = framesUntilRelease(20);
        EXPECT_LE(pending, KaFreedMemory::settleFrames) << "round " << round;
        EXPECT_EQ(KaFreedMemory::releases(), before + (pending ? 1u : 0u)) << "round " << round;
        KaFreedMemory::note();
        EXPECT_EQ(framesUntilRelease(20), KaFreedMemory::settleFrames) << "round " << round;
    }
}
