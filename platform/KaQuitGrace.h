#ifndef KA_QUIT_GRACE_H
#define KA_QUIT_GRACE_H

#include <atomic>
#include <utility>
#include <vector>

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
//
// Time the machine holds the program back does not count against these
// periods: on a busy machine a frame, or the ending, may take many times its
// own work waiting for a core, and that is no sign of a program stuck. That
// time is the longest any of the program's threads waited runnable for a
// core since the last sign: the main loop's own, or that of the thread it
// waits for (a worker it joins, the driver's threads at a swap or at the
// context's end). So a main loop stuck in a loop or blocked for good on an
// idle machine is ended after the grace as before; held back by a busy one,
// it gets the time it could not run on top. A machine that stays saturated
// holds nothing for ever: wallCeilingSeconds of no sign end the program
// whatever waited (past the service manager's minute and a half, but only
// on a machine too busy to end in order sooner).
class KaQuitGrace {
public:
    // How long each of the program's threads has waited, runnable, for a
    // core. Replaced by tests.
    class Waits {
    public:
        virtual ~Waits() = default;
        // Each thread's wait since it started, by thread id, in
        // microseconds (into waits, emptied first); false when the system
        // does not tell.
        virtual bool read(std::vector<std::pair<int, unsigned long long>>& waits) = 0;
    };

    // The clock and the waits are not owned; without waits, every moment
    // counts.
    KaQuitGrace(KaIClock& clock, double graceSeconds, Waits* waits = nullptr);

    // A sign of progress. From one thread only (the main loop's); lock-free,
    // for every frame.
    void sign();
    // The grace period now, and the one while ending in order. From any
    // thread. A grace given above the ceilings is kept: it is the caller's
    // own choice.
    double graceSeconds() const;
    double endingSeconds() const;
    // The watchdog's look, from one thread only (the watchdog's), every
    // watchTickSeconds or so once the program was asked to end: whether the
    // main loop has gone its period (graceSeconds(), or endingSeconds()
    // while ending in order) without a sign of progress, the time it was
    // held back for a core apart, or wallCeilingSeconds (or the period, if
    // longer) whatever held it. signs is the count of every sign so far.
    bool overdue(unsigned long signs, bool ending);

    static constexpr double ceilingSeconds = 30.0;
    static constexpr double endingCeilingSeconds = 60.0;
    static constexpr double wallCeilingSeconds = 120.0;
    static constexpr double watchTickSeconds = 0.1;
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
    // The watchdog's own.
    Waits* mWaits;
    bool mWatching;
    unsigned long mSeenSigns;
    unsigned long long mSince;
    // The longest wait of one thread since the last sign, and the waits
    // then, by thread id.
    unsigned long long mHeld;
    bool mBaselineKnown;
    std::vector<std::pair<int, unsigned long long>> mBaseline;
    std::vector<std::pair<int, unsigned long long>> mRead;
};

#endif
