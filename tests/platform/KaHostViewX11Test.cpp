#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gui/KaMainWindow.h"
#include "engine/input/KaInputMgr.h"
#include "engine/input/KaScreen.h"
#include "platform/KaHostView.h"

// Xlib's macros (None, Status...) last, after every engine header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

// The host on a real X server, where Mesa's software driver takes the
// window's buffers from the server: the host has the driver take them right
// after each swap, so a change of the window's size before the next frame
// must still reach that frame.
namespace {

// Xvfb on a display of its choosing, for one test; none when the program is
// not installed.
class VirtualXServer {
public:
    ~VirtualXServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        // No reset when the last client leaves: a test that opens the host
        // again would otherwise find the server refusing connections while
        // it resets, for as long as a busy machine makes that last.
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-noreset", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            mPid = 0;
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it listens.
        std::string number;
        pollfd wait { fds[0], POLLIN, 0 };
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        mDisplay = ":" + number;
        return true;
    }
    const std::string& display() const { return mDisplay; }

private:
    pid_t mPid = 0;
    std::string mDisplay;
};

// Each frame clears the window to the next of three colours, so that a
// frame is told from the one before.
const unsigned long frameColours[] = { 0xff0000, 0x00ff00, 0x0000ff };
int framesDrawn = 0;

void nothing() { }
bool clearToNextColour()
{
    const unsigned long colour = frameColours[framesDrawn++ % 3];
    glClearColor(static_cast<float>((colour >> 16) & 0xff) / 255.0f, static_cast<float>((colour >> 8) & 0xff) / 255.0f,
        static_cast<float>(colour & 0xff) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

const KaHostHooks clearingHooks = { nothing, nothing, clearToNextColour, nothing, nullptr };

// A game whose options ask for another size than the window opened at, and
// what GL says when it is created.
KaVector2s32 sizeInOptions;
bool contextAtConfigure = false;
GLint viewportAtCreate[4] = { 0, 0, 0, 0 };
void sizeFromOptions()
{
    contextAtConfigure = SDL_GL_GetCurrentContext() != nullptr;
    mainWindow.get()->setSize(
        KaVector3f32(static_cast<float>(sizeInOptions.x), static_cast<float>(sizeInOptions.y), 0.0f));
}
void readViewport() { glGetIntegerv(GL_VIEWPORT, viewportAtCreate); }
const KaHostHooks sizingHooks = { sizeFromOptions, readViewport, clearToNextColour, nothing, nullptr };

class KaHostViewX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        remember("DISPLAY", display);
        remember("SDL_VIDEODRIVER", driver);
        remember("DBUS_SESSION_BUS_ADDRESS", bus);
        remember("XCOMPOSEFILE", composeFile);
        if (!server.start())
            GTEST_SKIP() << "no Xvfb to run the host on";
        setenv("DISPLAY", server.display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        // No session bus: D-Bus would start one through the new X server, and
        // leaks a buffer doing it.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        framesDrawn = 0;
    }
    void TearDown() override
    {
        restore("DISPLAY", display);
        restore("SDL_VIDEODRIVER", driver);
        restore("DBUS_SESSION_BUS_ADDRESS", bus);
        restore("XCOMPOSEFILE", composeFile);
        mainWindow.destroy();
        inputMgr.destroy();
        defaultScreen.destroy();
    }
    static void remember(const char* name, std::string& value)
    {
        const char* set = std::getenv(name);
        value = set ? set : "\n";
    }
    static void restore(const char* name, const std::string& value)
    {
        if (value == "\n")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }

    VirtualXServer server;
    std::string display;
    std::string driver;
    std::string bus;
    std::string composeFile;
};

// The window every test opens, before the game's options size it.
KaHostSettings smallWindow()
{
    KaHostSettings settings;
    settings.title = "Host X11 Test";
    settings.width = 320;
    settings.height = 200;
    return settings;
}

// The window's pixels on the server that differ from COLOUR, and its size.
int pixelsNotOf(Display* display, Window window, unsigned long colour, int& width, int& height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return -1;
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
        AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wrong += (XGetPixel(image, x, y) & 0xffffff) != colour;
    XDestroyImage(image);
    return wrong;
}

// Runs xdotool on the test's server (DISPLAY): input made by the server
// itself, stamped with its own time. False when it cannot be run or fails.
bool xdotool(std::initializer_list<std::string> arguments)
{
    std::vector<std::string> words { "xdotool" };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

TEST_F(KaHostViewX11Test, TheFrameAfterAChangeOfSizeFillsTheWholeWindow)
{
    KaHostView host(clearingHooks);
    ASSERT_TRUE(host.open(smallWindow()));
    host.start();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host.window(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* sdlDisplay = info.info.x11.display;
    const Window window = info.info.x11.window;
    // Another client, as a window manager would resize the window.
    Display* other = XOpenDisplay(server.display().c_str());
    ASSERT_NE(other, nullptr);

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "nothing changes", [] {} },
        { "the program makes the window larger", [&] { SDL_SetWindowSize(host.window(), 400, 300); } },
        { "and smaller", [&] { SDL_SetWindowSize(host.window(), 200, 150); } },
        { "nothing changes again", [] {} },
        // No window manager: the window covers the screen by itself.
        { "full screen", [&] { host.toggleFullScreen(); } },
        { "back to a window", [&] { host.toggleFullScreen(); } },
        { "another client resizes the window",
            [&] {
                XResizeWindow(other, window, 333, 222);
                XSync(other, False);
                // The server's notice of it is with SDL's connection before
                // the frame reads its events.
                XSync(sdlDisplay, False);
            } },
        { "a change and its undoing between two frames",
            [&] {
                SDL_SetWindowSize(host.window(), 500, 400);
                SDL_SetWindowSize(host.window(), 333, 222);
            } },
    };
    // Two frames first: the buffers taken after a swap serve from then on.
    ASSERT_TRUE(host.frame());
    ASSERT_TRUE(host.frame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame == 0 ? "the first frame after it" : "the next one");
            const unsigned long colour = frameColours[framesDrawn % 3];
            ASSERT_TRUE(host.frame());
            int width = 0;
            int height = 0;
            // The swap is complete on the server when the frame returns.
            EXPECT_EQ(pixelsNotOf(sdlDisplay, window, colour, width, height), 0);
            const KaVector2s32 drawable = host.nativeWindow().drawableSize();
            EXPECT_EQ(drawable, KaVector2s32(width, height));
        }
    }
    XCloseDisplay(other);
}

// The driver takes the window's buffers, at the window's size then, when the
// context is first made current (the viewport it starts with tells that
// size), and takes them again at the first swap after a change: the
// context is made once the options have sized the window, and the first
// frame fills the window at that size.
TEST_F(KaHostViewX11Test, TheContextIsMadeAtTheSizeTheOptionsAskFor)
{
    const KaVector2s32 sizes[] = { KaVector2s32(400, 300), KaVector2s32(200, 150), KaVector2s32(320, 200) };
    for (const KaVector2s32& size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        sizeInOptions = size;
        contextAtConfigure = true;
        std::fill(std::begin(viewportAtCreate), std::end(viewportAtCreate), 0);
        {
            KaHostView host(sizingHooks);
            ASSERT_TRUE(host.open(smallWindow()));
            ASSERT_TRUE(host.start());
            EXPECT_FALSE(contextAtConfigure);
            EXPECT_EQ(viewportAtCreate[0], 0);
            EXPECT_EQ(viewportAtCreate[1], 0);
            EXPECT_EQ(viewportAtCreate[2], size.x);
            EXPECT_EQ(viewportAtCreate[3], size.y);
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(host.window(), &info));
            const unsigned long colour = frameColours[framesDrawn % 3];
            ASSERT_TRUE(host.frame());
            int width = 0;
            int height = 0;
            EXPECT_EQ(pixelsNotOf(info.info.x11.display, info.info.x11.window, colour, width, height), 0);
            EXPECT_EQ(KaVector2s32(width, height), size);
            host.terminate();
        }
        // Each run as the program's only one.
        mainWindow.destroy();
        inputMgr.destroy();
        defaultScreen.destroy();
    }
}

// The compose rules only serve typed text, which the game never reads: the
// host opens the window without the locale's (half a megabyte of heap), but
// a file the player names is theirs, and an unreadable one is no failure.
TEST_F(KaHostViewX11Test, TheWindowOpensWithoutTheLocalesComposeRules)
{
    struct Case {
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        { nullptr, "/dev/null" },
        { "", "/dev/null" },
        { "/nonexistent/Compose", "/nonexistent/Compose" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "(unset)");
        if (c.set)
            setenv("XCOMPOSEFILE", c.set, 1);
        else
            unsetenv("XCOMPOSEFILE");
        {
            KaHostView host(clearingHooks);
            ASSERT_TRUE(host.open(smallWindow()));
            const char* now = std::getenv("XCOMPOSEFILE");
            ASSERT_NE(now, nullptr);
            EXPECT_STREQ(now, c.expected);
            ASSERT_TRUE(host.start());
            ASSERT_TRUE(host.frame());
            host.terminate();
        }
        mainWindow.destroy();
        inputMgr.destroy();
        defaultScreen.destroy();
    }
}

// A click is judged by when the player made it, as the X server stamped it,
// not by when the program read it: a press made before the last frame and
// read in the stall that followed is taken, and one made during a stall and
// read only after the frame that ended it is refused (SDL's own stamps, the
// time of reading, would judge both the other way). The presses come from
// the server (xdotool), and the stalls are the test's: no events are read
// and, for the stall, no frames run. The server's clock is learnt from
// clicks read at once; how soon they were read bounds how late a press may
// be placed, and the waits are made longer by that much.
TEST_F(KaHostViewX11Test, ClicksAreJudgedByTheTimeTheServerGaveThem)
{
    if (!xdotool({ "version" }))
        GTEST_SKIP() << "no xdotool to press the server's buttons with";
    KaHostView host(clearingHooks);
    ASSERT_TRUE(host.open(smallWindow()));
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(host.frame());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host.window(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* sdlDisplay = info.info.x11.display;
    const std::string window = std::to_string(info.info.x11.window);
    KaInputMgr* input = inputMgr.get();
    const auto now = [input] { return input->clockTime(); };
    // What the server sent is with SDL's connection, then handed over.
    const auto handOver = [&] {
        XSync(sdlDisplay, False);
        SDL_Event event;
        while (SDL_PollEvent(&event))
            host.handleEvent(event);
    };
    const auto waitUntil = [&](unsigned long long until) {
        while (now() < until)
            SDL_Delay(5);
    };

    // The pointer into the window, where its clicks go.
    ASSERT_TRUE(xdotool({ "mousemove", "--window", window, "50", "50" }));
    handOver();
    // Clicks until one was read within 50 ms of being sent, or 20 of them
    // (a busy machine may start no program that soon): the soonest read
    // bounds how late the host may place a press after it was made. (SDL
    // takes the pointer's moves from the input extension, whose events it
    // hands over without their times: clicks are what the host learns the
    // server's clock from.)
    unsigned long long readWithin = ~0ULL;
    for (int click = 0; click < 20 && readWithin > 50000; ++click) {
        const unsigned long long sent = now();
        ASSERT_TRUE(xdotool({ "click", "1" }));
        handOver();
        readWithin = std::min(readWithin, now() - sent);
    }
    // The server's milliseconds and SDL's, on either side.
    const unsigned long long latest = readWithin + 3000;

    const auto release = [&] {
        ASSERT_TRUE(xdotool({ "mouseup", "1" }));
        handOver();
        input->update();
        ASSERT_FALSE(input->getMouseLeft(0));
    };

    // Made before the last frame: frames run (unread, the press waits)
    // until it lies behind them; a run whose frames the machine did not
    // keep (a gap that counts as a stall) is played again.
    bool kept = false;
    for (int attempt = 0; attempt < 50 && !kept; ++attempt) {
        // Each frame's gap as the input manager sees it lies within what
        // the clock read before the frame before and after this one.
        unsigned long long previous = now();
        input->update();
        ASSERT_TRUE(xdotool({ "mousedown", "1" }));
        XSync(sdlDisplay, False);
        const unsigned long long behind = now() + latest;
        kept = true;
        unsigned long long frameAt = 0;
        do {
            SDL_Delay(1);
            frameAt = now();
            input->update();
            kept = kept && now() - previous < 190000;
            previous = frameAt;
        } while (frameAt < behind);
        waitUntil(now() + 300000);
        handOver();
        ASSERT_TRUE(input->getMouseLeft(0));
        if (kept) {
            EXPECT_FALSE(input->clickMadeDuringFreeze(0)) << "a press made before the last frame, read in a stall";
        }
        release();
    }
    EXPECT_TRUE(kept) << "the machine never ran the frames 190 ms apart at most, in 50 tries";

    // Made during a stall, read after the frame that ended it.
    input->update();
    const unsigned long long stallFrom = now();
    waitUntil(stallFrom + 5000);
    ASSERT_TRUE(xdotool({ "mousedown", "1" }));
    XSync(sdlDisplay, False);
    waitUntil(std::max(stallFrom + 300000, now() + latest));
    input->update();
    handOver();
    ASSERT_TRUE(input->getMouseLeft(0));
    EXPECT_TRUE(input->clickMadeDuringFreeze(0)) << "a press made during a stall, read after it";
    release();
}
