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
//
// A change of screen frees pictures and allocates others of much the same
// sizes a moment later. While a Recycling window is open, a large block
// freed through release() is held rather than given back, and the next
// allocate() that it can serve takes it, its pages already resident (on a
// machine that traps page faults a fresh page costs far more than the
// write). Held blocks only replace blocks that would have been taken
// fresh: an allocation that none of them serves gives them all back first,
// and so does the window's end, so the resident peak does not rise.
class KaLargeBlocks
{
public:
    // From this size on a block is mapped on its own, and may be recycled.
    static const unsigned long threshold = 256 * 1024;

    // The program's allocation policy; call before anything large is
    // allocated. Nothing outside glibc.
    static void keepOutOfTheHeap();

    // A block of at least bytes for a picture's pixels, or null when there is
    // no memory for it (or bytes is 0). Its contents are undefined, but for a
    // block of threshold bytes or more, which reads as zeros, as a fresh
    // mapping does, whether it is fresh or recycled. Safe from any thread.
    static unsigned char* allocate(unsigned long bytes);
    // Frees a block from allocate() (null does nothing); bytes is what was
    // asked for it. Held for recycling while a window is open and it is
    // large. Safe from any thread.
    static void release(unsigned char* block, unsigned long bytes);

    // Opens a window for as long as it lives; windows nest, and the last one
    // to close gives back whatever is still held.
    class Recycling
    {
    public:
        Recycling();
        ~Recycling();
        Recycling(const Recycling&) = delete;
        Recycling& operator=(const Recycling&) = delete;
    };

    // Blocks and bytes held now.
    static unsigned long heldBlocks();
    static unsigned long heldBytes();
    // Allocations served by a held block since the program started.
    static unsigned long recycled();
};

#endif
