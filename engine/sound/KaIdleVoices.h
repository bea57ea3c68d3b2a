#ifndef KA_IDLE_VOICES_H
#define KA_IDLE_VOICES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KaZeroPages.h"

// The voices an OpenAL context reserves and never plays, given back.
//
// OpenAL Soft up to 1.19 makes a context's 256 voices at once, in one block
// it allocates and zeroes in alcCreateContext: an array of pointers to the
// voices, then the voices, each some 30 KiB of mixing state. No attribute or
// setting lowers the count, and the mixer touches only the voices sources
// have played on, a handful in this game: the rest, about 7 MiB, would stay
// resident zeros for the process's life. Their whole zero pages go back to
// the kernel once the context is made; a voice taken later reads zeros
// there as it would have, and its pages come back as it writes them.
//
// The block is recognised by its shape only, never assumed: a library that
// allocates its voices otherwise is left as it is.
class KaIdleVoices {
public:
    struct Block {
        std::uintptr_t voices = 0; // the first voice
        std::size_t count = 0;
        std::size_t stride = 0; // from one voice to the next
        bool found() const { return count != 0; }
    };

    // The first block in [begin, end), which may hold other memory around
    // it: an array of `count` pointers, at least `minimumVoices`, each
    // `stride` bytes (a page or more) after the last, the first pointing just
    // past the array (rounded up to 16 bytes), the last voice ending inside
    // the range. Anything else is no block.
    static Block find(std::uintptr_t begin, std::uintptr_t end, std::size_t minimumVoices = 32);

    // To be called on the thread that made the context, right after
    // alcCreateContext and before any source plays, with the mappings taken
    // just before it: finds the block among the mappings added since and
    // gives back its zero pages. Returns the bytes given back.
    static std::size_t giveBack(const std::vector<KaZeroPages::Range>& before);
};

#endif
