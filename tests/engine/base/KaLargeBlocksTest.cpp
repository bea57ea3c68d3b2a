#include "engine/base/KaLargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KA_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KA_OWN_ALLOCATOR 1
#endif

// Half a megabyte: above the policy's threshold, and below the threshold
// glibc's default would have risen to once a larger block was freed.
TEST(KaLargeBlocksTest, ABlockAboveTheThresholdIsMappedOnItsOwn)
{
#if !defined(__GLIBC__) || defined(KA_OWN_ALLOCATOR)
    GTEST_SKIP() << "glibc's allocator is not the one in use";
#else
    // What a splash's picture does under the default policy: the threshold
    // follows the largest block freed.
    void* volatile splash = std::malloc(4 * 1024 * 1024);
    std::free(splash);
    KaLargeBlocks::keepOutOfTheHeap();
    const struct mallinfo2 before = mallinfo2();
    void* volatile block = std::malloc(512 * 1024);
    ASSERT_NE(block, nullptr);
    const struct mallinfo2 during = mallinfo2();
    std::free(block);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(during.hblks, before.hblks + 1) << "the block came from the heap";
    EXPECT_EQ(after.hblks, before.hblks) << "the block was not given back on free";
#endif
}

namespace {

const unsigned long kLarge = KaLargeBlocks::threshold;

bool allZero(const unsigned char* block, unsigned long bytes)
{
    for (unsigned long i = 0; i < bytes; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

} // namespace

// Without a window a freed block goes back at once; within one a large block
// is held and serves the next request it fits, as zeros; a small one never.
TEST(KaLargeBlocksTest, AFreedLargeBlockServesTheNextThatFitsOnlyWithinAWindow)
{
    unsigned char* block = KaLargeBlocks::allocate(3 * kLarge);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 3 * kLarge)) << "a fresh large block reads as zeros";
    KaLargeBlocks::release(block, 3 * kLarge);
    EXPECT_EQ(0ul, KaLargeBlocks::heldBlocks());

    KaLargeBlocks::Recycling window;
    block = KaLargeBlocks::allocate(3 * kLarge);
    std::memset(block, 0xab, 3 * kLarge);
    KaLargeBlocks::release(block, 3 * kLarge);
    EXPECT_EQ(1ul, KaLargeBlocks::heldBlocks());
    EXPECT_GE(KaLargeBlocks::heldBytes(), 3 * kLarge);
    const unsigned long recycled = KaLargeBlocks::recycled();
    unsigned char* again = KaLargeBlocks::allocate(3 * kLarge - 100);
    EXPECT_EQ(block, again);
    EXPECT_EQ(recycled + 1, KaLargeBlocks::recycled());
    EXPECT_TRUE(allZero(again, 3 * kLarge - 100)) << "the picture it held shows through";
    EXPECT_EQ(0ul, KaLargeBlocks::heldBlocks());
    KaLargeBlocks::release(again, 3 * kLarge - 100);

    unsigned char* small = KaLargeBlocks::allocate(kLarge - 1);
    ASSERT_NE(small, nullptr);
    KaLargeBlocks::release(small, kLarge - 1);
    EXPECT_EQ(1ul, KaLargeBlocks::heldBlocks()) << "a small block was held";
    EXPECT_EQ(nullptr, KaLargeBlocks::allocate(0));
}

// Which held block serves a request, and what happens to the others.
TEST(KaLargeBlocksTest, TheClosestHeldBlockServesAndAFreshOneGivesTheRestBack)
{
    const struct {
        const char* name;
        unsigned long held[2];
        unsigned long asked;
        // Index of the held block that serves, -1 for none (a fresh block,
        // everything held given back).
        int serves;
        unsigned long heldAfter;
    } cases[] = {
        { "the smaller of two that fit", { 8 * kLarge, 4 * kLarge }, 3 * kLarge, 1, 1 },
        { "exactly its size", { 4 * kLarge, 2 * kLarge }, 2 * kLarge, 1, 1 },
        { "one over twice its size is not taken", { 8 * kLarge, 0 }, 3 * kLarge, -1, 0 },
        { "a smaller one of half or more is grown", { 2 * kLarge, 3 * kLarge }, 4 * kLarge, 1, 1 },
        { "one under half is not grown", { 2 * kLarge, 0 }, 5 * kLarge, -1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KaLargeBlocks::Recycling window;
        unsigned char* held[2] = { nullptr, nullptr };
        for (int i = 0; i < 2; ++i) {
            if (c.held[i] == 0)
                continue;
            held[i] = KaLargeBlocks::allocate(c.held[i]);
            ASSERT_NE(held[i], nullptr);
            std::memset(held[i], 0x5c, c.held[i]);
        }
        for (int i = 0; i < 2; ++i)
            KaLargeBlocks::release(held[i], c.held[i]);
        const unsigned long recycled = KaLargeBlocks::recycled();
        unsigned char* block = KaLargeBlocks::allocate(c.asked);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(allZero(block, c.asked));
        if (c.serves >= 0 && c.held[c.serves] >= c.asked) {
            EXPECT_EQ(held[c.serves], block);
        }
        EXPECT_EQ(recycled + (c.serves >= 0 ? 1 : 0), KaLargeBlocks::recycled());
        EXPECT_EQ(c.heldAfter, KaLargeBlocks::heldBlocks());
        // The block is whole: all of it written and freed again.
        std::memset(block, 0x33, c.asked);
        KaLargeBlocks::release(block, c.asked);
    }
    EXPECT_EQ(0ul, KaLargeBlocks::heldBlocks()) << "the last window's end gave nothing back";
}

// Windows nest; the last to close gives everything back. What a window
// holds is bounded, so a burst of frees gives the excess back at once.
TEST(KaLargeBlocksTest, WindowsNestAndHoldABoundedNumberOfBlocks)
{
    {
        KaLargeBlocks::Recycling outer;
        {
            KaLargeBlocks::Recycling inner;
            KaLargeBlocks::release(KaLargeBlocks::allocate(kLarge), kLarge);
        }
        EXPECT_EQ(1ul, KaLargeBlocks::heldBlocks());
        std::vector<unsigned char*> many;
        for (int i = 0; i < 20; ++i)
            many.push_back(KaLargeBlocks::allocate(kLarge * 2));
        for (unsigned char* block : many)
            KaLargeBlocks::release(block, kLarge * 2);
        EXPECT_LE(KaLargeBlocks::heldBlocks(), 8ul);
        EXPECT_GT(KaLargeBlocks::heldBlocks(), 0ul);
    }
    EXPECT_EQ(0ul, KaLargeBlocks::heldBlocks());
    EXPECT_EQ(0ul, KaLargeBlocks::heldBytes());
}

// Pictures decoded on several threads at once during a window, of random
// sizes from a fixed seed: every block handed out is zeros where it is
// large, and no two live blocks overlap (each thread's bytes are still its
// own when it frees them).
TEST(KaLargeBlocksTest, ThreadsShareTheWindowWithoutSharingBlocks)
{
    KaLargeBlocks::keepOutOfTheHeap();
    KaLargeBlocks::Recycling window;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures]() {
            std::mt19937 random(static_cast<unsigned int>(52 + t));
            std::vector<std::pair<unsigned char*, unsigned long>> live;
            for (int step = 0; step < 200; ++step) {
                if (live.size() < 3 && random() % 3 != 0) {
                    const unsigned long bytes = kLarge / 2 + random() % (6 * kLarge);
                    unsigned char* block = KaLargeBlocks::allocate(bytes);
                    if (!block || (bytes >= kLarge && !allZero(block, bytes))) {
                        ++failures[static_cast<unsigned long>(t)];
                        continue;
                    }
                    std::memset(block, 0x10 + t, bytes);
                    live.emplace_back(block, bytes);
                } else if (!live.empty()) {
                    const unsigned long i = random() % live.size();
                    for (unsigned long b = 0; b < live[i].second; b += 4093)
                        if (live[i].first[b] != 0x10 + t)
                            ++failures[static_cast<unsigned long>(t)];
                    KaLargeBlocks::release(live[i].first, live[i].second);
                    live.erase(live.begin() + static_cast<long>(i));
                }
            }
            for (const auto& block : live)
                KaLargeBlocks::release(block.first, block.second);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(0, failures[static_cast<unsigned long>(t)]) << "thread " << t;
    EXPECT_GT(KaLargeBlocks::recycled(), 0ul);
}
