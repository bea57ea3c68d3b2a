#ifndef KA_HELD_STDERR_H
#define KA_HELD_STDERR_H

#include <initializer_list>

// While one lives, what the process writes to standard error (descriptor 2,
// and the stderr stream, which is unbuffered) is held in memory instead of
// printed. Made for the sound device's open: ALSA and OpenAL Soft print
// lines of their own for every driver they try on a machine without sound,
// where the game tells the player itself in plainer words. Every thread's
// writes are held alike, so a hold is kept to one call made on the main
// thread. Held in an in-memory file rather than a pipe, a library that says
// much cannot block on a full pipe nobody reads yet. Where the descriptors
// cannot be had, nothing is held and everything prints as it comes.
class KaHeldStderr {
public:
    KaHeldStderr();
    // Puts standard error back and prints all that was held.
    ~KaHeldStderr();
    KaHeldStderr(const KaHeldStderr&) = delete;
    KaHeldStderr& operator=(const KaHeldStderr&) = delete;

    // Puts standard error back and prints what was held but for the lines
    // that begin with one of the prefixes; anything else still shows.
    void release(std::initializer_list<const char*> dropped = {});

private:
    int mSaved;
    int mHeld;
};

#endif
