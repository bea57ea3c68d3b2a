#include "engine/sound/KaIdleVoices.h"

#include <algorithm>
#include <vector>

namespace {

// The word at `address`, copied out (KaZeroPages::copy): the mappings looked
// at are other threads' too, and one may go away while it is read.
bool wordAt(std::uintptr_t address, std::uintptr_t& value)
{
    return KaZeroPages::copy(address, &value, sizeof value) == sizeof value;
}

// A block with its array at `array`, whose first word is `first`, or none.
KaIdleVoices::Block blockAt(std::uintptr_t array, std::uintptr_t first, std::uintptr_t end, std::size_t minimumVoices)
{
    const std::size_t word = sizeof(std::uintptr_t);
    if (first <= array || first >= end)
        return KaIdleVoices::Block();
    // The voices start where the array ends, rounded up to the allocator's
    // 16-byte alignment.
    const std::size_t slots = (first - array) / word;
    std::uintptr_t second = 0;
    if (slots < minimumVoices || !wordAt(array + word, second) || second <= first)
        return KaIdleVoices::Block();
    const std::size_t stride = second - first;
    if (stride < KaZeroPages::pageSize())
        return KaIdleVoices::Block();
    std::vector<std::uintptr_t> pointers(slots);
    if (KaZeroPages::copy(array, pointers.data(), slots * word) != slots * word)
        return KaIdleVoices::Block();
    for (std::size_t count : { slots, slots - 1 }) {
        if (count < minimumVoices || first - array - count * word >= 16)
            continue;
        if (count > (end - first) / stride)
            continue;
        bool regular = true;
        for (std::size_t i = 2; i < count && regular; ++i)
            regular = pointers[i] == first + i * stride;
        if (regular) {
            KaIdleVoices::Block block;
            block.voices = first;
            block.count = count;
            block.stride = stride;
            return block;
        }
    }
    return KaIdleVoices::Block();
}

} // namespace

KaIdleVoices::Block KaIdleVoices::find(std::uintptr_t begin, std::uintptr_t end, std::size_t minimumVoices)
{
    const std::size_t word = sizeof(std::uintptr_t);
    const std::size_t page = KaZeroPages::pageSize();
    if (minimumVoices < 2)
        minimumVoices = 2;
    begin = (begin + word - 1) / word * word;
    if (end <= begin || end - begin < 2 * word)
        return Block();
    // The block need not start the mapping: the kernel merges a new mapping
    // with a neighbour of its kind, another block made at the same time
    // among them. Only resident pages are read (an array is written, and
    // reading the others would only map the kernel's zero page), and only a
    // word pointing a plausible array's length ahead is looked at closer.
    const std::uintptr_t firstPage = begin / page * page;
    const std::vector<bool> resident = KaZeroPages::residentPages(firstPage, (end - firstPage + page - 1) / page);
    if (resident.empty())
        return Block();
    const std::size_t longestArray = 8192 * word;
    std::vector<std::uintptr_t> words(page / word);
    for (std::size_t i = 0; i < resident.size(); ++i) {
        if (!resident[i])
            continue;
        const std::uintptr_t from = std::max(begin, firstPage + i * page);
        const std::uintptr_t to = std::min(end, firstPage + (i + 1) * page);
        const std::size_t copied = KaZeroPages::copy(from, words.data(), to - from) / word;
        for (std::size_t k = 0; k < copied; ++k) {
            const std::uintptr_t at = from + k * word;
            const std::uintptr_t value = words[k];
            if (value < at + minimumVoices * word || value - at > longestArray + 16 || value >= end)
                continue;
            const Block block = blockAt(at, value, end, minimumVoices);
            if (block.found())
                return block;
        }
    }
    return Block();
}

std::size_t KaIdleVoices::giveBack(const std::vector<KaZeroPages::Range>& before)
{
    std::size_t given = 0;
    for (const KaZeroPages::Range& range : KaZeroPages::added(before, KaZeroPages::writableAnonymous())) {
        // A block worth looking for is megabytes: the small arenas made
        // meanwhile are passed over without a read.
        if (range.end - range.begin < 1024 * 1024)
            continue;
        const Block block = find(range.begin, range.end);
        if (block.found())
            given += KaZeroPages::giveBack(reinterpret_cast<void*>(block.voices), block.count * block.stride);
    }
    return given;
}
