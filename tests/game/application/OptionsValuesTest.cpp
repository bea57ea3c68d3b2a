#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "game/application/OptionsValues.h"

namespace {

// The numbers of "options.xml" and the range the options' reader gives each:
// a hand-edited file may hold anything there.
struct OptionRange {
    const char* option;
    bool whole;
    double low;
    double high;
    // Taken, and read as the number they spell; the limits exactly among them.
    std::vector<const char*> taken;
    // Refused besides the texts no option takes.
    std::vector<const char*> refused;
};

const std::vector<OptionRange>& optionRanges()
{
    static const std::vector<OptionRange> ranges = {
        { "the volumes (SFXVolume, MusicVolume, DialogVolume, VideoVolume)", false, 0.0, 1.0,
            { "0", "1", "0.7", " 0.25 ", "1e-1", "+1", "-0", ".5", "1.", "1.000000", "0.0000001", "100e-2" },
            { "1.000001", "-0.1", "-1e-300", "7", "2", "1.5", "-2", "1e1" } },
        { "MusicOn", true, -2147483648.0, 2147483647.0,
            { "0", "1", "7", "-1", "2147483647", "-2147483648", " 12 ", "+3", "007" },
            { "2147483648", "-2147483649", "4294967296", "9223372036854775808", "99999999999999999999", "1.0", "1e3",
                "1.5" } },
        { "DebugResolution x and y", true, 1.0, 32767.0, { "1", "32767", "800", "600" },
            { "0", "-1", "32768", "40000", "65536", "-800", "0.5", "800.0" } },
        { "DebugWindowPosition x and y", true, -32768.0, 32767.0, { "-32768", "32767", "0", "-40", "20" },
            { "32768", "-32769", "40000", "-40000", "1e2" } },
        { "the flags (maximized, DebugFullScreen, SetLigthPlayerCharacter, ActivityTracking, AlreadyRated, "
          "SoundNoticeShown)",
            true, 0.0, 1.0, { "0", "1", "+1", "-0", " 1" }, { "2", "-1", "3", "-3", "0.5", "1.0", "10" } },
    };
    return ranges;
}

// What no option takes: not numbers at all, not finite, not written whole,
// or a number followed by more.
const std::vector<const char*> notNumbers
    = { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "INF", "1e999", "-1e999", "abc", "1x", "0x1", "0x0", "", " ",
          "+", "-", ".", "e1", "1e", "1e+", "1..0", "--1", "+-1", "1e0 1", "1 1", "0,5", "1\x01", "\t" };

// The reader of the option's kind; the value given back as a double.
bool readAs(const OptionRange& range, const char* text, double& value)
{
    if (!range.whole)
        return OptionsValues::number(text, range.low, range.high, value);
    long long whole = 0;
    const bool taken = OptionsValues::wholeNumber(
        text, static_cast<long long>(range.low), static_cast<long long>(range.high), whole);
    if (taken)
        value = static_cast<double>(whole);
    return taken;
}

TEST(OptionsValuesTest, EveryOptionTakesItsRangeLimitsIncludedAndNothingElse)
{
    for (const OptionRange& range : optionRanges()) {
        SCOPED_TRACE(range.option);
        for (const char* text : range.taken) {
            double value = -12345.0;
            EXPECT_TRUE(readAs(range, text, value)) << "\"" << text << "\" refused";
            EXPECT_EQ(value, std::strtod(text, nullptr)) << "\"" << text << "\"";
        }
        std::vector<const char*> refused = range.refused;
        refused.insert(refused.end(), notNumbers.begin(), notNumbers.end());
        for (const char* text : refused) {
            // The caller's default stays as it was.
            double value = -12345.0;
            EXPECT_FALSE(readAs(range, text, value)) << "\"" << text << "\" taken as " << value;
            EXPECT_EQ(value, -12345.0) << "\"" << text << "\"";
        }
        double value = -12345.0;
        EXPECT_FALSE(readAs(range, nullptr, value)) << "no text";
        EXPECT_EQ(value, -12345.0);
    }
}

// Numbers the test did not choose, in the ways a hand or a program would
// write them: taken exactly when they lie within the range, and then read
// as written.
TEST(OptionsValuesTest, RandomNumbersAreTakenExactlyWhenInRange)
{
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> fraction(-0.5, 1.5);
    std::uniform_int_distribution<int> digits(0, 17);
    std::uniform_int_distribution<long long> wide(-(1LL << 40), 1LL << 40);
    std::uniform_int_distribution<long long> near(-3, 3);
    for (const OptionRange& range : optionRanges()) {
        SCOPED_TRACE(range.option);
        for (int i = 0; i < 2000; ++i) {
            char text[64];
            double expected = 0.0;
            if (range.whole) {
                // Anywhere, or a step or two from a limit.
                long long n = wide(random);
                if (i % 2 == 0)
                    n = static_cast<long long>(i % 4 == 0 ? range.low : range.high) + near(random);
                std::snprintf(text, sizeof text, "%lld", n);
                expected = static_cast<double>(n);
            } else {
                std::snprintf(text, sizeof text, i % 3 == 0 ? "%.*e" : "%.*f", digits(random), fraction(random));
                expected = std::strtod(text, nullptr);
            }
            const bool inRange = expected >= range.low && expected <= range.high;
            double value = -12345.0;
            EXPECT_EQ(readAs(range, text, value), inRange) << "\"" << text << "\"";
            EXPECT_EQ(value, inRange ? expected : -12345.0) << "\"" << text << "\"";
        }
    }
}

} // namespace
