#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/KaThreadWaits.h"
#include "tests/support/KaTestSupport.h"

// One folder per thread as /proc lays them out: each thread's wait for a
// core is the second figure of its "schedstat", in nanoseconds; what is not
// a thread's folder, or not of that form, is left out.
TEST(KaThreadWaitsTest, EachThreadsWaitFromItsSchedstat)
{
    KaTempDir tasks;
    tasks.write("100/schedstat", "1000 2500000 7\n");
    tasks.write("101/schedstat", "9 18446744073709551000 3");
    tasks.write("102/schedstat", "5\n");
    tasks.write("103/schedstat", "");
    tasks.write("104/schedstat", "x 2000 1\n");
    tasks.write("105/stat", "105 (kagame) S");
    tasks.write("abc/schedstat", "1 1000000 1\n");
    tasks.write("0/schedstat", "1 1000000 1\n");
    tasks.write("-106/schedstat", "1 1000000 1\n");
    tasks.write("107x/schedstat", "1 1000000 1\n");
    tasks.write("108/schedstat", "0 999 0\n");
    KaThreadWaits reader(tasks.path());
    std::vector<std::pair<int, unsigned long long>> waits = { { 1, 1 } };
    ASSERT_TRUE(reader.read(waits));
    std::sort(waits.begin(), waits.end());
    const std::vector<std::pair<int, unsigned long long>> expected
        = { { 100, 2500ULL }, { 101, 18446744073709551ULL }, { 108, 0ULL } };
    EXPECT_EQ(waits, expected);
}

// No folder, or no thread in it that tells: not known, and nothing kept
// from before.
TEST(KaThreadWaitsTest, UnknownWithoutAThreadThatTells)
{
    KaTempDir tasks;
    std::vector<std::pair<int, unsigned long long>> waits = { { 1, 1 } };
    EXPECT_FALSE(KaThreadWaits(tasks.file("missing")).read(waits));
    EXPECT_TRUE(waits.empty());
    waits = { { 1, 1 } };
    EXPECT_FALSE(KaThreadWaits(tasks.path()).read(waits));
    EXPECT_TRUE(waits.empty());
    tasks.write("100/stat", "100 (kagame) S");
    tasks.write("101/schedstat", "1\n");
    EXPECT_FALSE(KaThreadWaits(tasks.path()).read(waits));
    EXPECT_TRUE(waits.empty());
}

// The process's own threads, the calling one among them, where the kernel
// keeps the figures.
TEST(KaThreadWaitsTest, TheProcessOwnThreads)
{
    if (!std::ifstream("/proc/thread-self/schedstat"))
        GTEST_SKIP() << "the kernel keeps no schedstat";
    std::vector<std::pair<int, unsigned long long>> waits;
    ASSERT_TRUE(KaThreadWaits().read(waits));
    const int self = static_cast<int>(syscall(SYS_gettid));
    EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [self](const auto& wait) { return wait.first == self; }));
}
