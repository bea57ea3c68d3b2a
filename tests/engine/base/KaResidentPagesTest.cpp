#include "engine/base/KaResidentPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const unsigned long kPage = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));

// Fresh anonymous pages, none of them resident until touched; unmapped at
// the end of the scope.
struct FreshPages {
    explicit FreshPages(unsigned long count) : bytes(count * kPage)
    {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
    }
    ~FreshPages()
    {
        if (base)
            munmap(base, bytes);
    }
    // Per page: resident or not.
    std::vector<bool> resident() const
    {
        std::vector<unsigned char> flags(bytes / kPage);
        std::vector<bool> pages(flags.size(), false);
        if (mincore(base, bytes, flags.data()) == 0)
            for (unsigned long i = 0; i < flags.size(); ++i)
                pages[i] = (flags[i] & 1) != 0;
        return pages;
    }
    unsigned long bytes;
    unsigned char* base = nullptr;
};

} // namespace

TEST(KaResidentPagesTest, TheWholePagesOfTheRangeBecomeResidentAndTheEndsAreLeftAlone)
{
    FreshPages pages(8);
    ASSERT_NE(pages.base, nullptr);
    // From the middle of page 1 to the middle of page 6: pages 2 to 5 are
    // whole in it.
    if (!KaResidentPages::populate(pages.base + kPage + kPage / 2, 5 * kPage))
        GTEST_SKIP() << "the kernel does not populate ranges (before Linux 5.14)";
    const std::vector<bool> resident = pages.resident();
    const std::vector<bool> expected = { false, false, true, true, true, true, false, false };
    EXPECT_EQ(resident, expected);
}

TEST(KaResidentPagesTest, WhatTheBufferHeldIsKept)
{
    std::vector<unsigned char> buffer(6 * kPage + 123);
    for (unsigned long i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 31 + 7);
    const std::vector<unsigned char> before = buffer;
    KaResidentPages::populate(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, before);
}

TEST(KaResidentPagesTest, RangesWithoutAWholePageAreRefusedUntouched)
{
    FreshPages pages(3);
    ASSERT_NE(pages.base, nullptr);
    const auto refused = [&pages](const char* what, unsigned long offset, unsigned long bytes) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(KaResidentPages::populate(pages.base + offset, bytes));
    };
    refused("nothing", 0, 0);
    refused("less than a page from a page's start", 0, 100);
    refused("across a page boundary without a whole page", kPage / 2, kPage);
    refused("one byte short of a whole page", 1, kPage);
    EXPECT_FALSE(KaResidentPages::populate(nullptr, 10 * kPage));
    // A range whose end would wrap around the address space.
    EXPECT_FALSE(KaResidentPages::populate(pages.base + kPage, ~0ul));
    EXPECT_EQ(pages.resident(), std::vector<bool>(3, false));
}

// Huge pages are advice: whatever the system makes of it, the block keeps
// what it held, the pages outside the whole 2 MiB ones untouched, and
// ranges that hold no huge page or wrap round are left alone.
TEST(KaResidentPagesTest, HugePagesAdviceKeepsTheBlockAsItWas)
{
    const unsigned long pagesCount = (6ul << 20) / kPage;
    FreshPages pages(pagesCount);
    ASSERT_NE(pages.base, nullptr);
    KaResidentPages::adviseHugePages(pages.base + 100, pages.bytes - 200);
    KaResidentPages::adviseHugePages(pages.base, kPage);
    KaResidentPages::adviseHugePages(nullptr, pages.bytes);
    KaResidentPages::adviseHugePages(pages.base, ~0ul);
    // Advice alone brings nothing in.
    EXPECT_EQ(pages.resident(), std::vector<bool>(pagesCount, false));
    for (unsigned long i = 0; i < pages.bytes; i += 4093)
        EXPECT_EQ(pages.base[i], 0) << i;
    pages.base[pages.bytes / 2] = 7;
    EXPECT_EQ(pages.base[pages.bytes / 2], 7);
}
