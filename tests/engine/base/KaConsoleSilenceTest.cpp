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
