#ifndef KA_FREED_MEMORY_H
#define KA_FREED_MEMORY_H

// What the heap is given back stays resident: glibc keeps freed blocks in
// its arenas for the next allocation, and gives pages back only from the top
// of the heap. After a change of screen that is megabytes of decoded
// pictures and textures nobody uses any more, and they pile up between the
// live blocks as a player goes from menu to scene and back. Whoever frees
// something large notes it; the main loop asks once a frame, and a few
// frames after the last note the free pages go back to the system.
class KaFreedMemory
{
public:
    // The frames to wait after the last note: a texture deleted now is freed
    // by the GL driver once the frames that drew it are done.
    static constexpr unsigned int settleFrames = 3;

    // Something large was freed (a texture, a decoded picture). Safe from
    // any thread.
    static void note();
    // Called once a frame from the main loop: on the settleFrames-th call
    // after the last note, hands the heap's free pages back to the system
    // and returns true; otherwise does nothing. Handing back costs a few
    // milliseconds, so it is never done twice for one burst of notes.
    static bool releaseIfSettled();
    // How many times pages were handed back since the program started.
    static unsigned int releases();
};

#endif
