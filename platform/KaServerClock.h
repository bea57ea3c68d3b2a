#ifndef KA_SERVER_CLOCK_H
#define KA_SERVER_CLOCK_H

#include <cstdint>

// Puts the window system's event times (the server's clock, in milliseconds
// that wrap every 49 days) on the input manager's clock (microseconds), so
// that a click is judged by when the player made it rather than by when the
// program read it: after a stall, the events queued during it are read all
// at once, and the program's own stamps give them all the time of reading.
//
// The two clocks differ by an offset nobody tells: an event is read at the
// earliest when it is made, so its time of reading less its server time is
// the offset or more, and the smallest seen is the best known. Each event is
// placed at its server time plus that offset, never after it was read. The
// offset is carried along from event to event, so that the wrapping server
// time is only ever compared across the time between two events; after a
// silence too long for that (over 24 days), or when the input clock went
// back (another clock put behind it), the next event is taken as made when
// it was read. A server clock that runs slower than the input clock (another
// machine's) is allowed 100 parts in a million: it makes a late event's time
// slightly later, never earlier than it was made.
class KaServerClock {
public:
    // When an event the server stamped `serverMilliseconds` was made, on the
    // input clock, from when it was read there (`readAt`).
    unsigned long long madeAt(uint32_t serverMilliseconds, unsigned long long readAt);
    // Nothing known: the next event is taken as made when it was read.
    void forget() { mKnown = false; }

private:
    bool mKnown = false;
    // The last event's server time and its place on the input clock.
    uint32_t mServerAt = 0;
    unsigned long long mMadeAt = 0;
    unsigned long long mReadAt = 0;
};

#endif
