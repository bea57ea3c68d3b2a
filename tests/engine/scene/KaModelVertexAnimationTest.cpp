/*
 * Exercises KaModelVertexAnimation from end to end. Bytes made by the test writer are loaded
 * through a KaStream. The tests then check how update turns a time into interpolated vertices, and
 * how the shared result array, a linked skeletal animation and a mesh use those vertices. They
 * also check that version 256 matrices are applied and saved as version 2, and that damaged input
 * is refused. Each key file comes from vertexFile, whose positions follow from key time and vertex
 * index, so each expected number can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/graphics/KaMesh.h"
#include "engine/scene/KaModelAnimation.h"
#include "engine/scene/KaModelVertexAnimation.h"
#include "tests/engine/scene/KaAnimationFiles.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Keys at those times; vertex v of a key sits at (time + v, 2 v, -time).
KaTestVertexFile vertexFile(const std::vector<float>& times, unsigned int vertices)
{
    KaTestVertexFile file;
    file.times = times;
    // One position list per key, three floats per vertex: times {0, 10} with 2 vertices give
    // {0,0,0, 1,2,0} and {10,0,-10, 11,2,-10}.
    for (float t : times) {
        std::vector<float> positions;
        for (unsigned int v = 0; v < vertices; ++v) {
            positions.push_back(t + static_cast<float>(v));
            positions.push_back(2.0f * static_cast<float>(v));
            positions.push_back(-t);
        }
        file.positions.push_back(positions);
    }
    return file;
}

bool loadBytes(KaModelVertexAnimation& anim, const std::string& bytes)
{
    // Loads from memory: the bytes go into a stream first, and load's result is passed back so
    // callers can expect a failure.
    KaStream stream;
    KaTestFillStream(stream, bytes);
    return anim.load(stream);
}

KaIntrusivePtr<KaModelVertexAnimation> loaded(const KaTestVertexFile& file)
{
    KaIntrusivePtr<KaModelVertexAnimation> anim(new KaModelVertexAnimation());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed load still hands back the animation.
    EXPECT_TRUE(loadBytes(*anim, KaTestWriteVertex(file)));
    return anim;
}

class FinishedCounter {
public:
    // Registers finished on onFinished, so mCount counts each time the animation reports that it
    // finished.
    explicit FinishedCounter(KaAnimation& anim) { anim.onFinished.add(this, &FinishedCounter::finished); }
    bool finished()
    {
        ++mCount;
        return false;
    }
    int mCount = 0;
};

} // namespace

TEST(KaModelVertexAnimationTest, InterpolatesBetweenKeysAndWraps)
{
    KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(vertexFile({ 0, 10, 20 }, 2));
    EXPECT_EQ(anim->name(), KaString("body"));
    FinishedCounter finished(*anim);
    struct Step {
        double ms;
        float x; // of vertex 0, which equals the position in frames
        int finished;
    };
    // Each time, read at 30 frames a second, gives the frame, which equals vertex 0's x. 500 ms is
    // frame 15, between keys 10 and 20, and 650 ms is 19.5. 700 ms is frame 21, past the last key
    // at 20, so it wraps to 1 and onFinished fires once. 1000 ms is frame 30, which wraps to 10
    // without a second finish.
    for (const Step& s :
        std::vector<Step> { { 0, 0, 0 }, { 500, 15, 0 }, { 650, 19.5f, 0 }, { 700, 1, 1 }, { 1000, 10, 1 } }) {
        anim->update(s.ms);
        const KaArray<KaVector3f32>& v = anim->getVertices();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0].x, s.x, 1e-4) << s.ms;
        EXPECT_NEAR(v[1].x, s.x + 1.0f, 1e-4) << s.ms;
        EXPECT_NEAR(v[0].z, -s.x, 1e-4) << s.ms;
        EXPECT_EQ(finished.mCount, s.finished) << s.ms;
    }
}

// Key layouts that leave the interpolation without two distinct keys around
// the position: each answers plain key vertices, never NaN.
TEST(KaModelVertexAnimationTest, SingleKeysAndEqualKeyTimes)
{
    struct Case {
        const char* name;
        std::vector<float> times;
        double ms;
        float x; // vertex 0's x expected
    };
    // 700 ms is frame 21, and a single key gives its own vertices at any time. 33 ms is about
    // frame 1, before a first key at 4, so that key is held. 333.4 ms lies just past frame 10,
    // where two keys share the time. 400 ms is frame 12, between keys 10 and 20.
    const std::vector<Case> cases = {
        { "one key at 0", { 0 }, 700, 0 },
        { "one key above 0", { 5 }, 700, 5 },
        { "two keys at 0", { 0, 0 }, 300, 0 },
        { "two keys at the same later time", { 5, 5 }, 100, 5 },
        { "first key above 0", { 4, 8 }, 33, 4 },
        { "equal times in the middle", { 0, 10, 10, 20 }, 333.4, 10 },
        { "equal times in the middle, just after", { 0, 10, 10, 20 }, 400, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(vertexFile(c.times, 3));
        anim->update(c.ms);
        const KaArray<KaVector3f32>& v = anim->getVertices();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_TRUE(std::isfinite(v[0].x));
        EXPECT_NEAR(v[0].x, c.x, 1e-2);
    }
}

TEST(KaModelVertexAnimationTest, MatricesOfVersion256AreAppliedThenTurned)
{
    KaTestVertexFile file = vertexFile({ 0, 10 }, 1);
    file.version = 256;
    // Translation by (1, 0, 3), column-major.
    const std::vector<float> translate = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 3, 1 };
    file.matrices = { translate, translate };
    // Both keys hold one vertex at (1, 2, 0), which the translation moves to (2, 2, 3) before the
    // turn.
    file.positions = { { 1, 2, 0 }, { 1, 2, 0 } };
    KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(file);
    // (2, 2, 3) turned by -90 degrees about y.
    KaVector3f32 expected(2, 2, 3);
    expected.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(0, 1, 0), -1.5707964f));
    // The quarter turn about y carries z into x, so x must have magnitude 3 whatever the sign
    // convention; this guards the expectation itself.
    EXPECT_NEAR(std::fabs(expected.x), 3.0f, 1e-5);
    const KaVector3f32 v = anim->getKeyVertex(0, 0);
    EXPECT_NEAR(v.x, expected.x, 1e-5);
    EXPECT_NEAR(v.y, 2.0f, 1e-5);
    EXPECT_NEAR(v.z, expected.z, 1e-5);

    // The writer writes version 2 with the vertices already transformed.
    KaStream out;
    ASSERT_TRUE(anim->save(out));
    const std::string bytes = KaTestBytes(out);
    // Bytes 4 to 7 hold the saved version, 2 in little-endian order.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x02\0\0\0", 4));
    KaIntrusivePtr<KaModelVertexAnimation> again(new KaModelVertexAnimation());
    ASSERT_TRUE(loadBytes(*again, bytes));
    // Reloading the saved version 2 bytes must give back the transformed vertex without applying a
    // matrix a second time.
    EXPECT_NEAR(again->getKeyVertex(0, 0).x, expected.x, 1e-5);
    EXPECT_NEAR(again->getKeyVertex(0, 0).z, expected.z, 1e-5);

    // A version 2 file keeps its vertices as stored, and round trips exactly.
    const std::string plain = KaTestWriteVertex(vertexFile({ 0, 10 }, 2));
    KaIntrusivePtr<KaModelVertexAnimation> stored(new KaModelVertexAnimation());
    ASSERT_TRUE(loadBytes(*stored, plain));
    // Key 1 is at time 10, so vertex 1 has x = 10 + 1.
    EXPECT_EQ(stored->getKeyVertex(1, 1).x, 11.0f);
    KaStream plainOut;
    ASSERT_TRUE(stored->save(plainOut));
    // Saving must reproduce the writer's bytes exactly, so load and save agree on the version 2
    // layout.
    EXPECT_EQ(KaTestBytes(plainOut), plain);
}

TEST(KaModelVertexAnimationTest, AllVertexAnimationsShareOneResultArray)
{
    KaIntrusivePtr<KaModelVertexAnimation> first = loaded(vertexFile({ 0, 10 }, 2));
    KaIntrusivePtr<KaModelVertexAnimation> second = loaded(vertexFile({ 0, 10 }, 4));
    // 166.67 ms at 30 frames a second is frame 5, so vertex 0 of second has x 5.
    second->update(1000.0 / 3.0 * 0.5); // frame 5
    const KaArray<KaVector3f32>& a = first->getVertices();
    EXPECT_EQ(a.size(), 2u);
    const KaArray<KaVector3f32>& b = second->getVertices();
    // The reference taken from first is the array that second fills. After second's call it holds
    // second's four vertices, so a result has to be used before another vertex animation calls
    // getVertices.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_NEAR(a[0].x, 5.0f, 1e-4);
}

TEST(KaModelVertexAnimationTest, ALinkedSkeletalAnimationDrivesTheTime)
{
    KaIntrusivePtr<KaModelAnimation> skeleton(new KaModelAnimation());
    skeleton->setKeyed(true);
    skeleton->setFrameCount(100);
    skeleton->setFrameRate(30.0f);
    skeleton->setRepeatCount(KaAnimation::mEndless);
    KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(vertexFile({ 0, 10, 20 }, 1));
    // Once linked, the skeleton's time takes the place of the one given to update. 500 ms at the
    // skeleton's 30 frames a second is frame 15, and the 123456 passed below does not show in
    // time().
    anim->setLinkedAnimation(skeleton);
    skeleton->update(500); // frame 15
    anim->update(123456);
    EXPECT_NEAR(anim->time(), 500.0, 1e-9);
    EXPECT_NEAR(anim->getVertices()[0].x, 15.0f, 1e-4);
}

TEST(KaModelVertexAnimationTest, AMeshWithMoreVerticesKeepsItsOwnForTheRest)
{
    KaMesh mesh;
    mesh.setConf(4, 0, KaMesh::TRIANGLES, 1, 0);
    for (unsigned long v = 0; v < 4; ++v)
        mesh.setVertex(v, KaVector3f32(100.0f + static_cast<float>(v), 0, 0));
    KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(vertexFile({ 0, 10 }, 3));
    anim->update(0);
    // The animation has three vertices at frame 0 with x = 0, 1, 2. Only those indices are
    // overwritten, and vertex 3 keeps 103.
    mesh.updateFromVertexAnimation(anim->getVertices());
    EXPECT_EQ(mesh.vertex(0).x, 0.0f);
    EXPECT_EQ(mesh.vertex(2).x, 2.0f);
    EXPECT_EQ(mesh.vertex(3).x, 103.0f);
}

TEST(KaModelVertexAnimationTest, DamagedFilesAreRefusedWithTheirMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    const std::string good = KaTestWriteVertex(vertexFile({ 0, 10 }, 2));
    // Replaces the first occurrence of a four-byte tag in a good file, so each case damages
    // exactly one marker.
    auto patched = [&](const char* from, const char* to) {
        std::string bytes = good;
        bytes.replace(bytes.find(from), 4, to);
        return bytes;
    };
    cases.push_back(
        { "not a vertex animation", patched("KAVA", "KAAN"), "[KaModelVertexAnimation::load] Unknown format.\n" });
    KaTestVertexFile f = vertexFile({ 0, 10 }, 2);
    f.version = 3;
    cases.push_back({ "version 3", KaTestWriteVertex(f), "[KaModelVertexAnimation::load] Unsupported version.\n" });
    cases.push_back(
        { "no HEAD", patched("HEAD", "HEAX"), "[KaModelVertexAnimation::load] Expected HEAD not found.\n" });
    cases.push_back(
        { "no TIME", patched("TIME", "TIMX"), "[KaModelVertexAnimation::load] Expected TIME not found.\n" });
    cases.push_back(
        { "no DATA", patched("DATA", "DATX"), "[KaModelVertexAnimation::load] Expected DATA not found.\n" });
    f = vertexFile({ 0, 10 }, 2);
    f.keyCountOverride = 0x40000000;
    cases.push_back(
        { "key count beyond the stream", KaTestWriteVertex(f), "[KaModelVertexAnimation::load] Corrupt file.\n" });
    f = vertexFile({ 0, 10 }, 2);
    f.vertexCountOverride = 0x7FFFFFFF;
    cases.push_back(
        { "vertex count beyond the stream", KaTestWriteVertex(f), "[KaModelVertexAnimation::load] Corrupt file.\n" });
    f = vertexFile({ 0, 10 }, 2);
    f.version = 256; // no matrices in the data: 76 bytes a vertex do not fit
    cases.push_back(
        { "version 256 without matrices", KaTestWriteVertex(f), "[KaModelVertexAnimation::load] Corrupt file.\n" });
    f = vertexFile({ 0, NAN }, 2);
    cases.push_back(
        { "key time not a number", KaTestWriteVertex(f), "[KaModelVertexAnimation::load] Corrupt file.\n" });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads into an animation that already holds a key. The checks below then show
        // that a failed load clears earlier keys and the result array instead of leaving them in
        // place.
        KaIntrusivePtr<KaModelVertexAnimation> anim = loaded(vertexFile({ 0 }, 1));
        KaCaptureStdout capture;
        EXPECT_FALSE(loadBytes(*anim, c.bytes));
        EXPECT_EQ(capture.text(), c.message);
        EXPECT_EQ(anim->keys().size(), 0u);
        EXPECT_EQ(anim->getVertices().size(), 0u);
    }

    // Each prefix, from empty to one byte short, must be refused and leave no keys; the capture
    // keeps the messages off the console.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        KaIntrusivePtr<KaModelVertexAnimation> anim(new KaModelVertexAnimation());
        KaCaptureStdout capture;
        EXPECT_FALSE(loadBytes(*anim, good.substr(0, cut))) << cut;
        EXPECT_EQ(anim->keys().size(), 0u);
    }
}

TEST(KaModelVertexAnimationTest, LoadByPath)
{
    KaTempDir dir;
    dir.write("wave.kava", KaTestWriteVertex(vertexFile({ 0, 10 }, 2)));
    KaIntrusivePtr<KaModelVertexAnimation> anim(new KaModelVertexAnimation());
    EXPECT_TRUE(anim->load(KaPath(dir.file("wave.kava").c_str())));
    EXPECT_EQ(anim->keys().size(), 2u);
    KaCaptureStdout capture;
    const KaPath missing(dir.file("missing.kava").c_str());
    // Loading by path refuses a missing file with a message that ends in its path.
    EXPECT_FALSE(anim->load(missing));
    EXPECT_NE(
        capture.text().find(std::string("[KaModelVertexAnimation::load] File not found : ") + missing.c_str() + "\n"),
        std::string::npos);

    // A damaged file's refusal names it, whether the reader said why (a
    // count beyond the file) or not (a cut file).
    KaTestVertexFile corrupt = vertexFile({ 0, 10 }, 2);
    corrupt.keyCountOverride = 0x40000000;
    const std::string good = KaTestWriteVertex(vertexFile({ 0, 10 }, 2));
    dir.write("corrupt.kava", KaTestWriteVertex(corrupt));
    // Dropping the last 5 bytes leaves the file short of its end without any count being wrong.
    dir.write("cut.kava", good.substr(0, good.size() - 5));
    for (const char* name : { "corrupt.kava", "cut.kava" }) {
        SCOPED_TRACE(name);
        const KaPath damaged(dir.file(name).c_str());
        KaCaptureStdout refused;
        EXPECT_FALSE(anim->load(damaged));
        EXPECT_NE(refused.text().find(std::string("[KaModelVertexAnimation::load] Corrupt file : ") + damaged.c_str()
                      + "\n"),
            std::string::npos)
            << refused.text();
    }
}
