#include "engine/core/KaWakePace.h"

#include <algorithm>

long long KaWakePace::note(long long now)
{
    const long long pace = mLastWakeAt != 0 ? now - mLastWakeAt : 0;
    mLastWakeAt = now;
    if (pace < kShortestPace || pace > kLongestPace) {
        mPace = 0;
        mOffPace = 0;
        mForecast = 0;
        return 0;
    }
    long long tick = now;
    const long long off = now - mForecast;
    if (mPace == 0) {
        mPace = pace;
        mPaces = 0;
    } else if (off < mPace / 2 && -off < mPace / 2) {
        // The wake is for the tick foretold: late for it by some delay, or
        // earlier (then the grid is where the wake says). However late, it
        // counts as no more than a timer's delay: a late frame hardly moves
        // the grid or the pace, and a grid or a pace that truly moved is
        // still followed, a little each wake.
        const long long error = std::max(-kLongestError, std::min(off, kLongestError));
        if (off > 0)
            tick = mForecast + error / 8;
        if (mPaces < kFirstPaces) {
            // The first paces are plainly averaged: the first alone is as
            // far from the true one as two wakes' delays differ.
            ++mPaces;
            mPace += (pace - mPace) / static_cast<long long>(mPaces + 1);
        } else {
            mPace += error / 256;
        }
        mOffPace = 0;
    } else {
        // Far from the tick foretold: a frame without a wake, a pacer
        // started over, or a new pace. Three such paces in a row, each
        // within an eighth of the one before, make the new pace; a late
        // frame and the one back on its tick after it are far from each
        // other.
        const bool agrees = mOffPace != 0 && pace - mOffTo <= mOffTo / 8 && mOffTo - pace <= mOffTo / 8;
        mOffPace = agrees ? mOffPace + 1 : 1;
        mOffTo = pace;
        if (mOffPace >= 3) {
            mPace = pace;
            mPaces = 0;
            mOffPace = 0;
        }
    }
    mForecast = tick + mPace;
    return mForecast;
}
