#ifndef KA_RESIDENT_PAGES_H
#define KA_RESIDENT_PAGES_H

// A buffer that is about to be written whole (a decoded picture) takes one
// page fault per page on its first writes. Under a hypervisor that traps
// each of them, a few megabytes of fresh pages cost more than the decode
// itself: asking the kernel for them in one call costs a fraction of that.
class KaResidentPages
{
public:
    // Makes the whole pages inside [begin, begin + bytes) resident and
    // writable, their contents unchanged. The partial pages at either end
    // are left alone. Nothing happens where the system cannot do it (an older
    // kernel, another system): the pages then fault in as they are written.
    // Only for memory the caller will write entirely: populated pages count
    // in the resident size even if never used. Returns whether it was done.
    static bool populate(void* begin, unsigned long bytes);
    // Asks for the whole huge pages inside [begin, begin + bytes): one fault
    // then brings 2 MiB in, for a large block written here and there (a
    // path search's records). Advice only, where the system takes it.
    static void adviseHugePages(void* begin, unsigned long bytes);
};

#endif
