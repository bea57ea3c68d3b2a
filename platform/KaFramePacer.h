#ifndef KA_FRAME_PACER_H
#define KA_FRAME_PACER_H

class KaIClock;

// Keeps the frame loop at 60 frames a second by itself: buffer swaps do not
// wait for the display everywhere (a virtual X server has no vertical
// refresh), so the loop sleeps until the next frame's start.
class KaFramePacer {
public:
    typedef void (*SleepFunction)(unsigned long long microseconds);

    // Neither is owned. Without a sleep function the thread sleeps.
    explicit KaFramePacer(KaIClock& clock, SleepFunction sleep = nullptr);

    // Returns at the start of the next frame. Frames start on a fixed grid of
    // 1/60 s, so short sleeps do not drift. A frame that overran the grid by
    // a few frames (the process held off the cores of a busy machine) is
    // caught up, the frames after it starting at once until the grid is met
    // again, so that no frame is lost; after a longer stall (a scene
    // loading, a debugger) the grid starts again from now instead of rushing
    // a burst of frames to catch up.
    void waitNextFrame();
    // The frame count since the last restart of the grid.
    unsigned long long framesOnGrid() const { return mFrame; }

    static const unsigned long long frameMicroseconds = 16667;
    // The overrun past which the grid restarts rather than catching up.
    static const unsigned long long stallMicroseconds = 100000;

private:
    unsigned long long deadline() const;

    KaIClock& mClock;
    SleepFunction mSleep;
    unsigned long long mOrigin;
    unsigned long long mFrame;
};

#endif
