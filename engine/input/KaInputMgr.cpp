#include "engine/input/KaInputMgr.h"

#include <algorithm>

#include "engine/core/KaCore.h"
#include "engine/core/KaIClock.h"
#include "engine/maths/KaMatrix4x4.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/input/KaScreen.h"

KaSingleton<KaInputMgr> inputMgr;

namespace {

// The shortest gap between two frames that counts as a freeze, whatever the
// program's rhythm, and the only one before its rhythm is known.
const unsigned long long kFreezeThresholdMicroseconds = 200000;
// A gap this many times the length at which half the program's time goes
// is a stall: a program that draws slowly keeps the clicks made between its
// frames, while a scene loading or a machine frozen for a moment is still
// told apart from its frames.
const unsigned long long kStallFactor = 4;
// A gap this many times the longest that is common in the rhythm (the gaps
// at least as long fill more than 1 / kCommonShare of it) is a stall: a slow frame every other or
// third one is how the program runs, and a gap of its length is no freeze,
// however fast the frames between.
const unsigned long long kCommonFactor = 2;
const unsigned long long kCommonShare = 20;
// Hitches that keep coming, each this soon after the one before (a machine
// with a periodic task), are how the program runs as well, though too far
// apart to be common in the rhythm: a gap up to this many times their
// length is no freeze.
const unsigned long long kHitchSpacingMicroseconds = 4000000;
const unsigned long long kHitchFactor = 2;
// The gaps that must be known before they stand for a rhythm; the window
// keeps at least these, however long they are.
const unsigned long kPaceKnownAfter = 5;
// How far back the rhythm goes: long enough to hold a slow frame that comes
// back every second or so, short enough to forget a scene left behind.
const unsigned long long kRhythmWindowMicroseconds = 4000000;
// No gap is kept longer than an hour: a clock that jumps must not overflow
// the sums.
const unsigned long long kLongestGapMicroseconds = 3600000000ULL;

// Truncation toward zero. Converting a float outside the int range is
// undefined in C++, so such values (and NaN) are pinned explicitly: a wild
// transform must not turn a mouse move into undefined behaviour.
int32_t truncateToInt(float value)
{
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

short lowShort(int32_t value) { return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

short truncateToShort(float value)
{
    if (value != value)
        return 0;
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return static_cast<short>(value);
}

} // namespace

KaInputMgr::KaInputMgr()
    : mBlocked(false)
    , mKeys()
    , mTilt()
    , mTiltIndex(0)
    , mRotation(0.0f)
    , mTranslation(0, 0)
    , mScale(1.0f, 1.0f, 1.0f)
    , mButtonsAccepted(true)
    , mSpeedRing()
    , mSpeedIndex(0)
    , mLastFrameAt(0)
    , mStallStart(0)
    , mStallEnd(0)
    , mLastStall()
    , mGaps()
    , mGapFirst(0)
    , mGapCount(0)
    , mGapTotal(0)
    , mGapTimeSeen(0)
    , mSortedGaps()
    , mThreshold(kFreezeThresholdMicroseconds)
    , mLimitSource(LimitFloor)
    , mLimitBasis(kFreezeThresholdMicroseconds)
    , mPace(0)
    , mRhythmThreshold(kFreezeThresholdMicroseconds)
    , mHitchThreshold(kFreezeThresholdMicroseconds)
    , mHitches()
    , mHitchCount(0)
    , mFramesRunning(false)
{
    initialize();
}

KaInputMgr::~KaInputMgr() = default;

void KaInputMgr::initialize()
{
    core.get();

    mBlocked = false;
    mPointers.resize(1);
    for (unsigned long i = 0; i < mPointers.size(); ++i)
        mPointers[i] = MouseData();

    mRotation = 0.0f;
    mTranslation = KaVector2s32(0, 0);
    mScale = KaVector3f32(1.0f, 1.0f, 1.0f);
    for (unsigned int i = 0; i < mTiltRingSize; ++i)
        mTilt[i][0] = mTilt[i][1] = mTilt[i][2] = 0;
    mTiltIndex = 0;

    // Restarted rather than merely started, so that a second initialize()
    // also counts from now.
    mFreezeTimer.stop();
    mFreezeTimer.start();
    for (unsigned int i = 0; i < mSpeedRingSize; ++i)
        mSpeedRing[i] = SpeedEntry { 0.0f, KaVector2s32(0, 0) };
    mSpeedIndex = 0;
    mSampleTimer.stop();
    mSampleTimer.start();
    restartFrameTimes();

    mButtonsAccepted = true;
    for (bool& key : mKeys)
        key = false;
}

void KaInputMgr::update()
{
    const unsigned long long now = clockTime();
    // Judged against the rhythm before this gap: the gap itself is no part
    // of what it is compared with.
    if (mFreezeTimer.timeElapsed() > static_cast<double>(mThreshold)) {
        mFreezeTimer.stop();
        mFreezeTimer.start();
        mStallStart = mLastFrameAt;
        mStallEnd = now;
        mLastStall = judged(now - mLastFrameAt, 0);
    }
    const unsigned long long gap = now > mLastFrameAt ? now - mLastFrameAt : 0;
    const bool gapBetweenFrames = mFramesRunning;
    mLastFrameAt = now;
    mFramesRunning = true;
    // The time from the start to the first frame is no gap between frames.
    if (gapBetweenFrames)
        keepGap(gap);
}

KaInputMgr::Stall KaInputMgr::judged(unsigned long long gap, unsigned long long madeBeforeEnd) const
{
    return Stall { gap, mPace, mThreshold, madeBeforeEnd, mLimitSource, mLimitBasis };
}

void KaInputMgr::forgetOldestGap()
{
    const unsigned long long oldest = mGaps[mGapFirst];
    mGapTotal -= oldest;
    mGapFirst = (mGapFirst + 1) % mGapRingSize;
    --mGapCount;
    unsigned long long* const end = mSortedGaps + mGapCount + 1;
    unsigned long long* const at = std::lower_bound(mSortedGaps, end, oldest);
    std::copy(at + 1, end, at);
}

void KaInputMgr::keepGap(unsigned long long gap)
{
    gap = std::min(gap, kLongestGapMicroseconds);
    if (gap > mHitchThreshold) {
        if (mHitchCount == mHitchesKept)
            std::copy(mHitches + 1, mHitches + mHitchesKept, mHitches);
        else
            ++mHitchCount;
        mHitches[mHitchCount - 1] = Hitch { mLastFrameAt, gap };
    }
    gap = std::min(gap, mRhythmThreshold);
    if (mGapCount == mGapRingSize)
        forgetOldestGap();
    mGaps[(mGapFirst + mGapCount) % mGapRingSize] = gap;
    unsigned long long* const end = mSortedGaps + mGapCount;
    unsigned long long* const at = std::upper_bound(mSortedGaps, end, gap);
    std::copy_backward(at, end, end + 1);
    *at = gap;
    ++mGapCount;
    mGapTotal += gap;
    mGapTimeSeen = std::min(kRhythmWindowMicroseconds, mGapTimeSeen + gap);
    // The oldest gap goes once the others alone span the window: what is
    // kept always reaches back the whole window.
    while (mGapCount > kPaceKnownAfter && mGapTotal - mGaps[mGapFirst] >= kRhythmWindowMicroseconds)
        forgetOldestGap();

    mPace = 0;
    mThreshold = kFreezeThresholdMicroseconds;
    mLimitSource = LimitFloor;
    mLimitBasis = kFreezeThresholdMicroseconds;
    mRhythmThreshold = mThreshold;
    mHitchThreshold = mThreshold;
    if (mGapCount < kPaceKnownAfter)
        return;
    // Weighed by time: a gap counts for as long as it lasted. While less
    // than the window is known, the time not seen yet counts as smooth
    // frames, so that one stall among the first frames is no rhythm yet.
    const unsigned long long unseen = kRhythmWindowMicroseconds - mGapTimeSeen;
    const unsigned long long window = mGapTotal + unseen;
    unsigned long long spent = unseen;
    for (unsigned long i = 0; i < mGapCount && spent * 2 < window; ++i) {
        spent += mSortedGaps[i];
        mPace = mSortedGaps[i];
    }
    // More than the share of the whole window, even when the ring holds
    // less of it (at high frame rates): a single stall, entered at the
    // 0.2 s it crossed, fills no more than a twentieth and stays no rhythm.
    const unsigned long long shareOf = std::max(window, kRhythmWindowMicroseconds);
    unsigned long long common = 0;
    spent = 0;
    for (unsigned long i = mGapCount; i-- > 0;) {
        spent += mSortedGaps[i];
        if (spent * kCommonShare > shareOf) {
            common = mSortedGaps[i];
            break;
        }
    }
    const auto raise = [this](unsigned long long basis, unsigned long long factor, LimitSource source) {
        if (basis * factor > mThreshold) {
            mThreshold = basis * factor;
            mLimitSource = source;
            mLimitBasis = basis;
        }
    };
    raise(mPace, kStallFactor, LimitPace);
    mHitchThreshold = mThreshold;
    raise(common, kCommonFactor, LimitCommonGap);
    mRhythmThreshold = mThreshold;
    raise(recurringHitch(), kHitchFactor, LimitHitches);
}

unsigned long long KaInputMgr::recurringHitch() const
{
    if (mHitchCount < mHitchesKept)
        return 0;
    unsigned long long lengths[mHitchesKept];
    // Back from the last frame: each hitch ended soon enough before what
    // came after it began.
    unsigned long long next = mLastFrameAt;
    for (unsigned long i = mHitchCount; i-- > 0;) {
        const Hitch& hitch = mHitches[i];
        if (next > hitch.end && next - hitch.end > kHitchSpacingMicroseconds)
            return 0;
        lengths[i] = hitch.length;
        next = hitch.end - hitch.length;
    }
    // The middle one: a length most of them reach. One freeze among them
    // does not make the next look normal, and one short hitch among long
    // ones (a slow machine's uneven frames) does not make them look like
    // freezes.
    std::sort(lengths, lengths + mHitchesKept);
    return lengths[mHitchesKept / 2];
}

void KaInputMgr::restartFrameTimes()
{
    mLastFrameAt = clockTime();
    mStallStart = mLastFrameAt;
    mStallEnd = mLastFrameAt;
    mLastStall = Stall();
    mGapFirst = 0;
    mGapCount = 0;
    mGapTotal = 0;
    mGapTimeSeen = 0;
    mThreshold = kFreezeThresholdMicroseconds;
    mLimitSource = LimitFloor;
    mLimitBasis = kFreezeThresholdMicroseconds;
    mPace = 0;
    mRhythmThreshold = kFreezeThresholdMicroseconds;
    mHitchThreshold = kFreezeThresholdMicroseconds;
    mHitchCount = 0;
    mFramesRunning = false;
}

unsigned long long KaInputMgr::clockTime() const { return mFreezeTimer.clock().microseconds(); }

bool KaInputMgr::madeDuringFreeze(unsigned long long madeAt, Stall& stall) const
{
    if (madeAt >= mStallStart && madeAt < mStallEnd) {
        stall = mLastStall;
        stall.madeBeforeEnd = mStallEnd - madeAt;
        return true;
    }
    if (!mFramesRunning || madeAt < mLastFrameAt)
        return false;
    // The gap still open is judged as update() will judge it.
    const unsigned long long now = clockTime();
    if (now <= mLastFrameAt || now - mLastFrameAt <= mThreshold)
        return false;
    stall = judged(now - mLastFrameAt, madeAt < now ? now - madeAt : 0);
    return true;
}

bool KaInputMgr::clickMadeDuringFreeze(unsigned int id) const
{
    return mPointers[id].pressDuringFreeze || mPointers[id].releaseDuringFreeze;
}

bool KaInputMgr::getKey(KaKey key) const
{
    if (key < 0 || key >= KaKeyCount)
        return false;
    return mKeys[key];
}

bool KaInputMgr::getMouseLeft(unsigned int id) const { return mPointers[id].pressed; }

void KaInputMgr::forceMouseLeft(bool down, unsigned int id)
{
    if (mBlocked || !mButtonsAccepted)
        return;
    setMouseLeft(down, id);
    mPointers[id].forced = true;
}

KaSignal0Param& KaInputMgr::onDefaultMouseLeftUp() { return mOnDefaultMouseLeftUp; }
KaSignal0Param& KaInputMgr::onDefaultMouseLeftDown() { return mOnDefaultMouseLeftDown; }
KaSignal0Param& KaInputMgr::onDeviceTilt() { return mOnDeviceTilt; }
KaSignal1Param<unsigned int>& KaInputMgr::onAnyMouseLeftUp() { return mOnAnyMouseLeftUp; }
KaSignal1Param<unsigned int>& KaInputMgr::onAnyMouseLeftDown() { return mOnAnyMouseLeftDown; }

KaVector2s32 KaInputMgr::mousePosition(unsigned int id) const { return mPointers[id].position; }

KaVector2s32 KaInputMgr::mouseSmoothPosition(unsigned int id, float window)
{
    float t = static_cast<float>(mSampleTimer.timeFromLastTimeElapsed() / 1000000.0);
    if (id != 0 || !(window > t))
        return mousePosition(0);

    int32_t sumX = 0;
    int32_t sumY = 0;
    int32_t count = 0;
    unsigned long index = previousSpeedIndex(mSpeedIndex);
    for (unsigned int walked = 0; walked < mSpeedRingSize; ++walked) {
        t += mSpeedRing[index].seconds;
        sumX = KaVector2s32::wrapAdd(sumX, mSpeedRing[index].position.x);
        sumY = KaVector2s32::wrapAdd(sumY, mSpeedRing[index].position.y);
        ++count;
        if (!(t < window))
            break;
        index = previousSpeedIndex(index);
    }
    return KaVector2s32(KaVector2s32::wrapDiv(sumX, count), KaVector2s32::wrapDiv(sumY, count));
}

KaVector2s32 KaInputMgr::mouseRawPosition(unsigned int id) const { return mPointers[id].rawPosition; }

KaVector2s32 KaInputMgr::mouseOldPosition(unsigned int id) const { return mPointers[id].oldPosition; }

void KaInputMgr::getMousePosition(short& x, short& y, unsigned int id)
{
    const KaVector2s32 position = mousePosition(id);
    x = lowShort(position.x);
    y = lowShort(position.y);
}

void KaInputMgr::getMousePosition(short* x, short* y, unsigned int id) { getMousePosition(*x, *y, id); }

void KaInputMgr::getTiltValues(short* x, short* y, short* z)
{
    const KaVector3f32 tilt = smoothedTilt(1);
    *x = truncateToShort(tilt.x);
    *y = truncateToShort(tilt.y);
    *z = truncateToShort(tilt.z);
}

KaVector3f32 KaInputMgr::smoothedTilt(unsigned long count)
{
    const unsigned long samples = count < mTiltRingSize ? count : mTiltRingSize;
    // No samples asked for: no mean to take, rather than 0 / 0.
    if (samples == 0)
        return KaVector3f32(0.0f, 0.0f, 0.0f);
    KaVector3f32 sum(0.0f, 0.0f, 0.0f);
    unsigned long index = mTiltIndex;
    for (unsigned long i = 0; i < samples; ++i) {
        sum += KaVector3f32(mTilt[index][0], mTilt[index][1], mTilt[index][2]);
        index = index == 0 ? mTiltRingSize - 1 : index - 1;
    }
    return sum / static_cast<float>(samples);
}

KaSignal0Param& KaInputMgr::onDefaultMousePositionChanged() { return mOnDefaultMousePositionChanged; }
KaSignal1Param<unsigned int>& KaInputMgr::onAnyMousePositionChanged() { return mOnAnyMousePositionChanged; }

void KaInputMgr::setBlocked(bool blocked) { mBlocked = blocked; }

void KaInputMgr::setMouseLeft(bool down, unsigned int id) { setMouseLeft(down, id, clockTime()); }

void KaInputMgr::setMouseLeft(bool down, unsigned int id, unsigned long long madeAt)
{
    if (mBlocked || !mButtonsAccepted)
        return;
    MouseData& slot = mPointers[id];
    if (down == slot.pressed) {
        slot.forced = false;
        return;
    }
    if (!down)
        slot.released = true;
    if (slot.forced)
        return;
    slot.pressed = down;
    Stall stall = Stall();
    if (down) {
        slot.pressDuringFreeze = madeDuringFreeze(madeAt, stall);
        slot.releaseDuringFreeze = false;
        slot.stall = stall;
    } else {
        slot.releaseDuringFreeze = madeDuringFreeze(madeAt, stall);
        if (!slot.pressDuringFreeze)
            slot.stall = stall;
    }

    // Handlers may call back into the manager: no reference into the slots
    // is kept across an emission.
    const bool handled = down ? mOnAnyMouseLeftDown.call(id) : mOnAnyMouseLeftUp.call(id);
    if (id != 0 || handled)
        return;
    if (down)
        mOnDefaultMouseLeftDown.call();
    else
        mOnDefaultMouseLeftUp.call();
}

void KaInputMgr::setKey(KaKey key, bool down)
{
    if (mBlocked || key < 0 || key >= KaKeyCount)
        return;
    if (mKeys[key] == down)
        return;
    mKeys[key] = down;
    if (!down) {
        KaKey code = key;
        mKeySignal.call(code);
    }
}

void KaInputMgr::setMouseRawPosition(const KaVector2s32& raw, unsigned int id)
{
    KaMatrix4x4 transform;
    transform.translate(KaVector3f32(static_cast<float>(mTranslation.x), static_cast<float>(mTranslation.y), 0.0f));
    transform.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 0.0f, 1.0f), mRotation * 3.1415927f / 180.0f));
    transform.scale(mScale);

    const int32_t height = truncateToInt(defaultScreen.get()->getSize().y);
    const KaVector3f32 point(static_cast<float>(raw.x), static_cast<float>(KaVector2s32::wrapSub(height, raw.y)), 0.0f);
    const KaVector3f32 transformed = transform * point;

    mPointers[id].rawPosition = raw;
    setMousePosition(KaVector2s32(truncateToInt(transformed.x), truncateToInt(transformed.y)), id);
}

void KaInputMgr::setMousePosition(const KaVector2s32& position, unsigned int id)
{
    if (mBlocked || position == mPointers[id].position)
        return;

    if (id == 0) {
        SpeedEntry& entry = mSpeedRing[mSpeedIndex];
        entry.seconds = static_cast<float>(mSampleTimer.timeElapsed() / 1000000.0);
        entry.position = position;
        mSpeedIndex = mSpeedIndex + 1 == mSpeedRingSize ? 0 : mSpeedIndex + 1;
    }

    MouseData& slot = mPointers[id];
    slot.oldPosition = slot.released ? position : slot.position;
    slot.position = position;

    mOnAnyMousePositionChanged.call(id);
    if (id == 0)
        mOnDefaultMousePositionChanged.call();
    mPointers[id].released = false;
}

void KaInputMgr::setMousePosition(unsigned short x, unsigned short y, unsigned int id)
{
    setMousePosition(KaVector2s32(x, y), id);
}

void KaInputMgr::setRotation(float degrees) { mRotation = degrees; }
void KaInputMgr::setTranslation(const KaVector2s32& translation) { mTranslation = translation; }
void KaInputMgr::setScale(const KaVector3f32& scale) { mScale = scale; }
KaVector3f32 KaInputMgr::getScale() { return mScale; }

KaSignal1Param<unsigned int>& KaInputMgr::onCharacter() { return mOnCharacter; }

KaVector2s32 KaInputMgr::mouseSpeed(float window)
{
    int32_t moveX = 0;
    int32_t moveY = 0;
    float t = static_cast<float>(mSampleTimer.timeFromLastTimeElapsed() / 1000000.0);
    if (window > t) {
        unsigned long index = previousSpeedIndex(mSpeedIndex);
        for (unsigned int walked = 0; walked < mSpeedRingSize - 1; ++walked) {
            const unsigned long before = previousSpeedIndex(index);
            t += mSpeedRing[index].seconds;
            moveX = KaVector2s32::wrapAdd(
                moveX, KaVector2s32::wrapSub(mSpeedRing[index].position.x, mSpeedRing[before].position.x));
            moveY = KaVector2s32::wrapAdd(
                moveY, KaVector2s32::wrapSub(mSpeedRing[index].position.y, mSpeedRing[before].position.y));
            if (!(t < window))
                break;
            index = before;
        }
    }
    if (!(t > 0.0f))
        return KaVector2s32(0, 0);
    return KaVector2s32(truncateToInt(static_cast<float>(moveX) / t), truncateToInt(static_cast<float>(moveY) / t));
}

long long KaInputMgr::timeFromLastFreez() { return static_cast<long long>(mFreezeTimer.getTimeFromStart() / 1000.0); }

void KaInputMgr::setClock(KaIClock* clock)
{
    mFreezeTimer.setClock(clock);
    mSampleTimer.setClock(clock);
    restartFrameTimes();
}
