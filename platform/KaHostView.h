#ifndef KA_HOST_VIEW_H
#define KA_HOST_VIEW_H

#include <SDL.h>

#include <string>
#include <thread>

#include "engine/core/KaCoreKeeper.h"
#include "engine/core/KaString.h"
#include "engine/maths/KaVector2s32.h"
#include "platform/KaFixedStepClock.h"
#include "platform/KaFramePacer.h"
#include "platform/KaHostHooks.h"
#include "platform/KaSdlDisplayMetrics.h"
#include "platform/KaSdlWindow.h"
#include "platform/KaServerClock.h"

struct KaHostSettings {
    // Shown until the application names the window.
    KaString title;
    // The window's size before the application's options apply.
    int width = 1024;
    int height = 768;
    // Every frame moves the engine's clock by exactly 1/60 s.
    bool fixedStep = false;
    // When not 0, a console line every that many drawn frames
    // ("[KaHostView] frame N"): a clock that scripts driving the program can
    // wait on; each is followed by the frames' time so far ("[KaHostView]
    // work ...") and the first drawn frame says so ("[KaHostView] first
    // frame").
    unsigned long frameLogInterval = 0;
    // From the command line, over the options for this run: -1 as the
    // options say, 0 a window, 1 full screen; a window size when width > 0.
    int fullScreen = -1;
    int windowWidth = 0;
    int windowHeight = 0;
    // The smallest window the game's screens hold in (0: any): a smaller
    // size asked for by the options, the command line or a resize becomes
    // this one.
    int minimumWidth = 0;
    int minimumHeight = 0;
};

// The window the game draws into and the loop that drives it: a double-
// buffered compatibility GL context with a depth buffer, sixty frames a
// second, the left mouse button and the pointer fed to the input manager
// between frames, and an orderly end (close box, quit request, SIGINT and
// SIGTERM) that destroys the game.
class KaHostView {
public:
    explicit KaHostView(const KaHostHooks& hooks);
    ~KaHostView();

    // SDL and the window (hidden); false, with a console line, when either
    // cannot be had. Without a display to show the window on
    // (SDL would fall back on drawing into nothing) the line says so and how
    // to run the game; SDL's offscreen driver is used only when
    // SDL_VIDEODRIVER asks for it.
    bool open(const KaHostSettings& settings);
    // The main window takes the drawable size and this window, the game is
    // constructed (its options may size the window), the window's GL
    // context is made current, the game is created, then full screen and
    // the cursor are applied. False, with a console line, when the context
    // cannot be had: the game was constructed but not created.
    bool start();
    // Handles the waiting events, then runs one frame and swaps, unless the
    // window is minimised. False once the game must end; the frame in which
    // the game asked to close is completed first.
    bool frame();
    // Destroys the game (once) and detaches the main window.
    void terminate();
    // open, start, frames until the end, terminate: the exit status.
    int run(const KaHostSettings& settings);

    // One SDL event, as the loop hands it over. Alt+Enter and F11 switch
    // between full screen and a window.
    void handleEvent(const SDL_Event& event);
    // Full screen to a window or back, once the game has been created.
    void toggleFullScreen();
    // The window's size asked for, each side cut down to the display's (a
    // display of unknown size, 0, leaves it as it is).
    static KaVector2s32 fitToDisplay(const KaVector2s32& wanted, const KaVector2s32& display);
    // The window's size asked for, each side raised to the smallest the game
    // holds in (a side of 0 in minimum sets no bound).
    static KaVector2s32 atLeast(const KaVector2s32& wanted, const KaVector2s32& minimum);
    // Where a pointer at window coordinates (x, y) lies in drawable pixels,
    // top left origin: the drawable may be larger than the window on high-
    // density screens.
    static KaVector2s32 pointerPosition(int x, int y, const KaVector2s32& windowSize, const KaVector2s32& drawable);
    // When an event stamped `timestamp` (SDL ticks, milliseconds) was read
    // from the window system, on the input manager's clock, from both
    // clocks read now. SDL stamps an event as it reads it: for a click, the
    // time it was made only when nothing held the program from reading it.
    static unsigned long long madeAt(unsigned long long inputNow, Uint32 ticksNow, Uint32 timestamp);

    bool quitRequested() const { return mQuitRequested; }
    SDL_Window* window() const { return mNative.window(); }
    KaSdlWindow& nativeWindow() { return mNative; }
    unsigned long long framesRun() const { return mFramesRun; }

private:
    KaVector2s32 toDrawable(int x, int y) const;
    // The window system's own event (X11's, which carries the time the
    // server gave it): the server clock learns from it, and a left button's
    // press or release keeps its time for the SDL event that follows.
    void noteSystemEvent(const SDL_Event& event);
    void applyRequestedSize();
    // A window made smaller than the minimum (by a window manager that
    // ignores the hint, or by a bare X server) grows back to it.
    void keepMinimumSize();
    // The window's GL context, made current; false, with a console line,
    // when it cannot be had.
    bool openContext();
    // The main window takes the drawable's size; a console line
    // ("[KaHostView] size WxH", " full screen" after it when so) when it
    // changed.
    void followDrawableSize();

    // After a change of the window's size since the buffers were taken
    // (KaRenderer::takeWindowBuffers after the last swap), swaps once more,
    // so that the driver takes the window's buffers at their new size.
    void retakeBuffersIfResized();

    // Waits for the prepare hook's thread, if one was started.
    void finishPreparing();

    KaHostHooks mHooks;
    std::thread mPreparing;
    SDL_GLContext mContext;
    KaSdlWindow mNative;
    KaSdlDisplayMetrics mMetrics;
    KaFixedStepClock mFixedClock;
    // X11's event times on the input clock; the left button's last press
    // (1) or release (2) the server stamped, 0 once an SDL event took it or
    // another event of the server's came, and when it was made.
    KaServerClock mServerClock;
    int mServerButton = 0;
    unsigned long long mServerButtonMadeAt = 0;
    KaFramePacer mPacer;
    // The frame loop's thread kept on its core between frames.
    KaCoreKeeper mCoreKeeper;
    bool mFixedStep;
    unsigned long mFrameLogInterval;
    int mFullScreenOverride;
    KaVector2s32 mSizeOverride;
    KaVector2s32 mMinimumSize;
    KaVector2s32 mLastSize;
    // The drawable's size when the GL driver last took the window's buffers
    // (right after a swap), if it has.
    bool mBuffersTaken = false;
    KaVector2s32 mBuffersTakenSize;
    bool mSdlStarted;
    bool mStarted;
    bool mTerminated;
    bool mQuitRequested;
    unsigned long long mFramesRun;
    // With frame lines on: microseconds spent in the frames' own work (the
    // events and the game's frame, the buffer swap apart) by the clock on
    // the wall and by the main thread's CPU clock, in the swaps, and the
    // longest whole frame since the last line.
    unsigned long long mWorkWall = 0;
    unsigned long long mWorkCpu = 0;
    unsigned long long mSwapWall = 0;
    unsigned long long mLongestFrame = 0;
    // With frame lines on: a line for each click read in this frame, written
    // at its end, after all the frame did with the clicks.
    std::string mClickLines;
};

#endif
