#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaIClock.h"
#include "engine/input/KaInputMgr.h"
#include "engine/input/KaScreen.h"

namespace {

class KaManualClock : public KaIClock {
public:
    unsigned long long microseconds() override { return mNow; }
    void advance(unsigned long long microseconds) { mNow += microseconds; }

    unsigned long long mNow = 5000000000ULL;
};

typedef std::vector<std::string> Log;

// Listens to every pointer signal of a manager and writes what it hears, in
// order. The any-pointer button handlers answer `handled`.
class Recorder {
public:
    explicit Recorder(KaInputMgr& input)
    {
        input.onAnyMouseLeftDown().add(this, &Recorder::anyDown);
        input.onAnyMouseLeftUp().add(this, &Recorder::anyUp);
        input.onDefaultMouseLeftDown().add(this, &Recorder::defaultDown);
        input.onDefaultMouseLeftUp().add(this, &Recorder::defaultUp);
        input.onAnyMousePositionChanged().add(this, &Recorder::anyMove);
        input.onDefaultMousePositionChanged().add(this, &Recorder::defaultMove);
    }

    bool anyDown(unsigned int id) { return note("any-down " + std::to_string(id), handled); }
    bool anyUp(unsigned int id) { return note("any-up " + std::to_string(id), handled); }
    bool defaultDown() { return note("default-down", false); }
    bool defaultUp() { return note("default-up", false); }
    bool anyMove(unsigned int id) { return note("any-move " + std::to_string(id), handledMove); }
    bool defaultMove() { return note("default-move", false); }

    Log log;
    bool handled = false;
    bool handledMove = false;

private:
    bool note(const std::string& entry, bool answer)
    {
        log.push_back(entry);
        return answer;
    }
};

struct KeyRecorder {
    std::vector<int> released;
    bool onKey(KaKey& key)
    {
        released.push_back(key);
        return false;
    }
};

// A manager on a hand-moved clock, with the default screen 768 pixels high.
class KaInputMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSavedScreenSize = defaultScreen.get()->getSize();
        defaultScreen.get()->setSize(KaVector3f32(1024.0f, 768.0f, 100.0f));
        input.setClock(&clock);
        input.initialize();
    }

    void TearDown() override { defaultScreen.get()->setSize(mSavedScreenSize); }

    // One move after the given pause, through the transformed entry.
    void moveAfter(unsigned long long microseconds, int x, int y)
    {
        clock.advance(microseconds);
        input.setMousePosition(KaVector2s32(x, y), 0);
    }

    KaManualClock clock;
    KaInputMgr input;

private:
    KaVector3f32 mSavedScreenSize;
};

} // namespace

TEST_F(KaInputMgrTest, InitializeGivesOneIdlePointerAndTheIdentityTransform)
{
    EXPECT_EQ(input.pointerCount(), 1u);
    EXPECT_FALSE(input.getMouseLeft(0));
    EXPECT_EQ(input.mousePosition(0), KaVector2s32(0, 0));
    EXPECT_EQ(input.getScale(), KaVector3f32(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(input.buttonsAccepted());
    EXPECT_FALSE(input.isBlocked());
    EXPECT_EQ(input.timeFromLastFreez(), 0);

    // initialize() brings a used manager back to that state.
    input.setMouseLeft(true, 0);
    input.setMousePosition(KaVector2s32(5, 6), 0);
    input.setScale(KaVector3f32(2.0f, 2.0f, 2.0f));
    input.setBlocked(true);
    input.initialize();
    EXPECT_FALSE(input.getMouseLeft(0));
    EXPECT_EQ(input.mousePosition(0), KaVector2s32(0, 0));
    EXPECT_EQ(input.getScale(), KaVector3f32(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(input.isBlocked());
}

TEST_F(KaInputMgrTest, ButtonEventsGoToTheAnyPointerSignalFirstAndToTheDefaultOneWhenUnhandled)
{
    enum Op { Press, Release, ForcePress, ForceRelease, Block, Unblock, RefuseButtons };
    struct Case {
        const char* name;
        bool handled;
        std::vector<Op> ops;
        Log expected;
        bool pressedAfter;
    };
    const Case cases[] = {
        { "press", false, { Press }, { "any-down 0", "default-down" }, true },
        { "press handled by a GUI element", true, { Press }, { "any-down 0" }, true },
        { "press then release", false, { Press, Release }, { "any-down 0", "default-down", "any-up 0", "default-up" },
            false },
        { "release handled", true, { Press, Release }, { "any-down 0", "any-up 0" }, false },
        { "two presses emit one", false, { Press, Press }, { "any-down 0", "default-down" }, true },
        { "release while up emits nothing", false, { Release }, {}, false },
        // A forced release is reported at once; the physical release that
        // follows only clears the mark, and the next press is reported.
        { "forced release, then the button comes up", false, { Press, ForceRelease, Release, Press },
            { "any-down 0", "default-down", "any-up 0", "default-up", "any-down 0", "default-down" }, true },
        // While the mark is set a changed state is swallowed.
        { "press swallowed while forced", false, { Press, ForceRelease, Press },
            { "any-down 0", "default-down", "any-up 0", "default-up" }, false },
        { "forced press then the physical press", false, { ForcePress, Press, Release },
            { "any-down 0", "default-down", "any-up 0", "default-up" }, false },
        { "blocked", false, { Block, Press, ForcePress }, {}, false },
        { "a force while blocked leaves no mark", false, { Block, ForcePress, Unblock, Press },
            { "any-down 0", "default-down" }, true },
        { "buttons refused", false, { RefuseButtons, Press, ForcePress }, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaInputMgr manager;
        Recorder recorder(manager);
        recorder.handled = c.handled;
        for (Op op : c.ops) {
            switch (op) {
            case Press:
                manager.setMouseLeft(true, 0);
                break;
            case Release:
                manager.setMouseLeft(false, 0);
                break;
            case ForcePress:
                manager.forceMouseLeft(true, 0);
                break;
            case ForceRelease:
                manager.forceMouseLeft(false, 0);
                break;
            case Block:
                manager.setBlocked(true);
                break;
            case Unblock:
                manager.setBlocked(false);
                break;
            case RefuseButtons:
                manager.setButtonsAccepted(false);
                break;
            }
        }
        EXPECT_EQ(recorder.log, c.expected);
        EXPECT_EQ(manager.getMouseLeft(0), c.pressedAfter);
    }
}

TEST_F(KaInputMgrTest, AHandlerThatReturnsTrueHidesThePressFromLowerPrioritiesAndTheDefaultSignal)
{
    // A GUI element at z 5 is offered the click before the game, which
    // listens at -10000; the default signal comes last, and only for a click
    // nobody took.
    struct Listener {
        Log* log;
        std::string name;
        bool answer;
        bool onDown(unsigned int)
        {
            log->push_back(name);
            return answer;
        }
        bool onDefault()
        {
            log->push_back(name);
            return false;
        }
    };
    for (bool buttonTakesIt : { true, false }) {
        KaInputMgr manager;
        Log log;
        Listener game { &log, "game", false };
        Listener button { &log, "button", buttonTakesIt };
        Listener fallback { &log, "default", false };
        manager.onAnyMouseLeftDown().add(&game, &Listener::onDown, -10000.0f);
        manager.onAnyMouseLeftDown().add(&button, &Listener::onDown, 5.0f);
        manager.onDefaultMouseLeftDown().add(&fallback, &Listener::onDefault);
        manager.setMouseLeft(true, 0);
        EXPECT_EQ(log, buttonTakesIt ? Log({ "button" }) : Log({ "button", "game", "default" }));
    }
}

TEST_F(KaInputMgrTest, RawPositionsAreFlippedAgainstTheScreenHeightAndTransformed)
{
    struct Case {
        const char* name;
        float screenHeight;
        KaVector3f32 scale;
        float degrees;
        KaVector2s32 translation;
        KaVector2s32 raw;
        KaVector2s32 expected;
    };
    const KaVector3f32 unit(1.0f, 1.0f, 1.0f);
    const Case cases[] = {
        { "identity", 768.0f, unit, 0.0f, KaVector2s32(0, 0), KaVector2s32(100, 100), KaVector2s32(100, 668) },
        { "height truncated", 768.9f, unit, 0.0f, KaVector2s32(0, 0), KaVector2s32(100, 100), KaVector2s32(100, 668) },
        { "top left corner", 768.0f, unit, 0.0f, KaVector2s32(0, 0), KaVector2s32(0, 0), KaVector2s32(0, 768) },
        { "no screen size yet", 0.0f, unit, 0.0f, KaVector2s32(0, 0), KaVector2s32(7, 100), KaVector2s32(7, -100) },
        { "scale, truncated toward zero", 768.0f, KaVector3f32(0.5f, 1.5f, 1.0f), 0.0f, KaVector2s32(0, 0),
            KaVector2s32(101, 767), KaVector2s32(50, 1) },
        { "translation after scale", 768.0f, KaVector3f32(2.0f, 3.0f, 1.0f), 0.0f, KaVector2s32(10, 20),
            KaVector2s32(5, 758), KaVector2s32(20, 50) },
        // The engine's rotations turn clockwise for a positive angle (its
        // quaternion matrices are transposed): (x, y) becomes (-x, -y) at
        // 180 degrees, about the origin, before the translation.
        { "half turn", 768.0f, unit, 180.0f, KaVector2s32(0, 0), KaVector2s32(30, 668), KaVector2s32(-30, -100) },
        { "half turn then translation", 768.0f, unit, 180.0f, KaVector2s32(1000, 500), KaVector2s32(30, 668),
            KaVector2s32(970, 400) },
        // (100, -30) in exact arithmetic; the single-precision quarter turn
        // lands a hair inside both, and truncation keeps the inner pixel.
        { "quarter turn", 768.0f, unit, 90.0f, KaVector2s32(0, 0), KaVector2s32(30, 668), KaVector2s32(99, -29) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaultScreen.get()->setSize(KaVector3f32(1024.0f, c.screenHeight, 100.0f));
        KaInputMgr manager;
        manager.setScale(c.scale);
        manager.setRotation(c.degrees);
        manager.setTranslation(c.translation);
        manager.setMouseRawPosition(c.raw, 0);
        EXPECT_EQ(manager.mouseRawPosition(0), c.raw);
        const KaVector2s32 got = manager.mousePosition(0);
        EXPECT_EQ(got, c.expected) << "got (" << got.x << ", " << got.y << ")";
    }
}

TEST_F(KaInputMgrTest, PositionChangesEmitOnceInOrderAndTrackTheOldPosition)
{
    Recorder recorder(input);
    // A handled move still reaches the default signal.
    recorder.handledMove = true;

    input.setMouseRawPosition(KaVector2s32(10, 758), 0);
    EXPECT_EQ(input.mousePosition(0), KaVector2s32(10, 10));
    EXPECT_EQ(input.mouseOldPosition(0), KaVector2s32(0, 0));
    EXPECT_EQ(recorder.log, Log({ "any-move 0", "default-move" }));

    recorder.log.clear();
    input.setMouseRawPosition(KaVector2s32(10, 758), 0);
    input.setMousePosition(KaVector2s32(10, 10), 0);
    EXPECT_TRUE(recorder.log.empty()) << "the same position again is no change";

    input.setMousePosition(static_cast<unsigned short>(20), static_cast<unsigned short>(25), 0);
    EXPECT_EQ(input.mousePosition(0), KaVector2s32(20, 25));
    EXPECT_EQ(input.mouseOldPosition(0), KaVector2s32(10, 10));

    // After a release the next move starts the old position afresh.
    input.setMouseLeft(true, 0);
    input.setMouseLeft(false, 0);
    input.setMousePosition(KaVector2s32(30, 35), 0);
    EXPECT_EQ(input.mouseOldPosition(0), KaVector2s32(30, 35));
    input.setMousePosition(KaVector2s32(40, 45), 0);
    EXPECT_EQ(input.mouseOldPosition(0), KaVector2s32(30, 35));
}

TEST_F(KaInputMgrTest, BlockedInputKeepsTheRawPositionOnly)
{
    Recorder recorder(input);
    input.setBlocked(true);
    input.setMouseRawPosition(KaVector2s32(10, 758), 0);
    input.setMousePosition(KaVector2s32(3, 4), 0);
    input.setKey(KaKeyEnter, true);
    EXPECT_EQ(input.mouseRawPosition(0), KaVector2s32(10, 758));
    EXPECT_EQ(input.mousePosition(0), KaVector2s32(0, 0));
    EXPECT_FALSE(input.getKey(KaKeyEnter));
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(KaInputMgrTest, GetMousePositionCutsToSixteenBits)
{
    input.setMousePosition(KaVector2s32(70000, -5), 0);
    short x = 0;
    short y = 0;
    input.getMousePosition(x, y, 0);
    EXPECT_EQ(x, 4464);
    EXPECT_EQ(y, -5);
    short px = 0;
    short py = 0;
    input.getMousePosition(&px, &py, 0);
    EXPECT_EQ(px, 4464);
    EXPECT_EQ(py, -5);
}

TEST_F(KaInputMgrTest, KeysChangeStateAndReportReleasesOnly)
{
    KeyRecorder keys;
    input.onKeyReleased().add(&keys, &KeyRecorder::onKey);

    input.setKey(KaKeyEscape, true);
    EXPECT_TRUE(input.getKey(KaKeyEscape));
    EXPECT_TRUE(keys.released.empty()) << "a press emits nothing";
    input.setKey(KaKeyEscape, true);
    input.setKey(KaKeyEscape, false);
    input.setKey(KaKeyEscape, false);
    EXPECT_FALSE(input.getKey(KaKeyEscape));
    EXPECT_EQ(keys.released, std::vector<int>({ KaKeyEscape }));

    for (int code : { -1, 15, 1000 }) {
        input.setKey(static_cast<KaKey>(code), true);
        input.setKey(static_cast<KaKey>(code), false);
        EXPECT_FALSE(input.getKey(static_cast<KaKey>(code))) << code;
    }
    EXPECT_EQ(keys.released.size(), 1u) << "codes outside 0 to 14 are ignored";
    input.setKey(KaKeyDelete, true);
    EXPECT_TRUE(input.getKey(KaKeyDelete)) << "14 is a key";
}

TEST_F(KaInputMgrTest, MouseSpeedAveragesTheMovesWithinTheWindow)
{
    moveAfter(100000, 10, 0);
    moveAfter(100000, 30, 4);
    struct Case {
        float window;
        KaVector2s32 expected;
    };
    const Case cases[] = {
        // Only the newest move: 20 pixels in 0.1 s.
        { 0.05f, KaVector2s32(200, 40) },
        // Both moves, from (0, 0): 30 pixels in 0.2 s.
        { 0.15f, KaVector2s32(150, 20) },
        // The unwritten entries add no time and no distance.
        { 10.0f, KaVector2s32(150, 20) },
    };
    for (const Case& c : cases) {
        const KaVector2s32 got = input.mouseSpeed(c.window);
        EXPECT_EQ(got, c.expected) << "window " << c.window << " got (" << got.x << ", " << got.y << ")";
    }

    clock.advance(2000000);
    EXPECT_EQ(input.mouseSpeed(1.0f), KaVector2s32(0, 0)) << "resting longer than the window";
}

TEST_F(KaInputMgrTest, MouseSmoothPositionAveragesTheRecentPositions)
{
    moveAfter(100000, -10, 5);
    moveAfter(100000, -20, 5);
    EXPECT_EQ(input.mouseSmoothPosition(0, 0.15f), KaVector2s32(-15, 5));
    EXPECT_EQ(input.mouseSmoothPosition(0, 0.05f), KaVector2s32(-20, 5));
    // A wide window walks the whole ring: the 18 unwritten entries count as
    // (0, 0), and the integer division truncates toward zero.
    EXPECT_EQ(input.mouseSmoothPosition(0, 10.0f), KaVector2s32(-1, 0));
    // Any other pointer id reads pointer 0's position.
    EXPECT_EQ(input.mouseSmoothPosition(3, 0.15f), KaVector2s32(-20, 5));

    clock.advance(500000);
    EXPECT_EQ(input.mouseSmoothPosition(0, 0.15f), KaVector2s32(-20, 5)) << "at rest: the position itself";
}

TEST_F(KaInputMgrTest, FreezeTimerRestartsAfterALongFrame)
{
    struct Step {
        unsigned long long frame;
        long long expected;
    };
    const Step steps[] = {
        { 16000, 16 }, { 16000, 32 }, { 200000, 232 }, // exactly 0.2 s is not a freeze
        { 250000, 0 }, { 16000, 16 }, { 16500, 32 }, // 32.5 ms, truncated
    };
    for (const Step& step : steps) {
        clock.advance(step.frame);
        input.update();
        EXPECT_EQ(input.timeFromLastFreez(), step.expected) << "after a frame of " << step.frame;
    }
}

// A stall of 300 ms between two frames; each case hands a click over after
// it, its press and release stamped with when they were made, relative to
// the stall (frames every 16 ms before it, and the frame after it run).
TEST_F(KaInputMgrTest, ClicksAreJudgedByWhenTheyWereMadeAgainstTheLastStall)
{
    struct Case {
        const char* name;
        long long pressUs;
        long long releaseUs;
        bool frozen;
    };
    // Microseconds from the stall's end; the stall began at -300000.
    const Case cases[] = {
        { "pressed and released before the stall", -320000, -310000, false },
        { "pressed 1 us before the stall's start", -300001, -300001, false },
        { "pressed at the stall's start", -300000, 5000, true },
        { "made in the middle of the stall", -150000, -100000, true },
        { "pressed 1 us before the stall's end", -1, 50000, true },
        { "pressed before, released during the stall", -400000, -200000, true },
        { "pressed before, released 1 us before its end", -400000, -1, true },
        { "pressed at the stall's end", 0, 50000, false },
        { "made 100 ms after the stall", 100000, 150000, false },
        { "made 450 ms after the stall", 450000, 500000, false },
    };
    for (const Case& c : cases) {
        input.initialize();
        for (int i = 0; i < 5; ++i) {
            clock.advance(16000);
            input.update();
        }
        clock.advance(300000);
        const unsigned long long stallEnd = clock.mNow;
        input.update();
        // Handed over later, in a frame of a smooth run again.
        for (int i = 0; i < 40; ++i) {
            clock.advance(16000);
            input.update();
        }
        input.setMouseLeft(true, 0, stallEnd + c.pressUs);
        input.setMouseLeft(false, 0, stallEnd + c.releaseUs);
        EXPECT_EQ(input.clickMadeDuringFreeze(0), c.frozen) << c.name;
    }
}

// Clicks handed over before the frame after a stall has run (they waited
// in the queue behind it) count as made during it; the frame then keeps the
// stall, and what is handed over afterwards is made after it.
TEST_F(KaInputMgrTest, AStallNotYetClosedByAFrameHoldsWhatIsHandedOverNow)
{
    // Before the first frame the time since the start is no stall.
    clock.advance(1000000);
    input.setMouseLeft(true, 0);
    input.setMouseLeft(false, 0);
    EXPECT_FALSE(input.clickMadeDuringFreeze(0));

    clock.advance(16000);
    input.update();

    clock.advance(200000);
    input.setMouseLeft(true, 0);
    input.setMouseLeft(false, 0);
    EXPECT_FALSE(input.clickMadeDuringFreeze(0)) << "exactly 0.2 s is no stall";
    input.update();

    clock.advance(250000);
    input.setMouseLeft(true, 0);
    input.setMouseLeft(false, 0);
    EXPECT_TRUE(input.clickMadeDuringFreeze(0)) << "queued behind the stall";
    input.update();
    EXPECT_TRUE(input.clickMadeDuringFreeze(0)) << "a judged click keeps its mark";

    clock.advance(16000);
    input.setMouseLeft(true, 0);
    input.update();
    clock.advance(16000);
    input.setMouseLeft(false, 0);
    EXPECT_FALSE(input.clickMadeDuringFreeze(0)) << "made once frames came again";

    // Pressed before a stall, released behind it.
    input.setMouseLeft(true, 0);
    clock.advance(500000);
    input.setMouseLeft(false, 0);
    EXPECT_TRUE(input.clickMadeDuringFreeze(0));
    input.update();
    EXPECT_EQ(input.timeFromLastFreez(), 0);

    // Another clock: the frame times start again on its scale.
    KaManualClock other;
    other.mNow = 10;
    input.setClock(&other);
    input.setMouseLeft(true, 0);
    input.setMouseLeft(false, 0);
    EXPECT_FALSE(input.clickMadeDuringFreeze(0));
    input.setClock(&clock);
}

namespace {

// Frames at given gaps on the manager's hand clock, and clicks made between
// them, each judged as the host hands it over: the press at `pressAt`, the
// release 40 ms later (or at the frame, if sooner), both read when the gap
// ends, before the frame that ends it runs (the host reads its events
// first), and a second click made at the same point of the gap read after
// that frame.
class FrameRun {
public:
    FrameRun(KaInputMgr& input, KaManualClock& clock)
        : mInput(input)
        , mClock(clock)
    {
    }

    // One gap of `gap` microseconds ending on a frame; a click made at
    // `at` (0 to 1) of it when `clicked`. Counts the refused clicks.
    void frame(unsigned long long gap, bool clicked = false, double at = 0.5)
    {
        const unsigned long long from = mClock.mNow;
        mClock.advance(gap);
        const unsigned long long press = from + static_cast<unsigned long long>(static_cast<double>(gap) * at);
        const unsigned long long release = std::min(press + 40000, mClock.mNow);
        if (clicked)
            judge(press, release);
        mInput.update();
        if (clicked)
            judge(press, release);
    }

    // The rhythm's gaps in turn, from where it was left, until at least
    // `micros` have passed; a click in each gap when `clicked`, at a point
    // that moves along the gap from one to the next.
    void play(const std::vector<unsigned long long>& rhythm, unsigned long long micros, bool clicked = false)
    {
        for (unsigned long long played = 0; played < micros;) {
            const unsigned long long gap = rhythm[mBeat++ % rhythm.size()];
            frame(gap, clicked, (mBeat % 10) / 10.0 + 0.05);
            played += gap;
        }
    }

    int clicks = 0;
    int refused = 0;
    KaInputMgr::Stall lastStall = KaInputMgr::Stall();

private:
    void judge(unsigned long long press, unsigned long long release)
    {
        mInput.setMouseLeft(true, 0, press);
        mInput.setMouseLeft(false, 0, release);
        ++clicks;
        if (mInput.clickMadeDuringFreeze(0)) {
            ++refused;
            lastStall = mInput.clickStall(0);
        }
    }

    KaInputMgr& mInput;
    KaManualClock& mClock;
    unsigned long mBeat = 0;
};

// The gaps over which a program's frames run, each in turn, over and over,
// in microseconds.
typedef std::vector<unsigned long long> Rhythm;

// `count` gaps of `gap`, then one of `slow`.
Rhythm slowAfter(int count, unsigned long long gap, unsigned long long slow)
{
    Rhythm rhythm(static_cast<size_t>(count), gap);
    rhythm.push_back(slow);
    return rhythm;
}

const Rhythm kSixtyAFrame = { 16667 };
const Rhythm kFastAndSlowInTurn = slowAfter(1, 16667, 400000);
const Rhythm kSlowEveryThird = slowAfter(2, 16667, 300000);

} // namespace

// A program that draws steadily, however slowly, is not stalled between its
// frames: once it has shown its pace (a few frames), every click made
// between two frames is taken, wherever in the gap and whenever read.
TEST_F(KaInputMgrTest, SteadySlowPacesTakeEveryClickMadeBetweenFrames)
{
    const unsigned long long gaps[] = { 16667, 100000, 143000, 199999, 200001, 250000, 333333, 500000 };
    for (const unsigned long long gap : gaps) {
        input.initialize();
        FrameRun run(input, clock);
        // The first frame after the start, then the frames that give a pace.
        for (int i = 0; i < 8; ++i)
            run.frame(gap);
        const long long freezeAge = input.timeFromLastFreez();
        for (int i = 0; i < 40; ++i)
            run.frame(gap, true, (i % 10) / 10.0 + 0.05);
        EXPECT_EQ(run.refused, 0) << run.clicks << " clicks at frames of " << gap << " us";
        EXPECT_GE(input.timeFromLastFreez(), freezeAge + static_cast<long long>(40 * gap / 1000))
            << "no freeze among frames of " << gap << " us";
    }
}

// Before the program has shown a pace, a gap over 0.2 s is a stall.
TEST_F(KaInputMgrTest, BeforeAPaceIsKnownAGapOverAFifthOfASecondIsAStall)
{
    FrameRun run(input, clock);
    run.frame(16667);
    for (int i = 0; i < 5; ++i)
        run.frame(250000, true);
    EXPECT_EQ(run.refused, 10) << "the first five gaps of 250 ms, each click read before and after its frame";
    EXPECT_EQ(run.lastStall.pace, 0u);
    EXPECT_EQ(run.lastStall.threshold, 200000u);
    EXPECT_EQ(input.timeFromLastFreez(), 0);
    // Five gaps give a pace: the frames are the program's own.
    for (int i = 0; i < 10; ++i)
        run.frame(250000, true);
    EXPECT_EQ(run.refused, 10);

    // Frames on a clock that stands still spend no time: no rhythm either.
    input.initialize();
    FrameRun still(input, clock);
    for (int i = 0; i < 20; ++i)
        still.frame(0);
    still.frame(250000, true);
    EXPECT_EQ(still.refused, 2);
    EXPECT_EQ(still.lastStall.pace, 0u);
    EXPECT_EQ(still.lastStall.threshold, 200000u);
}

// Uneven frames of 120 to 290 ms, drawn from a fixed seed: every click made
// between them is taken once the first few frames are past.
TEST_F(KaInputMgrTest, UnevenSlowFramesTakeEveryClickMadeBetweenThem)
{
    std::mt19937 random(80);
    std::uniform_int_distribution<unsigned long long> gaps(120000, 290000);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    FrameRun run(input, clock);
    for (int i = 0; i < 8; ++i)
        run.frame(gaps(random));
    const long long freezeAge = input.timeFromLastFreez();
    unsigned long long played = 0;
    for (int i = 0; i < 300; ++i) {
        const unsigned long long gap = gaps(random);
        played += gap;
        run.frame(gap, true, where(random));
    }
    EXPECT_EQ(run.refused, 0) << "of " << run.clicks << " clicks";
    EXPECT_GE(input.timeFromLastFreez(), freezeAge + static_cast<long long>(played / 1000)) << "no freeze";
}

// Slow frames that come back every few frames are how the program runs: a
// click made in one of them is taken, however fast the frames between, and
// the freeze timer is not restarted by them.
TEST_F(KaInputMgrTest, UnevenRhythmsTakeEveryClickMadeInTheirSlowGaps)
{
    struct Case {
        const char* name;
        Rhythm rhythm;
        // From a fresh start: the first slow gaps are stalls, until the
        // rhythm has shown them more than once.
        unsigned long long learnt;
    };
    const Case cases[] = {
        { "fast and 400 ms frames in turn", kFastAndSlowInTurn, 4000000 },
        { "a 300 ms frame in every three", kSlowEveryThird, 4000000 },
        { "seven fast frames, then 350 ms", slowAfter(7, 16667, 350000), 4000000 },
        { "a 742 ms gap after every second of 50 ms frames", slowAfter(20, 50000, 742000), 6000000 },
        { "frames of 16 to 168 ms, and of 219 ms now and then",
            { 16000, 168000, 40000, 16000, 219000, 90000, 16000, 16000, 120000, 16000, 60000, 16000 }, 4000000 },
    };
    for (const Case& c : cases) {
        input.initialize();
        FrameRun run(input, clock);
        run.play(c.rhythm, c.learnt);
        const long long freezeAge = input.timeFromLastFreez();
        const int before = run.refused;
        run.play(c.rhythm, 8000000, true);
        EXPECT_EQ(run.refused - before, 0) << c.name << ": of " << run.clicks << " clicks";
        EXPECT_GE(input.timeFromLastFreez(), freezeAge + 8000) << c.name << ": a freeze among its frames";
    }
}

// A stall in the middle of a run, several times longer than anything in its
// rhythm: a click made in it is refused, at its very start, in its middle
// and just before its end, whether read before or after the frame that ends
// it, and the frames that follow take their clicks again. Each stall comes
// after more than the rhythm's window of ordinary frames.
TEST_F(KaInputMgrTest, AStallAmongFramesIsRefusedWhateverTheRhythm)
{
    struct Case {
        const char* name;
        Rhythm rhythm;
        unsigned long long stall;
        unsigned long long pace;
        unsigned long long threshold;
    };
    const Case cases[] = {
        { "400 ms at 60 frames a second", kSixtyAFrame, 400000, 16667, 200000 },
        { "1 s at 60 frames a second", kSixtyAFrame, 1000000, 16667, 200000 },
        { "3 s at 4 frames a second", { 250000 }, 3000000, 250000, 1000000 },
        { "1.5 s at 3 frames a second", { 333333 }, 1500000, 333333, 1333332 },
        { "1.5 s among frames of 0.3 s", { 300000 }, 1500000, 300000, 1200000 },
        { "3 s among fast and 400 ms frames in turn", kFastAndSlowInTurn, 3000000, 400000, 1600000 },
        { "2 s among a 300 ms frame in every three", kSlowEveryThird, 2000000, 300000, 1200000 },
        // More than half the time in the fast frames: the slow ones, common
        // but not the most, set the limit.
        { "1 s among fast frames and a 250 ms one after every twenty", slowAfter(20, 16667, 250000), 1000000, 16667,
            500000 },
        // More frames in the window than the ring holds.
        { "300 ms at a thousand frames a second", { 1000 }, 300000, 1000, 200000 },
    };
    for (const Case& c : cases) {
        input.initialize();
        FrameRun run(input, clock);
        run.play(c.rhythm, 4500000);
        const int before = run.refused;
        run.frame(c.stall, true, 0.5);
        EXPECT_EQ(run.refused - before, 2) << c.name;
        EXPECT_EQ(run.lastStall.gap, c.stall) << c.name;
        EXPECT_EQ(run.lastStall.pace, c.pace) << c.name;
        EXPECT_EQ(run.lastStall.threshold, c.threshold) << c.name;
        EXPECT_EQ(run.lastStall.madeBeforeEnd, c.stall / 2) << c.name;
        EXPECT_EQ(input.timeFromLastFreez(), 0) << c.name;
        run.play(c.rhythm, 4500000);
        run.frame(c.stall, true, 0.0);
        run.play(c.rhythm, 4500000);
        run.frame(c.stall, true, 0.99);
        EXPECT_EQ(run.refused - before, 6) << c.name;
        run.play(c.rhythm, 2000000, true);
        EXPECT_EQ(run.refused - before, 6) << c.name << ": the frames after the stalls";
    }
}

// A stall enters the rhythm only as the gap over which it became one: a
// single freeze does not make the next one look normal. But gaps that go on
// coming are the program's new rhythm, learnt within a few frames; and a
// rhythm left behind is forgotten after a few seconds.
TEST_F(KaInputMgrTest, TheRhythmLearnsWhatGoesOnAndNotASingleStall)
{
    // A freeze of 3 s among frames at 60 a second, one more second of
    // frames, then a freeze of 1 s: taken at its length, the first would
    // fill nearly half the window and the second would pass.
    {
        input.initialize();
        FrameRun run(input, clock);
        run.play(kSixtyAFrame, 4500000);
        run.frame(3000000, true);
        run.play(kSixtyAFrame, 1000000);
        run.frame(1000000, true);
        EXPECT_EQ(run.refused, 4) << "a freeze of 1 s a second after one of 3 s";
    }
    // The same among the first frames, when the stall would be most of the
    // little time known.
    {
        input.initialize();
        FrameRun run(input, clock);
        run.frame(16667);
        run.frame(1000000, true);
        for (int i = 0; i < 5; ++i)
            run.frame(16667);
        run.frame(300000, true);
        EXPECT_EQ(run.refused, 4) << "a stall of 300 ms five frames after the first, of 1 s";
        EXPECT_EQ(run.lastStall.threshold, 200000u);
    }
    // From 60 frames a second to 4, to 1, and to fast and 400 ms frames in
    // turn: only the first slow frames are stalls.
    struct Change {
        const char* name;
        Rhythm to;
        int mostRefused;
    };
    const Change changes[] = {
        { "to 4 frames a second", { 250000 }, 2 },
        { "to 1 frame a second", { 1000000 }, 4 },
        { "to fast and 400 ms frames in turn", kFastAndSlowInTurn, 2 },
    };
    for (const Change& c : changes) {
        input.initialize();
        FrameRun run(input, clock);
        run.play(kSixtyAFrame, 4500000);
        run.play(c.to, 6000000, true);
        EXPECT_GE(run.refused, 2) << c.name << ": the first slow frame is a stall";
        EXPECT_LE(run.refused, 2 * c.mostRefused) << c.name << ": not learnt within " << c.mostRefused << " frames";
        const int learnt = run.refused;
        run.play(c.to, 8000000, true);
        EXPECT_EQ(run.refused, learnt) << c.name << ": clicks at the learnt rhythm";
    }
    // Back to 60 frames a second after a slow rhythm: once the window has
    // passed, a gap of the old rhythm's length is a stall again.
    input.initialize();
    FrameRun back(input, clock);
    back.play(kFastAndSlowInTurn, 4500000);
    back.play(kSixtyAFrame, 4500000);
    back.frame(400000, true);
    EXPECT_EQ(back.refused, 2) << "a 400 ms gap 4.5 s after the slow frames ended";
}

// Rhythms of two or three gap lengths drawn from a fixed seed, each gap
// drawn at random from them, with freezes now and then. What the rule
// guarantees, whatever the draw: a click made in a gap no longer than gaps
// that filled a tenth of the last 4 s is taken; a click in a freeze longer
// than 0.2 s and than four times every length of the rhythm, coming when
// the last freeze is more than the window behind, is refused.
TEST_F(KaInputMgrTest, RandomRhythmsTakeTheirCommonGapsAndRefuseFreezesFarBeyondThem)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<unsigned long long> lengths(10000, 450000);
    std::uniform_int_distribution<int> kinds(2, 3);
    std::uniform_int_distribution<int> weights(1, 10);
    int commonClicks = 0;
    int freezes = 0;
    for (int trial = 0; trial < 60; ++trial) {
        Rhythm kindsOf;
        std::vector<int> weightOf;
        for (int k = kinds(random); k > 0; --k) {
            kindsOf.push_back(lengths(random));
            weightOf.push_back(weights(random));
        }
        std::discrete_distribution<int> pick(weightOf.begin(), weightOf.end());
        const unsigned long long longest = *std::max_element(kindsOf.begin(), kindsOf.end());
        const unsigned long long beyond = std::max(200000ULL, 4 * longest);
        std::uniform_int_distribution<unsigned long long> freezeLength(beyond + 1, beyond + 2000000);
        std::uniform_real_distribution<double> where(0.0, 1.0);

        input.initialize();
        FrameRun run(input, clock);
        // The gaps taken so far, with when each ended; freezes and refused
        // gaps are left out: they enter the rhythm shortened, if at all.
        // Only taken gaps count toward putting the last freeze behind.
        struct Taken {
            unsigned long long end;
            unsigned long long gap;
        };
        std::vector<Taken> taken;
        unsigned long long sinceFreeze = 0;
        const unsigned long long start = clock.mNow;
        while (clock.mNow - start < 20000000) {
            const bool warm = clock.mNow - start >= 8000000;
            if (warm && sinceFreeze > 4500000 && where(random) < 0.1) {
                const unsigned long long freeze = freezeLength(random);
                const int before = run.refused;
                run.frame(freeze, true, where(random));
                EXPECT_EQ(run.refused - before, 2)
                    << "trial " << trial << ": a freeze of " << freeze << " us among gaps of at most " << longest;
                EXPECT_EQ(input.timeFromLastFreez(), 0) << "trial " << trial;
                ++freezes;
                sinceFreeze = 0;
                continue;
            }
            const unsigned long long gap = kindsOf[pick(random)];
            const unsigned long long began = clock.mNow;
            unsigned long long common = 0;
            for (const Taken& t : taken)
                if (t.end + 4000000 > began && t.gap >= gap)
                    common += t.gap;
            const int before = run.refused;
            run.frame(gap, true, where(random));
            if (run.refused == before) {
                taken.push_back(Taken { clock.mNow, gap });
                sinceFreeze += gap;
            }
            if (warm && common * 10 >= 4000000) {
                ++commonClicks;
                EXPECT_EQ(run.refused, before) << "trial " << trial << ": a gap of " << gap << " us, gaps as long "
                                               << "filling " << common << " us of the last 4 s";
            }
        }
    }
    EXPECT_GT(commonClicks, 1000) << "too few clicks in common gaps for the draw to mean anything";
    EXPECT_GT(freezes, 30);
}

namespace {

// Frames of `frame` us for `between` us, then a gap of `gap` us with a click
// made at `at` (0 to 1) of it: one beat of a machine whose periodic task
// holds the program up now and then. The refusals of that click (two when
// it is refused: it is judged before and after the frame that ends the gap).
int gapAfterFrames(FrameRun& run, unsigned long long frame, unsigned long long between, unsigned long long gap,
    double at = 0.5)
{
    for (unsigned long long played = 0; played < between;) {
        const unsigned long long next = std::min(frame, between - played);
        run.frame(next);
        played += next;
    }
    const int before = run.refused;
    run.frame(gap, true, at);
    return run.refused - before;
}

} // namespace

// Hitches that keep coming every 2 to 3.5 s, whatever the frames between
// them: the first is a stall, and the clicks made in those that begin 15 s
// or more after the start are all taken (without the hitches' own record,
// a stall enters the rhythm at the 0.2 s it crossed, a twentieth of the
// window, and those that come back more than 2 s apart are never common).
// A freeze five times their length, where the next one would have come, is
// refused, over twice their length. Hitches close enough together to be
// common in the rhythm for a while still count as hitches that came back
// when a longer wait lets them out of it.
TEST_F(KaInputMgrTest, HitchesThatKeepComingAreTakenWithinFifteenSeconds)
{
    struct Case {
        const char* name;
        unsigned long long frame;
        unsigned long long hitch;
        // From the start of one hitch to the next, in turn.
        std::vector<unsigned long long> periods;
    };
    const Case cases[] = {
        { "1 s every 3 s at 60 frames a second", 16667, 1000000, { 3000000 } },
        { "1 s every 2.5 s at 60 frames a second", 16667, 1000000, { 2500000 } },
        { "250 ms every 2.2 s at 60 frames a second", 16667, 250000, { 2200000 } },
        { "250 ms every 2.5 s at 60 frames a second", 16667, 250000, { 2500000 } },
        { "400 ms every 3.5 s at 60 frames a second", 16667, 400000, { 3500000 } },
        { "600 ms every 3 s at 30 frames a second", 33333, 600000, { 3000000 } },
        { "250 ms every 2 s at 300 frames a second", 3333, 250000, { 2000000 } },
        { "300 ms every 3.5 s at 1,000 frames a second", 1000, 300000, { 3500000 } },
        { "750 ms every 2 s four times, then 3.5 s later, at 400 frames a second", 2500, 750000,
            { 2000000, 2000000, 2000000, 2000000, 3500000 } },
    };
    for (const Case& c : cases) {
        input.initialize();
        FrameRun run(input, clock);
        const unsigned long long start = clock.mNow;
        unsigned long beat = 0;
        EXPECT_EQ(gapAfterFrames(run, c.frame, c.periods[0] - c.hitch, c.hitch), 2)
            << c.name << ": the first hitch is a stall";
        int late = 0;
        int refused = 0;
        while (clock.mNow - start < 30000000) {
            const unsigned long long between = c.periods[++beat % c.periods.size()] - c.hitch;
            const bool learnt = clock.mNow + between - start >= 15000000;
            const int refusals = gapAfterFrames(run, c.frame, between, c.hitch);
            if (learnt) {
                ++late;
                refused += refusals / 2;
            }
        }
        EXPECT_EQ(refused, 0) << c.name << ": of " << late << " hitches begun after 15 s";
        EXPECT_EQ(gapAfterFrames(run, c.frame, c.periods[0] - c.hitch, 5 * c.hitch), 2)
            << c.name << ": a freeze of five hitches";
        // Hitches close enough to be common in the rhythm are learnt as such.
        EXPECT_TRUE(run.lastStall.source == KaInputMgr::LimitHitches || run.lastStall.source == KaInputMgr::LimitCommonGap)
            << c.name << ": " << run.lastStall.source;
        EXPECT_EQ(run.lastStall.basis, c.hitch) << c.name;
        EXPECT_EQ(run.lastStall.threshold, 2 * c.hitch) << c.name;
    }
}

// A slow machine's hitches are not all alike: one short hitch among long
// ones that keep coming does not make the long ones look like freezes (1 s
// hitches with one of 250 ms in every three, every 2.5 s, at 60 frames a
// second), while a freeze five times the long ones is still refused.
TEST_F(KaInputMgrTest, UnevenHitchesThatKeepComingAreTakenByTheLengthMostReach)
{
    const unsigned long long frame = 16667;
    const unsigned long long period = 2500000;
    const unsigned long long hitches[] = { 250000, 1000000, 1000000 };
    input.initialize();
    FrameRun run(input, clock);
    const unsigned long long start = clock.mNow;
    int late = 0;
    int refused = 0;
    for (unsigned long beat = 0; clock.mNow - start < 30000000; ++beat) {
        const unsigned long long hitch = hitches[beat % 3];
        const bool learnt = clock.mNow + period - hitch - start >= 15000000;
        const int refusals = gapAfterFrames(run, frame, period - hitch, hitch);
        if (learnt) {
            ++late;
            refused += refusals / 2;
        }
    }
    EXPECT_EQ(refused, 0) << "of " << late << " hitches begun after 15 s";
    EXPECT_EQ(gapAfterFrames(run, frame, period - 1000000, 5000000), 2) << "a freeze of five long hitches";
    EXPECT_TRUE(run.lastStall.source == KaInputMgr::LimitHitches || run.lastStall.source == KaInputMgr::LimitCommonGap)
        << run.lastStall.source;
    EXPECT_EQ(run.lastStall.basis, 1000000u);
}

// Stalls that do not keep coming are refused at the 0.2 s floor, however
// fast the frames: a lone 300 ms freeze at 60 frames a second; one of 300
// ms then one of 350 ms half a second later (at more than 256 frames a
// second the gaps kept span less than the rhythm's 4 s, and the first,
// entered at 0.2 s, must not be common in it); and a 1 s stall once the
// hitches of a second every 3 s have stopped for 5 s. While those hitches
// go on, a freeze of 5 s where one would come, then one of 3 s, are both
// refused over twice the hitches: the first does not make the second look
// normal.
TEST_F(KaInputMgrTest, StallsThatDoNotKeepComingAreRefusedAtAnyFrameRate)
{
    struct Case {
        const char* name;
        unsigned long long frame;
        // Hitches of 1 s every 3 s for 15 s first.
        bool hitchesFirst;
        // The frames' time before each stall, and its length, in turn.
        std::vector<unsigned long long> framesThenStall;
        unsigned long long threshold;
        KaInputMgr::LimitSource source;
    };
    const Case cases[] = {
        { "300 ms at 60 frames a second", 16667, false, { 6000000, 300000 }, 200000, KaInputMgr::LimitFloor },
        { "300 ms then 350 ms at 60 frames a second", 16667, false, { 6000000, 300000, 500000, 350000 }, 200000,
            KaInputMgr::LimitFloor },
        { "300 ms then 350 ms at 300 frames a second", 3333, false, { 6000000, 300000, 500000, 350000 }, 200000,
            KaInputMgr::LimitFloor },
        { "300 ms then 350 ms at 1,000 frames a second", 1000, false, { 6000000, 300000, 500000, 350000 }, 200000,
            KaInputMgr::LimitFloor },
        { "1 s, 5 s after hitches of 1 s every 3 s", 16667, true, { 5000000, 1000000 }, 200000,
            KaInputMgr::LimitFloor },
        { "5 s then 3 s among hitches of 1 s every 3 s", 16667, true, { 2000000, 5000000, 2000000, 3000000 }, 2000000,
            KaInputMgr::LimitHitches },
    };
    for (const Case& c : cases) {
        input.initialize();
        FrameRun run(input, clock);
        for (int i = 0; c.hitchesFirst && i < 5; ++i)
            gapAfterFrames(run, c.frame, 2000000, 1000000);
        for (size_t i = 0; i + 1 < c.framesThenStall.size(); i += 2) {
            const unsigned long long stall = c.framesThenStall[i + 1];
            EXPECT_EQ(gapAfterFrames(run, c.frame, c.framesThenStall[i], stall), 2)
                << c.name << ": the stall of " << stall << " us";
            EXPECT_EQ(run.lastStall.threshold, c.threshold) << c.name << ": the stall of " << stall << " us";
            EXPECT_EQ(run.lastStall.source, c.source) << c.name << ": the stall of " << stall << " us";
        }
    }
}

// Hitch rhythms drawn from a fixed seed: frames at 30 to 1,000 a second,
// hitches of 0.25 to 1 s (one length a rhythm), each begun 2 to 3.5 s after
// the one before began, a click at a random point of each. Whatever the
// draw, every click in a hitch begun 15 s or more after the start is taken,
// and a freeze over four times the hitches' length, where the next hitch
// would have come, is refused.
TEST_F(KaInputMgrTest, RandomHitchRhythmsAreTakenAndFreezesFarBeyondThemRefused)
{
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> rates(30.0, 1000.0);
    std::uniform_int_distribution<unsigned long long> hitches(250000, 1000000);
    std::uniform_int_distribution<unsigned long long> periods(2000000, 3500000);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    int late = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const double rate = rates(random);
        const unsigned long long frame = static_cast<unsigned long long>(1000000.0 / rate);
        const unsigned long long hitch = hitches(random);
        input.initialize();
        FrameRun run(input, clock);
        const unsigned long long start = clock.mNow;
        while (clock.mNow - start < 25000000) {
            const unsigned long long between = periods(random) - hitch;
            const bool learnt = clock.mNow + between - start >= 15000000;
            const double at = where(random);
            const int refused = gapAfterFrames(run, frame, between, hitch, at);
            if (learnt) {
                ++late;
                EXPECT_EQ(refused, 0) << "trial " << trial << ": a hitch of " << hitch << " us at " << rate
                                      << " frames a second, " << (clock.mNow - start) / 1000 << " ms from the start";
            }
        }
        std::uniform_int_distribution<unsigned long long> freezes(4 * hitch + 1, 4 * hitch + 2000000);
        const unsigned long long freeze = freezes(random);
        const unsigned long long between = periods(random) - hitch;
        EXPECT_EQ(gapAfterFrames(run, frame, between, freeze, where(random)), 2)
            << "trial " << trial << ": a freeze of " << freeze << " us after hitches of " << hitch << " us at "
            << rate << " frames a second";
    }
    EXPECT_GT(late, 100) << "too few hitches after 15 s for the draw to mean anything";
}

TEST_F(KaInputMgrTest, TiltReadsAsZero)
{
    short x = 1;
    short y = 1;
    short z = 1;
    input.getTiltValues(&x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(input.smoothedTilt(500), KaVector3f32(0.0f, 0.0f, 0.0f));
    const KaVector3f32 none = input.smoothedTilt(0);
    EXPECT_EQ(none, KaVector3f32(0.0f, 0.0f, 0.0f)) << "no samples: no division by zero";
}

TEST(KaInputMgrHolderTest, HolderGivesOneInitializedManager)
{
    KaInputMgr* manager = inputMgr.get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(inputMgr.get(), manager);
    EXPECT_EQ(manager->pointerCount(), 1u);
    EXPECT_TRUE(manager->buttonsAccepted());
}
