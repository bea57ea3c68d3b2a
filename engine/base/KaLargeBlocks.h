#ifndef KA_LARGE_BLOCKS_H
#define KA_LARGE_BLOCKS_H

// Pictures, their textures (the software GL keeps these in the heap too),
// glyph atlases and sounds are blocks of hundreds of kilobytes to megabytes
// that come and go with the screens. By default the C library raises its
// mmap threshold to the largest block freed so far, so after the splash
// every later picture lands in the brk heap, whose holes are never given
// back: the resident size ratchets up by a background at each change of
// screen. A fixed threshold maps each large block on its own and returns it
// on free; the trim threshold keeps the heap's top from being shrunk and
// grown again by every frame's small allocations.
//
// The price is that every large block starts in fresh pages, faulted in as
// it is first written: whatever measures the program's loading (the
// benchmarks) sets the same policy, or it measures a cheaper program.
class KaLargeBlocks
{
public:
    // The program's allocation policy; call before anything large is
    // allocated. Nothing outside glibc.
    static void keepOutOfTheHeap();
};

#endif
