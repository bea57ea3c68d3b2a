#ifndef KA_ZERO_PAGES_H
#define KA_ZERO_PAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Resident memory that holds nothing but zeros, handed back to the kernel.
//
// A private anonymous page dropped with MADV_DONTNEED reads as zeros at its
// next touch, and is made resident again only by a write: whoever reads it
// sees exactly the bytes it saw before. What can go wrong is another
// thread's access racing the give-back (a write the drop would undo, a read
// of a page of data between its drop and its words written back): a range is
// given back only while nothing else touches it.
//
// Libraries that zero large blocks they mostly never use (OpenAL Soft's
// voices, for one) keep those pages resident for the process's life: this is
// how the engine gets them back.
//
// Linux only: /proc/self/maps, mincore and madvise.
class KaZeroPages {
public:
    struct Range {
        std::uintptr_t begin;
        std::uintptr_t end;
    };

    // The process's private, readable and writable anonymous mappings (the
    // heap and the threads' stacks among them), in address order; empty when
    // /proc/self/maps cannot be read.
    static std::vector<Range> writableAnonymous();
    // The same, from the text of a maps file: lines it cannot read, and
    // ranges that end where or before they begin, are passed over.
    static std::vector<Range> parseMappings(const std::string& text);
    // The memory of `now` that no range of `before` covered: mappings made
    // in between, and what an older one grew by or took in from a new
    // neighbour it merged with. In address order when `now` is.
    static std::vector<Range> added(const std::vector<Range>& before, const std::vector<Range>& now);

    // Drops every whole page of [begin, begin + length) that is resident and
    // all zeros; returns the bytes given back. Pages the range only partly
    // covers are left alone: their other bytes may belong to someone else.
    // Many short runs of such pages go in one call over them all, the pages
    // of data between them written back word by word after it: the range
    // must be private anonymous memory that nothing reads or writes
    // meanwhile.
    static std::size_t giveBack(void* begin, std::size_t length);

    static std::size_t pageSize();
    // Whether each of `pages` pages from the page-aligned `firstPage` is
    // resident; empty when the kernel cannot say (part of the range is not
    // mapped). Reading a page that is not would only map the kernel's zero
    // page: the scans pass those over.
    static std::vector<bool> residentPages(std::uintptr_t firstPage, std::size_t pages);
    // Copies up to `bytes` from `address` into `into` and returns how many
    // were copied: fewer, down to none, where the range stops being mapped
    // and readable. Never faults, so it may read another thread's memory,
    // which that thread may give back meanwhile.
    static std::size_t copy(std::uintptr_t address, void* into, std::size_t bytes);
};

#endif
