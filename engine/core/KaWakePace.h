#ifndef KA_WAKE_PACE_H
#define KA_WAKE_PACE_H

// Foretells the next of a run of wakes that come at a steady pace (a frame's
// start, every frame), from the times they came at.
//
// The frames are paced on a fixed grid (the pacer sleeps until each tick),
// and each wake comes somewhat after its tick: the timer's delay and the
// owner's own work, which vary. A wake is never early for its tick, only
// more or less late, so the next is foretold from the earliest the recent
// wakes place the grid at rather than from the last wake alone: a late
// frame (a swap that overran its tick) is followed by one on its tick
// again, which a forecast from the late wake would place a late frame's
// delay too late.
//
// Each wake near the tick foretold corrects the grid and the pace by its
// offset from it, counted as no more than a timer's delay, a little at a
// time: an eighth of it for the grid (all of it for a wake earlier than
// foretold), a 256th for the pace. The first paces are averaged plainly. A
// wake more than half a frame from the tick foretold (a frame without a
// wake) places the grid anew; three such in a row, their paces each within
// an eighth of the one before, make a new pace; a pace outside any frame's
// (under 2 ms or over 100 ms) clears it.
//
// Times are in nanoseconds on any steady clock; 0 stands for none.
class KaWakePace {
public:
    // Notes a wake at `now` and returns when the next is foretold, or 0
    // when no steady pace is known.
    long long note(long long now);

    // The paces taken as steady.
    static constexpr long long kShortestPace = 2000000;
    static constexpr long long kLongestPace = 100000000;
    // The most a wake's offset from its tick counts for: a timer's delay.
    static constexpr long long kLongestError = 100000;

private:
    long long mLastWakeAt = 0;
    long long mPace = 0;
    // How many paces the plain average holds, up to the first few.
    unsigned int mPaces = 0;
    static constexpr unsigned int kFirstPaces = 16;
    // How many paces in a row were far from the average, and the last.
    unsigned int mOffPace = 0;
    long long mOffTo = 0;
    long long mForecast = 0;
};

#endif
