#include "platform/KaHostView.h"

#include "platform/KaFrameClocks.h"
#include "platform/KaQuitSignals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/core/KaGetDeviceDPI.h"
#include "engine/core/KaTimer.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/input/KaInputMgr.h"

// Xlib's macros (None, Status...) after every engine header.
#include <SDL_syswm.h>

KaHostView::KaHostView(const KaHostHooks& hooks)
    : mHooks(hooks)
    , mContext(nullptr)
    , mPacer(KaIClock::monotonic())
    , mFixedStep(false)
    , mFrameLogInterval(0)
    , mFullScreenOverride(-1)
    , mSizeOverride(0, 0)
    , mMinimumSize(0, 0)
    , mLastSize(0, 0)
    , mSdlStarted(false)
    , mStarted(false)
    , mTerminated(false)
    , mQuitRequested(false)
    , mFramesRun(0)
{
}

namespace {

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0];
}

void noDisplay(const char* why)
{
    std::fprintf(stderr,
        "No display for the game's window (%s): run it in a desktop session, or in a virtual X server with "
        "\"xvfb-run -a scripts/run\".\n",
        why);
}

}

KaHostView::~KaHostView()
{
    finishPreparing();
    terminate();
    if (KaGetDisplayMetrics() == &mMetrics)
        KaSetDisplayMetrics(nullptr);
    if (mContext)
        SDL_GL_DeleteContext(mContext);
    if (mNative.window())
        SDL_DestroyWindow(mNative.window());
    mNative.attach(nullptr);
    if (mSdlStarted)
        SDL_Quit();
}

bool KaHostView::open(const KaHostSettings& settings)
{
    mFixedStep = settings.fixedStep;
    mFrameLogInterval = settings.frameLogInterval;
    mFullScreenOverride = settings.fullScreen;
    if (settings.windowWidth > 0 && settings.windowHeight > 0)
        mSizeOverride = KaVector2s32(settings.windowWidth, settings.windowHeight);
    mMinimumSize = KaVector2s32(std::max(settings.minimumWidth, 0), std::max(settings.minimumHeight, 0));
    // Left to itself, SDL falls back on a driver that draws into nothing:
    // the game would run unseen until killed.
    const bool driverAsked = environmentSet("SDL_VIDEODRIVER");
    if (!driverAsked && !environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY")) {
        noDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return false;
    }
    // The display named is the one to use: no other driver is tried when
    // it cannot be opened (Wayland's would only warn about its own setup).
    const bool x11 = environmentSet("DISPLAY");
    if (!driverAsked)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    // SDL opens an input method for typed text, and with it the locale's
    // compose rules (Xlib's or xkbcommon's), parsed into 0.5 MiB of heap
    // kept for the window's life. The game reads keys, never typed text:
    // an empty rule file keeps that memory, unless the player named one.
    if (!environmentSet("XCOMPOSEFILE"))
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    const char* driver = SDL_Init(SDL_INIT_VIDEO) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver)
        mSdlStarted = true;
    if (!driverAsked && (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        KaString why;
        why.format("the display \"%s\" cannot be opened", std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY"));
        noDisplay(why.c_str());
        return false;
    }
    if (!driver) {
        KaPrintf("[KaHostView::open] SDL: %s\n", SDL_GetError());
        return false;
    }
    // X11's own events, for the times the server gave them: SDL's stamps
    // are when it read them.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // The display is there: what needs none goes on beside the window's
    // and the context's opening, the slowest part of the start.
    if (mHooks.prepare && !mPreparing.joinable())
        mPreparing = std::thread(mHooks.prepare);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    // Hidden until the game's options have sized it, so it does not flash
    // at the default size first.
    SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        settings.width > 0 ? settings.width : 1024, settings.height > 0 ? settings.height : 768,
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        KaPrintf("[KaHostView::open] SDL window: %s\n", SDL_GetError());
        return false;
    }
    mNative.attach(window);
    // The window manager's hint; keepMinimumSize holds it where none acts.
    if (mMinimumSize.x > 0 || mMinimumSize.y > 0)
        SDL_SetWindowMinimumSize(window, std::max(mMinimumSize.x, 1), std::max(mMinimumSize.y, 1));
    KaSetDisplayMetrics(&mMetrics);
    return true;
}

bool KaHostView::openContext()
{
    SDL_Window* window = mNative.window();
    mContext = SDL_GL_CreateContext(window);
    if (!mContext) {
        KaPrintf("[KaHostView::open] OpenGL context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window, mContext);
    // Where the display paces the swaps this helps; where it cannot (a
    // virtual server), the pacer keeps the rate.
    SDL_GL_SetSwapInterval(1);
    return true;
}

void KaHostView::applyRequestedSize()
{
    // The application sizes the main window from its options while it is
    // constructed; the platform window follows that wish once.
    KaMainWindow* main = mainWindow.get();
    const KaVector2s32 drawable = mNative.drawableSize();
    SDL_Window* window = mNative.window();
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0)
        display = 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        bounds.w = bounds.h = 0;
    // Options or a command line may ask for any size: a window larger than
    // its screen only costs memory (or the GL driver's life).
    // A display smaller than the minimum still gets a window it can show.
    const KaVector2s32 wanted = fitToDisplay(
        atLeast(KaVector2s32(static_cast<int>(main->xSize()), static_cast<int>(main->ySize())), mMinimumSize),
        KaVector2s32(bounds.w, bounds.h));
    if (wanted.x > 0 && wanted.y > 0 && (wanted.x != drawable.x || wanted.y != drawable.y)) {
        SDL_SetWindowSize(window, wanted.x, wanted.y);
        // SDL keeps the top-left corner of the window made at the default
        // size: centred again for its own size, as Alt+Enter places it.
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    if (main->maximized())
        SDL_MaximizeWindow(mNative.window());
}

bool KaHostView::start()
{
    // What the game prepared beside the window's opening is there before
    // it is constructed.
    finishPreparing();
    if (mStarted)
        return mContext != nullptr;
    mStarted = true;
    mNative.setReady(false);
    if (mFixedStep) {
        KaTimer::setClock(&mFixedClock);
        // The input manager's freeze and speed timers too: a slow frame
        // must not count as a pause of the game.
        inputMgr.get()->setClock(&mFixedClock);
    }

    KaMainWindow* main = mainWindow.get();
    const KaVector2s32 drawable = mNative.drawableSize();
    main->setSize(KaVector3f32(static_cast<float>(drawable.x), static_cast<float>(drawable.y), 0.0f));
    main->setVisible(true);
    main->setNativeWindow(&mNative);
    main->create();

    mHooks.configure();
    // The command line wins over the options, for this run.
    if (mSizeOverride.x > 0) {
        main->setMaximized(false);
        main->setSize(KaVector3f32(static_cast<float>(mSizeOverride.x), static_cast<float>(mSizeOverride.y), 0.0f));
    }
    if (mFullScreenOverride >= 0)
        main->setFullScreen(mFullScreenOverride == 1);
    applyRequestedSize();
    // The driver gives the window its buffers when a context is first made
    // current on it, at the window's size then, and makes them again at the
    // first swap after a change of size: made once the options have sized
    // the window, the context spares a window's worth of fresh pages twice
    // before the first frame.
    if (!openContext())
        return false;
    SDL_ShowWindow(mNative.window());
    main->updateSizeFromNativeWindow();
    renderer.get()->init();
    mHooks.create();

    mNative.setReady(true);
    mNative.setFullScreen(main->fullScreen());
    if (!main->nativeCursorVisible())
        mNative.setCursorVisible(false);
    followDrawableSize();
    return true;
}

void KaHostView::followDrawableSize()
{
    mainWindow.get()->updateSizeFromNativeWindow();
    const KaVector2s32 size = mNative.drawableSize();
    if (size.x == mLastSize.x && size.y == mLastSize.y)
        return;
    mLastSize = size;
    KaPrintf("[KaHostView] size %dx%d%s\n", size.x, size.y, mNative.fullScreen() ? " full screen" : "");
}

void KaHostView::retakeBuffersIfResized()
{
    if (!mBuffersTaken || mNative.drawableSize() == mBuffersTakenSize)
        return;
    // The buffers were taken after the last swap at the size the window had
    // then, and the driver looks at the window again only after a swap (a
    // new binding of the context is not enough): the last frame is shown
    // once more, as it is already, and this frame is drawn at the new size.
    mBuffersTaken = false;
    SDL_GL_SwapWindow(mNative.window());
}

void KaHostView::toggleFullScreen()
{
    if (!mStarted || mTerminated)
        return;
    // Through the main window, whose flag the options save.
    mainWindow.get()->setFullScreen(!mNative.fullScreen());
    followDrawableSize();
}

KaVector2s32 KaHostView::pointerPosition(int x, int y, const KaVector2s32& windowSize, const KaVector2s32& drawable)
{
    if (windowSize.x <= 0 || windowSize.y <= 0 || drawable.x <= 0 || drawable.y <= 0)
        return KaVector2s32(x, y);
    return KaVector2s32(static_cast<int>(static_cast<long long>(x) * drawable.x / windowSize.x),
        static_cast<int>(static_cast<long long>(y) * drawable.y / windowSize.y));
}

unsigned long long KaHostView::madeAt(unsigned long long inputNow, Uint32 ticksNow, Uint32 timestamp)
{
    // The event's age, in the ticks' wrapping arithmetic; a stamp ahead of
    // the ticks (a clock read out of order) counts as made now.
    const Uint32 age = ticksNow - timestamp;
    if (age > 0x7fffffffu)
        return inputNow;
    const unsigned long long ageMicroseconds = static_cast<unsigned long long>(age) * 1000ULL;
    return ageMicroseconds < inputNow ? inputNow - ageMicroseconds : 0;
}

KaVector2s32 KaHostView::fitToDisplay(const KaVector2s32& wanted, const KaVector2s32& display)
{
    KaVector2s32 size = wanted;
    if (display.x > 0 && size.x > display.x)
        size.x = display.x;
    if (display.y > 0 && size.y > display.y)
        size.y = display.y;
    return size;
}

KaVector2s32 KaHostView::atLeast(const KaVector2s32& wanted, const KaVector2s32& minimum)
{
    return KaVector2s32(std::max(wanted.x, minimum.x), std::max(wanted.y, minimum.y));
}

void KaHostView::keepMinimumSize()
{
    SDL_Window* window = mNative.window();
    if (!window || mNative.fullScreen() || (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0)
        return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0)
        return;
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0)
        bounds.w = bounds.h = 0;
    const KaVector2s32 wanted
        = fitToDisplay(atLeast(KaVector2s32(width, height), mMinimumSize), KaVector2s32(bounds.w, bounds.h));
    if (wanted.x != width || wanted.y != height)
        SDL_SetWindowSize(window, wanted.x, wanted.y);
}

KaVector2s32 KaHostView::toDrawable(int x, int y) const
{
    int width = 0;
    int height = 0;
    if (mNative.window())
        SDL_GetWindowSize(mNative.window(), &width, &height);
    return pointerPosition(x, y, KaVector2s32(width, height), mNative.drawableSize());
}

void KaHostView::noteSystemEvent(const SDL_Event& event)
{
    // SDL hands the server's event over just before what it makes of it: a
    // button's time kept here serves that one only.
    mServerButton = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* message = event.syswm.msg;
    // Times on the fixed clock are frames, not the player's time.
    if (mFixedStep || !message || message->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = message->msg.x11.event;
    // The pointer's and the keys' events, the ones that come as the player
    // acts (and are read at once while the program runs).
    Time time = 0;
    if (x.type == ButtonPress || x.type == ButtonRelease)
        time = x.xbutton.time;
    else if (x.type == MotionNotify)
        time = x.xmotion.time;
    else if (x.type == KeyPress || x.type == KeyRelease)
        time = x.xkey.time;
    else if (x.type == EnterNotify || x.type == LeaveNotify)
        time = x.xcrossing.time;
    // A time of 0 is X's CurrentTime: no time at all.
    if (time == 0)
        return;
    KaInputMgr* input = inputMgr.get();
    const unsigned long long made = mServerClock.madeAt(
        static_cast<uint32_t>(time), madeAt(input->clockTime(), SDL_GetTicks(), event.syswm.timestamp));
    if ((x.type == ButtonPress || x.type == ButtonRelease) && x.xbutton.button == Button1) {
        mServerButton = x.type == ButtonPress ? 1 : 2;
        mServerButtonMadeAt = made;
    }
#else
    (void)event;
#endif
}

void KaHostView::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // The close box of the last window (SIGINT and SIGTERM too, unless
        // KaQuitSignals has them).
        mQuitRequested = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.button != SDL_BUTTON_LEFT)
            break;
        // A click with Control or Alt held is not the game's: not even the
        // pointer's position is passed on.
        if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) != 0)
            break;
        KaInputMgr* input = inputMgr.get();
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The server's time when it gave one for this change, else SDL's
        // (another window system, or events SDL made itself).
        const bool byServer = mServerButton == (down ? 1 : 2);
        unsigned long long made
            = byServer ? mServerButtonMadeAt : madeAt(input->clockTime(), SDL_GetTicks(), event.button.timestamp);
        mServerButton = 0;
        const long long sinceValidation = mFrameLogInterval ? KaButtonLayout::timeFromLastValidation() : 0;
        // Read before the click is handed over: the buttons' handlers may
        // take long (a confirmation that starts a game), and that is no
        // time the click waited to be read.
        const unsigned long long readAt = mFrameLogInterval ? input->clockTime() : 0;
        input->setMouseRawPosition(toDrawable(event.button.x, event.button.y), 0);
        input->setMouseLeft(down, 0, made);
        // For the scripts that measure the program (with the frame lines):
        // each click read, whose time placed it and how long after the last
        // validation it came, so that a click the buttons let pass without
        // a word is explained. Written at the frame's end, after what the
        // frame made of it.
        if (mFrameLogInterval && !down) {
            char line[200];
            std::snprintf(line, sizeof line,
                "[KaHostView] click released %llu ms before it was read, by %s time, %lld ms after the last "
                "validation\n",
                made < readAt ? (readAt - made) / 1000 : 0, byServer ? "the server's" : "SDL's", sinceValidation);
            mClickLines += line;
        }
        break;
    }
    case SDL_SYSWMEVENT:
        noteSystemEvent(event);
        break;
    case SDL_MOUSEMOTION:
        inputMgr.get()->setMouseRawPosition(toDrawable(event.motion.x, event.motion.y), 0);
        break;
    case SDL_KEYDOWN: {
        if (event.key.repeat)
            break;
        const SDL_Keycode key = event.key.keysym.sym;
        const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
        if (key == SDLK_F11 || (enter && (event.key.keysym.mod & KMOD_ALT) != 0))
            toggleFullScreen();
        break;
    }
    case SDL_WINDOWEVENT:
        // The size the window really got (a window manager may refuse or
        // adjust a wish): clicks later in this batch already map onto it.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && mStarted && !mTerminated && !mNative.hidden()) {
            keepMinimumSize();
            followDrawableSize();
        }
        break;
    default:
        break;
    }
}

bool KaHostView::frame()
{
    // Only scripts that measure the program ask for frame lines: the clock
    // reads stay out of ordinary runs.
    const bool timed = mFrameLogInterval != 0;
    const unsigned long long wallStart = timed ? kaWallMicroseconds() : 0;
    const unsigned long long cpuStart = timed ? kaThreadCpuMicroseconds() : 0;
    mCoreKeeper.frameStarted();
    KaQuitSignals::alive();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
    if (KaQuitSignals::requested()) {
        KaQuitSignals::ending();
        mQuitRequested = true;
    }
    if (mQuitRequested)
        return false;
    // A minimised window has nothing to draw into: the main window never
    // takes a zero size, and the game waits for the window to come back.
    if (!mNative.hidden()) {
        followDrawableSize();
        retakeBuffersIfResized();
        if (mFixedStep)
            mFixedClock.step();
        mHooks.nextFrame();
        KaQuitSignals::alive();
        const unsigned long long wallWorked = timed ? kaWallMicroseconds() : 0;
        if (timed) {
            mWorkWall += wallWorked - wallStart;
            mWorkCpu += kaThreadCpuMicroseconds() - cpuStart;
        }
        SDL_GL_SwapWindow(mNative.window());
        // Counted with the swap: the driver's look at the window for the
        // next frame, made while the X server is still awake from the swap.
        renderer.get()->takeWindowBuffers();
        mBuffersTaken = true;
        mBuffersTakenSize = mNative.drawableSize();
        ++mFramesRun;
        if (timed) {
            const unsigned long long wallEnd = kaWallMicroseconds();
            mSwapWall += wallEnd - wallWorked;
            if (wallEnd - wallStart > mLongestFrame)
                mLongestFrame = wallEnd - wallStart;
            if (mFramesRun == 1)
                KaPrintf("[KaHostView] first frame\n");
        }
        if (mFrameLogInterval && mFramesRun % mFrameLogInterval == 0) {
            KaPrintf("[KaHostView] frame %llu\n", mFramesRun);
            // Totals since the start, so that a script takes the difference
            // between any two lines; the longest frame is this interval's.
            KaPrintf("[KaHostView] work %llu frames: %llu us wall, %llu us thread CPU, %llu us swap, %llu us process "
                     "CPU, longest frame %llu us\n",
                mFramesRun, mWorkWall, mWorkCpu, mSwapWall, kaProcessCpuMicroseconds(), mLongestFrame);
            mLongestFrame = 0;
            KaPrintf("[KaHostView] core kept %lu times, let go %lu times, now %d\n", mCoreKeeper.keeps(),
                mCoreKeeper.releases(), mCoreKeeper.core());
        }
    }
    if (!mClickLines.empty()) {
        KaPrintf("%s", mClickLines.c_str());
        mClickLines.clear();
    }
    if (mainWindow.get()->closeRequested())
        return false;
    mCoreKeeper.frameEnded();
    mPacer.waitNextFrame();
    return true;
}

void KaHostView::terminate()
{
    if (!mStarted || mTerminated)
        return;
    mTerminated = true;
    mCoreKeeper.release();
    mHooks.destroy();
    mainWindow.get()->setNativeWindow(nullptr);
    mNative.setCursorVisible(true);
    if (mFixedStep) {
        KaTimer::setClock(nullptr);
        inputMgr.get()->setClock(nullptr);
    }
}

void KaHostView::finishPreparing()
{
    if (mPreparing.joinable())
        mPreparing.join();
}

int KaHostView::run(const KaHostSettings& settings)
{
    if (!open(settings)) {
        finishPreparing();
        return 1;
    }
    if (!start()) {
        terminate();
        return 1;
    }
    while (frame()) {
    }
    terminate();
    return 0;
}
