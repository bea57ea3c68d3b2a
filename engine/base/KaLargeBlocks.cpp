#include "engine/base/KaLargeBlocks.h"

// The C library's own header first: it is what says whether this is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KA_POISON_HELD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KA_POISON_HELD 1
#endif
#endif
#if defined(KA_POISON_HELD)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define KA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KA_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(KA_POISON_HELD)
#define KA_SANITIZER_ALLOCATOR 1
#endif

namespace {

struct Held {
    unsigned char* block;
    unsigned long capacity;
};

// A few screens' pictures at most: a window spans one change of screen.
const unsigned long maxHeldBlocks = 4;
const unsigned long maxHeldBytes = 32ul * 1024 * 1024;

struct Pool {
    std::mutex mutex;
    std::vector<Held> held;
    unsigned long heldBytes = 0;
    unsigned int windows = 0;
    unsigned long recycled = 0;
};

// Whether every block of the threshold or more is mapped on its own, so that
// what a mapped block grows by is fresh zeros (glibc moves it by its page
// tables, or into another mapping). A sanitizer's allocator ignores the
// policy, and fills what it hands out.
std::atomic<bool> mappedOnTheirOwn{false};

// Never destroyed: a picture may be freed by another static's destructor.
Pool& pool()
{
    static Pool* const instance = new Pool();
    return *instance;
}

// A held block is nobody's: a pointer kept into it is a use after free.
void poison(unsigned char* block, unsigned long bytes)
{
#if defined(KA_POISON_HELD)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void unpoison(unsigned char* block, unsigned long bytes)
{
#if defined(KA_POISON_HELD)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

unsigned long capacityOf(unsigned char* block, unsigned long asked)
{
#if defined(__GLIBC__)
    const unsigned long usable = static_cast<unsigned long>(malloc_usable_size(block));
    return usable > asked ? usable : asked;
#else
    (void)block;
    return asked;
#endif
}

void giveBack(std::vector<Held>& blocks)
{
    for (const Held& held : blocks) {
        unpoison(held.block, held.capacity);
        std::free(held.block);
    }
    blocks.clear();
}

} // namespace

void KaLargeBlocks::keepOutOfTheHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold));
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#if !defined(KA_SANITIZER_ALLOCATOR)
    mappedOnTheirOwn = true;
#endif
#endif
}

unsigned char* KaLargeBlocks::allocate(unsigned long bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < threshold)
        return static_cast<unsigned char*>(std::malloc(bytes));

    Held taken { nullptr, 0 };
    std::vector<Held> unused;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        // The smallest block that holds it, but not one over twice its size,
        // whose spare pages would stay resident as long as the picture; else
        // the largest smaller one of at least half, grown: its pages are
        // kept and only the difference is fresh.
        long best = -1;
        for (unsigned long i = 0; i < p.held.size(); ++i) {
            const unsigned long capacity = p.held[i].capacity;
            if (capacity >= bytes && capacity / 2 <= bytes
                && (best < 0 || capacity < p.held[static_cast<unsigned long>(best)].capacity))
                best = static_cast<long>(i);
        }
        if (best < 0) {
            for (unsigned long i = 0; i < p.held.size(); ++i) {
                const unsigned long capacity = p.held[i].capacity;
                if (capacity < bytes && capacity >= bytes / 2
                    && (best < 0 || capacity > p.held[static_cast<unsigned long>(best)].capacity))
                    best = static_cast<long>(i);
            }
        }
        if (best >= 0) {
            taken = p.held[static_cast<unsigned long>(best)];
            p.held.erase(p.held.begin() + best);
            p.heldBytes -= taken.capacity;
            ++p.recycled;
        } else {
            // Nothing held serves it: what is held would only add to the
            // fresh block's pages.
            unused.swap(p.held);
            p.heldBytes = 0;
        }
    }
    giveBack(unused);

    if (!taken.block)
        // A block mapped on its own is zeros already, and calloc knows it.
        return static_cast<unsigned char*>(std::calloc(1, bytes));
    unpoison(taken.block, taken.capacity);
    unsigned char* block = taken.block;
    unsigned long stale = bytes;
    if (taken.capacity < bytes) {
        // A mapped block grows in place or is moved by its page tables:
        // its resident pages come along.
        void* grown = std::realloc(block, bytes);
        if (!grown) {
            std::free(block);
            return nullptr;
        }
        block = static_cast<unsigned char*>(grown);
        // The pages it grew by are left to whoever writes them (a decode
        // makes them resident in one call), not faulted in one by one here.
        if (mappedOnTheirOwn)
            stale = taken.capacity;
    }
    // Nothing of the picture it held shows through.
    std::memset(block, 0, stale);
    return block;
}

void KaLargeBlocks::release(unsigned char* block, unsigned long bytes)
{
    if (!block)
        return;
    if (bytes >= threshold) {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        const unsigned long capacity = capacityOf(block, bytes);
        if (p.windows > 0 && p.held.size() < maxHeldBlocks && p.heldBytes + capacity <= maxHeldBytes) {
            poison(block, capacity);
            p.held.push_back(Held { block, capacity });
            p.heldBytes += capacity;
            return;
        }
    }
    std::free(block);
}

KaLargeBlocks::Recycling::Recycling()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    ++p.windows;
}

KaLargeBlocks::Recycling::~Recycling()
{
    std::vector<Held> unused;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        if (p.windows > 0)
            --p.windows;
        if (p.windows == 0) {
            unused.swap(p.held);
            p.heldBytes = 0;
        }
    }
    giveBack(unused);
}

unsigned long KaLargeBlocks::heldBlocks()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return static_cast<unsigned long>(p.held.size());
}

unsigned long KaLargeBlocks::heldBytes()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.heldBytes;
}

unsigned long KaLargeBlocks::recycled()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.recycled;
}
