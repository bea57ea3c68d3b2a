#include "engine/base/KaLargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
