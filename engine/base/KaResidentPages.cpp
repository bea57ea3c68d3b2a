/*
 * Narrows a byte range inward to the whole pages it covers, or to the whole 2 MiB huge pages it
 * covers, and passes that to madvise, either to fault the pages in with one call or to ask for
 * huge pages; on systems other than Linux neither function does anything.
 */
#include "engine/base/KaResidentPages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
// Linux 5.14's value; older C libraries do not name it.
#define MADV_POPULATE_WRITE 23
#endif

bool KaResidentPages::populate(void* begin, unsigned long bytes)
{
#if defined(__linux__)
    if (!begin || bytes == 0)
        return false;
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    // Refuses a range whose end would wrap past the top of the address space.
    if (bytes > UINTPTR_MAX - start)
        return false;
    // Example: start 0x1010, bytes 0x3000 and 4 KiB pages give first 0x2000 and end 0x4000, so two
    // whole pages.
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (end <= first)
        return false;
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)bytes;
    return false;
#endif
}

void KaResidentPages::adviseHugePages(void* begin, unsigned long bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = static_cast<uintptr_t>(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    // These bounds keep both the rounding-up of start and the end sum from wrapping.
    if (!begin || start > UINTPTR_MAX - huge || bytes > UINTPTR_MAX - huge - start)
        return;
    const uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const uintptr_t end = (start + bytes) & ~(huge - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}
