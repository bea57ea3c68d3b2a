#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/base/KaConsoleSilence.h"
#include "engine/base/KaStd.h"
#include "tests/support/KaTestSupport.h"

// A silence holds on its own thread only, for as long as the last of the
// nested ones lives, and for each of the console functions.
TEST(KaConsoleSilenceTest, SilencesItsOwnThreadOnlyWhileItLives)
{
    KaCaptureStdout console;
    KaPrintf("before\n");
    std::thread worker([] {
        KaConsoleSilence outer;
        {
            KaConsoleSilence inner;
            EXPECT_TRUE(KaConsoleSilence::active());
        }
        EXPECT_TRUE(KaConsoleSilence::active()) << "the outer silence still holds";
        EXPECT_EQ(KaPrintf("worker %d\n", 1), 0);
        EXPECT_EQ(consolePrintf("worker %d\n", 2), 0);
        std::thread other([] {
            EXPECT_FALSE(KaConsoleSilence::active());
            KaPrintf("another thread\n");
        });
        other.join();
    });
    worker.join();
    EXPECT_FALSE(KaConsoleSilence::active());
    {
        KaConsoleSilence quiet;
        KaPrintf("main, silenced\n");
    }
    consolePrintf("after\n");
    EXPECT_EQ(console.text(), "before\nanother thread\nafter\n");
}

// A silenced thread counts the lines it did not print, so that the owner of
// work done in silence knows whether it had anything to say; another thread's
// count is its own.
TEST(KaConsoleSilenceTest, CountsWhatItSwallowsOnItsOwnThread)
{
    KaCaptureStdout console;
    const unsigned long before = KaConsoleSilence::swallowed();
    {
        KaConsoleSilence quiet;
        EXPECT_EQ(KaPrintf("muted %d\n", 1), 0);
        EXPECT_EQ(consolePrintf("muted\n"), 0);
        std::thread other([] {
            EXPECT_EQ(KaConsoleSilence::swallowed(), 0ul);
            KaPrintf("other\n");
            EXPECT_EQ(KaConsoleSilence::swallowed(), 0ul);
        });
        other.join();
        EXPECT_EQ(KaConsoleSilence::swallowed() - before, 2ul);
    }
    KaPrintf("after\n");
    EXPECT_EQ(KaConsoleSilence::swallowed() - before, 2ul);
    EXPECT_EQ(console.text(), "other\nafter\n");
}
