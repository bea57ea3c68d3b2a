#ifndef KA_INPUT_MGR_H
#define KA_INPUT_MGR_H

#include <cstdint>

#include "engine/containers/KaArray.h"
#include "engine/containers/KaSignal.h"
#include "engine/containers/KaSingleton.h"
#include "engine/core/KaRealTimer.h"
#include "engine/maths/KaVector2s32.h"
#include "engine/maths/KaVector3f32.h"

class KaIClock;

// Key codes. Any int converts to a KaKey; only 0 to 14 name a key, the
// others read as up and are ignored by setKey.
enum KaKey : int {
    KaKeyUp = 0,
    KaKeyDown,
    KaKeyLeft,
    KaKeyRight,
    KaKeyEnter,
    KaKeyEscape,
    KaKeySpace,
    KaKeyBackspace,
    KaKeyTab,
    KaKeyShift,
    KaKeyControl,
    KaKeyAlt,
    KaKeyPageUp,
    KaKeyPageDown,
    KaKeyDelete,
    KaKeyCount
};

// Where pointer, key and tilt input enters the engine, reached through the
// holder `inputMgr`.
//
// The host hands every mouse event over as it comes: the position in window
// pixels with y counted from the top (setMouseRawPosition) and the left
// button's state (setMouseLeft), for pointer 0. Raw positions are flipped
// against the height of `defaultScreen` (so y counts up from the bottom),
// then go through the scale, rotation and translation set here, truncated
// toward zero to whole pixels.
//
// Signals are emitted synchronously from inside those calls. A button change
// goes first to the any-pointer signal, whose listeners (GUI elements at
// their world z, the game at -10000) return true when they handled it; only
// when none did is pointer 0's default signal emitted. A position change
// emits the any-pointer signal and then, for pointer 0, the default one,
// whatever the first returned.
//
// forceMouseLeft sets a button state from code and marks the pointer forced:
// while marked, a changed state from setMouseLeft is swallowed, and the first
// call that repeats the stored state clears the mark. So a release forced
// while the button is held is reported once, when forced, and not again when
// the button really comes up.
//
// Pointer 0's recent positions are kept in a ring of 20 timed entries for
// mouseSpeed and mouseSmoothPosition. Entries never written count as
// position (0, 0) reached in no time, and take part in those averages.
//
// Pointer ids are not checked: callers keep them below the number of slots
// (one, pointer 0). Holds signals and timers: never keep one by value in a
// KaArray. Main thread only.
class KaInputMgr {
public:
    // What set the limit a gap was judged by (see stallThreshold): the
    // 0.2 s floor, four times the pace, twice the rhythm's common gap, or
    // twice the hitches that keep coming; on a tie, the first of these.
    enum LimitSource { LimitFloor, LimitPace, LimitCommonGap, LimitHitches };

    // A gap between two frames judged as a stall, in microseconds on
    // clockTime's scale: how long it was (up to now when it was still open),
    // the program's pace then (framePace, 0 while none is known yet), the
    // gap over which a frame was a stall (stallThreshold), and how long
    // before the gap's end (or now) a click was made in it; what set that
    // limit, and the length it is a multiple of (the pace, the common gap
    // or the hitches' length; the floor itself for the floor).
    struct Stall {
        unsigned long long gap;
        unsigned long long pace;
        unsigned long long threshold;
        unsigned long long madeBeforeEnd;
        LimitSource source;
        unsigned long long basis;
    };

    struct MouseData {
        bool pressed;
        // Set by forceMouseLeft; while set, setMouseLeft swallows changes.
        bool forced;
        // Set when a release arrives; the next move then starts the old
        // position afresh at the new one.
        bool released;
        KaVector2s32 position;
        KaVector2s32 rawPosition;
        KaVector2s32 oldPosition;
        // Whether the last press and the last release were made while the
        // program was stalled (see clickMadeDuringFreeze).
        bool pressDuringFreeze;
        bool releaseDuringFreeze;
        Stall stall;
    };

    // Runs initialize().
    KaInputMgr();
    virtual ~KaInputMgr();
    KaInputMgr(const KaInputMgr&) = delete;
    KaInputMgr& operator=(const KaInputMgr&) = delete;

    // Back to one idle pointer at (0, 0), the identity transform, no tilt,
    // all keys up, input unblocked and buttons accepted; starts the timers.
    // Creates the core if it does not exist yet.
    void initialize();
    // Once per frame: a frame that came after a stall (see stallThreshold)
    // restarts the freeze timer, and the gap is kept as the last stall.
    void update();
    // False for codes outside 0 to 14.
    bool getKey(KaKey key) const;

    virtual bool getMouseLeft(unsigned int id) const;
    // Applies the state through setMouseLeft (signals included) and marks
    // the pointer forced. Ignored when blocked or buttons are not accepted.
    virtual void forceMouseLeft(bool down, unsigned int id);
    virtual KaSignal0Param& onDefaultMouseLeftUp();
    virtual KaSignal0Param& onDefaultMouseLeftDown();
    virtual KaSignal0Param& onDeviceTilt();
    virtual KaSignal1Param<unsigned int>& onAnyMouseLeftUp();
    virtual KaSignal1Param<unsigned int>& onAnyMouseLeftDown();
    virtual KaVector2s32 mousePosition(unsigned int id) const;
    // Pointer 0's mean position over the moves of the last `window` seconds
    // (at most 20 entries); pointer 0's position for any other id, or when
    // the pointer has rested longer than the window.
    virtual KaVector2s32 mouseSmoothPosition(unsigned int id, float window);
    virtual KaVector2s32 mouseRawPosition(unsigned int id) const;
    virtual KaVector2s32 mouseOldPosition(unsigned int id) const;
    // Each coordinate cut to its low 16 bits.
    virtual void getMousePosition(short& x, short& y, unsigned int id);
    virtual void getMousePosition(short* x, short* y, unsigned int id);
    // smoothedTilt(1), each component truncated toward zero.
    virtual void getTiltValues(short* x, short* y, short* z);
    // The mean of the last min(count, 100) tilt samples; (0, 0, 0) for a
    // count of 0.
    virtual KaVector3f32 smoothedTilt(unsigned long count);
    virtual KaSignal0Param& onDefaultMousePositionChanged();
    virtual KaSignal1Param<unsigned int>& onAnyMousePositionChanged();
    // While blocked, button, key and position changes are ignored; raw
    // positions are still stored.
    virtual void setBlocked(bool blocked);
    // A change made now.
    virtual void setMouseLeft(bool down, unsigned int id);
    // A change the player made at `madeAt` (clockTime's scale), which may be
    // earlier than now when the event waited in a queue: the host gives the
    // window system's time of the event where it has one (X11's), else when
    // it read the event, which after a stall is when the stall ended.
    void setMouseLeft(bool down, unsigned int id, unsigned long long madeAt);
    // The press or the release of the pointer's last click was made during
    // a stall: between a frame and the next one, a gap over stallThreshold.
    // A stall not yet closed by update() counts from the last frame to now,
    // so that clicks queued behind it are known as such when they are
    // handed over, before the frame that follows the stall runs (once
    // frames have begun: before the first one nothing is pending). Buttons
    // refuse such clicks: made on a frozen picture, the player may have
    // clicked again and again, or on what was not there any more.
    bool clickMadeDuringFreeze(unsigned int id) const;
    // The stall the pointer's last click was made in (its press's, else its
    // release's), for the console; all zero when clickMadeDuringFreeze is
    // false.
    const Stall& clickStall(unsigned int id) const { return mPointers[id].stall; }
    // The gap between two frames over which a frame counts as a stall, for
    // the gap that follows the last frame: the longest of
    // - 0.2 s, the floor;
    // - four times framePace;
    // - twice the longest gap length that is common in the rhythm: the gaps
    //   at least that long fill more than a twentieth of it. The rhythm is
    //   the program's last 4 seconds of frames (at least its last 5 gaps, at
    //   most the last mGapRingSize), its shares taken of 4 s at least: time
    //   not held (not seen yet at the start, or older than the ring at more
    //   than 256 frames a second) counts as smooth frames;
    // - twice the middle length of the last 3 hitches when they keep coming: each
    //   began at most 4 s after the one before it ended, and the last ended
    //   at most 4 s before the last frame. A hitch is a gap over 0.2 s and
    //   over four times the pace it came at, whether its clicks were taken
    //   or not.
    // 0.2 s alone until 5 gaps are known. A gap enters the rhythm at most as
    // long as the limit without the hitches: a stall enters as the gap over
    // which it became one, so one freeze does not make the next look normal,
    // while slow frames that go on coming raise the limit with each one. So
    // a gap the program keeps making (a slow frame every other or third one,
    // a hitch every 2 to 3.5 s) is its rhythm, not a stall, while a gap far
    // longer than any in the rhythm still is.
    unsigned long long stallThreshold() const { return mThreshold; }
    // The gap length at which half of the last seconds of frames was spent
    // in gaps at most that long (where the program's time went, not its
    // median frame); 0 while too few gaps are known, or less than half the
    // window.
    unsigned long long framePace() const { return mPace; }
    // The freeze timer's clock, in microseconds: the scale of event times.
    unsigned long long clockTime() const;
    // A release of a key that was down emits the key signal; a press emits
    // nothing.
    virtual void setKey(KaKey key, bool down);
    virtual void setMouseRawPosition(const KaVector2s32& raw, unsigned int id);
    // Stores an already transformed position: records pointer 0's move in
    // the speed ring and emits the position signals. The same position
    // again does nothing.
    virtual void setMousePosition(const KaVector2s32& position, unsigned int id);
    virtual void setMousePosition(unsigned short x, unsigned short y, unsigned int id);
    // The transform applies from the next raw position on; nothing is
    // emitted. Degrees about z.
    virtual void setRotation(float degrees);
    virtual void setTranslation(const KaVector2s32& translation);
    virtual void setScale(const KaVector3f32& scale);
    virtual KaVector3f32 getScale();
    virtual KaSignal1Param<unsigned int>& onCharacter();
    // Pointer 0's speed in pixels per second over the moves of the last
    // `window` seconds; (0, 0) when it has rested longer than the window.
    virtual KaVector2s32 mouseSpeed(float window);
    // Milliseconds since the last frame that came after a stall (see
    // stallThreshold), or since initialize().
    virtual long long timeFromLastFreez();

    // Emitted with the key's code when a key is released.
    KaSignal1Param<KaKey&>& onKeyReleased() { return mKeySignal; }
    bool isBlocked() const { return mBlocked; }
    bool buttonsAccepted() const { return mButtonsAccepted; }
    void setButtonsAccepted(bool accepted) { mButtonsAccepted = accepted; }
    unsigned long pointerCount() const { return mPointers.size(); }
    // Puts another clock behind the freeze and sample timers (not owned;
    // null for the monotonic clock). For tests.
    void setClock(KaIClock* clock);

    static const unsigned int mTiltRingSize = 100;
    static const unsigned int mSpeedRingSize = 20;
    // The most gaps kept: the last 4 seconds of frames at up to 256 a
    // second.
    static const unsigned int mGapRingSize = 1024;
    // The hitches kept, the last ones: as many as must keep coming before
    // they are the rhythm.
    static const unsigned int mHitchesKept = 3;

private:
    struct SpeedEntry {
        float seconds;
        KaVector2s32 position;
    };
    // On clockTime's scale.
    struct Hitch {
        unsigned long long end;
        unsigned long long length;
    };

    static unsigned long previousSpeedIndex(unsigned long index) { return index == 0 ? mSpeedRingSize - 1 : index - 1; }
    // Fills `stall` when it was.
    bool madeDuringFreeze(unsigned long long madeAt, Stall& stall) const;
    // Forgets the frame times, which are on the scale of the clock in use.
    void restartFrameTimes();
    // Keeps a gap that ended at the last frame, drops those older than the
    // last seconds, and judges the next gap by what is left.
    void keepGap(unsigned long long gap);
    // The length of the last hitches when they keep coming, else 0.
    unsigned long long recurringHitch() const;
    // A stall judged by the limit for the gap after the last frame.
    Stall judged(unsigned long long gap, unsigned long long madeBeforeEnd) const;
    void forgetOldestGap();

    bool mBlocked;
    KaSignal1Param<KaKey&> mKeySignal;
    bool mKeys[KaKeyCount];
    KaSignal0Param mOnDefaultMouseLeftUp;
    KaSignal0Param mOnDeviceTilt;
    KaSignal0Param mOnDefaultMouseLeftDown;
    KaSignal1Param<unsigned int> mOnAnyMouseLeftUp;
    KaSignal1Param<unsigned int> mOnAnyMouseLeftDown;
    KaArray<MouseData> mPointers;
    short mTilt[mTiltRingSize][3];
    unsigned long mTiltIndex;
    KaSignal0Param mOnDefaultMousePositionChanged;
    KaSignal1Param<unsigned int> mOnAnyMousePositionChanged;
    float mRotation;
    KaVector2s32 mTranslation;
    KaVector3f32 mScale;
    bool mButtonsAccepted;
    KaSignal1Param<unsigned int> mOnCharacter;
    KaRealTimer mFreezeTimer;
    SpeedEntry mSpeedRing[mSpeedRingSize];
    unsigned long mSpeedIndex;
    KaRealTimer mSampleTimer;
    // On clockTime's scale: the last frame (update or initialize), and the
    // last stall, empty while start equals end.
    unsigned long long mLastFrameAt;
    unsigned long long mStallStart;
    unsigned long long mStallEnd;
    // What the last stall was judged against; when each click was made in
    // it is filled in for that click.
    Stall mLastStall;
    // The gaps between frames of the last seconds, oldest first from
    // mGapFirst, each at most the rhythm's limit it was judged by: a stall
    // enters only as the gap over which it became one, so that it is not
    // learnt at its full length, while a program that really slows down
    // raises the threshold with each slow frame and is judged at its new
    // pace within a few frames. Hitches that keep coming raise the limit
    // only through mHitches: entered at their length, one freeze over them
    // would make the next look normal.
    unsigned long long mGaps[mGapRingSize];
    unsigned long mGapFirst;
    unsigned long mGapCount;
    unsigned long long mGapTotal;
    // All the gaps since the frame times started, up to the window: what
    // is short of it was not seen yet (more than the ring holds was).
    unsigned long long mGapTimeSeen;
    // The same gaps from the shortest, kept in order as they come and go:
    // a frame moves a few of them instead of sorting them all.
    unsigned long long mSortedGaps[mGapRingSize];
    // From the gaps kept, for the next gap: see stallThreshold, framePace.
    unsigned long long mThreshold;
    LimitSource mLimitSource;
    unsigned long long mLimitBasis;
    unsigned long long mPace;
    // The limit without the hitches, and the one over which a gap is a
    // hitch (the floor and the pace alone: a hitch taken as a common gap
    // still counts as one coming back).
    unsigned long long mRhythmThreshold;
    unsigned long long mHitchThreshold;
    // The last hitches, oldest first.
    Hitch mHitches[mHitchesKept];
    unsigned long mHitchCount;
    // No stall is pending before the first frame: the time since the
    // start is no frame gap.
    bool mFramesRunning;
};

extern KaSingleton<KaInputMgr> inputMgr;

#endif
