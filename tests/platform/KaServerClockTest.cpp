#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "platform/KaServerClock.h"

namespace {

struct Step {
    uint32_t server; // milliseconds on the server's clock
    unsigned long long readAt; // microseconds on the input clock
    unsigned long long made;
};

// A late event's server time since the last counts 1/10000 more: a server
// clock slower than the input's by that much still never places an event
// earlier than it was made.
unsigned long long later(unsigned long long milliseconds) { return milliseconds * 1000 + milliseconds / 10; }

}

TEST(KaServerClock, PlacesEventsByTheServersTimeFromTheMostPromptlyRead)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "the first event: made when read, nothing else being known", { { 1000, 5000000, 5000000 } } },
        { "read 600 ms late after one read at once",
            { { 1000, 5000000, 5000000 }, { 1300, 5900000, 5000000 + later(300) } } },
        { "queued behind a stall, read together",
            { { 1000, 5000000, 5000000 }, { 1100, 7000000, 5000000 + later(100) },
                { 1900, 7000100, 5000000 + later(100) + later(800) },
                { 2000, 7000200, 5000000 + later(100) + later(800) + later(100) } } },
        { "read sooner than the first: the first was read late",
            { { 1000, 5500000, 5500000 }, { 2000, 6000000, 6000000 }, { 2100, 6400000, 6000000 + later(100) } } },
        { "the server's clock wraps between two events",
            { { 0xffffff00u, 5000000, 5000000 }, { 0x100u, 5900000, 5000000 + later(512) } } },
        { "made before the last one read",
            { { 1000, 5000000, 5000000 }, { 900, 5010000, 4900000 }, { 1000, 5020000, 4900000 + later(100) } } },
        { "made before the input clock's start", { { 1000, 50000, 50000 }, { 900, 60000, 0 } } },
        { "the input clock went back (another put behind it)",
            { { 1000, 5000000, 5000000 }, { 1100, 1000000, 1000000 }, { 1200, 1300000, 1000000 + later(100) } } },
        { "read within a millisecond before the last, by another clock's grain",
            { { 1000, 5000000, 5000000 }, { 1001, 4999500, 5000000 } } },
        { "after a silence of 30 days, as read; at once after, placed again",
            { { 1000, 5000000, 5000000 },
                { 1000 + 2592000000u, 5000000 + 2592000000000ULL + 5000000, 5000000 + 2592000000000ULL + 5000000 },
                { 1000 + 2592000000u + 200, 5000000 + 2592000000000ULL + 5900000,
                    5000000 + 2592000000000ULL + 5000000 + later(200) } } },
    };
    for (const Case& c : cases) {
        KaServerClock clock;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(clock.madeAt(c.steps[i].server, c.steps[i].readAt), c.steps[i].made) << c.name << ", event " << i;
    }
    KaServerClock clock;
    clock.madeAt(1000, 5000000);
    clock.forget();
    EXPECT_EQ(clock.madeAt(1300, 5900000), 5900000u) << "forgotten";
}

// Events made at random times and read at once or after a random wait, in
// the order made (one queue), on a server clock that wraps on the way and
// runs as fast as the input clock, or a little slower or faster (another
// machine's). Each is placed no earlier than it was made (to the server's
// millisecond) and no later than it was read, and no later after it was made
// than the most promptly read of the events shortly before it, the clocks'
// drift and grain apart.
TEST(KaServerClock, PlacesRandomEventsBetweenWhenMadeAndWhenRead)
{
    const double rates[] = { 1.0, 1.0 - 80e-6, 1.0 + 80e-6 };
    for (const double rate : rates) {
        SCOPED_TRACE(rate);
        std::mt19937_64 random(75);
        std::uniform_int_distribution<unsigned long long> gap(1000, 400000);
        std::uniform_int_distribution<unsigned long long> promptly(0, 999);
        std::uniform_int_distribution<unsigned long long> late(1000, 2000000);
        std::bernoulli_distribution isLate(0.3);
        KaServerClock clock;
        // The server's clock reads this many milliseconds at the input
        // clock's 0: it wraps after about an hour of events.
        const double serverAtStart = 4294967296.0 - 3600000.0;
        unsigned long long made = 1000000;
        unsigned long long lastRead = 0;
        std::deque<unsigned long long> recentWaits;
        int lateChecked = 0;
        for (int i = 0; i < 20000; ++i) {
            made += gap(random);
            const unsigned long long read
                = std::max(lastRead, made + (isLate(random) ? late(random) : promptly(random)));
            lastRead = read;
            recentWaits.push_back(read - made);
            if (recentWaits.size() > 20)
                recentWaits.pop_front();
            const uint32_t server = static_cast<uint32_t>(
                static_cast<unsigned long long>(serverAtStart + static_cast<double>(made) * rate / 1000.0));
            const unsigned long long placed = clock.madeAt(server, read);
            ASSERT_LE(placed, read) << "event " << i;
            ASSERT_GE(placed + 1000, made) << "event " << i;
            // 20 gaps of at most 0.4 s: under 2 ms of drift.
            const unsigned long long bound = *std::min_element(recentWaits.begin(), recentWaits.end()) + 3000;
            ASSERT_LE(placed, made + bound) << "event " << i << ", read " << read - made << " us after it was made";
            lateChecked += read - made > 500000 && bound < 100000;
        }
        // The bound said something for many events read late.
        EXPECT_GT(lateChecked, 1000);
    }
}
