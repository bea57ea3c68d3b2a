/*
 * Tests the engine's model animation: frame stepping under limits, repeats and reversal, key
 * interpolation, lookup of tracks by name, and loading and saving the skeletal file format, plain
 * or wrapped. Damaged input must be refused. Helpers in the anonymous namespace build a one-track
 * keyed animation, count onFinished reports and move bytes in and out of streams. File contents
 * come from the KaTestSkeletalFile writer. Each test makes its own animations through
 * KaIntrusivePtr, so no state is shared between tests. KaCaptureStdout is opened around loads
 * whose printed refusal is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/scene/KaModelAnimation.h"
#include "tests/engine/scene/KaAnimationFiles.h"
#include "tests/engine/scene/KaSceneTestClock.h"
#include "tests/support/KaTestSupport.h"

namespace {

// A keyed animation of one track with that many frames at that rate.
KaIntrusivePtr<KaModelAnimation> keyedAnimation(unsigned int frames, float fps)
{
    // The one track's translation keys run from x = 0 at frame 0 to x = 10 at frame 10, so
    // interpolation gives x = 5 at frame 5 whatever frames and fps are; no rotation keys are set.
    KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
    anim->setKeyed(true);
    anim->setFrameCount(frames);
    anim->setFrameRate(fps);
    anim->resizeNMOArrays(1);
    anim->setBoneName(0, "root");
    KaVector3f32 a(0, 0, 0);
    KaVector3f32 b(10, 0, 0);
    anim->setTranslation(0, 0.0f, a);
    anim->setTranslation(0, 10.0f, b);
    return anim;
}

// Connects its finished method to the animation's onFinished on construction and counts each call
// in mCount.
class FinishedCounter {
public:
    explicit FinishedCounter(KaAnimation& anim) { anim.onFinished.add(this, &FinishedCounter::finished); }
    bool finished()
    {
        ++mCount;
        // Returns false on every report; the tests only read the count.
        return false;
    }
    int mCount = 0;
};

// Loads from an in-memory stream holding exactly those bytes and returns load's own result.
bool loadBytes(KaModelAnimation& anim, const std::string& bytes)
{
    KaStream stream;
    KaTestFillStream(stream, bytes);
    return anim.load(stream);
}

// A failed save marks the current test failed without stopping it; the bytes are returned either
// way.
std::string saved(const KaModelAnimation& anim)
{
    KaStream out;
    EXPECT_TRUE(anim.save(out));
    return KaTestBytes(out);
}

KaTestSkeletalFile twoBoneKeyedFile()
{
    KaTestSkeletalFile file;
    // Pere has translation keys (frame, x, y, z) and rotation keys (frame, x, y, z, w) at frames 0
    // and 10; Bip01 Head has one translation key at frame 5 and no rotations.
    file.bones.push_back({ "Pere", { { 0, 0, 0, 0 }, { 10, 10, 0, 0 } }, { { 0, 0, 0, 0, 1 }, { 10, 0, 1, 0, 0 } } });
    file.bones.push_back({ "Bip01 Head", { { 5, 1, 2, 3 } }, {} });
    return file;
}

} // namespace

// Each row: settings, then the elapsed times of successive updates with the
// frame, loop count and onFinished count expected after each.
TEST(KaModelAnimationTest, CalcCurrentFrameAgainstATable)
{
    // One update: the milliseconds passed to update and what must hold right after it.
    struct Step {
        double ms;
        unsigned int frame;
        int loops;
        int finished;
    };
    struct Case {
        const char* name;
        unsigned int frames;
        int first;
        int last;
        unsigned int repeat;
        bool reversed;
        std::vector<Step> steps;
    };
    const unsigned int endless = KaAnimation::mEndless;
    // At 30 fps a frame lasts 33.3 ms. In the first row 300 ms is frame 9, 350 ms is 10.5 frames
    // and wraps to 0 with one report, and 700 ms is 21 frames, frame 1 after two reports. In
    // "limits 2 to 5" the span is four frames, so 133 ms (3.99 frames) is still 5 and 134 ms (4.02
    // frames) wraps to 2.
    const std::vector<Case> cases = {
        { "plays and loops", 10, -1, 2147483647, endless, false,
            { { 0, 0, 0, 0 }, { 300, 9, 0, 0 }, { 350, 0, 0, 1 }, { 700, 1, 0, 2 } } },
        { "once, then holds the last frame", 10, -1, 2147483647, 1, false,
            { { 0, 0, 0, 0 }, { 300, 9, 0, 0 }, { 350, 9, 1, 1 }, { 400, 9, 1, 1 }, { 700, 9, 1, 1 },
                { 5000, 9, 1, 1 } } },
        { "limits 2 to 5", 10, 2, 5, endless, false,
            { { 0, 2, 0, 0 }, { 100, 5, 0, 0 }, { 133, 5, 0, 0 }, { 134, 2, 0, 1 } } },
        { "inverted limits play the last limit only", 10, 7, 3, endless, false, { { 0, 3, 0, 0 }, { 40, 3, 0, 1 } } },
        { "limits past the end are the end", 10, 20, 9999, 1, false, { { 0, 9, 0, 0 }, { 40, 9, 1, 1 } } },
        { "negative last limit is the last frame", 10, 4, -1, endless, false,
            { { 0, 4, 0, 0 }, { 180, 0 + 4 + 5, 0, 0 } } },
        { "a long gap still ends a finite play", 10, -1, 2147483647, 2, false,
            { { 0, 0, 0, 0 }, { 60000, 9, 2, 1 }, { 60100, 9, 2, 1 } } },
        { "twice, one report per completed loop", 10, -1, 2147483647, 2, false,
            { { 0, 0, 0, 0 }, { 340, 0, 1, 1 }, { 500, 5, 1, 1 }, { 680, 9, 2, 2 }, { 1100, 9, 2, 2 } } },
        { "reversed plays backwards and holds the first", 10, -1, 2147483647, 1, true,
            { { 0, 9, 0, 0 }, { 100, 6, 0, 0 }, { 300, 0, 0, 0 }, { 340, 0, 1, 1 }, { 500, 0, 1, 1 } } },
        { "reversed loops are counted", 10, 2, 5, endless, true,
            { { 0, 5, 0, 0 }, { 100, 2, 0, 0 }, { 134, 5, 0, 1 } } },
    };
    // In "twice" 340 ms is 10.2 frames, frame 0 of the second loop, and 680 ms is 20.4 frames,
    // past both loops, so frame 9 holds. In the reversed play 100 ms is three frames back from 9,
    // frame 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(c.frames, 30.0f);
        FinishedCounter finished(*anim);
        // Limits, repeat count and direction are all set on a fresh animation before its first
        // update.
        anim->setFrameLimits(c.first, c.last);
        anim->setRepeatCount(c.repeat);
        anim->setReversed(c.reversed);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.ms);
            // The times within a row only rise, and each expectation follows from the total time
            // given, not from the step since the previous update.
            anim->update(step.ms);
            EXPECT_EQ(anim->currentFrame(), step.frame);
            // With mEndless the loop count must stay 0 whatever the row says.
            EXPECT_EQ(anim->loopCount(), c.repeat == endless ? 0 : step.loops);
            // The report count keeps adding up across the steps of a row.
            EXPECT_EQ(finished.mCount, step.finished);
        }
    }
}

TEST(KaModelAnimationTest, FrameIsComputedOncePerUpdate)
{
    KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(10, 30.0f);
    anim->setRepeatCount(KaAnimation::mEndless);
    // 100 ms at 30 fps is 3 frames.
    anim->update(100);
    EXPECT_EQ(anim->currentFrame(), 3u);
    // On its own, 250 ms would give frame 7, as the next update shows, but within the update of
    // 100 ms the stored 3 is the answer.
    EXPECT_EQ(anim->calcCurrentFrame(250), 3u) << "later calls in the same update answer the stored frame";
    anim->update(250);
    // 250 ms is 7.5 frames, truncated to 7.
    EXPECT_EQ(anim->currentFrame(), 7u);
}

TEST(KaModelAnimationTest, DegenerateTimingsStayInRange)
{
    struct Case {
        const char* name;
        unsigned int frames;
        float fps;
        double ms;
    };
    // Each row is a timing with no sensible frame: no frames, a single frame, a rate that is NaN
    // or infinite, negative time, or time beyond any frame count.
    const std::vector<Case> cases = {
        { "no frames", 0, 30.0f, 500 },
        { "one frame", 1, 30.0f, 500 },
        { "NaN rate", 10, NAN, 500 },
        { "infinite rate", 10, INFINITY, 500 },
        { "negative time", 10, 30.0f, -500 },
        { "huge time", 10, 30.0f, 1e300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(c.frames, c.fps);
        anim->setRepeatCount(KaAnimation::mEndless);
        anim->update(c.ms);
        // Only the range is checked: 0 when there are no frames, otherwise at most frames - 1.
        EXPECT_LE(anim->currentFrame(), c.frames == 0 ? 0u : c.frames - 1);
    }
}

TEST(KaModelAnimationTest, RestartFromIdleCountsAgainButPauseKeepsTheCount)
{
    // The test clock's frames drive the played animation. By the second frame the ten-frame play
    // has ended with one report and holds frame 9.
    KaSceneTestClock clock;
    KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(10, 30.0f);
    FinishedCounter finished(*anim);
    anim->play();
    clock.frame(0);
    clock.frame(400);
    EXPECT_EQ(anim->currentFrame(), 9u);
    EXPECT_EQ(finished.mCount, 1);
    anim->pause();
    anim->cont();
    clock.frame(0);
    clock.frame(100);
    EXPECT_EQ(anim->currentFrame(), 9u) << "a finished play stays finished across a pause";
    EXPECT_EQ(finished.mCount, 1);
    // reset followed by play starts a new count from frame 0, and its end adds a second report.
    anim->reset();
    anim->play();
    clock.frame(0);
    clock.frame(100);
    EXPECT_EQ(anim->currentFrame(), 3u);
    clock.frame(300);
    EXPECT_EQ(finished.mCount, 2);
    anim->stop();
}

TEST(KaModelAnimationTest, KeyInterpolation)
{
    KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(20, 30.0f);
    struct Case {
        float frame;
        float x;
    };
    // Between the keys x follows the frame linearly (2.5 gives 2.5). At 12, past the last key at
    // 10, x holds at 10.
    for (const Case& c : std::vector<Case> { { 5, 5 }, { 12, 10 }, { 0, 0 }, { 10, 10 }, { 2.5f, 2.5f } })
        EXPECT_FLOAT_EQ(anim->getNMOTranslation(0, c.frame).x, c.x) << c.frame;
    // Track 3 does not exist and answers a zero translation. Track 0 has no rotation keys and
    // answers the identity quaternion.
    EXPECT_FLOAT_EQ(anim->getNMOTranslation(3, 5).x, 0.0f);
    const KaQuaternion none = anim->getNMORotation(0, 5);
    EXPECT_EQ(none, KaQuaternion(0, 0, 0, 1));

    // Rotations take the short way once the dot product is below -0.15.
    KaQuaternion a(0, 0, 0, 1);
    KaQuaternion b(0, 0, 0, -1); // the same rotation, opposite sign
    anim->setRotation(0, 0.0f, a);
    anim->setRotation(0, 10.0f, b);
    const KaQuaternion mid = anim->getNMORotation(0, 5);
    // Blending the two keys without a sign flip would pass through (0, 0, 0, 0) halfway; |w| near
    // 1 shows the second key was negated first.
    EXPECT_NEAR(std::fabs(mid.w), 1.0f, 1e-5) << "flipped: no detour through another rotation";

    // An unknown name answers mNoBone, and getTRS by that name falls back to an identity
    // transform. root at frame 5 gives x = 5 through both getTRS and getMatrix.
    EXPECT_EQ(anim->findBone("nobody"), KaModelAnimation::mNoBone);
    KaString absent("nobody");
    const KaTRS identity = anim->getTRS(absent, 5, false);
    EXPECT_EQ(identity.getTranslation().x, 0.0f);
    EXPECT_EQ(identity.getRotation(), KaQuaternion());
    KaString root("root");
    EXPECT_FLOAT_EQ(anim->getTRS(root, 5, false).getTranslation().x, 5.0f);
    EXPECT_FLOAT_EQ(anim->getMatrix(root, 5, false).translation().x, 5.0f);
}

TEST(KaModelAnimationTest, KeyedFileRoundTripsByteForByte)
{
    const std::string bytes = KaTestWriteSkeletal(twoBoneKeyedFile());
    KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
    // The loaded animation must keep the keyed type, the frame count, both tracks in file order
    // and the single Head key, which holds at frame 7 (z = 3).
    ASSERT_TRUE(loadBytes(*anim, bytes));
    EXPECT_TRUE(anim->keyed());
    EXPECT_EQ(anim->nbFrames(), 10u);
    EXPECT_EQ(anim->trackCount(), 2u);
    EXPECT_EQ(anim->findBone("Bip01 Head"), 1u);
    EXPECT_FLOAT_EQ(anim->getTRS(1, 7, false).getTranslation().z, 3.0f);
    // Saving must reproduce the input exactly.
    EXPECT_EQ(saved(*anim), bytes);
}

TEST(KaModelAnimationTest, TableFileAnswersFromEachTracksOwnRows)
{
    KaTestSkeletalFile file;
    file.type = 0;
    // The header claims no frames, yet nbFrames comes out as 4, the number of track a's rows.
    file.frameCount = 0;
    file.bones.push_back({ "a", { { 0, 1, 0, 0 }, { 1, 2, 0, 0 }, { 2, 3, 0, 0 }, { 3, 4, 0, 0 } }, {} });
    file.bones.push_back({ "b", { { 0, 7, 0, 0 } }, { { 1.9f, 0, 1, 0, 0 } } });
    KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
    ASSERT_TRUE(loadBytes(*anim, KaTestWriteSkeletal(file)));
    EXPECT_FALSE(anim->keyed());
    EXPECT_EQ(anim->nbFrames(), 4u);
    // Track a's row 3 has x = 4, and track b's row 0 has x = 7.
    EXPECT_FLOAT_EQ(anim->getTRS(0, 3, false).getTranslation().x, 4.0f);
    EXPECT_FLOAT_EQ(anim->getTRS(1, 0, false).getTranslation().x, 7.0f);
    EXPECT_EQ(anim->getTRS(1, 1, false).getRotation(), KaQuaternion(0, 1, 0, 0)) << "row trunc(1.9)";
    // Track b has two rows: frame 3 is past them and answers the identity.
    EXPECT_EQ(anim->getTRS(1, 3, false).getTranslation().x, 0.0f);
    // Track 5 is past the two tracks and answers the identity.
    EXPECT_EQ(anim->getTRS(5, 0, false).getTranslation().x, 0.0f);

    // The table saves as keys numbered by row and reads back the same.
    const std::string bytes = saved(*anim);
    KaIntrusivePtr<KaModelAnimation> again(new KaModelAnimation());
    ASSERT_TRUE(loadBytes(*again, bytes));
    // A second save from the reloaded table must give the same bytes as the first.
    EXPECT_EQ(saved(*again), bytes);
    EXPECT_EQ(again->getTRS(1, 1, false).getRotation(), KaQuaternion(0, 1, 0, 0));
}

TEST(KaModelAnimationTest, LoadsPlainAndWrappedFilesByPath)
{
    KaTempDir dir;
    const std::string bytes = KaTestWriteSkeletal(twoBoneKeyedFile());
    dir.write("plain.anim", bytes);
    // packed.anim holds the same bytes through KaTestWrapKaz0; broken.anim wraps them with the
    // last three bytes cut off.
    dir.write("packed.anim", KaTestWrapKaz0(bytes));
    dir.write("broken.anim", KaTestWrapKaz0(bytes.substr(0, bytes.size() - 3)));
    for (const char* name : { "plain.anim", "packed.anim" }) {
        SCOPED_TRACE(name);
        KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
        const KaPath path(dir.file(name).c_str());
        ASSERT_TRUE(anim->load(path));
        // A load by path names the animation after that path.
        EXPECT_EQ(anim->name(), path);
        EXPECT_EQ(saved(*anim), bytes);
    }
    // A damaged file's refusal names it, whether the reader said why (a
    // count beyond the file) or not (a cut file).
    KaTestSkeletalFile corrupt = twoBoneKeyedFile();
    // A translation count far beyond the file's size.
    corrupt.translationCountOverride = 0x10000000;
    dir.write("corrupt.anim", KaTestWriteSkeletal(corrupt));
    for (const char* name : { "broken.anim", "corrupt.anim" }) {
        SCOPED_TRACE(name);
        KaIntrusivePtr<KaModelAnimation> broken(new KaModelAnimation());
        const KaPath damaged(dir.file(name).c_str());
        KaCaptureStdout refused;
        EXPECT_FALSE(broken->load(damaged));
        // A refused load leaves no tracks.
        EXPECT_EQ(broken->trackCount(), 0u);
        EXPECT_NE(refused.text().find(std::string("[KaModelAnimation::load] Corrupt file : ") + damaged.c_str() + "\n"),
            std::string::npos)
            << refused.text();
    }

    KaCaptureStdout capture;
    KaIntrusivePtr<KaModelAnimation> missing(new KaModelAnimation());
    const KaPath nowhere(dir.file("missing.anim").c_str());
    EXPECT_FALSE(missing->load(nowhere));
    // A missing file is reported under KaModel::loadAnimation, not KaModelAnimation::load,
    // followed by the path.
    const std::string expected = std::string("[KaModel::loadAnimation] File not found : ") + nowhere.c_str() + "\n";
    EXPECT_NE(capture.text().find(expected), std::string::npos);
}

TEST(KaModelAnimationTest, DamagedFilesAreRefusedAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message; // empty: silent
    };
    std::vector<Case> cases;
    // Each case is a writer file with one field spoiled, plus the exact text the refusal must
    // print (empty: nothing printed).
    auto add = [&](const char* name, KaTestSkeletalFile file, const char* message) {
        cases.push_back({ name, KaTestWriteSkeletal(file), message });
    };
    KaTestSkeletalFile f = twoBoneKeyedFile();
    f.version = 2;
    add("version 2", f, "[KaModelAnimation::load] Unsupported version.\n");
    f = twoBoneKeyedFile();
    f.boneCountOverride = 0x7FFFFFFF;
    add("bone count beyond the stream", f, "[KaModelAnimation::load] Corrupt file.\n");
    f = twoBoneKeyedFile();
    // Three bones are announced but two are written: refused without a message.
    f.boneCountOverride = 3;
    add("one bone record missing", f, "");
    f = twoBoneKeyedFile();
    f.translationCountOverride = 0x10000000;
    add("key count beyond the stream", f, "[KaModelAnimation::load] Corrupt file.\n");
    f = twoBoneKeyedFile();
    // Key frames that are negative, NaN or infinite are each refused with the corrupt-file
    // message.
    f.bones[0].translations[1].frame = -1.0f;
    add("negative key frame", f, "[KaModelAnimation::load] Corrupt file.\n");
    f = twoBoneKeyedFile();
    f.bones[0].rotations[1].frame = NAN;
    add("NaN key frame", f, "[KaModelAnimation::load] Corrupt file.\n");
    f = twoBoneKeyedFile();
    f.bones[0].translations[1].frame = INFINITY;
    add("infinite key frame", f, "[KaModelAnimation::load] Corrupt file.\n");
    f = twoBoneKeyedFile();
    f.type = 0;
    // In a table a key's frame is its row, so frame 4e9 asks for far more rows than the stream
    // could hold.
    f.bones[1].translations[0].frame = 4e9f;
    add("table row beyond the stream's size", f, "[KaModelAnimation::load] Corrupt file.\n");
    // The first four bytes of a model file followed by forty zero bytes are refused as an unknown
    // format.
    cases.push_back({ "not an animation", std::string("KAMD") + std::string(40, '\0'),
        "[KaModelAnimation::load] Unknown format.\n" });
    std::string wrongTag = KaTestWriteSkeletal(twoBoneKeyedFile());
    // Only the first BROT is renamed, and the reader refuses silently.
    wrongTag.replace(wrongTag.find("BROT"), 4, "BROX");
    cases.push_back({ "wrong section tag", wrongTag, "" });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a filled animation, so the checks below show that a refused load
        // empties it: no tracks and no frames.
        KaIntrusivePtr<KaModelAnimation> anim = keyedAnimation(10, 30.0f);
        KaCaptureStdout capture;
        EXPECT_FALSE(loadBytes(*anim, c.bytes));
        EXPECT_EQ(capture.text(), c.message);
        EXPECT_EQ(anim->trackCount(), 0u);
        EXPECT_EQ(anim->nbFrames(), 0u);
    }
}

// A table's rows are paid for by its keys (one row each) beyond a small
// allowance, up to a highest frame: a few keys far out, or a small wrapped
// file that inflates to megabytes of padding, cannot ask for millions of
// rows.
TEST(KaModelAnimationTest, ATableAsksForNoMoreRowsThanItsKeysPayFor)
{
    struct Case {
        const char* name;
        std::vector<float> frames; // the one bone's translation keys
        bool loads;
    };
    // 1500 keys on frames 0 to 1499: 1500 rows paid for by 1500 keys.
    std::vector<float> everyFrame;
    for (int i = 0; i < 1500; ++i)
        everyFrame.push_back(static_cast<float>(i));
    std::vector<float> sparse;
    // 400 keys on frames 0, 3, ..., 1197: 1198 rows for 400 keys.
    for (int i = 0; i < 400; ++i)
        sparse.push_back(static_cast<float>(3 * i));
    // Two keys for 1001 rows load. Four keys for 2001 rows do not, nor one key for 3999001 rows,
    // and frame 65536 is past the highest frame however it is paid for.
    const Case cases[] = {
        { "one key within the allowance", { 0, 1000 }, true },
        { "a key on every frame", everyFrame, true },
        { "a key every third frame", sparse, true },
        { "too few keys for their rows", { 0, 3, 6, 2000 }, false },
        { "one key far out", { 3999000 }, false },
        { "past the highest frame", { 65536 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaTestSkeletalFile file;
        file.type = 0;
        file.bones.push_back({ "Pere", {}, {} });
        for (float frame : c.frames)
            file.bones[0].translations.push_back({ frame, 1, 2, 3 });
        KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
        KaCaptureStdout capture;
        EXPECT_EQ(c.loads, loadBytes(*anim, KaTestWriteSkeletal(file)));
        if (c.loads) {
            ASSERT_EQ(anim->frameTable().size(), 1u);
            // One row per frame up to the last key: a last key at 1000 gives 1001 rows.
            EXPECT_EQ(anim->frameTable()[0].size(), static_cast<unsigned long>(c.frames.back()) + 1);
            EXPECT_EQ(capture.text(), "");
        } else {
            EXPECT_EQ(anim->trackCount(), 0u);
            EXPECT_EQ(capture.text(), "[KaModelAnimation::load] Corrupt file.\n");
        }
    }

    // A few hundred bytes on disk, a few hundred kilobytes once inflated:
    // the inflated size is no measure of the rows the file holds.
    KaTestSkeletalFile far;
    far.type = 0;
    far.bones.push_back({ "Pere", { { 60000, 1, 2, 3 } }, {} });
    // 200000 zero bytes after the file compress into a wrapped file under 1000 bytes. Frame 60000
    // would need 60001 rows from one key, and the load must refuse it.
    const std::string packed = KaTestWrapKaz0(KaTestWriteSkeletal(far) + std::string(200000, '\0'));
    EXPECT_LT(packed.size(), 1000u);
    KaTempDir dir;
    dir.write("far.anim", packed);
    KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
    KaCaptureStdout capture;
    EXPECT_FALSE(anim->load(KaPath(dir.file("far.anim").c_str())));
    EXPECT_NE(capture.text().find("[KaModelAnimation::load] Corrupt file.\n"), std::string::npos);
    // The refusal leaves no table behind.
    EXPECT_EQ(anim->frameTable().size(), 0u);
}

// Keyed frames are not bounded by the header's frame count: a key past it
// is kept and interpolated towards, and the keys cost one entry each
// whatever their frame numbers.
TEST(KaModelAnimationTest, KeyedFramesPastTheFrameCountLoad)
{
    // Far frames from just past the header's frame count of 10 up to near the float maximum.
    const float farFrames[] = { 21.0f, 25.0f, 1000.0f, 1e9f, 3e38f };
    for (float far : farFrames) {
        SCOPED_TRACE(far);
        KaTestSkeletalFile file;
        file.frameCount = 10;
        file.bones.push_back({ "Pere", { { 0, 0, 0, 0 }, { far, 10, 0, 0 } }, { { 0, 0, 0, 0, 1 }, { far, 0, 1, 0, 0 } } });
        KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
        KaCaptureStdout capture;
        ASSERT_TRUE(loadBytes(*anim, KaTestWriteSkeletal(file)));
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(anim->nbFrames(), 10u);
        // Both keys are kept, one entry each, whatever the far frame.
        ASSERT_EQ(anim->translationKeys().size(), 1u);
        EXPECT_EQ(anim->translationKeys()[0].size(), 2u);
        EXPECT_EQ(anim->rotationKeys()[0].size(), 2u);
        // At the far key x = 10, and halfway there x = 5, so interpolation spans the whole gap
        // even at 3e38.
        EXPECT_FLOAT_EQ(anim->getNMOTranslation(0, far).x, 10.0f);
        EXPECT_FLOAT_EQ(anim->getNMOTranslation(0, far * 0.5f).x, 5.0f);
        EXPECT_EQ(saved(*anim), KaTestWriteSkeletal(file)) << "kept as read";
    }
}

TEST(KaModelAnimationTest, EveryTruncationFailsCleanly)
{
    KaTestSkeletalFile table = twoBoneKeyedFile();
    table.type = 0;
    // The keyed file, and the same bones written as a table.
    for (const std::string& bytes : { KaTestWriteSkeletal(twoBoneKeyedFile()), KaTestWriteSkeletal(table) }) {
        // Every prefix shorter than the whole file, down to zero bytes, must be refused and leave
        // no tracks; what the loads print is captured and not checked.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
            KaCaptureStdout capture;
            EXPECT_FALSE(loadBytes(*anim, bytes.substr(0, cut))) << cut;
            EXPECT_EQ(anim->trackCount(), 0u);
        }
    }
}

// Tracks looked up by name against a scan of the names, the way the lookup
// used to be made, through random renames, duplicates, names with a NUL
// inside, growth past the last track and destroys, with lookups between
// every change so that a stale answer would show.
TEST(KaModelAnimationTest, TrackLookupMatchesAScanThroughEveryChangeOfNames)
{
    // The names as the animation keeps them, and the old lookup over them.
    std::vector<KaString> names;
    // The lowest index holding the name, or mNoBone. With duplicate names findBone must answer
    // that lowest index too.
    auto scan = [&names](const KaString& name) {
        for (unsigned long i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return i;
        }
        return KaModelAnimation::mNoBone;
    };
    // The pool holds names that are prefixes of others, an empty name and one whose ten bytes
    // include a NUL, so a lookup that stops at a NUL or matches a prefix would disagree with the
    // scan.
    const std::vector<KaString> pool = { "Pere", "Bip01 Head", "Bip01 L Foot", "Bip01 R Foot", "Bip01 Spine",
        "Bip01 R UpperArm", KaString("Bip01\0Tail", 10), "Bip01", "", "a" };
    // A fixed seed, so every run makes the same 600 steps.
    std::mt19937 random(52);
    KaIntrusivePtr<KaModelAnimation> anim(new KaModelAnimation());
    for (int step = 0; step < 600; ++step) {
        // About one step in twelve destroys the animation, and the mirror follows by clearing.
        if (random() % 12 == 0) {
            anim->destroy();
            names.clear();
        } else {
            // Tracks 0 to 23: naming a track past the end grows the animation, and the mirror
            // grows to match with default names in between.
            const unsigned int track = random() % 24;
            const KaString& name = pool[random() % pool.size()];
            anim->setBoneName(track, name);
            if (names.size() < track + 1)
                names.resize(track + 1);
            names[track] = name;
        }
        // Every pool name is checked after every change, so an answer left over from before a
        // rename, growth or destroy fails at once.
        for (const KaString& name : pool)
            ASSERT_EQ(anim->findBone(name), scan(name)) << "step " << step << ", \"" << name.c_str() << "\"";
        ASSERT_EQ(anim->findBone("nobody"), KaModelAnimation::mNoBone);
    }
}
