#ifndef KA_QUIT_GRACE_H
#define KA_QUIT_GRACE_H

#include <atomic>

class KaIClock;

// How long the quit watchdog lets the main loop go without a sign of
// progress before it ends a program that was asked to end. At least the
// grace given; longer on a slow machine, where a frame may take seconds and
// a program that is slow but moving should still end in order: three times
// the longest gap between the recent signs. But never longer than
// ceilingSeconds: one stall of minutes (a swap storm, a stopped process, a
// debugger) would otherwise let a program stuck for good ignore the request
// for three times that stall. At the ceiling, frames of up to 10 s still
// count as moving; slower than that, nobody is playing any more.
//
// Ending in order (destroying the game, saving the options) is one long
// piece of work with no sign inside, and gets four times the grace, up to
// endingCeilingSeconds: together with the grace before it, within the
// minute and a half a service manager commonly waits before it kills, and
// with it the options not yet saved.
class KaQuitGrace {
public:
    // The clock is not owned.
    KaQuitGrace(KaIClock& clock, double graceSeconds);

    // A sign of progress. From one thread only (the main loop's); lock-free,
    // for every frame.
    void sign();
    // The grace period now, and the one while ending in order. From any
    // thread. A grace given above the ceilings is kept: it is the caller's
    // own choice.
    double graceSeconds() const;
    double endingSeconds() const;

    static constexpr double ceilingSeconds = 30.0;
    static constexpr double endingCeilingSeconds = 60.0;
    // The longest gap is remembered over the last window of this many signs
    // and the one before it.
    static const unsigned int windowSigns = 60;

private:
    double pacedSeconds() const;

    KaIClock& mClock;
    double mGraceSeconds;
    // Microseconds; the rest is the signing thread's own.
    std::atomic<unsigned long long> mLongestGap;
    bool mSigned;
    unsigned long long mLastSign;
    unsigned long long mWindowLongest;
    unsigned long long mPreviousLongest;
    unsigned int mWindowSigns;
};

#endif
