/*
 * Tests the sampled curve that shapes animation progress, and the curve animation that feeds
 * interpolated values to a setter. The curve is checked on value lookups, on loading from binary
 * streams, files and XML text, and on what loading does to samples already present. The animation
 * tests build a target object and a listener, set the start and end values, duration and setter,
 * then call play() and step the test clock. From the clock they read the values the target
 * received and the stop and finish signals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/scene/KaCurveAnim2.h"
#include "engine/scene/KaInterpolation.h"
#include "tests/engine/scene/KaSceneTestClock.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Copies the values into a sample array in order; an empty vector gives a curve with no samples.
KaInterpolation curveOf(const std::vector<double>& values)
{
    KaArray<double> samples;
    for (double v : values)
        samples.pushBack(v);
    KaInterpolation curve;
    curve.setSamples(samples);
    return curve;
}

// Turns the samples back into a std::vector so that EXPECT_EQ can compare and print them.
std::vector<double> samplesOf(const KaInterpolation& curve)
{
    std::vector<double> out;
    for (double v : curve.samples())
        out.push_back(v);
    return out;
}

} // namespace

TEST(KaInterpolationTest, InterpoleAgainstATable)
{
    struct Case {
        std::vector<double> samples;
        double time;
        double duration;
        double expected;
    };
    // The curve is linear between samples over the duration: {0, 0.5, 1} at 250 of 1000 gives
    // 0.25. Past the end it holds the last sample, and with no samples it gives 0. Before the
    // start it extends the first segment backwards, so -100 gives 0.2 - 0.1 * 0.8 = 0.12.
    const std::vector<Case> cases = {
        { { 0, 1 }, 250, 1000, 0.25 }, { { 0, 1 }, 1000, 1000, 1.0 }, { { 0, 1 }, 5000, 1000, 1.0 },
        { { 0, 0.5, 1 }, 250, 1000, 0.25 }, { { 0, 0.5, 1 }, 750, 1000, 0.75 }, { { 0.3 }, 0, 1000, 0.3 },
        { { 0.3 }, 600, 1000, 0.3 }, { {}, 500, 1000, 0.0 }, { { 0, 2 }, 750, 1000, 1.5 }, // nothing clamps the curve
        { { 0.2, 1 }, -100, 1000, 0.2 * 1.1 - 0.1 * 1.0 }, // before the start: read from sample 0
    };
    for (const Case& c : cases) {
        const KaInterpolation curve = curveOf(c.samples);
        EXPECT_NEAR(curve.interpole(c.time, c.duration), c.expected, 1e-12) << c.time;
    }
}

TEST(KaInterpolationTest, StreamCountsAndShortStreams)
{
    struct Case {
        const char* name;
        int count;
        std::vector<double> values;
        bool loads;
        std::vector<double> expected;
    };
    // The stream holds an int count followed by that many doubles. A short stream pads with 0.0. A
    // negative count, or one larger than the stream can hold, fails and leaves the curve empty.
    const std::vector<Case> cases = {
        { "whole", 2, { 0.25, 0.75 }, true, { 0.25, 0.75 } },
        { "cut short", 3, { 1.5, 2.5 }, true, { 1.5, 2.5, 0.0 } },
        { "empty", 0, {}, true, {} },
        { "negative count", -1, { 1.0 }, false, {} },
        { "count beyond the stream", 1000000, { 1.0 }, false, {} },
        { "largest count", 0x7FFFFFFF, {}, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaStream stream;
        stream.setMode(KaStream::Binary);
        stream.write(c.count);
        for (double v : c.values)
            stream.write(v);
        stream.seek(0);
        // The stream is left in text mode so that the test can see load() switch to binary and
        // then restore the caller's mode.
        stream.setMode(KaStream::Text);
        // The 9.0 seed shows that a stream load replaces the samples on success and clears them on
        // failure.
        KaInterpolation curve = curveOf({ 9.0 });
        EXPECT_EQ(curve.load(stream), c.loads);
        EXPECT_EQ(samplesOf(curve), c.expected);
        EXPECT_EQ(stream.mode(), KaStream::Text) << "the caller's mode comes back";
    }
}

TEST(KaInterpolationTest, LoadFromAFile)
{
    // Writes the same count-then-doubles layout as raw bytes to a temporary file; a file that does
    // not exist makes load() return false.
    KaTempDir dir;
    KaStream bytes;
    bytes.setMode(KaStream::Binary);
    bytes.write(2);
    bytes.write(0.0);
    bytes.write(1.0);
    dir.write("curve.bin", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.bufferLength()));
    KaInterpolation curve;
    ASSERT_TRUE(curve.load(KaString(dir.file("curve.bin").c_str())));
    EXPECT_EQ(samplesOf(curve), (std::vector<double> { 0.0, 1.0 }));
    EXPECT_FALSE(curve.load(KaString(dir.file("missing.bin").c_str())));
}

TEST(KaInterpolationTest, XmlTextIsReadLikeTheContentExpects)
{
    struct Case {
        const char* text;
        std::vector<double> expected;
    };
    // Values are separated by commas. By these expectations, a space alone does not split "0 1", a
    // trailing comma adds nothing, a comma followed by a space adds a 0, and empty leading fields
    // are skipped.
    const std::vector<Case> cases = {
        { "0,0.5,1", { 0, 0.5, 1 } },
        { "0 , 0.5 ,  1", { 0, 0.5, 1 } },
        { "0 1", { 0 } },
        { "0,1,", { 0, 1 } },
        { "0,1, ", { 0, 1, 0 } },
        { ",,0.25", { 0.25 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TiXmlElement element("curve");
        element.LinkEndChild(new TiXmlText(c.text));
        // Unlike a stream load, an XML load keeps the 7.0 seed and appends to it.
        KaInterpolation curve = curveOf({ 7.0 });
        EXPECT_TRUE(curve.load(element));
        std::vector<double> expected = { 7.0 }; // appended, not replaced
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(samplesOf(curve), expected);
    }
}

namespace {

// Stores whatever each setter receives; mSets counts setColor calls so that a test can see updates
// stop after the end.
class Target {
public:
    void setColor(const KaColor& color)
    {
        mColor = color;
        ++mSets;
    }
    void setPosition(const KaVector3f32& position) { mPosition = position; }
    void setRotation(const KaQuaternion& rotation) { mRotation = rotation; }

    KaColor mColor;
    KaVector3f32 mPosition;
    KaQuaternion mRotation;
    int mSets = 0;
};

// Records onStop and onFinished, in order, for an animation it outlives or leaves first.
class Events {
public:
    explicit Events(KaAnimation& anim)
        : mAnim(anim)
    {
        anim.onStop.add(this, &Events::stopped);
        anim.onFinished.add(this, &Events::finished);
    }
    // Gone before the animation: it must not hear the animation's end.
    ~Events()
    {
        mAnim.onStop.remove(this, &Events::stopped);
        mAnim.onFinished.remove(this, &Events::finished);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    bool stopped()
    {
        mEvents.push_back("stop");
        return false;
    }
    bool finished()
    {
        mEvents.push_back("finished");
        return false;
    }
    KaAnimation& mAnim;
    std::vector<std::string> mEvents;
};

// A two-sample curve from 0 to 1 makes progress equal to the elapsed fraction of the duration.
KaArray<float> linearCurve()
{
    KaArray<float> values;
    values.pushBack(0.0f);
    values.pushBack(1.0f);
    return values;
}

} // namespace

TEST(KaCurveAnimTest, ColourHalvesAreTruncatedBeforeTheSum)
{
    // Each channel is scaled and truncated before the sum: red 255 * 0.5 gives 127, and alpha 127
    // + 127 gives 254, not 255.
    const KaColor half = linearInterpolation(KaColor(255, 0, 0, 255), KaColor(0, 0, 255, 255), 0.5f);
    EXPECT_EQ(half, KaColor(127, 0, 127, 254));
    const KaVector3f32 v = linearInterpolation(KaVector3f32(0, 10, -4), KaVector3f32(10, 20, 4), 0.25f);
    EXPECT_FLOAT_EQ(v.x, 2.5f);
    EXPECT_FLOAT_EQ(v.y, 12.5f);
    EXPECT_FLOAT_EQ(v.z, -2.0f);
}

TEST(KaCurveAnimTest, QuaternionBlendTakesNoShortestPathFlip)
{
    // q and a rotation whose dot product with q is negative: the blend goes
    // the long way (no flip), so half-way is not the short-way midpoint.
    const KaQuaternion a(0, 0, 0, 1);
    // The dot product with a is cos 2, which is negative. The half-way sum (sin 1·cos 1, cos² 1),
    // scaled to unit length, gives the expected (sin 1, cos 1).
    const KaQuaternion b(0, std::sin(2.0f), 0, std::cos(2.0f)); // 4 radians about y
    const KaQuaternion mid = linearInterpolation(a, b, 0.5f);
    EXPECT_NEAR(mid.y, std::sin(1.0f), 1e-5);
    EXPECT_NEAR(mid.w, std::cos(1.0f), 1e-5);
}

TEST(KaCurveAnimTest, PlaysOnceAppliesTheEndValueThenStopsAndFinishes)
{
    KaSceneTestClock clock;
    Target target;
    KaCurveAnim2<Target, KaColor> anim;
    Events events(anim);
    anim.mDuration = 1000.0f;
    anim.mStartValue = KaColor(0, 0, 0, 0);
    anim.mEndValue = KaColor(200, 100, 40, 255);
    anim.mTarget = &target;
    anim.mSetter = &Target::setColor;
    anim.setCurve(linearCurve());
    anim.play();
    EXPECT_EQ(target.mColor, KaColor(0, 0, 0, 0)) << "the start value shows at once";
    // The first frame only starts the count, so the next frame adds 500 of the 1000 ms: 200 halves
    // to 100, and alpha 255 truncates to 127.
    clock.frame(0);
    clock.frame(500);
    EXPECT_EQ(target.mColor, KaColor(100, 50, 20, 127));
    // 1200 ms is past the duration, so the end value is applied exactly, and onStop comes before
    // onFinished.
    clock.frame(700);
    EXPECT_EQ(target.mColor, KaColor(200, 100, 40, 255));
    EXPECT_EQ(events.mEvents, (std::vector<std::string> { "stop", "finished" }));
    EXPECT_FALSE(anim.isListed());
    // Once unlisted, the animation calls the setter no more, so the count stays fixed.
    const int sets = target.mSets;
    clock.frame(100);
    EXPECT_EQ(target.mSets, sets);
}

TEST(KaCurveAnimTest, EndlessStartsOverWithTheStartValue)
{
    KaSceneTestClock clock;
    Target target;
    KaCurveAnim2<Target, KaVector3f32> anim;
    Events events(anim);
    anim.mDuration = 100.0f;
    anim.mStartValue = KaVector3f32(0, 0, 0);
    anim.mEndValue = KaVector3f32(10, 0, 0);
    anim.mTarget = &target;
    anim.mSetter = &Target::setPosition;
    anim.setRepeatCount(KaAnimation::mEndless);
    anim.setCurve(linearCurve());
    anim.play();
    clock.frame(0);
    // 60 of 100 ms gives x = 6. At 120 ms the cycle starts over with the start value, and no
    // signal is emitted.
    clock.frame(60);
    EXPECT_FLOAT_EQ(target.mPosition.x, 6.0f);
    clock.frame(60);
    EXPECT_FLOAT_EQ(target.mPosition.x, 0.0f) << "past the duration the clock restarts and the start applies";
    EXPECT_TRUE(events.mEvents.empty());
    EXPECT_TRUE(anim.isListed());
    // After a restart the count begins again at the next sample, so a zero frame comes before the
    // 30 ms that gives x = 3.
    clock.frame(0);
    clock.frame(30);
    EXPECT_FLOAT_EQ(target.mPosition.x, 3.0f);
}

TEST(KaCurveAnimTest, EndlessWithZeroDurationDoesNotSpin)
{
    KaSceneTestClock clock;
    Target target;
    KaCurveAnim2<Target, KaQuaternion> anim;
    anim.mDuration = 0.0f;
    anim.mEndValue = KaQuaternion(0, 1, 0, 0);
    anim.mTarget = &target;
    anim.mSetter = &Target::setRotation;
    anim.setRepeatCount(KaAnimation::mEndless);
    anim.setCurve(linearCurve());
    anim.play();
    // With no duration, each frame shows the end value, y = 1. The animation stays listed, and
    // each frame returns without looping over cycles.
    clock.frame(16);
    clock.frame(16);
    EXPECT_NEAR(target.mRotation.y, 1.0f, 1e-6);
    EXPECT_TRUE(anim.isListed());
}

TEST(KaCurveAnimTest, WithoutACurveTheStartValueStaysAndItStillEnds)
{
    KaSceneTestClock clock;
    Target target;
    KaCurveAnim2<Target, KaVector3f32> anim;
    Events events(anim);
    anim.mDuration = 50.0f;
    anim.mStartValue = KaVector3f32(1, 2, 3);
    anim.mEndValue = KaVector3f32(9, 9, 9);
    anim.mTarget = &target;
    anim.mSetter = &Target::setPosition;
    // With no curve set, the target keeps the start value, yet at 80 ms, past the 50 ms duration,
    // the animation still stops and finishes.
    anim.play();
    clock.frame(0);
    clock.frame(80);
    EXPECT_FLOAT_EQ(target.mPosition.x, 1.0f);
    EXPECT_EQ(events.mEvents, (std::vector<std::string> { "stop", "finished" }));
}
