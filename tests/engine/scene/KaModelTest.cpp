/*
 * Exercises KaModel's loader, saver, posing, weight merging, quad building, blending and bounding
 * box through gtest cases grouped by topic. Helpers in the anonymous namespace build a two-bone
 * model with three meshes, save it to bytes and reload it from an in-memory stream. Other helpers
 * wrap bytes in a zlib block and patch little-endian fields at tag offsets, so file cases can
 * damage one field at a time. Posing cases build bones, meshes and animations by hand, call
 * update() and compare matrices and vertices with values worked out by hand, where x comes out
 * mirrored. Blend cases install a manual clock in KaTimer so elapsed time is exact, and remove it
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KaIClock.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaTimer.h"
#include "engine/scene/KaModel.h"
#include "engine/scene/KaModelAnimation.h"
#include "tests/engine/scene/KaModelBuilder.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Used as a half-turn angle; the float sine of it is not exactly zero, which the 1e-5 tolerance of
// expectMatrix absorbs.
const float kPi = 3.14159265358979f;

// Clock whose time moves only when advance() is called, so KaTimer readings in the blend fixture
// are exact; it starts at a large nonzero count of microseconds rather than at zero.
class KaManualClock : public KaIClock {
public:
    unsigned long long microseconds() override { return mNow; }
    void advance(unsigned long long microseconds) { mNow += microseconds; }
    unsigned long long mNow = 9000000000ULL;
};

// A model with two bones (a root and its child), two weight lists, a mesh
// with texture coordinates and two materials, a mesh with colours and no
// texture coordinates, and a mesh with neither.
void buildRichModel(KaModel& model, bool withInverseBind)
{
    // The x of -1 in this inverse bind translation is what the version 11 case reads back from
    // skinOffset(0).
    KaMatrix4x4 inverse;
    inverse.translate(KaVector3f32(-1, 0.5f, 2));
    KaAddBone(model, "root", KaModel::mNoParent,
        KaMakeTRS(KaVector3f32(1, 2, 3), KaQuaternion::fromAxisAndAngle(KaVector3f32(0, 0, 1), 0.3f)),
        withInverseBind ? inverse : KaMatrix4x4());
    // The child's parent index 0 is the root, so the root must be added first.
    KaAddBone(model, "child", 0, KaMakeTRS(KaVector3f32(0, 5, 0)));
    // The first list splits a vertex 0.25 to the root and 0.75 to the child; the second has a
    // single element, so it is stored as a list of its own and the round trip expects two weight
    // lists.
    KaArray<KaModel::weightElement> list;
    list.pushBack(KaModel::weightElement { 0.25f, 0 });
    list.pushBack(KaModel::weightElement { 0.75f, 1 });
    model.findOrAddWeights(list);
    KaArray<KaModel::weightElement> single;
    single.pushBack(KaModel::weightElement { 1.0f, 1 });
    model.findOrAddWeights(single);

    // find() returns the first occurrence of a tag, so the FCPM, MTXI and IDXS offsets in the
    // corruption cases fall in the first mesh's records, and writing vertex index 5 there is one
    // past this mesh's five vertices.
    KaMeshShape a;
    a.name = "body";
    a.vertices = 5;
    a.materials = 2;
    a.matrices = 4;
    model.addMesh(KaMakeMesh(a));
    KaMeshShape b;
    b.name = "hat";
    b.uvs = false;
    b.colors = true;
    b.vertices = 3;
    model.addMesh(KaMakeMesh(b));
    KaMeshShape c;
    c.name = "x";
    c.uvs = false;
    c.vertices = 4;
    c.materials = 1;
    model.addMesh(KaMakeMesh(c));
}

// The round trip case pairs flags 0 with inverse bind matrices and flags 1 without them; the
// truncation case does the same.
std::string richModelBytes(bool withInverseBind, unsigned int flags)
{
    KaModel model;
    buildRichModel(model, withInverseBind);
    return KaSaveModel(model, flags);
}

// Loads without a path, so refusal messages carry no " File : " suffix.
bool loadBytes(KaModel& model, const std::string& bytes)
{
    KaStream stream;
    KaStreamFromBytes(stream, bytes);
    return model.load(stream);
}

// Layout: one byte 1, the compressed and uncompressed lengths as little-endian 32-bit values, then
// the zlib data; callers put "KAZ0" in front. compressBound gives the largest size compress can
// need, and compress shrinks length to the real size before the resize.
std::string zlibBlock(const std::string& plain)
{
    uLongf length = compressBound(plain.size());
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &length, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
    packed.resize(length);
    std::string block;
    block.push_back(1);
    auto u32 = [&block](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    u32(static_cast<uint32_t>(packed.size()));
    u32(static_cast<uint32_t>(plain.size()));
    return block + packed;
}

// Overwrites four bytes at offset, least significant first, to patch header and record fields in
// saved bytes.
void putU32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Sixteen-bit counterpart of putU32, used for face counts, matrix indices, vertex indices and
// weight bones.
void putU16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Adds a test failure naming the tag when it is absent; from lets a later record with the same tag
// be found.
size_t find(const std::string& bytes, const char* tag, size_t from = 0)
{
    const size_t at = bytes.find(tag, from);
    EXPECT_NE(at, std::string::npos) << tag;
    return at;
}

// Failed loads must leave the model in this state: no meshes, bones, weight lists or inverse bind
// matrices, and flags 0.
bool isEmpty(const KaModel& model)
{
    return model.meshCount() == 0 && model.bones().size() == 0 && model.weights().size() == 0
        && model.inverseBindMatrices().size() == 0 && model.flags() == 0;
}

// actual[c][r] is column c, row r, and the expected list runs column by column, so the translation
// is elements 12 to 14.
void expectMatrix(const KaMatrix4x4& actual, const std::vector<float>& columnMajor)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], columnMajor[4 * c + r], 1e-5f) << "column " << c << " row " << r;
    }
}

void expectVector(const KaVector3f32& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}

} // namespace

// ---------------------------------------------------------------------------
// Files

TEST(KaModelFile, RoundTripsAreByteExact)
{
    struct Case {
        const char* name;
        bool inverseBind;
        unsigned int flags;
    };
    // Each case must reload with its flags, three meshes, two bones and two weight lists, and
    // saving again must give exactly the same bytes.
    for (const Case& c : { Case { "with inverse bind matrices", true, 0 }, Case { "without them", false, 1 } }) {
        SCOPED_TRACE(c.name);
        const std::string bytes = richModelBytes(c.inverseBind, c.flags);
        KaModel model;
        ASSERT_TRUE(loadBytes(model, bytes));
        EXPECT_EQ(model.flags(), c.flags);
        EXPECT_EQ(model.meshCount(), 3u);
        EXPECT_EQ(model.bones().size(), 2u);
        EXPECT_EQ(model.weights().size(), 2u);
        EXPECT_FALSE(model.mesh(1).hasUVs());
        EXPECT_TRUE(model.mesh(1).hasColor());
        EXPECT_EQ(model.mesh(0).materialCount(), 2u);
        EXPECT_EQ(KaSaveModel(model, c.flags), bytes);
    }
}

TEST(KaModelFile, Version11ReadsWithFlagsZeroAndMatrices)
{
    // The version 11 form must load with flags 0 and keep both inverse bind matrices; saving it
    // again gives the version 13 bytes.
    const std::string v13 = richModelBytes(true, 0);
    const std::string v11 = KaToVersion11(v13);
    KaModel model;
    ASSERT_TRUE(loadBytes(model, v11));
    EXPECT_EQ(model.flags(), 0u);
    ASSERT_EQ(model.inverseBindMatrices().size(), 2u);
    EXPECT_FLOAT_EQ(model.skinOffset(0)[3][0], -1.0f);
    // Saved again it is the version 13 form of the same content.
    EXPECT_EQ(KaSaveModel(model, 0), v13);
}

TEST(KaModelFile, PaddingFollowsTheStreamPosition)
{
    KaModel model;
    // A five-byte name, so the padding rule has three zeros to add.
    KaAddBone(model, "abcde", KaModel::mNoParent, KaTRS());
    const std::string bytes = KaSaveModel(model, 1);
    // Header (24), "SKEL", then the name: 4 + 5 bytes, padded by 3 zeros.
    ASSERT_GE(bytes.size(), 44u);
    // The name's length sits at 28, right after the tag at 24, and the name itself takes 32 to 36.
    EXPECT_EQ(bytes.substr(28, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(bytes.substr(32, 5), "abcde");
    EXPECT_EQ(bytes.substr(37, 3), std::string(3, '\0'));
    // Flags bit 0: the next record starts right after the transform.
    EXPECT_EQ(bytes.substr(40 + 4 + 40, 4), "WEIG");
}

// A plain file and its KAZ0 wrapper, both loaded by path, must give the same model, checked by
// saving the wrapped one.
TEST(KaModelFile, CompressedWrapperReadsTheSameModel)
{
    const std::string plain = richModelBytes(true, 0);
    KaTempDir dir;
    dir.write("model.kamd", plain);
    dir.write("model.kaz", "KAZ0" + zlibBlock(plain));
    KaModel fromPlain;
    KaModel fromWrapped;
    ASSERT_TRUE(fromPlain.load(KaPath(dir.file("model.kamd").c_str())));
    ASSERT_TRUE(fromWrapped.load(KaPath(dir.file("model.kaz").c_str())));
    EXPECT_EQ(KaSaveModel(fromWrapped, 0), plain);

    // A damaged block leaves the model empty.
    std::string broken = "KAZ0" + zlibBlock(plain);
    // "KAZ0" takes four bytes and the block header nine, so byte 20 is the eighth byte of
    // compressed data; with its bits flipped the load must fail.
    broken[20] ^= 0x55;
    dir.write("broken.kaz", broken);
    // Silences the error printed by the failing load.
    KaCaptureStdout quiet;
    EXPECT_FALSE(fromWrapped.load(KaPath(dir.file("broken.kaz").c_str())));
    EXPECT_TRUE(isEmpty(fromWrapped));
}

TEST(KaModelFile, MissingFileSaysSo)
{
    KaModel model;
    KaCaptureStdout out;
    EXPECT_FALSE(model.load(KaPath("/nonexistent/folder/none.kamd")));
    // The message must name the path exactly as given, followed by a period.
    EXPECT_NE(out.text().find("[KaModel::load] Can't open file : /nonexistent/folder/none.kamd.\n"), std::string::npos);
}

TEST(KaModelFile, ARefusedFileIsNamedByItsPath)
{
    // Three refusals: the first MESH tag altered, the version set to 12, and the altered meshes
    // inside a KAZ0 wrapper; loaded by path, each must print its message followed by the full
    // path.
    const std::string good = richModelBytes(true, 0);
    std::string meshes = good;
    meshes[find(good, "MESH")] = 'm';
    std::string version = good;
    // The version is the 32-bit field at offset 4.
    putU32(version, 4, 12);
    KaTempDir dir;
    struct Case {
        const char* file;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        { "meshes.kamd", meshes, "[KaModel::load] Error on meshes loading. File : " },
        { "version.kamd", version, "[KaModel::load] Unsupported version. File : " },
        { "wrapped.kaz", "KAZ0" + zlibBlock(meshes), "[KaModel::load] Error on meshes loading. File : " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.write(c.file, c.bytes);
        KaModel model;
        KaCaptureStdout out;
        EXPECT_FALSE(model.load(KaPath(dir.file(c.file).c_str())));
        EXPECT_NE(out.text().find(c.message + dir.file(c.file) + "\n"), std::string::npos) << out.text();
        // Read from a stream, the same model names no file.
        KaCaptureStdout stream;
        EXPECT_FALSE(loadBytes(model, c.bytes));
        EXPECT_EQ(stream.text().find(" File : "), std::string::npos) << stream.text();
    }
}

// A saved model with a mesh but no bones must reload with exactly one bone, which has no parent.
TEST(KaModelFile, NoBonesGetsOneDefaultBone)
{
    KaModel source;
    KaMeshShape shape;
    shape.matrices = 1;
    source.addMesh(KaMakeMesh(shape));
    KaModel model;
    ASSERT_TRUE(loadBytes(model, KaSaveModel(source, 0)));
    ASSERT_EQ(model.bones().size(), 1u);
    EXPECT_EQ(model.bones()[0].parent, KaModel::mNoParent);
}

// checkFileType must give 1 for a saved model, 2 for "KAAN" followed by 3, and 0 for any other tag
// or for input shorter than a tag, and in every case must leave the stream at position 0.
TEST(KaModelFile, CheckFileTypeLeavesTheStreamAtZero)
{
    struct Case {
        std::string bytes;
        int type;
    };
    for (const Case& c : { Case { richModelBytes(true, 0), 1 }, Case { std::string("KAAN\3\0\0\0", 8), 2 },
             Case { "PNG!....", 0 }, Case { "KA", 0 } }) {
        KaStream stream;
        KaStreamFromBytes(stream, c.bytes);
        EXPECT_EQ(KaModel::checkFileType(stream), c.type);
        EXPECT_EQ(stream.getPos(), 0u);
    }
}

// Every damaged file fails with its message and leaves the model empty,
// also a model that held something before.
TEST(KaModelFile, CorruptFilesFailCleanly)
{
    // Offsets of the first record of each tag in an intact file; the damage below is written
    // relative to them.
    const std::string good = richModelBytes(true, 0);
    const size_t skel = find(good, "SKEL");
    const size_t mesh = find(good, "MESH");
    const size_t fcpm = find(good, "FCPM");
    const size_t mtxi = find(good, "MTXI");
    const size_t idxs = find(good, "IDXS");
    const size_t weig = find(good, "WEIG");
    // The child bone's record: its name, padded, then its parent.
    const size_t childParent = find(good, "child") + 8;

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const char* skeleton = "[KaModel::load] Unable to find skeleton.\n";
    const char* meshes = "[KaModel::load] Error on meshes loading.\n";
    const char* weights = "[KaModel::load] Unable to load weight.\n";
    // Header fields at 4 (version), 8 (mesh count, three here, so 4 is one too many), 12 (weight
    // list count) and 16 (bone count, refused at 65536 and above). Parent 1 makes the child its
    // own parent; 7 points past both bones. Mesh records carry vertices at +4, materials at +8 and
    // indices at +16; the second mesh, which has no texture coordinates, gets 3 at +20. With two
    // bones and two weight lists, matrix indices 0 to 3 are in range. The WEIG record holds its
    // element count at +4 and the first bone at +12, where 2 is past both bones.
    const std::vector<Case> cases = {
        { "unknown tag", [](std::string& b) { b[0] = 'X'; }, "[KaModel::load] Unknown format.\n" },
        { "version 12", [](std::string& b) { putU32(b, 4, 12); }, "[KaModel::load] Unsupported version.\n" },
        { "mesh count too large", [](std::string& b) { putU32(b, 8, 0x10000000); }, meshes },
        { "mesh count one more", [](std::string& b) { putU32(b, 8, 4); }, meshes },
        { "weight count too large", [](std::string& b) { putU32(b, 12, 0x40000000); }, weights },
        { "bone count too large", [](std::string& b) { putU32(b, 16, 0x01000000); }, skeleton },
        { "bone count 65536", [](std::string& b) { putU32(b, 16, 65536); }, skeleton },
        { "no SKEL", [=](std::string& b) { b[skel] = 'X'; }, skeleton },
        { "bone name too long", [=](std::string& b) { putU32(b, skel + 4, 0x7FFFFFFF); }, skeleton },
        { "parent is itself", [=](std::string& b) { putU32(b, childParent, 1); }, skeleton },
        { "parent after the bone", [=](std::string& b) { putU32(b, childParent, 7); }, skeleton },
        { "vertex count too large", [=](std::string& b) { putU32(b, mesh + 4, 0x20000000); }, meshes },
        { "material count too large", [=](std::string& b) { putU32(b, mesh + 8, 0x20000000); }, meshes },
        { "index count too large", [=](std::string& b) { putU32(b, mesh + 16, 0x20000000); }, meshes },
        { "mesh tag", [=](std::string& b) { b[mesh] = 'm'; }, meshes },
        { "texture coordinates announced without them",
            [=](std::string& b) { putU32(b, find(b, "MESH", mesh + 4) + 20, 3); }, meshes },
        { "face counts short of the indices", [=](std::string& b) { putU16(b, fcpm + 4, 0); }, meshes },
        { "face counts past the indices", [=](std::string& b) { putU16(b, fcpm + 4, 9); }, meshes },
        { "matrix index past the weight lists", [=](std::string& b) { putU16(b, mtxi + 4, 4); }, meshes },
        { "vertex index past the vertices", [=](std::string& b) { putU16(b, idxs + 4, 5); }, meshes },
        { "no WEIG", [=](std::string& b) { b[weig] = 'w'; }, weights },
        { "weight element count too large", [=](std::string& b) { putU32(b, weig + 4, 0x10000000); }, weights },
        { "weight bone past the bones", [=](std::string& b) { putU16(b, weig + 12, 2); }, weights },
    };
    // Each case first loads the intact file so the model holds content; the damaged load must then
    // fail, print its message last and leave the model empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        KaModel model;
        ASSERT_TRUE(loadBytes(model, good));
        KaCaptureStdout out;
        EXPECT_FALSE(loadBytes(model, bytes));
        const std::string text = out.text();
        // Lower readers may say more first; the model's line comes last.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.message))), c.message) << text;
        EXPECT_TRUE(isEmpty(model));
    }
}

TEST(KaModelFile, EveryTruncationFails)
{
    // Flags 0 saves with inverse bind matrices and flags 1 without, so both layouts are cut at
    // every length from 0 to one byte short of the whole.
    for (unsigned int flags : { 0u, 1u }) {
        const std::string good = richModelBytes(flags == 0, flags);
        for (size_t length = 0; length < good.size(); ++length) {
            KaModel model;
            KaCaptureStdout quiet;
            EXPECT_FALSE(loadBytes(model, good.substr(0, length))) << "cut at " << length;
            EXPECT_TRUE(isEmpty(model));
        }
        // A file cut inside the weights is not a model without weights.
        std::string cut = good.substr(0, good.size() - 2);
        KaModel model;
        KaCaptureStdout out;
        EXPECT_FALSE(loadBytes(model, cut));
        // Only the weight message is printed, with nothing from lower readers before it.
        EXPECT_EQ(out.text(), "[KaModel::load] Unable to load weight.\n");
    }
}

// ---------------------------------------------------------------------------
// Weights and meshes

// The model's bone records, after a "KAAN" header, read back as the frame
// table the model was posed from: each bone by its own name whatever the
// order of the tracks, rows past a shorter track and bones without a track
// as the identity, a keyed animation sampled frame by frame.
TEST(KaModel, SaveBoneWritesTheTrackOfEachBoneFrameByFrame)
{
    // Three bones; "extra" has a track in neither animation.
    KaModel model;
    KaAddBone(model, "root", KaModel::mNoParent, KaMakeTRS(KaVector3f32(0, 0, 0)));
    KaAddBone(model, "child", 0, KaMakeTRS(KaVector3f32(0, 5, 0)));
    KaAddBone(model, "extra", 0, KaMakeTRS(KaVector3f32(1, 1, 1)));

    KaStream none;
    // With no current animation, saveBone fails and writes nothing.
    EXPECT_FALSE(model.saveBone(none, 0)) << "no current animation";
    EXPECT_EQ(none.bufferLength(), 0ul);

    KaIntrusivePtr<KaModelAnimation> table(new KaModelAnimation());
    table->setKeyed(false);
    table->setFrameRate(25.0f);
    // Two tracks named out of bone order: track 0 is the child's, with three rows; track 1 is the
    // root's, with rows 0 and 1 only.
    table->resizeFBXArrays(2);
    table->setBoneName(0, "child"); // the first track: three rows
    table->setBoneName(1, "root");
    for (int row = 0; row < 3; ++row) {
        // Row r translates by (r, 10 + r, 0.5r) and turns 0.3r radians about y.
        KaVector3f32 t(static_cast<float>(row), 10.0f + row, 0.5f * row);
        KaQuaternion q = KaQuaternion::fromAxisAndAngle(KaVector3f32(0, 1, 0), 0.3f * row);
        table->setTranslation(0, static_cast<float>(row), t);
        table->setRotation(0, static_cast<float>(row), q);
        if (row < 2) {
            KaVector3f32 u(-1.0f - row, 0, 0);
            table->setTranslation(1, static_cast<float>(row), u);
        }
    }
    KaIntrusivePtr<KaModelAnimation> keyed(new KaModelAnimation());
    // Five frames with the root keyed at frame 0 at x 0 and at frame 4 at x 8; halfway, frame 2
    // samples to x 4, as the last check asserts.
    keyed->setKeyed(true);
    keyed->setFrameCount(5);
    keyed->setFrameRate(25.0f);
    keyed->resizeNMOArrays(1);
    keyed->setBoneName(0, "root");
    KaVector3f32 from(0, 0, 0), to(8, 0, 0);
    keyed->setTranslation(0, 0.0f, from);
    keyed->setTranslation(0, 4.0f, to);

    for (KaModelAnimation* source : { table.get(), keyed.get() }) {
        SCOPED_TRACE(source->keyed() ? "keyed" : "table");
        KaIntrusivePtr<KaModelAnimation> current(source);
        model.setAnim(current, true);
        KaStream out;
        // A KAAN header written by hand, taking the frame count from the source; saveBone appends
        // each bone's records after it, in bone order.
        out.setMode(KaStream::Binary);
        out.writeData("KAAN", 4);
        out.write(3u);
        out.write(0u); // read back as a table
        out.write(source->nbFrames());
        out.write(3u);
        out.write(25.0f);
        for (unsigned int bone = 0; bone < 3; ++bone)
            ASSERT_TRUE(model.saveBone(out, bone));
        // Saving bone 3, past the last, must fail and leave the buffer length as it was.
        const unsigned long written = out.bufferLength();
        EXPECT_FALSE(model.saveBone(out, 3)) << "no such bone";
        EXPECT_EQ(out.bufferLength(), written);

        // Read back, there must be one track per bone, named as the bone, with one row per source
        // frame equal to the source sampled by that bone's name.
        KaModelAnimation back;
        KaStream in;
        KaStreamFromBytes(in, KaStreamBytes(out));
        ASSERT_TRUE(back.load(in));
        ASSERT_EQ(back.trackCount(), 3u);
        EXPECT_EQ(back.nbFrames(), source->nbFrames());
        for (unsigned int bone = 0; bone < 3; ++bone) {
            KaString name = model.bones()[bone].name;
            EXPECT_EQ(back.boneName(bone), name);
            ASSERT_EQ(back.frameTable()[bone].size(), static_cast<unsigned long>(source->nbFrames()));
            for (unsigned int row = 0; row < source->nbFrames(); ++row) {
                SCOPED_TRACE(testing::Message() << name.c_str() << " row " << row);
                const KaTRS expected = source->getTRS(name, row, false);
                const KaTRS got = back.getTRS(bone, row, true);
                EXPECT_EQ(got.getTranslation(), expected.getTranslation());
                EXPECT_EQ(got.getRotation(), expected.getRotation());
            }
        }
        // Clears the animation so the next source starts from none.
        model.removeAnim();
    }
    // The shorter track's last row and the bone without a track: identity;
    // the keys sampled between their frames.
    EXPECT_EQ(table->getTRS(1, 2, true).getTranslation(), KaVector3f32(0, 0, 0));
    EXPECT_EQ(keyed->getTRS(0, 2, false).getTranslation(), KaVector3f32(4, 0, 0));
}

// findOrAddWeights returns the index of the matching list or of the one it adds. 0.59 differs from
// 0.5 by 0.09, within a tenth, so it matches list 0; 0.65 differs by 0.15 and becomes list 1. The
// same elements in the other order match neither and become list 2.
TEST(KaModel, WeightListsMergeWithinATenth)
{
    KaModel model;
    KaArray<KaModel::weightElement> a;
    a.pushBack(KaModel::weightElement { 0.5f, 0 });
    a.pushBack(KaModel::weightElement { 0.5f, 1 });
    EXPECT_EQ(model.findOrAddWeights(a), 0u);
    KaArray<KaModel::weightElement> near = a;
    near[0].weight = 0.59f;
    EXPECT_EQ(model.findOrAddWeights(near), 0u);
    KaArray<KaModel::weightElement> far = a;
    far[0].weight = 0.65f;
    EXPECT_EQ(model.findOrAddWeights(far), 1u);
    KaArray<KaModel::weightElement> swapped;
    swapped.pushBack(KaModel::weightElement { 0.5f, 1 });
    swapped.pushBack(KaModel::weightElement { 0.5f, 0 });
    EXPECT_EQ(model.findOrAddWeights(swapped), 2u);
    EXPECT_EQ(model.weights().size(), 3u);
}

TEST(KaModel, SetQuadBuildsAStripWithNormalAndColour)
{
    KaModel model;
    KaIntrusivePtr<Ka3DTexture> noTexture;
    KaArray<KaVector3f32> corners;
    // Corners in strip order in the z = 0 plane, so the face normal is +Z.
    corners.pushBack(KaVector3f32(0, 0, 0));
    corners.pushBack(KaVector3f32(1, 0, 0));
    corners.pushBack(KaVector3f32(0, 2, 0));
    corners.pushBack(KaVector3f32(1, 2, 0));
    model.setQuad(noTexture, corners, KaColor(10, 20, 30, 40));
    model.setQuad(noTexture, corners, KaColor(10, 20, 30, 0));
    ASSERT_EQ(model.meshCount(), 2u);
    const KaMesh& quad = model.mesh(0);
    EXPECT_EQ(quad.getMode(), KaMesh::TRIANGLE_STRIP);
    ASSERT_EQ(quad.vertexCount(), 4u);
    // Indices run 0 to 3, and uv (k/2, k%2) gives (0,0), (0,1), (1,0), (1,1).
    for (unsigned int k = 0; k < 4; ++k) {
        EXPECT_EQ(quad.index(k), k);
        expectVector(quad.normal(k), 0, 0, 1);
        EXPECT_EQ(quad.textureUV(k).x, static_cast<float>(k / 2));
        EXPECT_EQ(quad.textureUV(k).y, static_cast<float>(k % 2));
        EXPECT_EQ(quad.color(k), KaColor(10, 20, 30, 40));
    }
    EXPECT_FALSE(model.mesh(1).hasColor()) << "a colour of alpha 0 leaves the vertices uncoloured";
}

// ---------------------------------------------------------------------------
// Poses

TEST(KaModelPose, OneBoneIsMirroredRotatedAndOffset)
{
    KaModel model;
    KaMatrix4x4 inverse;
    inverse.translate(KaVector3f32(-1, 0, 0));
    // Root at (1,2,3) with scale 2 and an inverse bind translation of -1 on x.
    KaAddBone(model, "root", KaModel::mNoParent, KaMakeTRS(KaVector3f32(1, 2, 3), KaQuaternion(), KaVector3f32(2, 2, 2)),
        inverse);
    // Half a turn about Z: diag(-1, -1, 1) whichever way it turns.
    model.setRootRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0, 0, 1), kPi));
    model.update();
    // S x T(1,2,3) x scale 2 x Rz(180) x T(-1,0,0), by hand: the rotation
    // comes after the translation, so it does not turn it.
    expectMatrix(model.boneMatrices()[0], { 2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, -3, 2, 3, 1 });
}

TEST(KaModelPose, ChildFollowsItsParentAndWeightsSum)
{
    KaModel model;
    KaAddBone(model, "root", KaModel::mNoParent, KaMakeTRS(KaVector3f32(1, 2, 3), KaQuaternion(), KaVector3f32(2, 2, 2)));
    KaAddBone(model, "child", 0, KaMakeTRS(KaVector3f32(0, 5, 0)));
    KaArray<KaModel::weightElement> list;
    list.pushBack(KaModel::weightElement { 0.25f, 0 });
    list.pushBack(KaModel::weightElement { 0.75f, 1 });
    model.findOrAddWeights(list);
    KaMesh mesh;
    mesh.setConf(3, 3, KaMesh::TRIANGLES, 0, 0);
    mesh.setVertex(0, KaVector3f32(0, 0, 0));
    mesh.setVertex(1, KaVector3f32(1, 0, 0));
    mesh.setVertex(2, KaVector3f32(0, 0, 0));
    for (unsigned int v = 0; v < 3; ++v)
        mesh.setNormal(v, KaVector3f32(1, 0, 0));
    mesh.matrixIndex(0, 2); // the weight list
    mesh.matrixIndex(1, 1); // the child alone
    mesh.matrixIndex(2, 9); // nothing: identity
    model.addMesh(mesh);

    // Both flags must give the same bone matrices and skinned vertices; the skinning matrix is
    // checked only for flags 0.
    for (unsigned int flags : { 0u, 1u }) {
        SCOPED_TRACE(flags ? "skinned by the model" : "skinned by the mesh");
        model.setFlags(flags);
        model.update();
        // Root: the mirror times T(1,2,3) times scale 2 gives diag(-2,2,2) and translation
        // (-1,2,3); the child's T(0,5,0) is scaled by 2, so its y is 12.
        expectMatrix(model.boneMatrices()[0], { -2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1, 2, 3, 1 });
        expectMatrix(model.boneMatrices()[1], { -2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1, 12, 3, 1 });
        if (flags == 0)
            expectMatrix(model.skinningMatrices()[0], { -2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1, 9.5f, 3, 1 });
        const KaMesh& skinned = model.mesh(0);
        ASSERT_TRUE(skinned.hasSkinnedPositions());
        expectVector(skinned.vertex(0), -1, 9.5f, 3);
        // Vertex 1 at x 1, moved by the child alone: -2 + -1 = -3.
        expectVector(skinned.vertex(1), -3, 12, 3);
        expectVector(skinned.vertex(2), 0, 0, 0);
        // The normal (1,0,0) through the child's matrix is (-2,0,0), so it is normalised before
        // comparing.
        KaVector3f32 normal = skinned.normal(1);
        normal.normalize();
        expectVector(normal, -1, 0, 0);
    }
}

namespace {

struct BoneShifter {
    // Records each bone name in the order it is handed over and adds 100 to the root's x
    // translation.
    bool onBone(KaString& name, KaMatrix4x4& matrix)
    {
        names.push_back(name.c_str());
        if (name == "root")
            matrix[3][0] += 100.0f;
        return false;
    }
    std::vector<std::string> names;
};

} // namespace

TEST(KaModelPose, ABoneHandlerMovesTheChildren)
{
    KaModel model;
    KaAddBone(model, "root", KaModel::mNoParent, KaTRS());
    KaAddBone(model, "child", 0, KaMakeTRS(KaVector3f32(0, 1, 0)));
    BoneShifter shifter;
    model.onBonesUpdate().add(&shifter, &BoneShifter::onBone);
    model.update();
    EXPECT_EQ(shifter.names, (std::vector<std::string> { "root", "child" }));
    // The child's matrix carries the root's shifted x as well as its own y of 1, so the handler's
    // change reaches the children built on the root.
    EXPECT_FLOAT_EQ(model.boneMatrices()[0][3][0], 100.0f);
    EXPECT_FLOAT_EQ(model.boneMatrices()[1][3][0], 100.0f);
    EXPECT_FLOAT_EQ(model.boneMatrices()[1][3][1], 1.0f);
}

namespace {

// Records the names it is handed, then does something of its own to them.
struct NameChanger {
    // What onBone does to the name it is handed on each call.
    enum Change { none, assign, append, shareAnother, clear };
    bool onBone(KaString& name, KaMatrix4x4&)
    {
        seen.push_back(name.c_str());
        if (change == assign)
            name = "changed";
        else if (change == append)
            name += "+";
        else if (change == shareAnother)
            name = model->bones()[model->bones().size() - 1].name;
        else if (change == clear)
            name = KaString();
        return false;
    }
    Change change = none;
    // The last bone's bytes are shared for shareAnother.
    const KaModel* model = nullptr;
    std::vector<std::string> seen;
};

} // namespace

// Whatever a handler does to the name it is given, the next update hands it
// the bone's name as it is then: renamed in place, given new bytes of the
// same text, or bones added and removed.
TEST(KaModelPose, HandlersAreGivenTheBonesNamesAsTheyAreNow)
{
    // Each change is run on a fresh model with its own handler, which is removed at the end of the
    // pass.
    for (NameChanger::Change change : { NameChanger::none, NameChanger::assign, NameChanger::append,
             NameChanger::shareAnother, NameChanger::clear }) {
        SCOPED_TRACE(change);
        KaModel model;
        KaAddBone(model, "root", KaModel::mNoParent, KaTRS());
        KaAddBone(model, "arm", 0, KaTRS());
        NameChanger changer;
        changer.change = change;
        changer.model = &model;
        model.onBonesUpdate().add(&changer, &NameChanger::onBone);
        using Names = std::vector<std::string>;
        model.update();
        model.update();
        EXPECT_EQ(changer.seen, (Names { "root", "arm", "root", "arm" }));
        changer.seen.clear();
        // Renamed in place between updates.
        model.bones()[1].name = "hand";
        model.update();
        EXPECT_EQ(changer.seen, (Names { "root", "hand" }));
        changer.seen.clear();
        // Same text as before, in a new string.
        model.bones()[0].name = KaString("root");
        KaAddBone(model, "finger", 1, KaTRS());
        model.update();
        model.update();
        EXPECT_EQ(changer.seen, (Names { "root", "hand", "finger", "root", "hand", "finger" }));
        changer.seen.clear();
        model.bones().removeAt(2);
        // Removes "finger" and empties the second bone's name.
        model.bones()[1].name = KaString();
        model.update();
        EXPECT_EQ(changer.seen, (Names { "root", "" }));
        // Through a const view, the handler's edits to the names it was handed must not have
        // reached the bones.
        EXPECT_STREQ("root", std::as_const(model).bones()[0].name.c_str());
        EXPECT_STREQ("", std::as_const(model).bones()[1].name.c_str());
        model.onBonesUpdate().remove(&changer, &NameChanger::onBone);
    }
}

TEST(KaModelPose, ForcedMatrixReplacesTheNextBoneOnce)
{
    KaModel model;
    KaAddBone(model, "root", KaModel::mNoParent, KaMakeTRS(KaVector3f32(1, 0, 0)));
    KaMatrix4x4 forced;
    forced.translate(KaVector3f32(0, 7, 0));
    // The forced matrix is used for the next update only.
    model.forceMatrix(forced);
    model.update();
    // S x (S x forced): the mirrors cancel.
    expectMatrix(model.boneMatrices()[0], { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1 });
    model.update();
    expectMatrix(model.boneMatrices()[0], { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1 });
}

// A table animation with one track per name, each track's one row moved
// by its own offset (the track's number plus the tag, on x).
KaIntrusivePtr<KaModelAnimation> namedTracks(const std::vector<const char*>& names, float tag)
{
    // With tag 10 and four names, the tracks sit at x 10, 11, 12 and 13 in frame 0.
    KaIntrusivePtr<KaModelAnimation> animation(new KaModelAnimation());
    animation->setKeyed(false);
    animation->setFrameRate(25.0f);
    animation->resizeFBXArrays(names.size());
    for (unsigned int t = 0; t < names.size(); ++t) {
        animation->setBoneName(t, names[t]);
        KaVector3f32 offset(tag + static_cast<float>(t), 0.0f, 0.0f);
        animation->setTranslation(t, 0.0f, offset);
    }
    return animation;
}

TEST(KaModelPose, KeptTracksFollowEveryChangeOfNames)
{
    using Animations = std::vector<KaIntrusivePtr<KaModelAnimation>>;
    struct Case {
        const char* what;
        // Changes the model or the animations after a first pose; the
        // animation posed last is the current one.
        std::function<void(KaModel&, Animations&)> change;
    };
    // The first animation's tracks are root, arm, leg and arm: "arm" twice, "leg" matching no
    // bone, and "tail" with no track. Each case poses once, makes its change and poses again
    // before reading.
    const Case cases[] = {
        { "nothing", [](KaModel&, Animations&) {} },
        { "a track renamed to a bone's name", [](KaModel&, Animations& a) { a[0]->setBoneName(2, "tail"); } },
        { "a bone's track renamed away", [](KaModel&, Animations& a) { a[0]->setBoneName(0, "gone"); } },
        { "a track added for a bone that had none",
            [](KaModel&, Animations& a) {
                a[0]->resizeFBXArrays(5);
                a[0]->setBoneName(4, "tail");
                KaVector3f32 offset(77, 0, 0);
                a[0]->setTranslation(4, 0.0f, offset);
            } },
        { "an earlier track given a later one's name", [](KaModel&, Animations& a) { a[0]->setBoneName(0, "arm"); } },
        { "the animation destroyed", [](KaModel&, Animations& a) { a[0]->destroy(); } },
        { "a bone renamed", [](KaModel& m, Animations&) { m.bones()[1].name = "hand"; } },
        { "a bone added", [](KaModel& m, Animations&) { KaAddBone(m, "tail", 0, KaMakeTRS(KaVector3f32(0, 9, 0))); } },
        { "the bones emptied and made again",
            [](KaModel& m, Animations&) {
                m.destroy();
                KaAddBone(m, "arm", KaModel::mNoParent, KaMakeTRS(KaVector3f32(0, 3, 0)));
                KaAddBone(m, "root", 0, KaMakeTRS(KaVector3f32(0, 4, 0)));
            } },
        { "the animation replaced by one freed and made again",
            [](KaModel& m, Animations& a) {
                // The old animation is released before the new one is made, then made current.
                a[0] = nullptr;
                a[0] = namedTracks({ "hand", "root" }, 200.0f);
                m.setAnim(a[0], true);
            } },
        { "five animations posed in turn, more than are kept",
            [](KaModel& m, Animations& a) {
                // Odd i puts "arm" first and even i "root"; i divisible by 3 puts "tail" last and
                // any other i "root", so names repeat and move between tracks across the five
                // animations.
                for (int i = 1; i <= 5; ++i) {
                    a.push_back(namedTracks({ i % 2 ? "arm" : "root", "hand", i % 3 ? "root" : "tail" }, 100.0f * i));
                    m.setAnim(a.back(), true);
                    m.update();
                }
                a[0]->setBoneName(1, "root");
                m.setAnim(a[0], true);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KaModel model;
        KaAddBone(model, "root", KaModel::mNoParent, KaMakeTRS(KaVector3f32(0, 1, 0)));
        KaAddBone(model, "arm", 0, KaMakeTRS(KaVector3f32(0, 2, 0)));
        KaAddBone(model, "tail", 0, KaMakeTRS(KaVector3f32(0, 5, 0)));
        Animations animations { namedTracks({ "root", "arm", "leg", "arm" }, 10.0f) };
        model.setAnim(animations[0], true);
        model.update();
        c.change(model, animations);
        model.update();
        const KaIntrusivePtr<KaModelAnimation> current = model.anim();
        // Read through a const view: the mutable one drops the kept tracks.
        const KaModel& posed = model;
        // The loop runs one index past the last bone, asking for each bone from the current, the
        // first and the last animation; every reading must equal KaBoneByName's lookup of the same
        // animation.
        for (unsigned long i = 0; i <= posed.bones().size(); ++i) {
            SCOPED_TRACE(testing::Message() << "bone " << i);
            for (const KaIntrusivePtr<KaModelAnimation>& asked : { current, animations[0], animations.back() }) {
                const KaTRS got = model.getBone(asked, i);
                const KaTRS expected = KaBoneByName(posed, asked.get(), i);
                EXPECT_EQ(got.getTranslation(), expected.getTranslation());
                EXPECT_EQ(got.getRotation(), expected.getRotation());
            }
        }
    }
}

// A mesh and no bones: after update the mesh must have no skinned positions.
TEST(KaModelPose, NoBonesDropsTheSkinnedArrays)
{
    KaModel model;
    KaMeshShape shape;
    model.addMesh(KaMakeMesh(shape));
    model.update();
    EXPECT_FALSE(model.mesh(0).hasSkinnedPositions());
}

// ---------------------------------------------------------------------------
// Blenders and morphs

class KaModelBlendTest : public ::testing::Test {
protected:
    // The clock is installed before updateAll so timers read the manual time from the start.
    void SetUp() override
    {
        KaTimer::setClock(&mClock);
        KaTimer::updateAll();
    }
    // mClock is destroyed with the fixture, so its address is removed from KaTimer here.
    void TearDown() override { KaTimer::setClock(nullptr); }
    // Seconds become whole microseconds: 0.25 is 250000.
    void advanceSeconds(double seconds)
    {
        mClock.advance(static_cast<unsigned long long>(seconds * 1000000.0));
        KaTimer::updateAll();
    }
    KaManualClock mClock;
};

TEST_F(KaModelBlendTest, BlenderCoefficientIsTimeOverDurationCappedAtOne)
{
    // Duration 0.5 s: 0.25 s in gives 0.5, and a further second would give 2.5, which is capped to
    // 1.
    KaModel::bonesBlender blender;
    blender.duration = 0.5f;
    blender.timer.start();
    KaTimer::updateAll();
    EXPECT_FLOAT_EQ(blender.coefficient(), 0.0f);
    advanceSeconds(0.25);
    EXPECT_FLOAT_EQ(blender.coefficient(), 0.5f);
    advanceSeconds(1.0);
    EXPECT_FLOAT_EQ(blender.coefficient(), 1.0f);
    KaModel::bonesBlender instant;
    EXPECT_FLOAT_EQ(instant.coefficient(), 1.0f) << "a zero duration is over at once";
}

TEST_F(KaModelBlendTest, MeshMorphBlendsPositionsThenSwapsMeshes)
{
    KaModel model;
    KaAddBone(model, "root", KaModel::mNoParent, KaTRS());
    KaAddBone(model, "child", 0, KaTRS());
    // Two one-point meshes: face_a at x -2 and face_b at x -6, both with normal +y.
    for (const char* name : { "face_a", "face_b" }) {
        KaMesh mesh;
        mesh.setConf(1, 0, KaMesh::POINTS, 0, 0);
        mesh.setName(name);
        mesh.setVertex(0, KaVector3f32(name[5] == 'a' ? -2.0f : -6.0f, 0, 0));
        mesh.setNormal(0, KaVector3f32(0, 1, 0));
        model.addMesh(mesh);
    }
    // Morphs face_a into face_b over one second.
    model.blendMesh("face_a", "face_b", 1.0f);
    KaTimer::updateAll();
    advanceSeconds(0.25);
    model.update();
    // Mirrored: -2 -> 2 and -6 -> 6; a quarter of the way.
    expectVector(model.mesh(0).vertex(0), 3, 0, 0);
    EXPECT_EQ(model.meshBlenderCount(), 1u);
    // After 1.25 s in all the morph is over: its blender is gone, face_a is hidden, and face_b is
    // shown at its own mirrored position.
    advanceSeconds(1.0);
    model.update();
    EXPECT_EQ(model.meshBlenderCount(), 0u);
    EXPECT_FALSE(model.mesh(0).visible());
    EXPECT_TRUE(model.mesh(1).visible());
    expectVector(model.mesh(1).vertex(0), 6, 0, 0);
}

// ---------------------------------------------------------------------------
// Drawing

TEST(KaModel, BoundingBoxSpansTheMeshes)
{
    KaModel model;
    KaVector3f32 low;
    KaVector3f32 high;
    // On a model without meshes, low.x must come back above 1e14.
    model.boundingBox(low, high);
    EXPECT_GT(low.x, 1e14f);
    KaMeshShape shape;
    shape.vertices = 4;
    // A default four-vertex shape must give a box from (0,1,-3) to (3,7,0).
    model.addMesh(KaMakeMesh(shape));
    model.boundingBox(low, high);
    expectVector(low, 0, 1, -3);
    expectVector(high, 3, 7, 0);
}
