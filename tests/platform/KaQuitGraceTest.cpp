#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/KaIClock.h"
#include "platform/KaQuitGrace.h"

namespace {

struct HandClock : KaIClock {
    unsigned long long microseconds() override { return now; }
    unsigned long long now = 1000000;
};

unsigned long long micro(double seconds) { return static_cast<unsigned long long>(seconds * 1e6 + 0.5); }

// Signs of progress the given gaps apart, from a first one.
void signAfter(KaQuitGrace& grace, HandClock& clock, const std::vector<double>& gaps)
{
    grace.sign();
    for (double gap : gaps) {
        clock.now += micro(gap);
        grace.sign();
    }
}

std::vector<double> frames(int count, double seconds = 1.0 / 60.0) { return std::vector<double>(count, seconds); }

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
            const unsigned long long microseconds = micro(random() % 20 == 0 ? stall(random) : frame(random));
            const double gap = static_cast<double>(microseconds) / 1e6;
            clock.now += microseconds;
            grace.sign();
            const double running = grace.graceSeconds();
            const double ending = grace.endingSeconds();
            const bool within = running >= given && running <= std::max(given, KaQuitGrace::ceilingSeconds)
                && ending >= 4.0 * given && ending <= std::max(4.0 * given, KaQuitGrace::endingCeilingSeconds)
                && running >= std::min(KaQuitGrace::ceilingSeconds, 3.0 * gap) - 1e-9
                && ending >= std::min(KaQuitGrace::endingCeilingSeconds, 12.0 * gap) - 1e-9;
            ASSERT_TRUE(within) << "run " << run << ", sign " << sign << ": given " << given << " s, gap " << gap
                                << " s: grace " << running << " s, ending " << ending << " s";
        }
    }
}
