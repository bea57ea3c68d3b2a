#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaZeroPages.h"
#include "tests/support/KaTestSupport.h"

namespace {

// An anonymous private mapping of `pages` pages, unmapped at the end.
class Mapping {
public:
    explicit Mapping(std::size_t pages, int protection = PROT_READ | PROT_WRITE)
        : size(pages * KaZeroPages::pageSize())
    {
        void* at = mmap(nullptr, size, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
    }
    ~Mapping()
    {
        if (base)
            munmap(base, size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    bool resident(std::size_t page) const
    {
        unsigned char flag = 0;
        mincore(base + page * KaZeroPages::pageSize(), KaZeroPages::pageSize(), &flag);
        return (flag & 1) != 0;
    }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(base); }

    std::size_t size;
    unsigned char* base = nullptr;
};

bool contains(const std::vector<KaZeroPages::Range>& ranges, std::uintptr_t begin, std::uintptr_t end)
{
    for (const KaZeroPages::Range& range : ranges)
        if (range.begin <= begin && end <= range.end)
            return true;
    return false;
}

bool overlaps(const std::vector<KaZeroPages::Range>& ranges, std::uintptr_t begin, std::uintptr_t end)
{
    for (const KaZeroPages::Range& range : ranges)
        if (range.begin < end && begin < range.end)
            return true;
    return false;
}

} // namespace

// Random pages (never touched, touched and left zero, or holding one byte
// that is not zero, anywhere in the page) and a random range over them, not
// always page-aligned: exactly the whole resident zero pages inside the range
// go, every byte reads as before, and nothing outside or partly outside the
// range changes.
TEST(KaZeroPages, GivesBackExactlyTheWholeResidentZeroPagesOfTheRange)
{
    const std::size_t page = KaZeroPages::pageSize();
    const std::size_t pages = 24;
    enum Kind { Untouched, Zero, Data };
    std::mt19937 random(20261213);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        Mapping mapping(pages);
        ASSERT_NE(mapping.base, nullptr);
        std::vector<Kind> kinds(pages);
        for (std::size_t i = 0; i < pages; ++i) {
            kinds[i] = static_cast<Kind>(random() % 3);
            unsigned char* at = mapping.base + i * page;
            if (kinds[i] == Zero)
                std::memset(at, 0, page);
            else if (kinds[i] == Data) {
                const std::size_t places[] = { 0, page - 1, random() % page };
                at[places[random() % 3]] = static_cast<unsigned char>(1 + random() % 255);
            }
        }
        // Read only where written: a read maps the kernel's zero page,
        // which counts as resident.
        std::vector<unsigned char> before(mapping.size);
        for (std::size_t i = 0; i < pages; ++i)
            if (kinds[i] != Untouched)
                std::memcpy(before.data() + i * page, mapping.base + i * page, page);
        // Bounds on a page edge or inside a page, and empty ranges too.
        std::size_t from = random() % mapping.size;
        std::size_t to = random() % (mapping.size + 1);
        if (random() % 2)
            from -= from % page;
        if (random() % 2)
            to -= to % page;
        if (to < from)
            std::swap(from, to);

        std::size_t expected = 0;
        std::vector<bool> inside(pages);
        for (std::size_t i = 0; i < pages; ++i) {
            inside[i] = i * page >= from && (i + 1) * page <= to;
            if (inside[i] && kinds[i] == Zero)
                expected += page;
        }
        EXPECT_EQ(KaZeroPages::giveBack(mapping.base + from, to - from), expected);
        for (std::size_t i = 0; i < pages; ++i) {
            SCOPED_TRACE(i);
            if (kinds[i] == Untouched)
                continue;
            EXPECT_EQ(mapping.resident(i), !(inside[i] && kinds[i] == Zero));
        }
        EXPECT_TRUE(std::memcmp(before.data(), mapping.base, mapping.size) == 0);
    }
}

// A page given back is memory like any other afterwards: written, it keeps
// what was written.
TEST(KaZeroPages, APageGivenBackTakesWritesAgain)
{
    Mapping mapping(2);
    ASSERT_NE(mapping.base, nullptr);
    std::memset(mapping.base, 0, mapping.size);
    ASSERT_EQ(KaZeroPages::giveBack(mapping.base, mapping.size), mapping.size);
    mapping.base[5] = 42;
    EXPECT_EQ(mapping.base[5], 42);
    EXPECT_TRUE(mapping.resident(0));
    EXPECT_EQ(KaZeroPages::giveBack(mapping.base, mapping.size), 0u);
    EXPECT_EQ(mapping.base[5], 42);
}

// Only private, writable, anonymous memory is listed: a new such mapping
// shows among those added, a read-only one and a file's do not, and what was
// there before is not "added".
TEST(KaZeroPages, AddedListsTheNewWritableAnonymousMappingsOnly)
{
    const std::vector<KaZeroPages::Range> before = KaZeroPages::writableAnonymous();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(contains(before, reinterpret_cast<std::uintptr_t>(&before), reinterpret_cast<std::uintptr_t>(&before) + 1))
        << "the stack is listed";

    Mapping writable(8);
    Mapping readOnly(8, PROT_READ);
    KaTempDir dir;
    const std::string path = dir.file("pages.bin");
    const std::string bytes(8 * KaZeroPages::pageSize(), 'x');
    dir.write("pages.bin", bytes);
    FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    void* fileMapping = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fileno(file), 0);
    std::fclose(file);
    ASSERT_NE(fileMapping, MAP_FAILED);
    ASSERT_NE(writable.base, nullptr);
    ASSERT_NE(readOnly.base, nullptr);

    const std::vector<KaZeroPages::Range> added = KaZeroPages::added(before, KaZeroPages::writableAnonymous());
    EXPECT_TRUE(contains(added, writable.address(), writable.address() + writable.size));
    EXPECT_FALSE(overlaps(added, readOnly.address(), readOnly.address() + readOnly.size));
    const std::uintptr_t fileAt = reinterpret_cast<std::uintptr_t>(fileMapping);
    EXPECT_FALSE(overlaps(added, fileAt, fileAt + bytes.size()));
    for (const KaZeroPages::Range& range : added)
        EXPECT_FALSE(overlaps(before, range.begin, range.end));
    munmap(fileMapping, bytes.size());
}

// The kernel merges a new mapping into a neighbour of the same kind: only the
// new part counts as added, not the neighbour it joined.
TEST(KaZeroPages, AddedIsOnlyTheNewPartOfAMergedMapping)
{
    const std::size_t page = KaZeroPages::pageSize();
    Mapping older(8);
    ASSERT_NE(older.base, nullptr);
    std::memset(older.base, 1, older.size);
    const std::vector<KaZeroPages::Range> before = KaZeroPages::writableAnonymous();
    // Just below the mapping, or else just above it.
    void* below = MAP_FAILED;
    for (unsigned char* at : { older.base - 4 * page, older.base + older.size }) {
        below = mmap(at, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (below == at)
            break;
        if (below != MAP_FAILED)
            munmap(below, 4 * page);
        below = MAP_FAILED;
    }
    if (below == MAP_FAILED)
        GTEST_SKIP() << "the pages on both sides of the mapping are taken";
    std::memset(below, 0, 4 * page);
    const std::vector<KaZeroPages::Range> now = KaZeroPages::writableAnonymous();
    const std::vector<KaZeroPages::Range> added = KaZeroPages::added(before, now);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(below);
    // The kernel merges when it can, not always (a neighbour's own history
    // may keep them apart): the synthetic cases below hold the merge either
    // way, and here only what the kernel did is looked at.
    if (!contains(now, std::min(at, older.address()), std::max(at + 4 * page, older.address() + older.size))) {
        munmap(below, 4 * page);
        GTEST_SKIP() << "the kernel kept the two mappings apart";
    }
    EXPECT_TRUE(contains(added, at, at + 4 * page));
    EXPECT_FALSE(overlaps(added, older.address(), older.address() + older.size));
    munmap(below, 4 * page);
}

// What was added, from the two lists alone: a new mapping, a mapping merged
// into a neighbour below or above it or on both sides, one grown, and one
// gone (nothing added for it).
TEST(KaZeroPages, AddedIsWhatNoEarlierRangeCovered)
{
    using Ranges = std::vector<KaZeroPages::Range>;
    struct Case {
        const char* what;
        Ranges before;
        Ranges now;
        Ranges added;
    };
    const Case cases[] = {
        { "nothing new", { { 0x1000, 0x3000 } }, { { 0x1000, 0x3000 } }, {} },
        { "a new mapping", { { 0x1000, 0x3000 } }, { { 0x1000, 0x3000 }, { 0x8000, 0x9000 } }, { { 0x8000, 0x9000 } } },
        { "merged below", { { 0x4000, 0x8000 } }, { { 0x2000, 0x8000 } }, { { 0x2000, 0x4000 } } },
        { "merged above", { { 0x4000, 0x8000 } }, { { 0x4000, 0xa000 } }, { { 0x8000, 0xa000 } } },
        { "merged on both sides", { { 0x4000, 0x8000 } }, { { 0x2000, 0xa000 } },
            { { 0x2000, 0x4000 }, { 0x8000, 0xa000 } } },
        { "two joined by a new one between", { { 0x1000, 0x2000 }, { 0x3000, 0x4000 } }, { { 0x1000, 0x4000 } },
            { { 0x2000, 0x3000 } } },
        { "one gone", { { 0x1000, 0x2000 }, { 0x3000, 0x4000 } }, { { 0x3000, 0x4000 } }, {} },
    };
    for (const Case& c : cases) {
        const Ranges added = KaZeroPages::added(c.before, c.now);
        ASSERT_EQ(c.added.size(), added.size()) << c.what;
        for (size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(c.added[i].begin, added[i].begin) << c.what << ", range " << i;
            EXPECT_EQ(c.added[i].end, added[i].end) << c.what << ", range " << i;
        }
    }
}

// Which lines of a maps file count: private, writable and anonymous, the heap
// and stacks among them; not a file's, a shared one, a read-only one, the
// kernel's named ones, nor a line that is damaged or whose range is empty.
TEST(KaZeroPages, ParsesOnlyPrivateWritableAnonymousLines)
{
    struct Case {
        const char* line;
        bool listed;
    };
    const Case cases[] = {
        { "7f00a0000000-7f00a0021000 rw-p 00000000 00:00 0 ", true },
        { "7f00a0000000-7f00a0021000 rw-p 00000000 00:00 0", true },
        { "55ce61764000-55ce62a7e000 rw-p 00000000 00:00 0                          [heap]", true },
        { "7ffd1d6e0000-7ffd1d701000 rw-p 00000000 00:00 0                          [stack]", true },
        { "7ffd1d7e4000-7ffd1d7e8000 r--p 00000000 00:00 0                          [vvar]", false },
        { "7ffd1d7e4000-7ffd1d7e8000 rw-p 00000000 00:00 0                          [vvar]", false },
        { "7f00a0000000-7f00a0021000 r--p 00000000 00:00 0 ", false },
        { "7f00a0000000-7f00a0021000 rw-s 00000000 00:05 1234                       /dev/zero (deleted)", false },
        { "7f00a0000000-7f00a0021000 rw-p 0001c000 fe:01 123456                     /usr/lib/libc.so.6", false },
        { "7f00a0021000-7f00a0021000 rw-p 00000000 00:00 0 ", false },
        { "7f00a0021000-7f00a0000000 rw-p 00000000 00:00 0 ", false },
        { "7f00a0000000-7f00a0021000 rw-pp 00000000 00:00 0 ", false },
        { "7f00a0000000-7f00a0021000 rw-p", false },
        { "not a mapping at all", false },
        { "", false },
    };
    std::string all;
    std::size_t listed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<KaZeroPages::Range> ranges = KaZeroPages::parseMappings(c.line);
        ASSERT_EQ(ranges.size(), c.listed ? 1u : 0u);
        all += std::string(c.line) + "\n";
        listed += c.listed ? 1 : 0;
    }
    // The lines together, the last without its line end, read the same.
    all.pop_back();
    EXPECT_EQ(KaZeroPages::parseMappings(all).size(), listed);
    const std::vector<KaZeroPages::Range> heap = KaZeroPages::parseMappings(cases[2].line);
    ASSERT_EQ(heap.size(), 1u);
    EXPECT_EQ(heap[0].begin, 0x55ce61764000u);
    EXPECT_EQ(heap[0].end, 0x55ce62a7e000u);
}

// Another thread may give a mapping back while it is looked at: a copy stops
// short where the memory stops being mapped, rather than faulting.
TEST(KaZeroPages, ACopyStopsWhereTheMappingEnds)
{
    const std::size_t page = KaZeroPages::pageSize();
    Mapping mapping(3);
    ASSERT_NE(mapping.base, nullptr);
    std::memset(mapping.base, 7, mapping.size);
    ASSERT_EQ(munmap(mapping.base + page, page), 0);
    std::vector<unsigned char> into(3 * page, 0);
    EXPECT_EQ(KaZeroPages::copy(mapping.address() + page / 2, into.data(), 2 * page), page / 2);
    EXPECT_EQ(into[0], 7);
    EXPECT_EQ(into[page / 2 - 1], 7);
    EXPECT_EQ(into[page / 2], 0);
    EXPECT_EQ(KaZeroPages::copy(mapping.address() + page, into.data(), page), 0u);
    EXPECT_EQ(KaZeroPages::copy(mapping.address() + 2 * page, into.data(), page), page);
    munmap(mapping.base, page);
    munmap(mapping.base + 2 * page, page);
    mapping.base = nullptr;
}

// The scans pass over pages never touched: the flags must follow each page,
// and a range with a hole in it must say nothing rather than guess.
TEST(KaZeroPages, ResidentPagesFollowsTheTouchedPagesAndRefusesAHole)
{
    const std::size_t page = KaZeroPages::pageSize();
    Mapping mapping(5);
    ASSERT_NE(mapping.base, nullptr);
    mapping.base[1 * page] = 1;
    mapping.base[3 * page + page - 1] = 1;
    EXPECT_EQ(KaZeroPages::residentPages(mapping.address(), 5),
        (std::vector<bool> { false, true, false, true, false }));
    EXPECT_EQ(KaZeroPages::residentPages(mapping.address() + 3 * page, 1), std::vector<bool> { true });
    EXPECT_TRUE(KaZeroPages::residentPages(mapping.address(), 0).empty());
    ASSERT_EQ(munmap(mapping.base + 2 * page, page), 0);
    EXPECT_TRUE(KaZeroPages::residentPages(mapping.address(), 5).empty());
    munmap(mapping.base, 2 * page);
    munmap(mapping.base + 3 * page, 2 * page);
    mapping.base = nullptr;
}
