/*
 * Decides when a program asked to end has gone too long without a sign of progress from its main
 * loop. The main loop's sign() keeps the longest gap between signs and publishes it atomically.
 * graceSeconds() and endingSeconds() scale that gap by three or four, bounded below by the given
 * grace and above by the ceilings. The watchdog calls overdue() repeatedly, restarting its timer
 * whenever the sign count changes and subtracting the longest time any thread waited for a core.
 */
#include "platform/KaQuitGrace.h"

#include <algorithm>

#include "engine/core/KaIClock.h"

namespace {

constexpr double kPaceFactor = 3.0;
constexpr double kEndingFactor = 4.0;

unsigned long long microseconds(double seconds) { return static_cast<unsigned long long>(seconds * 1e6); }

} // namespace

KaQuitGrace::KaQuitGrace(KaIClock& clock, double graceSeconds, Waits* waits)
    : mClock(clock)
    , mGraceSeconds(graceSeconds)
    , mLongestGap(0)
    , mSigned(false)
    , mLastSign(0)
    , mWindowLongest(0)
    , mPreviousLongest(0)
    , mWindowSigns(0)
    , mWaits(waits)
    , mWatching(false)
    , mSeenSigns(0)
    , mSince(0)
    , mHeld(0)
    , mBaselineKnown(false)
{
}

void KaQuitGrace::sign()
{
    const unsigned long long now = mClock.microseconds();
    if (mSigned) {
        // A clock that went back (it should not) counts as no gap.
        mWindowLongest = std::max(mWindowLongest, now > mLastSign ? now - mLastSign : 0ULL);
        // Each full window of 60 gaps becomes the previous one, so the published gap is the
        // longest among the last 60 to 120 gaps.
        if (++mWindowSigns == windowSigns) {
            mPreviousLongest = mWindowLongest;
            mWindowLongest = 0;
            mWindowSigns = 0;
        }
        mLongestGap.store(std::max(mPreviousLongest, mWindowLongest), std::memory_order_relaxed);
    }
    mSigned = true;
    mLastSign = now;
}

double KaQuitGrace::pacedSeconds() const
{
    return kPaceFactor * static_cast<double>(mLongestGap.load(std::memory_order_relaxed)) / 1e6;
}

// Example: with a grace of 5 s and a longest gap of 2 s, the paced time is 6 s and the result is 6
// s; a 20 s gap would give a paced 60 s, cut to 30.
double KaQuitGrace::graceSeconds() const { return std::max(mGraceSeconds, std::min(ceilingSeconds, pacedSeconds())); }

double KaQuitGrace::endingSeconds() const
{
    // Example: with a grace of 5 s and a 2 s gap, max(20, min(60, 24)) gives 24 s.
    return std::max(kEndingFactor * mGraceSeconds, std::min(endingCeilingSeconds, kEndingFactor * pacedSeconds()));
}

bool KaQuitGrace::overdue(unsigned long signs, bool ending)
{
    const unsigned long long now = mClock.microseconds();
    const bool known = mWaits && mWaits->read(mRead);
    if (known)
        std::sort(mRead.begin(), mRead.end());
    // A changed count restarts the period from now, with the waits read now as the baseline, so
    // that look never reports overdue.
    if (!mWatching || signs != mSeenSigns) {
        mWatching = true;
        mSeenSigns = signs;
        mSince = now;
        mHeld = 0;
        mBaselineKnown = known;
        mBaseline.swap(mRead);
        return false;
    }
    if (known && !mBaselineKnown) {
        // Unknown until now: what waited before this look is not told.
        mBaselineKnown = true;
        mBaseline.swap(mRead);
    } else if (known) {
        for (const auto& wait : mRead) {
            // Both lists are sorted by id, then wait, so the search with 0 finds the first
            // baseline entry for this id.
            const auto before = std::lower_bound(mBaseline.begin(), mBaseline.end(), std::make_pair(wait.first, 0ULL));
            // A thread started since (or a number used again) waited all
            // its wait since.
            const bool same = before != mBaseline.end() && before->first == wait.first && before->second <= wait.second;
            mHeld = std::max(mHeld, same ? wait.second - before->second : wait.second);
        }
    }
    // A clock that went back (it should not) counts as no time.
    const unsigned long long wall = now > mSince ? now - mSince : 0;
    // Example: 10 s of wall time with 4 s held counts 6 s, which is past a 5 s grace.
    const unsigned long long counted = wall - std::min(wall, mHeld);
    const double period = ending ? endingSeconds() : graceSeconds();
    return counted >= microseconds(period) || wall >= microseconds(std::max(period, wallCeilingSeconds));
}
