/*
 * A button that shows one of its state layouts and turns pointer presses and releases into
 * validated clicks. Its five input callbacks are registered in the constructor and removed in the
 * destructor. The two at FLT_MAX run before the z-ordered ones on every button. The release one
 * removes the pointer and records in mReleaseIsOurs whether the press began here, for
 * onMouseLeftUp to read. The move one clears the shared roll-over flag, which the topmost button
 * under the pointer then sets. Validations of every button go through one shared timer.
 */
#include "engine/gui/KaButtonLayout.h"

#include <cfloat>

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaTimer.h"
#include "engine/input/KaInputMgr.h"
#include "engine/sound/KaSoundManager.h"

// Shared by all buttons for one move event: false until a button under the pointer that does not
// pass clicks through is reached, true for every button below it.
bool KaButtonLayout::mMousePositionChangedCatched = false;

namespace {
// Z-ordered callbacks are offered in the button's world z order; the plain ones are given priority
// FLT_MAX, ahead of all of those.
typedef KaLayout::KaZPriorityCallback1Param<unsigned int, KaButtonLayout> ButtonZCallback;
typedef KaCallback1Param<unsigned int, KaButtonLayout> ButtonCallback;
}

KaButtonLayout::KaButtonLayout()
    : mUpLayout(nullptr)
    , mDownLayout(nullptr)
    , mDisabledLayout(nullptr)
    , mRollOverLayout(nullptr)
    , mHitZone(nullptr)
    , mState(Up)
    , mClickPassThrough(false)
    , mReleaseIsOurs(false)
    , mValidationSoundVolume(1.0f)
    , mReleaseCallback(new ButtonZCallback(this, &KaButtonLayout::onMouseLeftUp))
    , mReleaseBookkeeping(new ButtonCallback(this, &KaButtonLayout::onMouseLeftUpMaxPriority, FLT_MAX))
    , mPressCallback(new ButtonZCallback(this, &KaButtonLayout::onMouseLeftDown))
    , mMoveCallback(new ButtonZCallback(this, &KaButtonLayout::onMousePositionChanged))
    , mMoveBookkeeping(new ButtonCallback(this, &KaButtonLayout::onMousePositionChangedMaxPriority, FLT_MAX))
    , mDoubleValidationProtection(true)
{
    KaInputMgr* input = inputMgr.get();
    input->onAnyMouseLeftUp().add(mReleaseCallback);
    input->onAnyMouseLeftUp().add(mReleaseBookkeeping);
    input->onAnyMouseLeftDown().add(mPressCallback);
    input->onAnyMousePositionChanged().add(mMoveCallback);
    input->onAnyMousePositionChanged().add(mMoveBookkeeping);
    // Starts the shared timer if it is not running yet, so it runs before any release is judged.
    validationTimer();
}

KaButtonLayout::~KaButtonLayout()
{
    // A button outliving the input manager must not bring it back to life.
    if (!inputMgr.exists())
        return;
    KaInputMgr* input = inputMgr.get();
    input->onAnyMouseLeftUp().remove(mReleaseCallback);
    input->onAnyMouseLeftUp().remove(mReleaseBookkeeping);
    input->onAnyMouseLeftDown().remove(mPressCallback);
    input->onAnyMousePositionChanged().remove(mMoveCallback);
    input->onAnyMousePositionChanged().remove(mMoveBookkeeping);
}

KaTimer& KaButtonLayout::validationTimer()
{
    // Shared by every button and alive until the process ends: a static timer
    // would unregister itself from the timer list after that list is gone.
    static KaTimer* timer = new KaTimer();
    if (!timer->isRunning())
        timer->start();
    return *timer;
}

long long KaButtonLayout::timeFromLastValidation()
{
    // Converted to whole milliseconds, the unit doubleValidationProtectionTimeoutTime uses.
    return static_cast<long long>(validationTimer().timeFromLastTimeElapsed()) / 1000;
}

void KaButtonLayout::resetTimeFromLastValidation() { validationTimer().timeElapsed(); }

void KaButtonLayout::setState(State state)
{
    if (state != mState) {
        mState = state;
        if (state == Up)
            onButtonChangedToStateUp.call();
        else if (state == Down)
            onButtonChangedToStateDown.call();
        else if (state == RollOver)
            onButtonChangedToStateRollOver.call();
    }
    // When a state has no layout, the shown one falls back: Disabled shows the disabled layout,
    // else the down layout, else the up layout.
    KaLayout* shown = nullptr;
    switch (mState) {
    case Up:
        shown = mUpLayout;
        break;
    case Down:
        shown = mDownLayout ? mDownLayout : mUpLayout;
        break;
    case Disabled:
        shown = mDisabledLayout ? mDisabledLayout : (mDownLayout ? mDownLayout : mUpLayout);
        break;
    case RollOver:
        shown = mRollOverLayout ? mRollOverLayout : mUpLayout;
        break;
    }
    KaLayout* const slots[] = { mUpLayout, mDownLayout, mDisabledLayout, mRollOverLayout };
    // Every set slot is shown or hidden. A layout set in two slots stays visible while either of
    // them is the shown one, since it is compared by pointer.
    for (KaLayout* slot : slots) {
        if (slot)
            slot->setVisible(slot == shown);
    }
}

void KaButtonLayout::replaceChild(KaLayout*& slot, KaLayout* layout)
{
    // Giving the same layout again removes it and adds it back.
    if (slot)
        removeChild(slot);
    if (layout)
        addChild(layout);
    slot = layout;
}

void KaButtonLayout::setUpLayout(KaLayout* layout)
{
    replaceChild(mUpLayout, layout);
    // A user size of exactly (1, 1) is taken as a size never set; once sized by a layout, later
    // layouts no longer resize the button.
    if (layout && sizeType() == Pixel && userSize().x == 1.0f && userSize().y == 1.0f)
        setSize(layout->size());
    setState(mState);
}

void KaButtonLayout::setDownLayout(KaLayout* layout)
{
    replaceChild(mDownLayout, layout);
    if (layout && !mUpLayout && sizeType() == Pixel && userSize().x == 1.0f && userSize().y == 1.0f)
        setSize(layout->size());
    setState(mState);
}

void KaButtonLayout::setRollOverLayout(KaLayout* layout)
{
    replaceChild(mRollOverLayout, layout);
    setState(mState);
}

void KaButtonLayout::setDisabledLayout(KaLayout* layout)
{
    replaceChild(mDisabledLayout, layout);
    setState(mState);
}

void KaButtonLayout::setHitZone(KaLayout* layout) { replaceChild(mHitZone, layout); }

bool KaButtonLayout::isMouseIn(const KaVector2s32& point)
{
    return mHitZone ? mHitZone->isMouseIn(point) : KaLayout::isMouseIn(point);
}

void KaButtonLayout::setEnable(bool enable)
{
    // mState is set first, so setState sees no change and emits no state signal, only refreshing
    // which layout shows.
    mState = enable ? Up : Disabled;
    setState(mState);
}

void KaButtonLayout::reset()
{
    mPressedPointers.clear();
    if (mState != Disabled)
        setState(Up);
}

void KaButtonLayout::setPosition(const KaVector3f32& position)
{
    KaLayout::setPosition(position);
    if (mState != Disabled)
        setState(anyPressedInside() ? Down : Up);
}

bool KaButtonLayout::isPressed(unsigned int pointer) const { return mPressedPointers.contains(pointer); }

bool KaButtonLayout::pointerInside(unsigned int pointer) { return isMouseIn(inputMgr.get()->mousePosition(pointer)); }

bool KaButtonLayout::anyPressedInside()
{
    for (unsigned long i = 0; i < mPressedPointers.size(); ++i) {
        if (pointerInside(mPressedPointers[i]))
            return true;
    }
    return false;
}

bool KaButtonLayout::anyPressedInsideAndDown()
{
    for (unsigned long i = 0; i < mPressedPointers.size(); ++i) {
        const unsigned int pointer = mPressedPointers[i];
        // A pointer still held down inside keeps the button down: lifting one finger while another
        // still holds it validates nothing.
        if (pointerInside(pointer) && inputMgr.get()->getMouseLeft(pointer))
            return true;
    }
    return false;
}

bool KaButtonLayout::onMouseLeftDown(unsigned int pointer)
{
    // A press outside, or on a hidden button, is left for the others.
    if (!worldVisible() || !pointerInside(pointer))
        return false;
    // A disabled button records nothing but still swallows the press below.
    if (mState != Disabled) {
        if (!isPressed(pointer))
            mPressedPointers.pushBack(pointer);
        setState(Down);
    }
    return !mClickPassThrough;
}

bool KaButtonLayout::onMouseLeftUpMaxPriority(unsigned int pointer)
{
    // mReleaseIsOurs is left as it was, which is harmless since onMouseLeftUp returns early for a
    // disabled button.
    if (mState == Disabled)
        return false;
    // This runs on every enabled button for every release, wherever the pointer is, so each
    // records whether this release ends a press that began on it.
    if (!isPressed(pointer)) {
        mReleaseIsOurs = false;
        return false;
    }
    mPressedPointers.removeFast(pointer);
    setState(anyPressedInside() ? Down : Up);
    mReleaseIsOurs = true;
    return false;
}

bool KaButtonLayout::onMouseLeftUp(unsigned int pointer)
{
    if (!worldVisible() || !pointerInside(pointer) || mState == Disabled)
        return false;
    // Read before the emission: a handler may queue this button for deletion.
    const bool swallow = !mClickPassThrough;
    // A release from a press begun elsewhere only swallows. So does one while another pressed
    // pointer still holds the button.
    if (!mReleaseIsOurs || anyPressedInsideAndDown())
        return swallow;
    // A click is judged by when it was made, not by when it reaches us: one
    // made on a frozen picture and queued behind the stall is refused, one
    // made once the program answers again is taken, however soon after.
    const bool madeFrozen = inputMgr.get()->clickMadeDuringFreeze(pointer);
    const long long sinceValidation = timeFromLastValidation();
    // The limit is inclusive: with 500, a release 500 ms after the last validation is too soon and
    // one 501 ms after is taken. A click made during a freeze is always too soon.
    const bool tooSoon = madeFrozen || sinceValidation < doubleValidationProtectionTimeoutTime() + 1;
    if (tooSoon && mDoubleValidationProtection) {
        if (madeFrozen) {
            // What it was judged by, so that a refusal can be told from a
            // click lost between frames that were only slow.
            const KaInputMgr::Stall& stall = inputMgr.get()->clickStall(pointer);
            // What set the limit, as KaInputMgr::LimitSource orders them.
            const char* const limits[] = { "the floor", "four times frames", "twice the common gap",
                "twice the recurring hitches" };
            KaPrintf("[KaButtonLayout] a click made while the program was stalled is refused: made %llu ms before "
                     "the end of a gap of %llu ms between frames, over the %llu ms that make a stall (%s of %llu "
                     "ms)\n",
                stall.madeBeforeEnd / 1000, stall.gap / 1000, stall.threshold / 1000, limits[stall.source],
                stall.basis / 1000);
        }
        return swallow;
    }
    // With protection off, a too-soon click validates without moving the shared timer. A
    // pass-through button never moves it.
    if (!tooSoon && !mClickPassThrough)
        resetTimeFromLastValidation();
    // The sound is played only when its file exists.
    if (mValidationSound.length() != 0 && KaBaseFile::fileExist(KaPath(mValidationSound)))
        soundManager.get()->playFreeSound(mValidationSound, mValidationSoundVolume, "sfx");
    onMouseClickValidated.call();
    // Uses the value read before the emission, since the handler may have queued this button for
    // deletion.
    return swallow;
}

bool KaButtonLayout::onMousePositionChangedMaxPriority(unsigned int)
{
    // Runs before every z-ordered move callback, so each move starts with no button having taken
    // it.
    mMousePositionChangedCatched = false;
    return false;
}

bool KaButtonLayout::onMousePositionChanged(unsigned int pointer)
{
    if (!worldVisible())
        return false;
    State base = mState;
    // For a pointer pressed on this button, the state follows whether any pressed pointer is
    // inside; other pointers keep the current state.
    if (isPressed(pointer))
        base = anyPressedInside() ? Down : Up;
    const bool in = pointerInside(pointer);
    State next = base;
    // Only the first button under the pointer that does not pass through gets roll-over. A button
    // leaves roll-over once the pointer is out or a higher button has taken the move.
    if (in && base == Up && !mMousePositionChangedCatched)
        next = RollOver;
    else if (base == RollOver)
        next = in && !mMousePositionChangedCatched ? RollOver : Up;
    // A disabled button keeps its state but still emits onMouseOver below and can take the move.
    if (mState != Disabled)
        setState(next);
    if (in) {
        if (!mMousePositionChangedCatched) {
            // Read before the emission, which may queue this button for deletion.
            const bool passThrough = mClickPassThrough;
            onMouseOver.call();
            if (!passThrough)
                mMousePositionChangedCatched = true;
        } else if (!mClickPassThrough) {
            mMousePositionChangedCatched = true;
        }
    }
    return false;
}
