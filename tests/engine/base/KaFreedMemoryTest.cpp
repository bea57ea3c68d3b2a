#include "engine/base/KaFreedMemory.h"

#include <gtest/gtest.h>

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

TEST(KaFreedMemoryTest, NotesFromOtherThreadsAreNeverLost)
{
    framesUntilRelease(KaFreedMemory::settleFrames + 1);
    // Threads freeing pictures while the main loop counts its frames: each
    // round's last note is followed by a hand-back.
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 100; ++i)
                    KaFreedMemory::note();
            });
        for (int frame = 0; frame < 10; ++frame)
            KaFreedMemory::releaseIfSettled();
        for (std::thread& thread : threads)
            thread.join();
        const unsigned int before = KaFreedMemory::releases();
        const unsigned int frame = framesUntilRelease(20);
        if (frame == 0)
            FAIL() << "round " << round << ": the notes were dropped";
        EXPECT_EQ(KaFreedMemory::releases(), before + 1);
    }
}
