#include "engine/base/KaFreedMemory.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Frames left before handing back; 0 when nothing was noted.
std::atomic<unsigned int> framesLeft{0};
std::atomic<unsigned int> releaseCount{0};

} // namespace

void KaFreedMemory::note() { framesLeft.store(settleFrames); }

bool KaFreedMemory::releaseIfSettled()
{
    unsigned int left = framesLeft.load();
    // A note from another thread between the load and the exchange wins: the
    // count starts again rather than being lost.
    while (left != 0 && !framesLeft.compare_exchange_weak(left, left - 1)) { }
    if (left != 1)
        return false;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    releaseCount.fetch_add(1);
    return true;
}

unsigned int KaFreedMemory::releases() { return releaseCount.load(); }
