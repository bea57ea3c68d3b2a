#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/KaWakePace.h"

namespace {

const long long kMs = 1000000;
const long long kUs = 1000;
// A frame at 60 a second, in nanoseconds (as the pacer rounds it).
const long long kFrame = 16666667;

// The forecast after the last of the wakes, each noted in turn.
long long forecastAfter(const std::vector<long long>& wakes)
{
    KaWakePace pace;
    long long forecast = 0;
    for (long long at : wakes)
        forecast = pace.note(at);
    return forecast;
}

// Wakes on the frames' grid from tick `first` to tick `last`, each `late`
// after its tick.
void onGrid(std::vector<long long>& wakes, int first, int last, long long late = 0)
{
    for (int tick = first; tick <= last; ++tick)
        wakes.push_back(1000 * kMs + tick * kFrame + late);
}

long long tickAt(int tick) { return 1000 * kMs + tick * kFrame; }

} // namespace

TEST(KaWakePace, ForetellsFromTheGridTheWakesAreLateFor)
{
    struct Case {
        const char* what;
        std::vector<long long> wakes;
        long long forecast; // 0: none
    };
    std::vector<Case> cases;
    {
        Case c { "a first wake", {}, 0 };
        onGrid(c.wakes, 0, 0);
        cases.push_back(c);
    }
    {
        Case c { "a steady pace", {}, tickAt(21) };
        onGrid(c.wakes, 0, 20);
        cases.push_back(c);
    }
    {
        // The swap overran its tick: the next frame comes on its tick, not
        // a late frame's delay after it.
        Case c { "a late frame", {}, tickAt(22) + KaWakePace::kLongestError / 8 };
        onGrid(c.wakes, 0, 20);
        c.wakes.push_back(tickAt(21) + 3 * kMs);
        cases.push_back(c);
    }
    {
        Case c { "a frame late by most of half a frame", {}, tickAt(22) + KaWakePace::kLongestError / 8 };
        onGrid(c.wakes, 0, 20);
        c.wakes.push_back(tickAt(21) + kFrame / 2 - 200 * kUs);
        cases.push_back(c);
    }
    {
        Case c { "back on the grid after a late frame", {}, tickAt(23) };
        onGrid(c.wakes, 0, 20);
        c.wakes.push_back(tickAt(21) + 3 * kMs);
        onGrid(c.wakes, 22, 22);
        cases.push_back(c);
    }
    {
        // Late by a little: the grid moves by an eighth of that.
        Case c { "a wake a little late", {}, tickAt(22) + 40 * kUs / 8 };
        onGrid(c.wakes, 0, 20);
        onGrid(c.wakes, 21, 21, 40 * kUs);
        cases.push_back(c);
    }
    {
        // Earlier than foretold: the grid is where the wake says.
        Case c { "a wake earlier than foretold", {}, tickAt(22) - 1 * kMs };
        onGrid(c.wakes, 0, 20);
        onGrid(c.wakes, 21, 21, -1 * kMs);
        cases.push_back(c);
    }
    {
        Case c { "a frame without a wake", {}, tickAt(23) + 200 * kUs };
        onGrid(c.wakes, 0, 20);
        onGrid(c.wakes, 22, 22, 200 * kUs);
        cases.push_back(c);
    }
    {
        Case c { "a gap longer than any frame's", {}, 0 };
        onGrid(c.wakes, 0, 20);
        onGrid(c.wakes, 28, 28);
        cases.push_back(c);
    }
    {
        Case c { "a gap shorter than any frame's", {}, 0 };
        onGrid(c.wakes, 0, 20);
        c.wakes.push_back(c.wakes.back() + 1 * kMs);
        cases.push_back(c);
    }
    {
        // Three paces in a row far from the average make the new pace.
        Case c { "a new pace", {}, 0 };
        onGrid(c.wakes, 0, 20);
        for (int i = 1; i <= 3; ++i)
            c.wakes.push_back(tickAt(20) + i * 2 * kFrame);
        c.forecast = c.wakes.back() + 2 * kFrame;
        cases.push_back(c);
    }
    // Within a few microseconds: what a wake moves the pace by.
    for (const Case& c : cases) {
        const long long forecast = forecastAfter(c.wakes);
        if (c.forecast == 0)
            EXPECT_EQ(0, forecast) << c.what;
        else
            EXPECT_LE(std::llabs(forecast - c.forecast), 5 * kUs) << c.what << ": " << forecast - c.forecast;
    }
}

// Wakes on a grid, each late for its tick by a timer's delay and the
// owner's own work, some by a swap that overran (by more or less than an
// eighth of a frame): once the pace is learnt, every forecast lies within
// half a millisecond of the next tick, so that a thread rising half a
// millisecond ahead is up for the next wake, and never rises more than a
// millisecond early.
TEST(KaWakePace, StaysOnTheGridThroughJitterAndLateFrames)
{
    std::mt19937 random(20261214);
    const auto between = [&random](long long low, long long high) {
        return std::uniform_int_distribution<long long>(low, high)(random);
    };
    for (int run = 0; run < 300; ++run) {
        const long long frame = between(8 * kMs, 34 * kMs);
        const long long jitter = between(0, 300 * kUs);
        const long long lateOneIn = between(6, 20);
        const long long origin = between(1, 1000000) * kMs;
        KaWakePace pace;
        for (int tick = 0; tick < 600; ++tick) {
            long long late = between(0, jitter);
            // The first frames come on time: the pace is learnt from them.
            if (tick > 40 && between(1, lateOneIn) == 1)
                late = between(1, 10) <= 7 ? between(frame / 8 + 300 * kUs, frame / 4 - 200 * kUs)
                                           : between(300 * kUs, frame / 8 - 300 * kUs);
            const long long forecast = pace.note(origin + tick * frame + late);
            if (tick < 40)
                continue;
            const long long next = origin + (tick + 1) * frame;
            ASSERT_LE(std::llabs(forecast - next), 500 * kUs)
                << "run " << run << " tick " << tick << " frame " << frame << " late " << late << " jitter "
                << jitter << " one in " << lateOneIn;
        }
    }
}

// The pacer started over later or earlier on its grid (after a stall): the
// forecast follows, never later than the wakes, and is back within half a
// millisecond of them, a wake's most at a time.
TEST(KaWakePace, FollowsAGridThatMoved)
{
    for (long long moved : { 300 * kUs, 1 * kMs, 4 * kMs, 8 * kMs, -2 * kMs }) {
        KaWakePace pace;
        std::vector<long long> wakes;
        onGrid(wakes, 0, 39);
        for (long long at : wakes)
            pace.note(at);
        int settledAfter = -1;
        for (int tick = 40; tick < 1000; ++tick) {
            const long long forecast = pace.note(tickAt(tick) + moved);
            const long long next = tickAt(tick + 1) + moved;
            ASSERT_LE(forecast, next + 100 * kUs) << moved << " tick " << tick;
            if (settledAfter < 0 && std::llabs(next - forecast) <= 500 * kUs)
                settledAfter = tick - 40;
            if (settledAfter >= 0) {
                ASSERT_LE(std::llabs(next - forecast), 500 * kUs) << moved << " tick " << tick;
            }
        }
        ASSERT_GE(settledAfter, 0) << moved;
        EXPECT_LE(settledAfter, static_cast<int>(std::max(0LL, moved) / (KaWakePace::kLongestError / 8))) << moved;
    }
}
