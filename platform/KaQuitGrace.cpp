#include "platform/KaQuitGrace.h"

#include <algorithm>

#include "engine/core/KaIClock.h"

namespace {

constexpr double kPaceFactor = 3.0;
constexpr double kEndingFactor = 4.0;

} // namespace

KaQuitGrace::KaQuitGrace(KaIClock& clock, double graceSeconds)
    : mClock(clock)
    , mGraceSeconds(graceSeconds)
    , mLongestGap(0)
    , mSigned(false)
    , mLastSign(0)
    , mWindowLongest(0)
    , mPreviousLongest(0)
    , mWindowSigns(0)
{
}

void KaQuitGrace::sign()
{
    const unsigned long long now = mClock.microseconds();
    if (mSigned) {
        // A clock that went back (it should not) counts as no gap.
        mWindowLongest = std::max(mWindowLongest, now > mLastSign ? now - mLastSign : 0ULL);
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

double KaQuitGrace::graceSeconds() const { return std::max(mGraceSeconds, std::min(ceilingSeconds, pacedSeconds())); }

double KaQuitGrace::endingSeconds() const
{
    return std::max(kEndingFactor * mGraceSeconds, std::min(endingCeilingSeconds, kEndingFactor * pacedSeconds()));
}
