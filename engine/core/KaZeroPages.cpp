#include "engine/core/KaZeroPages.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <string>

// The scans read memory the engine did not allocate (a library's block, with
// its allocator's bookkeeping around it, while other threads may be writing
// their own new mappings beside it): a sanitizer must not take that for an
// overflow or a race, nor a libc call it intercepts see it.
#if defined(__clang__) || defined(__GNUC__)
#define KA_RAW_MEMORY __attribute__((no_sanitize("address", "thread")))
#else
#define KA_RAW_MEMORY
#endif

namespace {

KA_RAW_MEMORY bool allZeros(const unsigned char* page, std::size_t size)
{
    const std::uint64_t* words = reinterpret_cast<const std::uint64_t*>(page);
    const std::size_t count = size / sizeof(std::uint64_t);
    std::uint64_t any = 0;
    // Eight words at a time: a page with data usually shows it in its first
    // line, and an all-zero page is read at memory speed.
    for (std::size_t i = 0; i < count; i += 8) {
        for (std::size_t j = 0; j < 8; ++j)
            any |= words[i + j];
        if (any != 0)
            return false;
    }
    return true;
}

KA_RAW_MEMORY void keepWords(
    std::uintptr_t at, std::size_t size, std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& words)
{
    const std::uintptr_t* values = reinterpret_cast<const std::uintptr_t*>(at);
    for (std::size_t i = 0; i < size / sizeof(std::uintptr_t); ++i)
        if (values[i] != 0)
            words.emplace_back(at + i * sizeof(std::uintptr_t), values[i]);
}

KA_RAW_MEMORY void writeWord(std::uintptr_t at, std::uintptr_t value)
{
    *reinterpret_cast<std::uintptr_t*>(at) = value;
}

} // namespace

std::size_t KaZeroPages::copy(std::uintptr_t address, void* into, std::size_t bytes)
{
    if (bytes == 0)
        return 0;
    // The kernel copies for us and answers a fault with a short count.
    struct iovec local = { into, bytes };
    struct iovec remote = { reinterpret_cast<void*>(address), bytes };
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return copied > 0 ? static_cast<std::size_t>(copied) : 0;
}

std::size_t KaZeroPages::pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::vector<KaZeroPages::Range> KaZeroPages::writableAnonymous()
{
    std::string text;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return std::vector<Range>();
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, maps)) > 0)
        text.append(buffer, read);
    std::fclose(maps);
    return parseMappings(text);
}

std::vector<KaZeroPages::Range> KaZeroPages::parseMappings(const std::string& text)
{
    std::vector<Range> ranges;
    std::string::size_type lineStart = 0;
    while (lineStart < text.size()) {
        std::string::size_type lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        unsigned long begin = 0;
        unsigned long end = 0;
        char perms[8] = {};
        unsigned long offset = 0;
        char device[32] = {};
        unsigned long inode = 0;
        int nameAt = -1;
        // "begin-end perms offset device inode   name"
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %31s %lu %n", &begin, &end, perms, &offset, device, &inode,
                &nameAt)
                < 6
            || nameAt < 0 || end <= begin)
            continue;
        if (std::strlen(perms) != 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p' || inode != 0)
            continue;
        const char* name = line.c_str() + nameAt;
        // Named ones other than the heap and stacks are the kernel's or a
        // device's ([vvar], [vsyscall], a driver's mapping).
        if (name[0] != '\0' && std::strncmp(name, "[heap]", 6) != 0 && std::strncmp(name, "[stack", 6) != 0)
            continue;
        ranges.push_back(Range { begin, end });
    }
    return ranges;
}

std::vector<KaZeroPages::Range> KaZeroPages::added(const std::vector<Range>& before, const std::vector<Range>& now)
{
    // The kernel merges a new mapping into a neighbour of the same kind, so
    // what is new is what no earlier mapping covered, not a new entry.
    std::vector<Range> result;
    for (const Range& range : now) {
        std::vector<Range> pieces { range };
        for (const Range& old : before) {
            std::vector<Range> rest;
            for (const Range& piece : pieces) {
                if (old.end <= piece.begin || piece.end <= old.begin) {
                    rest.push_back(piece);
                    continue;
                }
                if (piece.begin < old.begin)
                    rest.push_back(Range { piece.begin, old.begin });
                if (old.end < piece.end)
                    rest.push_back(Range { old.end, piece.end });
            }
            pieces.swap(rest);
            if (pieces.empty())
                break;
        }
        result.insert(result.end(), pieces.begin(), pieces.end());
    }
    return result;
}

std::vector<bool> KaZeroPages::residentPages(std::uintptr_t firstPage, std::size_t pages)
{
    std::vector<unsigned char> flags(pages);
    if (pages == 0 || mincore(reinterpret_cast<void*>(firstPage), pages * pageSize(), flags.data()) != 0)
        return std::vector<bool>();
    std::vector<bool> resident(pages);
    for (std::size_t i = 0; i < pages; ++i)
        resident[i] = (flags[i] & 1) != 0;
    return resident;
}

std::size_t KaZeroPages::giveBack(void* begin, std::size_t length)
{
    const std::size_t page = pageSize();
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + length) / page * page;
    if (length == 0 || from >= to)
        return 0;
    const std::size_t pages = (to - from) / page;
    const std::vector<bool> resident = residentPages(from, pages);
    if (resident.empty())
        return 0;

    // Untouched pages are not resident and cost nothing: reading them would
    // only map the kernel's zero page, so they are skipped rather than read.
    std::vector<bool> zero(pages, false);
    std::size_t zeroPages = 0;
    std::size_t runs = 0;
    std::size_t first = pages;
    std::size_t last = 0;
    for (std::size_t i = 0; i < pages; ++i) {
        zero[i] = resident[i] && allZeros(reinterpret_cast<const unsigned char*>(from + i * page), page);
        if (!zero[i])
            continue;
        ++zeroPages;
        runs += i == 0 || !zero[i - 1] ? 1 : 0;
        first = std::min(first, i);
        last = i;
    }
    if (zeroPages == 0)
        return 0;

    std::size_t dataPages = 0;
    for (std::size_t i = first; i <= last; ++i)
        dataPages += !zero[i] && resident[i] ? 1 : 0;
    // Each call costs a flush of the page tables on every core the process
    // runs on, dear on a virtual machine (a third of a millisecond here):
    // a block of many short runs between pages of data (a library's
    // records, each with a little state at its head) goes in one call, the
    // data's words written back after it, which makes only those pages
    // resident again.
    if (runs <= 4 || dataPages > zeroPages) {
        for (std::size_t i = first; i <= last;) {
            if (!zero[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end <= last && zero[end])
                ++end;
            if (madvise(reinterpret_cast<void*>(from + i * page), (end - i) * page, MADV_DONTNEED) != 0)
                zeroPages -= end - i;
            i = end;
        }
        return zeroPages * page;
    }

    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> words;
    for (std::size_t i = first; i <= last; ++i)
        if (!zero[i] && resident[i])
            keepWords(from + i * page, page, words);
    if (madvise(reinterpret_cast<void*>(from + first * page), (last + 1 - first) * page, MADV_DONTNEED) != 0)
        return 0;
    for (const std::pair<std::uintptr_t, std::uintptr_t>& word : words)
        writeWord(word.first, word.second);
    return zeroPages * page;
}
