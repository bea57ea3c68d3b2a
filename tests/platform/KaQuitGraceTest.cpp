/*
 * Tests KaQuitGrace against a hand-driven clock: the grace and ending periods it reports after
 * signs of progress spaced by chosen gaps, and when overdue() declares the loop stuck given
 * per-thread waits from a test double. HandClock returns whatever the test writes into now, so
 * time passes only when a test advances it. signAfter, frames and the vector operator+ build runs
 * of gaps; HandWaits holds cumulative waits that each case's tick changes before every look. Table
 * cases check exact expected values, and seeded random runs check only the bounds that must hold
 * for any input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/KaIClock.h"
#include "platform/KaQuitGrace.h"

namespace {

// Starts at one second rather than zero, so subtracting an earlier reading never goes below zero;
// the grace reads time only through microseconds().
struct HandClock : KaIClock {
    unsigned long long microseconds() override { return now; }
    unsigned long long now = 1000000;
};

// Rounds to the nearest microsecond, so 1/60 s becomes 16667 and equal gaps add up without
// truncation drift.
unsigned long long micro(double seconds) { return static_cast<unsigned long long>(seconds * 1e6 + 0.5); }

// Signs of progress the given gaps apart, from a first one.
void signAfter(KaQuitGrace& grace, HandClock& clock, const std::vector<double>& gaps)
{
    // The first sign only sets the starting point; with no gaps there is one sign and no gap yet.
    grace.sign();
    for (double gap : gaps) {
        clock.now += micro(gap);
        grace.sign();
    }
}

// With the default, frames(10) + frames(1, 2.0) is ten sixtieths of a second followed by one 2 s
// gap.
std::vector<double> frames(int count, double seconds = 1.0 / 60.0) { return std::vector<double>(count, seconds); }

// Takes the left side by value so it can be appended to and returned as the joined run.
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The grace follows the machine's pace (three times the longest recent gap,
// the one given at least), but a long stall lifts it no higher than the
// ceilings, running and ending in order alike.
TEST(KaQuitGraceTest, ThreeTimesTheLongestGapBetweenTheFloorAndTheCeiling)
{
    // Running grace is three times the longest recent gap, never below given: the 2 s frame gives
    // 6 s and ending 24 s, four times it. A 9 s frame would give 27 s and 108 s, but ending stops
    // at 60 s; running stops at 30 s. Two windows of signs after a stall, it is forgotten and 5 s
    // returns.
    struct Case {
        const char* what;
        double given;
        std::vector<double> gaps;
        double grace;
        double ending;
    } cases[] = {
        { "no gap yet", 5.0, {}, 5.0, 20.0 },
        { "frames at 60 a second", 5.0, frames(200), 5.0, 20.0 },
        { "one frame of 2 s", 5.0, frames(10) + frames(1, 2.0) + frames(10), 6.0, 24.0 },
        { "one frame of 9 s", 5.0, frames(1, 9.0), 27.0, 60.0 },
        { "one frame of 10 s", 5.0, frames(1, 10.0), 30.0, 60.0 },
        { "a stall of a minute", 5.0, frames(30) + frames(1, 60.0) + frames(30), 30.0, 60.0 },
        { "a stall of ten minutes", 5.0, frames(1, 600.0), 30.0, 60.0 },
        { "a stall of ten minutes on a small grace", 0.2, frames(1, 600.0), 30.0, 60.0 },
        { "frames of 1 s on a small grace", 0.2, frames(100, 1.0), 3.0, 12.0 },
        { "a stall more than two windows of signs ago", 5.0, frames(1, 600.0) + frames(2 * KaQuitGrace::windowSigns),
            5.0, 20.0 },
        { "a given grace above the ceilings", 600.0, frames(1, 600.0), 600.0, 2400.0 },
    };
    // A fresh clock and grace per case, so no earlier gap stays in the window.
    for (const Case& c : cases) {
        HandClock clock;
        KaQuitGrace grace(clock, c.given);
        signAfter(grace, clock, c.gaps);
        EXPECT_NEAR(grace.graceSeconds(), c.grace, 1e-6) << c.what;
        EXPECT_NEAR(grace.endingSeconds(), c.ending, 1e-6) << c.what;
    }
}

// Whatever the run of frames and stalls: never below the grace given, never
// above the ceilings, and never shorter than the last gap's pace allows.
TEST(KaQuitGraceTest, AnyRunOfFramesAndStallsStaysWithinTheBounds)
{
    // A fixed seed makes a failing run and sign reproducible from the message.
    std::mt19937 random(75);
    std::uniform_real_distribution<double> frame(0.001, 1.0);
    std::uniform_real_distribution<double> stall(1.0, 3600.0);
    std::uniform_int_distribution<int> count(1, 300);
    const double givens[] = { 0.2, 1.0, 5.0 };
    for (int run = 0; run < 300; ++run) {
        const double given = givens[run % 3];
        HandClock clock;
        KaQuitGrace grace(clock, given);
        grace.sign();
        const int signs = count(random);
        for (int sign = 0; sign < signs; ++sign) {
            // About one gap in twenty is a stall of one second to an hour; the rest are frames up
            // to one second.
            const unsigned long long microseconds = micro(random() % 20 == 0 ? stall(random) : frame(random));
            const double gap = static_cast<double>(microseconds) / 1e6;
            clock.now += microseconds;
            grace.sign();
            const double running = grace.graceSeconds();
            const double ending = grace.endingSeconds();
            // The ceilings bind only when given lies below them, hence the max; the last two
            // checks allow 1e-9 for the microsecond rounding of the gap.
            const bool within = running >= given && running <= std::max(given, KaQuitGrace::ceilingSeconds)
                && ending >= 4.0 * given && ending <= std::max(4.0 * given, KaQuitGrace::endingCeilingSeconds)
                && running >= std::min(KaQuitGrace::ceilingSeconds, 3.0 * gap) - 1e-9
                && ending >= std::min(KaQuitGrace::endingCeilingSeconds, 12.0 * gap) - 1e-9;
            ASSERT_TRUE(within) << "run " << run << ", sign " << sign << ": given " << given << " s, gap " << gap
                                << " s: grace " << running << " s, ending " << ending << " s";
        }
    }
}

namespace {

// Each thread's wait so far, as the test sets it; unknown when told so.
struct HandWaits : KaQuitGrace::Waits {
    // Hands over every thread's total so far and reports whether those totals can be trusted.
    bool read(std::vector<std::pair<int, unsigned long long>>& waits) override
    {
        waits.assign(threads.begin(), threads.end());
        return known;
    }
    std::vector<std::pair<int, unsigned long long>> threads;
    bool known = true;

    // Totals only grow: a known thread's wait is added to, an unknown one starts at the amount
    // given, as a thread just started.
    void add(int thread, double seconds)
    {
        for (auto& wait : threads)
            if (wait.first == thread) {
                wait.second += micro(seconds);
                return;
            }
        threads.emplace_back(thread, micro(seconds));
    }
    // Removes the thread as if it had exited; an absent id is ignored.
    void end(int thread)
    {
        for (auto wait = threads.begin(); wait != threads.end(); ++wait)
            if (wait->first == thread) {
                threads.erase(wait);
                return;
            }
    }
};

// Arbitrary distinct ids; only their equality matters to HandWaits.
const int kMain = 100;
const int kWorker = 101;
const int kSound = 102;
const double kTick = KaQuitGrace::watchTickSeconds;

} // namespace

// What waited for a core since the last sign does not count against the
// grace: a main loop held back by a busy machine, or blocked on a thread
// held back, is not ended, while one stuck (running or blocked) on an idle
// machine is ended after the grace as before; and whatever waited, no sign
// for the wall-clock ceiling ends it.
TEST(KaQuitGraceTest, TheTimeHeldBackForACoreIsNotCountedUpToTheWallCeiling)
{
    // Worked numbers: a twentieth of each tick waited leaves 95% counted, so 5 s passes at 5/0.95
    // s; five sixths waited leaves a sixth, so 30 s; worker nine tenths leaves a tenth, so 50 s;
    // ending in order is 20 s, half counted, so 40 s.
    struct Case {
        const char* what;
        double given;
        bool ending;
        // Before the look at that time: the waits and the signs.
        void (*tick)(double seconds, HandWaits& waits, unsigned long& signs);
        // When the watchdog ends it; 0 for not within twenty minutes.
        double ended;
    } cases[] = {
        { "stuck running on an idle machine", 5.0, false, [](double, HandWaits&, unsigned long&) {}, 5.0 },
        { "blocked for good, the sound thread waiting a little", 5.0, false,
            [](double, HandWaits& waits, unsigned long&) { waits.add(kSound, kTick / 20); }, 5.0 / 0.95 },
        { "stuck running on a busy machine: five sixths waited", 5.0, false,
            [](double, HandWaits& waits, unsigned long&) { waits.add(kMain, kTick * 5 / 6); }, 30.0 },
        { "blocked on a worker held back nine tenths of the time", 5.0, false,
            [](double, HandWaits& waits, unsigned long&) {
                waits.add(kMain, kTick / 100);
                waits.add(kWorker, kTick * 9 / 10);
            },
            50.0 },
        { "a worker's wait told in one lump when it runs at last", 5.0, false,
            [](double seconds, HandWaits& waits, unsigned long&) {
                // A 4.5 s lump told at once is not counted, so the 5 s grace runs until 9.5 s.
                if (seconds > 4.45 && seconds < 4.55)
                    waits.add(kWorker, 4.5);
            },
            9.5 },
        { "a worker that waited 3 s, then ended", 5.0, false,
            [](double seconds, HandWaits& waits, unsigned long&) {
                // Waits of a thread that has since ended still held the loop back, so three
                // seconds are added: ended at 8 s.
                if (seconds < 3.05)
                    waits.add(kWorker, kTick);
                else
                    waits.end(kWorker);
            },
            8.0 },
        { "a thread started since, that waited 2 s", 5.0, false,
            [](double seconds, HandWaits& waits, unsigned long&) {
                // A thread absent at construction is counted from zero, so its 2 s wait pushes the
                // end from 5 s to 7 s.
                if (seconds > 0.95 && seconds < 1.05)
                    waits.add(kSound + 1, 2.0);
            },
            7.0 },
        { "the waits unknown: every moment counts", 5.0, false,
            [](double, HandWaits& waits, unsigned long&) {
                waits.known = false;
                waits.add(kMain, kTick);
            },
            5.0 },
        { "the waits known only from 2 s on", 5.0, false,
            [](double seconds, HandWaits& waits, unsigned long&) {
                // The first 2 s count in full; from then on half of each tick counts, so the
                // remaining 3 s take 6 s.
                waits.known = seconds > 1.95;
                waits.add(kMain, kTick / 2);
            },
            2.0 + 3.0 * 2 },
        { "saturated for ever", 5.0, false, [](double, HandWaits& waits, unsigned long&) { waits.add(kMain, kTick); },
            KaQuitGrace::wallCeilingSeconds },
        { "ending in order, half of it waited", 5.0, true,
            [](double, HandWaits& waits, unsigned long&) { waits.add(kWorker, kTick / 2); }, 40.0 },
        { "ending in order, saturated for ever", 5.0, true,
            [](double, HandWaits& waits, unsigned long&) { waits.add(kMain, kTick); },
            KaQuitGrace::wallCeilingSeconds },
        { "a given grace above the wall ceiling, saturated", 600.0, false,
            [](double, HandWaits& waits, unsigned long&) { waits.add(kMain, kTick); }, 600.0 },
        { "signs every 10 s on a saturated machine", 5.0, false,
            [](double seconds, HandWaits& waits, unsigned long& signs) {
                waits.add(kMain, kTick);
                // A new sign every hundredth look keeps the loop alive however saturated the
                // machine is.
                if (static_cast<long>(seconds / kTick + 0.5) % 100 == 0)
                    ++signs;
            },
            0.0 },
        { "signs until 10 s, then stuck on an idle machine", 5.0, false,
            [](double seconds, HandWaits&, unsigned long& signs) {
                if (seconds < 10.05)
                    ++signs;
            },
            15.0 },
    };
    // The waits already told before construction are a baseline, not held back since the last
    // sign; signs starts at 5 and only a change to it counts as progress.
    for (const Case& c : cases) {
        HandClock clock;
        HandWaits waits;
        waits.add(kMain, 7.0);
        waits.add(kWorker, 3.0);
        waits.add(kSound, 1.0);
        KaQuitGrace grace(clock, c.given, &waits);
        unsigned long signs = 5;
        const unsigned long long start = clock.now;
        double ended = 0.0;
        // Looks for twenty minutes of clock time; any case meant to end must do so within that.
        for (int look = 0; look <= static_cast<int>(1200.0 / kTick); ++look) {
            const double seconds = look * kTick;
            clock.now = start + micro(seconds);
            c.tick(seconds, waits, signs);
            if (grace.overdue(signs, c.ending)) {
                ended = seconds;
                break;
            }
        }
        // A look falls on a tick, so the end may come up to one tick after the expected time.
        if (c.ended == 0.0)
            EXPECT_EQ(ended, 0.0) << c.what;
        else
            EXPECT_TRUE(ended >= c.ended - 1e-6 && ended <= c.ended + kTick + 1e-6)
                << c.what << ": ended at " << ended << " s, not " << c.ended << " s";
    }
}

// Whatever the waits told, looks at any pace: never ended before the period
// has passed on the wall clock, always once the wall ceiling has, and, with
// nothing waited, as soon as the period has.
TEST(KaQuitGraceTest, AnyWaitsEndNoSoonerThanThePeriodAndNoLaterThanTheCeiling)
{
    // A fixed seed; given, ending and idle cycle with the run number so every combination occurs.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int run = 0; run < 400; ++run) {
        const double given = run % 4 == 0 ? 0.2 : 5.0;
        const bool ending = run % 3 == 0;
        const bool idle = run % 5 == 0;
        const double period = ending ? 4.0 * given : given;
        HandClock clock;
        HandWaits waits;
        waits.add(kMain, 50.0 * unit(random));
        KaQuitGrace grace(clock, given, &waits);
        const unsigned long long start = clock.now;
        double seconds = 0.0;
        // The sign count never changes from 1, so after construction there is no progress at all.
        bool ended = grace.overdue(1, ending);
        int threads = 1;
        while (!ended && seconds < 2 * KaQuitGrace::wallCeilingSeconds) {
            // Most looks are under 0.2 s apart, one in ten up to 3 s.
            const double step = unit(random) < 0.1 ? 3.0 * unit(random) : 0.2 * unit(random);
            seconds += step;
            clock.now = start + micro(seconds);
            if (!idle) {
                // Waits are unknown on about one look in twenty, during which every moment counts.
                waits.known = unit(random) > 0.05;
                const int thread = kMain + static_cast<int>(unit(random) * threads);
                // Occasionally a lump of up to 10 s, larger than the step itself, as a thread told
                // its wait late.
                waits.add(thread, unit(random) < 0.05 ? 10.0 * unit(random) : step * unit(random));
                if (unit(random) < 0.02)
                    waits.add(kMain + threads++, unit(random));
                if (unit(random) < 0.02 && threads > 1)
                    waits.end(kMain + static_cast<int>(unit(random) * threads));
            }
            ended = grace.overdue(1, ending);
            // A given period above the wall ceiling moves the latest allowed end out to that
            // period.
            const double late = std::max(period, KaQuitGrace::wallCeilingSeconds);
            ASSERT_FALSE(ended && seconds < period - 1e-6) << "run " << run << ": ended at " << seconds << " s";
            ASSERT_FALSE(!ended && seconds >= late + 1e-6) << "run " << run << ": still on at " << seconds << " s";
            ASSERT_FALSE(idle && !ended && seconds >= period + 1e-6)
                << "run " << run << ": nothing waited, still on at " << seconds << " s";
        }
        ASSERT_TRUE(ended) << "run " << run;
    }
}
