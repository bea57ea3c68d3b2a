/*
 * Tests the in-game scene on a 320 x 240 offscreen GL context and a fake clock. Each test writes
 * its geometry, act zone, blocker, light and Lua files into the test's content folder, loads them
 * through a fresh InGameScene and checks what it holds. It covers refused files leaving the scene
 * as it was, single camera and object records, cameras following window resizes, waits and yielded
 * script callbacks, sprite frame callbacks, the background and interaction GUIs, anchor zones, and
 * where the player's head turns. When the resources folder is built, it also draws the sample
 * game's scenes and compares pixels. The global yieldedCallbacks list is shared across tests, and
 * TearDown empties it.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/core/KaFile.h"
#include "engine/core/KaObject.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaMesh.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaFrameAnim.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/scene/KaPickMesh2.h"
#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaScript.h"
#include "engine/script/KaLuaThread.h"
#include "game/api/YieldedCallback.h"
#include "game/characters/Character.h"
#include "game/scene/ActZonesFile.h"
#include "game/scene/Billboard.h"
#include "game/scene/BlockersFile.h"
#include "game/scene/InGameScene.h"
#include "tests/game/ApplicationTestFixture.h"
#include "tests/game/SceneTestFiles.h"

namespace {

// An ambient colour, a point light, a directional light, and a shadow whose SourceLight number is
// 1. The first test checks that this makes the second entry of lights() the shadow light.
const char* kLights = "<Global><Ambient r=\"40\" g=\"40\" b=\"50\"/></Global>\n"
                      "<Lights><Light Type=\"Point\"><Position x=\"0\" y=\"200\" z=\"0\"/></Light>\n"
                      "<Light Type=\"Directional\"><Direction h=\"90\" v=\"-45\"/></Light></Lights>\n"
                      "<Shadow><SourceLight number=\"1\"/></Shadow>\n";

// Suspends the calling script until an "OnWaitFinished" resumes it, as the
// game's waiting functions do.
int waitForEnd(lua_State* state)
{
    // The record ties the event name to the thread that called, so that the end of a wait finds
    // this thread by its event.
    YieldedCallback record;
    record.thread = KaLuaThread::threadFromState(state);
    record.event = "OnWaitFinished";
    // The scene looks for waiting threads in this global list, and TearDown clears it so no record
    // passes to the next test.
    yieldedCallbacks.pushBack(record);
    // The script suspends here. Any Lua code after the WaitForEnd call, such as "resumed = true"
    // in the wait test, only runs once the thread is resumed.
    return record.thread->yield();
}

// The scene on a 320 x 240 offscreen window, in a content folder of the
// test's own, on the fake clock.
class InGameSceneTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        // The GL context is a member, built before SetUp runs. Without a valid context, renderer
        // init and drawing would have nothing to work on.
        ASSERT_TRUE(gl.isValid());
        // The window gets its size before the renderer and the scene are made. The camera checks
        // expect viewports of 320 x 240.
        mainWindow.get()->setSize(KaVector3f32(320, 240, 100));
        KaCaptureStdout quiet;
        renderer.get()->init();
        // Timers are brought up to the fake clock before the scene that owns them is made.
        KaTimer::updateAll();
        scene.reset(new InGameScene);
        // Every per-scene file the tests write lies under scenes/Z/S/. That is the lights, act
        // zones, blockers and Set.lua, and this location is what the scene's loaders look under.
        scene->setLocation("Z", "S");
    }
    void TearDown() override
    {
        // The scene goes first, while the application it was made under still exists.
        scene.reset();
        yieldedCallbacks.clear();
        ApplicationTest::TearDown();
    }

    // Serialises the file into a stream and writes the raw bytes. The default path is the one
    // load() reads when it gets no argument.
    void writeGeometry(const SceneGeometryFile& file, const std::string& path = "scenes/Z/GeometryZ.bin")
    {
        KaStream stream;
        ASSERT_TRUE(file.write(stream));
        content.write(path, bytesOf(stream));
    }
    // The sample file of the scene-file tests, with the object-name rules
    // and a second walkable zone on top.
    void writeRichGeometry()
    {
        // The sample file holds the objects the first test counts. The three added here test the
        // name rules: "Clic" after "ZB", "ZB" at the start, and "ZB" only at the end, which is
        // logged as an unknown type.
        SceneGeometryFile file;
        sampleGeometry(file);
        file.objects.pushBack(object("ZBClicHatch", "", { 0, 1, 2 }));
        file.objects.pushBack(object("ZBWall", "", { 0, 1, 2 }));
        file.objects.pushBack(object("WallZB", "", { 0, 1, 2 }));
        // A second walkable zone, named so that pathZone("Yard") can be checked to return it.
        KaFreeMoveZone* second = new KaFreeMoveZone();
        buildZone(*second, "Yard");
        file.zones.pushBack(second);
        writeGeometry(file);
    }
    void writeActZones(const char* name)
    {
        // A single act zone on HallFloor. Its name is what the broken-file test uses to tell
        // whether a refused load replaced the act zones.
        KaArray<KaActZone> zones;
        KaActZone zone;
        zone.zoneName = "HallFloor";
        zone.name = name;
        zones.pushBack(zone);
        KaStream stream;
        ASSERT_TRUE(ActZonesFile::write(stream, zones));
        content.write("scenes/Z/S/actions.bin", bytesOf(stream));
    }
    // Captures the console only around this load, so log holds this load's output alone and is
    // replaced on each call.
    bool load(const char* path = "scenes/Z/GeometryZ.bin")
    {
        KaCaptureStdout console;
        const bool loaded = scene->load(path);
        log = console.text();
        return loaded;
    }
    // One 17 ms step of the fake clock. The timers are updated before the scene, and the wait
    // tests count frames in these steps.
    void frame()
    {
        advance(17);
        KaTimer::updateAll();
        scene->update();
    }

    KaGLTestContext gl { 320, 240 };
    std::unique_ptr<InGameScene> scene;
    std::string log;
};

TEST_F(InGameSceneTest, LoadsTheZoneFileWithItsObjectRules)
{
    // Besides the rich geometry, this test writes act zones and lights in the scene's folder so
    // that one load fills every list checked below.
    writeRichGeometry();
    writeActZones("Doorstep");
    content.write("scenes/Z/S/lights.xml", kLights);
    ASSERT_TRUE(load());

    // Cameras: the window's viewport and the far plane the scenes are made for.
    ASSERT_EQ(2u, scene->cameras().size());
    // Both cameras get the same far plane, viewport and field of view, whatever their records say.
    for (unsigned long i = 0; i < 2; ++i) {
        EXPECT_EQ(3000.0f, scene->cameras()[i]->farDistance());
        EXPECT_EQ(320u, scene->cameras()[i]->viewportWidth());
        EXPECT_EQ(240u, scene->cameras()[i]->viewportHeight());
        EXPECT_NEAR(0.785f, scene->cameras()[i]->fov(), 1e-6f);
    }

    // "Clic" first (also after "ZB"), "ZB" only at the start, then the type.
    ASSERT_EQ(2u, scene->hitObjects().size());
    // Hit objects come in file order. "ZBClicHatch" is one because "Clic" is found even after the
    // "ZB" prefix.
    EXPECT_EQ(KaString("DoorClic"), scene->hitObjects()[0].model->name());
    EXPECT_EQ(KaString("ZBClicHatch"), scene->hitObjects()[1].model->name());
    ASSERT_EQ(2u, scene->pickMeshes().size());
    EXPECT_EQ(KaString("DoorClic"), scene->pickMeshes()[0]->name());
    // Seven indices: two whole triangles to pick, all seven drawn.
    EXPECT_EQ(2u, scene->pickMeshes()[0]->nbTriangles());
    EXPECT_EQ(7u, scene->hitObjects()[0].model->mesh(0).indexCount());
    for (unsigned long i = 0; i < 2; ++i) {
        // Hit objects are loaded hidden and coloured opaque green.
        EXPECT_FALSE(scene->hitObjects()[i].model->visible());
        EXPECT_EQ(KaColor(0, 255, 0, 255), scene->hitObjects()[i].model->color());
    }
    ASSERT_EQ(1u, scene->objects().size());
    EXPECT_EQ(KaString("lamp"), scene->objects()[0].type);
    // Typed objects such as the lamp are also loaded hidden.
    EXPECT_FALSE(scene->objects()[0].model->visible());
    EXPECT_EQ(3u, scene->models().size());
    // Exactly one warning, for WallZB only: "ZBWall" is handled by its prefix and is not logged.
    EXPECT_EQ("[InGameScene::load] Unknown type of object named : WallZB\n", log);

    ASSERT_EQ(2u, scene->walkableZones().size());
    EXPECT_FALSE(scene->walkableZones()[0]->visible());
    // pathZone looks a walkable zone up by name and gives null for a name no zone has.
    EXPECT_EQ(scene->walkableZones()[1], scene->pathZone("Yard"));
    EXPECT_EQ(nullptr, scene->pathZone("Nowhere"));
    ASSERT_EQ(2u, scene->shadowReceivingModels().size());
    EXPECT_EQ(6u, scene->shadowReceivingModels()[1]->mesh(0).vertexCount());

    KaIntrusivePtr<KaBezierCurve> curve = scene->curve("PathToDoor");
    ASSERT_TRUE(curve);
    EXPECT_TRUE(curve->visible());
    EXPECT_EQ(123.5f, curve->length());
    EXPECT_FALSE(scene->curve("Elsewhere"));

    // A dummy's position comes straight from the file.
    EXPECT_EQ(KaVector3f32(40, 0, 20), scene->dummy("DummyEntrance").position);
    // An unknown dummy yields a default record: an empty name, a zero scale rather than a unit
    // one, and the identity rotation.
    const InGameScene::Dummy absent = scene->dummy("Nobody");
    EXPECT_EQ(0u, absent.name.length());
    EXPECT_EQ(KaVector3f32(0, 0, 0), absent.scale);
    EXPECT_EQ(KaQuaternion(0, 0, 0, 1), absent.rotation);

    ASSERT_EQ(1u, scene->actZones().size());
    EXPECT_EQ(KaString("Doorstep"), scene->actZones()[0].name);
    ASSERT_EQ(2u, scene->lights().size());
    // shadowLight points into the lights array itself, at the light chosen by SourceLight number
    // 1.
    EXPECT_EQ(&scene->lights()[1], scene->shadowLight());
}

// A scene whose geometry cannot be read is not entered at all: the scene on
// screen keeps its geometry, act zones and lights.
TEST_F(InGameSceneTest, ABrokenGeometryFileLeavesTheSceneOnScreen)
{
    writeRichGeometry();
    writeActZones("Doorstep");
    content.write("scenes/Z/S/lights.xml", kLights);
    ASSERT_TRUE(load());

    // A well-formed file, cut in half below to make the truncated case.
    SceneGeometryFile good;
    sampleGeometry(good);
    KaStream stream;
    ASSERT_TRUE(good.write(stream));
    const std::string bytes = bytesOf(stream);
    // One object alone, whose first index (after the two counts, the two
    // one-letter strings, the placement and the index and vertex counts)
    // is made to point past its four vertices.
    SceneGeometryFile lone;
    lone.objects.pushBack(object("O", "t", { 0, 1, 2 }));
    KaStream loneStream;
    ASSERT_TRUE(lone.write(loneStream));
    std::string pastVertices = bytesOf(loneStream);
    // The offset is counted field by field. The camera count and object count take 4 bytes each.
    // The name "O" and the type "t" each take a 4-byte length and one letter, 5 bytes each.
    // Position, rotation and scale take 12, 16 and 12. Then the index and vertex counts take 4
    // each, 66 bytes in all.
    const unsigned long firstIndex = 4 + 4 + 5 + 5 + 12 + 16 + 12 + 4 + 4;
    // The first index is 0, so the byte at that offset must be 0. Writing 9 there makes that index
    // 9, in the same byte order the object-record test relies on for its "index 3 is 9" message.
    ASSERT_EQ(0, pastVertices[firstIndex]);
    pastVertices[firstIndex] = 9;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "truncated", bytes.substr(0, bytes.size() / 2) },
        { "empty", "" },
        { "index past the vertices", pastVertices },
        { "huge camera count", std::string("\xff\xff\xff\x7f", 4) },
    };
    // The scene moves to Z/T, the act zone file is rewritten under another name, and T gets a
    // spot-only lights file. A refused load that still read any of these would change the act
    // zones or lights checked below.
    scene->setLocation("Z", "T");
    writeActZones("ShouldNotLoad");
    content.write("scenes/Z/T/lights.xml", "<Lights><Light Type=\"Spot\"/></Lights>");
    // A good file and each broken one all go to the same path, GeometryY.bin. The checks expect
    // the GeometryZ.bin scene to stay in place.
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        content.write("scenes/Z/GeometryY.bin", broken.bytes);
        EXPECT_FALSE(load("scenes/Z/GeometryY.bin"));
        // Each refusal writes exactly one line, whatever went wrong.
        EXPECT_EQ(1u, lines(log)) << log;
        EXPECT_EQ(2u, scene->cameras().size());
        EXPECT_EQ(3u, scene->models().size());
        EXPECT_EQ(2u, scene->walkableZones().size());
        // The geometry path stays that of the last file that loaded.
        EXPECT_EQ(KaString("scenes/Z/GeometryZ.bin"), scene->geometryPath());
        ASSERT_EQ(1u, scene->actZones().size());
        EXPECT_EQ(KaString("Doorstep"), scene->actZones()[0].name);
        EXPECT_EQ(2u, scene->lights().size());
    }
    // A file that does not exist is refused the same way: one line, nothing changed.
    EXPECT_FALSE(load("scenes/Z/Missing.bin"));
    EXPECT_EQ(1u, lines(log));
    EXPECT_EQ(2u, scene->cameras().size());
}

// One record of each kind alone, as the scene reads them out of a zone file:
// the bytes the writer puts between the counts.
namespace {

// Uses EXPECT rather than ASSERT because googletest's ASSERT macros only work in functions
// returning void.
std::string writtenGeometry(const SceneGeometryFile& file)
{
    KaStream stream;
    EXPECT_TRUE(file.write(stream));
    return bytesOf(stream);
}

// What follows the camera count, up to the four empty counts after it.
std::string cameraRecord(const SceneGeometryFile::Camera& camera)
{
    SceneGeometryFile file;
    file.cameras.pushBack(camera);
    const std::string bytes = writtenGeometry(file);
    // Drops the 4-byte camera count in front and the 16 bytes of the four empty counts behind,
    // leaving the camera record alone.
    return bytes.substr(4, bytes.size() - 4 - 16);
}

// What follows an object's name and type, up to the three empty counts.
std::string objectBody(const SceneGeometryFile::Object& object)
{
    SceneGeometryFile file;
    file.objects.pushBack(object);
    const std::string bytes = writtenGeometry(file);
    // The head is the camera count, the object count, then the name and the type, each as a 4-byte
    // length and its letters. For "DoorClic" and "door" that is 4 + 4 + 4 + 8 + 4 + 4 = 28 bytes.
    // The last 12 bytes are the three empty counts after the object.
    const unsigned long head = 4 + 4 + 4 + object.name.length() + 4 + object.type.length();
    return bytes.substr(head, bytes.size() - head - 12);
}

// Holds a stream filled with the given bytes. seek(0) puts the read position back at the start, so
// deserialize reads the bytes from the first one on.
struct ReadFrom {
    explicit ReadFrom(const std::string& bytes)
    {
        stream.writeData(bytes.data(), bytes.size());
        stream.seek(0);
    }
    KaStream stream;
};

} // namespace

TEST_F(InGameSceneTest, ReadsACameraRecordIntoACamera)
{
    SceneGeometryFile sample;
    sampleGeometry(sample);
    const SceneGeometryFile::Camera& record = sample.cameras[0];
    const std::string bytes = cameraRecord(record);
    // A 4-byte name length, the name, then 40 and 16 bytes of fixed-size fields.
    ASSERT_EQ(4u + record.name.length() + 40u + 16u, bytes.size());

    // Made when there is none, and set up as the scene's own cameras are.
    KaIntrusivePtr<KaCamera> made;
    {
        ReadFrom in(bytes);
        // An empty pointer is passed in, and deserialize makes the camera itself.
        ASSERT_TRUE(scene->deserialize(in.stream, made));
        // The whole record is consumed and nothing is left unread.
        EXPECT_EQ(0ul, in.stream.remainingBytes());
    }
    ASSERT_TRUE(made);
    // The fov and viewport are compared with a camera built the way the scene builds its own for
    // 320 x 240, not with the record's raw fields.
    const KaIntrusivePtr<KaCamera> expected = InGameScene::sceneCamera(record, 320, 240);
    EXPECT_EQ(record.name, made->name());
    EXPECT_EQ(record.position, made->position());
    EXPECT_EQ(record.rotation, made->rotation());
    EXPECT_EQ(record.scale, made->scale());
    EXPECT_EQ(expected->fov(), made->fov());
    EXPECT_EQ(record.aspect, made->aspect());
    EXPECT_EQ(record.nearPlane, made->nearDistance());
    // The far plane is always 3000 here, whatever the record holds.
    EXPECT_EQ(3000.0f, made->farDistance());
    EXPECT_EQ(expected->viewportWidth(), made->viewportWidth());
    EXPECT_EQ(expected->viewportHeight(), made->viewportHeight());

    // An existing camera is the one read into.
    KaIntrusivePtr<KaCamera> existing(new KaCamera);
    // The address is kept to prove the existing camera is filled in place rather than replaced.
    KaCamera* const address = existing.get();
    {
        ReadFrom in(cameraRecord(sample.cameras[1]));
        ASSERT_TRUE(scene->deserialize(in.stream, existing));
    }
    EXPECT_EQ(address, existing.get());
    EXPECT_EQ(KaString("CameraStreet"), existing->name());
    EXPECT_EQ(3000.0f, existing->farDistance());

    // Every cut record: refused with one line, nothing made or changed.
    for (unsigned long length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        KaIntrusivePtr<KaCamera> none;
        KaCaptureStdout console;
        ReadFrom in(bytes.substr(0, length));
        EXPECT_FALSE(scene->deserialize(in.stream, none));
        ReadFrom again(bytes.substr(0, length));
        EXPECT_FALSE(scene->deserialize(again.stream, existing));
        const std::string text = console.text();
        EXPECT_FALSE(none);
        EXPECT_EQ(KaString("CameraStreet"), existing->name());
        // Two lines, one per refused call. find returning 0 means the text starts with the refusal
        // message.
        EXPECT_EQ(2u, lines(text)) << text;
        EXPECT_EQ(0u, text.find("[InGameScene::deserialize] The camera record refused")) << text;
    }
}

TEST_F(InGameSceneTest, ReadsAnObjectBodyIntoAModelAndAPickMesh)
{
    // Seven indices: two whole triangles to pick, all seven drawn.
    const SceneGeometryFile::Object record = object("DoorClic", "door", { 0, 1, 2, 3, 2, 1, 0 });
    const std::string bytes = objectBody(record);
    // 40 bytes of placement, 8 for the two counts, 7 indices of 4 bytes, and 4 vertices of 36
    // bytes: 40 + 8 + 28 + 144 = 220.
    ASSERT_EQ(40u + 8u + 7u * 4u + 4u * 36u, bytes.size());

    KaIntrusivePtr<KaModel> model(new KaModel);
    KaPickMesh2 pick;
    {
        ReadFrom in(bytes);
        // With a pick mesh given, one read fills both the model and the pick mesh.
        ASSERT_TRUE(scene->deserialize(in.stream, model, &pick));
        EXPECT_EQ(0ul, in.stream.remainingBytes());
    }
    EXPECT_EQ(record.position, model->position());
    EXPECT_EQ(record.rotation, model->rotation());
    EXPECT_EQ(record.scale, model->scale());
    ASSERT_EQ(1ul, model->meshCount());
    const KaMesh& mesh = model->mesh(0);
    ASSERT_EQ(7ul, mesh.indexCount());
    ASSERT_EQ(4ul, mesh.vertexCount());
    for (unsigned long i = 0; i < 7; ++i)
        EXPECT_EQ(record.indices[i], mesh.index(i));
    for (unsigned long v = 0; v < 4; ++v)
        EXPECT_EQ(record.positions[v], mesh.vertex(v));
    EXPECT_EQ(record.position, pick.position());
    EXPECT_EQ(record.rotation, pick.rotation());
    EXPECT_EQ(record.scale, pick.scale());
    // The pick mesh takes whole triangles only. Seven indices give 7 / 3 = 2, and the seventh
    // index is left out.
    ASSERT_EQ(2ul, pick.nbTriangles());
    for (unsigned long t = 0; t < 2; ++t) {
        KaVector3f32 p[3];
        // Triangle t uses indices 3t to 3t + 2, each resolved to its vertex position.
        pick.triangle(t, p[0], p[1], p[2]);
        for (unsigned long k = 0; k < 3; ++k)
            EXPECT_EQ(record.positions[record.indices[3 * t + k]], p[k]) << t << " " << k;
    }

    // Without a pick mesh the model alone takes the record.
    KaIntrusivePtr<KaModel> alone(new KaModel);
    {
        ReadFrom in(bytes);
        ASSERT_TRUE(scene->deserialize(in.stream, alone, nullptr));
    }
    EXPECT_EQ(1ul, alone->meshCount());

    // Cut anywhere, or with an index past the vertices: refused with one
    // line, the model and the pick mesh untouched.
    struct Case {
        std::string what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    // Each cut length from 0 to 219 bytes is its own case, all expected to give the generic
    // refusal.
    for (unsigned long length = 0; length < bytes.size(); ++length)
        cases.push_back({ "cut at " + std::to_string(length), bytes.substr(0, length), "refused: " });
    std::string pastVertices = bytes;
    // Offset 40 + 8 + 4 * 3 = 60 is the first byte of the fourth index, whose value is 3. Writing
    // 9 there makes it point past the four vertices, as the expected message says.
    pastVertices[40 + 8 + 4 * 3] = 9;
    cases.push_back({ "index past the vertices", pastVertices, "index 3 is 9, past the 4 vertices" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KaIntrusivePtr<KaModel> untouched(new KaModel);
        KaPickMesh2 noPick;
        KaCaptureStdout console;
        ReadFrom in(c.bytes);
        EXPECT_FALSE(scene->deserialize(in.stream, untouched, &noPick));
        const std::string text = console.text();
        // A refused record leaves the model without a mesh, at its default position, and the pick
        // mesh without triangles.
        EXPECT_EQ(0ul, untouched->meshCount());
        EXPECT_EQ(KaVector3f32(0, 0, 0), untouched->position());
        EXPECT_EQ(0ul, noPick.nbTriangles());
        EXPECT_EQ(1u, lines(text)) << text;
        EXPECT_EQ(0u, text.find("[InGameScene::deserialize] The object record refused")) << text;
        EXPECT_NE(std::string::npos, text.find(c.message)) << text;
    }
}

TEST_F(InGameSceneTest, CloseEmptiesEverythingAndAWarpRebuildsIt)
{
    writeRichGeometry();
    ASSERT_TRUE(load());
    // close empties every list and the geometry path, so a later load starts from nothing.
    scene->close();
    EXPECT_EQ(0u, scene->cameras().size());
    EXPECT_EQ(0u, scene->models().size());
    EXPECT_EQ(0u, scene->walkableZones().size());
    EXPECT_EQ(0u, scene->pickMeshes().size());
    EXPECT_EQ(0u, scene->curves().size());
    EXPECT_EQ(0u, scene->dummies().size());
    EXPECT_EQ(0u, scene->shadowReceivingModels().size());
    EXPECT_EQ(0u, scene->geometryPath().length());
    // The same scene twice: nothing doubles.
    ASSERT_TRUE(load());
    // A second load with no close in between replaces what the first one made instead of adding to
    // it.
    ASSERT_TRUE(load());
    EXPECT_EQ(2u, scene->cameras().size());
    EXPECT_EQ(3u, scene->models().size());
    EXPECT_EQ(2u, scene->hitObjects().size());
}

TEST_F(InGameSceneTest, AWindowResizeReachesEveryCamera)
{
    writeRichGeometry();
    ASSERT_TRUE(load());
    // The cameras keep their own aspect: the scene is letterboxed in the
    // middle of a window of any other shape, never stretched.
    const struct {
        unsigned int width, height;
        int x, y;
        unsigned int viewportWidth, viewportHeight;
    } cases[] = { { 200, 100, 33, 0, 133, 100 }, { 100, 200, 0, 62, 100, 75 }, { 160, 120, 0, 0, 160, 120 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        mainWindow.get()->setSize(KaVector3f32(static_cast<float>(c.width), static_cast<float>(c.height), 100));
        ASSERT_FALSE(scene->cameras().isEmpty());
        for (unsigned long i = 0; i < scene->cameras().size(); ++i) {
            const KaCamera& camera = *scene->cameras()[i];
            ASSERT_NEAR(camera.aspect(), 4.0f / 3.0f, 1e-3f);
            EXPECT_EQ(c.x, camera.viewportX());
            EXPECT_EQ(c.y, camera.viewportY());
            EXPECT_EQ(c.viewportWidth, camera.viewportWidth());
            EXPECT_EQ(c.viewportHeight, camera.viewportHeight());
        }
        // The scene records the window size it was last told.
        EXPECT_EQ(KaVector2f32(static_cast<float>(c.width), static_cast<float>(c.height)), scene->windowSize());
    }
}

TEST_F(InGameSceneTest, BlockersComeFromTheSceneFolder)
{
    // With no blockers file in the scene folder, loading gives an empty list and does not fail.
    scene->loadBlockers();
    EXPECT_EQ(0u, scene->blockers().size());
    KaArray<KaBlocker> blockers;
    KaBlocker blocker;
    blocker.zoneName = "HallFloor";
    blocker.second = KaVector2f32(10, 10);
    blockers.pushBack(blocker);
    KaArray<KaRectBlocker> rects;
    rects.pushBack(KaRectBlocker());
    KaStream stream;
    ASSERT_TRUE(BlockersFile::write(stream, blockers, rects, true));
    content.write("scenes/Z/S/blockers.bin", bytesOf(stream));
    scene->loadBlockers();
    EXPECT_EQ(1u, scene->blockers().size());
    EXPECT_EQ(1u, scene->rectBlockers().size());
    // A blocker read back from the file is enabled.
    EXPECT_TRUE(scene->blockers()[0].enabled);
}

// The wait counts from its start: a wait of half a second ends on the
// first update past it, once, whatever the frame length.
TEST_F(InGameSceneTest, AWaitEndsOnceAfterItsTime)
{
    // The script counts how many times the global OnWaitFinished is called.
    content.write("scenes/wait.lua", "ended = 0\nfunction OnWaitFinished() ended = ended + 1 end\n");
    KaLuaContext context;
    KaLuaScript script;
    script.attachToContext(context);
    script.load("scenes/wait.lua");
    script.execute();
    scene->setScript(&script);

    // Starts a half-second wait on the scene. No thread is waiting in yieldedCallbacks, so its end
    // calls the global.
    scene->wait(0.5);
    int ended = -1;
    int frames = 0;
    while (frames < 100) {
        frame();
        ++frames;
        // The Lua global is read after every frame, so the loop stops on the exact frame the wait
        // ended.
        ASSERT_TRUE(context.global("ended", ended));
        if (ended)
            break;
    }
    EXPECT_EQ(1, ended);
    // 0.5 s at 17 ms a frame: a timer counts from the first frame after its
    // start, so the 31st frame is the first past it.
    EXPECT_EQ(31, frames);
    // Once it has ended, the scene is no longer waiting.
    EXPECT_FALSE(scene->waiting());
    // Sixty more frames without a new wait call nothing again.
    for (int i = 0; i < 60; ++i)
        frame();
    ASSERT_TRUE(context.global("ended", ended));
    EXPECT_EQ(1, ended);

    // A second Wait while one runs starts over with its own time.
    scene->wait(1.0);
    for (int i = 0; i < 20; ++i)
        frame();
    // Started 340 ms into the one-second wait, this replaces it. By the rule above, 12 frames
    // reach 11 * 17 = 187 ms and the 13th reaches 204 ms, so the 13th is the first to end it.
    scene->wait(0.2);
    for (int i = 0; i < 12; ++i)
        frame();
    ASSERT_TRUE(context.global("ended", ended));
    EXPECT_EQ(1, ended);
    frame();
    ASSERT_TRUE(context.global("ended", ended));
    // Only the new wait ends. The first one never calls the global.
    EXPECT_EQ(2, ended);
}

// A script suspended on the wait is resumed instead of the global being
// called; a record without a thread is used up and the global called.
TEST_F(InGameSceneTest, TheEndOfAWaitResumesTheWaitingScriptFirst)
{
    content.write("scenes/wait.lua", "ended = 0\nresumed = false\n"
                                     "function OnWaitFinished() ended = ended + 1 end\n"
                                     "function Run() WaitForEnd() resumed = true end\n");
    KaLuaContext context;
    // Exposes the C function to Lua, so Run suspends inside it and leaves a record in
    // yieldedCallbacks.
    lua_register(context.luaState(), "WaitForEnd", waitForEnd);
    KaLuaScript script;
    script.attachToContext(context);
    script.load("scenes/wait.lua");
    script.execute();
    scene->setScript(&script);

    script.execute("Run");
    ASSERT_EQ(1u, yieldedCallbacks.size());
    // Ten frames give 9 * 17 = 153 ms counted from the first frame, which is past the 0.1 s wait.
    scene->wait(0.1);
    for (int i = 0; i < 10; ++i)
        frame();
    bool resumed = false;
    int ended = -1;
    ASSERT_TRUE(context.global("resumed", resumed));
    ASSERT_TRUE(context.global("ended", ended));
    EXPECT_TRUE(resumed);
    // Resuming the thread takes the place of the global call, so OnWaitFinished did not run.
    EXPECT_EQ(0, ended);
    EXPECT_EQ(0u, yieldedCallbacks.size());

    // A record with an event and no thread. The wait's end removes it and still calls the global.
    YieldedCallback orphan;
    orphan.event = "OnWaitFinished";
    yieldedCallbacks.pushBack(orphan);
    scene->wait(0.1);
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(context.global("ended", ended));
    EXPECT_EQ(1, ended);
    EXPECT_EQ(0u, yieldedCallbacks.size());
}

TEST(YieldedCallbackTest, TheFirstMatchIsTakenAndTheLastMovesIntoItsPlace)
{
    yieldedCallbacks.clear();
    // Four records with the same event, whose params are a, b, a, c.
    const char* params[] = { "a", "b", "a", "c" };
    for (const char* param : params) {
        YieldedCallback record;
        record.event = "OnDialogFinished";
        record.param1 = param;
        record.param2 = param;
        yieldedCallbacks.pushBack(record);
    }
    const KaString a("a");
    // The first "a" is removed at index 0, and the last record, "c", is moved into its place. That
    // leaves c, b, a, not b, a, c.
    EXPECT_FALSE(resumeYieldedCallback("OnDialogFinished", &a));
    ASSERT_EQ(3u, yieldedCallbacks.size());
    EXPECT_EQ(KaString("c"), yieldedCallbacks[0].param1);
    EXPECT_EQ(KaString("b"), yieldedCallbacks[1].param1);
    EXPECT_EQ(KaString("a"), yieldedCallbacks[2].param1);
    const KaString other("z");
    // No record has the param "z" and none has the event OnWaitFinished, so nothing is removed.
    EXPECT_FALSE(resumeYieldedCallback("OnDialogFinished", &other));
    EXPECT_FALSE(resumeYieldedCallback("OnWaitFinished", nullptr));
    EXPECT_EQ(3u, yieldedCallbacks.size());
    // Without a parameter the name alone matches.
    EXPECT_FALSE(resumeYieldedCallback("OnDialogFinished", nullptr));
    EXPECT_EQ(2u, yieldedCallbacks.size());
    yieldedCallbacks.clear();
}

// Writes the callbacks as "sprite: function@frame …", with entries joined by " | ". The frame is
// cast to int, so a frame of 0.5 would print as 0.
std::string describe(const InGameScene& scene)
{
    std::string text;
    for (const auto& entry : scene.callbacks()) {
        text += std::string(text.empty() ? "" : " | ") + entry.first.c_str() + ":";
        for (unsigned long i = 0; i < entry.second.size(); ++i)
            text += std::string(" ") + entry.second[i]->function.c_str() + "@"
                + std::to_string(static_cast<int>(entry.second[i]->frame));
    }
    return text;
}

TEST_F(InGameSceneTest, CallbacksAreDeletedBySpriteFunctionAndFrame)
{
    const struct {
        const char* sprite;
        const char* function;
        float frame;
        const char* left;
    } steps[] = {
        { "unknown", "", 0.0f, "gull: cry@3 cry@5 flap@5 cry@5 | wave: roll@1" },
        { "gull", "cry", 5.0f, "gull: cry@3 flap@5 | wave: roll@1" },
        { "gull", "cry", -1.0f, "gull: flap@5 | wave: roll@1" },
        { "gull", "flap", 4.0f, "gull: flap@5 | wave: roll@1" },
        { "wave", "", 99.0f, "gull: flap@5 | wave:" },
    };
    // The same sprite, function and frame can be added twice. Both cry@5 entries are kept.
    scene->addCallbackAnimation2D("gull", "cry", 3.0f);
    scene->addCallbackAnimation2D("gull", "cry", 5.0f);
    scene->addCallbackAnimation2D("gull", "flap", 5.0f);
    scene->addCallbackAnimation2D("gull", "cry", 5.0f);
    scene->addCallbackAnimation2D("wave", "roll", 1.0f);
    // Worked steps. An unknown sprite changes nothing. "cry" at 5 removes both cry@5. "cry" at -1
    // removes every cry whatever its frame. "flap" at 4 matches no frame. An empty function at 99
    // empties the sprite's list whatever the frames, and the sprite stays listed with nothing
    // after it.
    for (const auto& step : steps) {
        scene->deleteCallback(step.sprite, step.function, step.frame);
        EXPECT_EQ(step.left, describe(*scene)) << step.sprite << " " << step.function << " " << step.frame;
    }
    // Removes every sprite's entries along with the sprites themselves.
    scene->deleteAllCallback();
    EXPECT_TRUE(scene->callbacks().empty());
}

// A frame callback runs on every update that finds its sprite standing on
// its frame; a fractional frame never matches.
TEST_F(InGameSceneTest, FrameCallbacksRunWhileTheirSpriteStandsOnTheFrame)
{
    content.write("scenes/Z/S/Set.lua", "KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
                                        "  KaSpriteLayout{ name = \"root\", sizeType = Percent, size = {1, 1, 1} },\n"
                                        "  KaSpriteLayout{ name = \"gull\" } }\n");
    content.write("scenes/calls.lua", "calls = ''\nfunction still() calls = calls .. 's' end\n"
                                      "function half() calls = calls .. 'h' end\n");
    KaLuaContext context;
    KaLuaScript script;
    script.attachToContext(context);
    script.load("scenes/calls.lua");
    script.execute();
    scene->setScript(&script);
    // Both sprite layouts of the set become animated objects. Only "root" is shown; "gull" loads
    // hidden.
    ASSERT_TRUE(scene->loadBackground("scenes/Z/S/Set.lua"));
    ASSERT_EQ(2u, scene->animObjects().size());
    EXPECT_TRUE(scene->backgroundGui().spriteLayout("root")->visible());
    EXPECT_FALSE(scene->backgroundGui().spriteLayout("gull")->visible());

    // "two" has no Lua function and its frame is never reached. "half" can never equal a whole
    // current frame.
    scene->addCallbackAnimation2D("gull", "still", 0.0f);
    scene->addCallbackAnimation2D("gull", "half", 0.5f);
    scene->addCallbackAnimation2D("gull", "two", 2.0f);
    // The animation holds its frame 0 for three updates, then moves on.
    KaFrameAnim& animation = scene->backgroundGui().spriteLayout("gull")->surface().frameAnim();
    // Three updates on frame 0 call "still" three times. The update on frame 1 calls nothing, so
    // the result is "sss", even though the gull is hidden.
    animation.setCurrentFrame(0);
    for (int i = 0; i < 3; ++i)
        frame();
    animation.setCurrentFrame(1);
    frame();
    KaString calls;
    ASSERT_TRUE(context.global("calls", calls));
    EXPECT_EQ("sss", std::string(calls.c_str()));
    // reset drops both the animated objects and their callbacks.
    scene->reset();
    EXPECT_EQ(0u, scene->animObjects().size());
    EXPECT_TRUE(scene->callbacks().empty());
}

// The interaction buttons hang on the background's picture and take every
// click: no double-validation delay in a scene.
TEST_F(InGameSceneTest, InteractionButtonsHangOnThePicture)
{
    content.write("scenes/Z/S/Set.lua", "KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
                                        "  KaSpriteLayout{ name = \"root\", sizeType = Percent, size = {1, 1, 1} } }\n");
    content.write("scenes/Z/S/Int.lua",
        "KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
        "  KaButtonLayout{ name = \"ClicDoor\", hitZone = KaLayout{ name = \"doorZone\" } } }\n");
    ASSERT_TRUE(scene->loadBackground("scenes/Z/S/Set.lua"));
    ASSERT_TRUE(scene->loadInteractions("scenes/Z/S/Int.lua"));
    KaLayout* buttons = scene->interactionsGui().layout("background");
    ASSERT_NE(nullptr, buttons);
    // The interactions' root layout is parented under the background's "root" sprite, so the
    // buttons move and scale with the picture.
    EXPECT_EQ(scene->backgroundGui().spriteLayout("root"), buttons->parent());
    EXPECT_FALSE(scene->interactionsGui().buttonLayout("ClicDoor")->doubleValidationProtectionEnabled());
    EXPECT_EQ(scene->backgroundGui().layout("background"), scene->background());
    scene->reset();
    // reset unloads the interactions but keeps the background GUI.
    EXPECT_FALSE(scene->interactionsGui().isLoaded());
    // The picture asked for again once the scene's pictures changed: the
    // one loaded now, none while none is.
    EXPECT_EQ(scene->backgroundGui().layout("background"), scene->background());
    // background() is looked up in the background GUI on each call. Once that GUI is unloaded it
    // gives null, and after a new load it gives the new layout.
    scene->backgroundGui().unload();
    EXPECT_EQ(nullptr, scene->background());
    ASSERT_TRUE(scene->loadBackground("scenes/Z/S/Set.lua"));
    ASSERT_NE(nullptr, scene->background());
    EXPECT_EQ(scene->backgroundGui().layout("background"), scene->background());
}

// Without a camera nothing that projects does anything: the scene draws
// nothing, an anchor zone over a button stays at the origin, a billboard
// keeps its corners.
TEST_F(InGameSceneTest, NothingProjectsWithoutACamera)
{
    content.write("scenes/Z/S/Int.lua",
        "KaLayout{ name = \"background\", KaButtonLayout{ name = \"ClicDoor\", hitZone = KaLayout{} } }\n");
    // No geometry is loaded, so the scene has no camera at all.
    scene->loadInteractions("scenes/Z/S/Int.lua");
    // Captures what the camera-less calls below print.
    KaCaptureStdout console;
    // An anchor zone named after an interaction button. With no camera to project the button
    // through, its world position stays at the origin.
    scene->addAnchorZone("Int", "ClicDoor", 50.0f);
    scene->draw();
    scene->drawPath();
    ASSERT_EQ(1u, scene->anchorZones().size());
    EXPECT_EQ(KaVector3f32(0, 0, 0), scene->anchorZones()[0]->worldPosition);
    ASSERT_TRUE(scene->loadBillboard("sign.png"));
    scene->billboard("sign.png")->size(KaVector2f32(1, 1));
    // Resizing the billboard without a camera leaves its fourth vertex at the origin.
    EXPECT_EQ(KaVector3f32(0, 0, 0), scene->billboard("sign.png")->model()->mesh(0).vertex(3));
}

TEST_F(InGameSceneTest, AnchorZonesTakeADummyOrKeepTheirPlace)
{
    writeRichGeometry();
    ASSERT_TRUE(load());
    scene->addAnchorZone("Dummy", "DummyEntrance", 30.0f);
    // A second add for the same dummy does not make a new zone. It updates the first zone's radius
    // to 60.
    scene->addAnchorZone("Dummy", "DummyEntrance", 60.0f);
    // An unknown dummy still adds a zone, which stays at the origin.
    scene->addAnchorZone("Other", "Elsewhere", 10.0f);
    ASSERT_EQ(2u, scene->anchorZones().size());
    EXPECT_EQ(KaVector3f32(40, 0, 20), scene->anchorZones()[0]->worldPosition);
    EXPECT_EQ(60.0f, scene->anchorZones()[0]->radius);
    EXPECT_EQ(KaVector3f32(0, 0, 0), scene->anchorZones()[1]->worldPosition);
    // Anchor zones are switched off by the name of the dummy they were made from.
    scene->activateAnchorZone("DummyEntrance", false);
    EXPECT_FALSE(scene->anchorZones()[0]->activated);
    scene->reset();
    EXPECT_EQ(0u, scene->anchorZones().size());
}

TEST(InGameSceneAngles, AngularDistanceWrapsOnce)
{
    const float pi = 3.1415927f;
    EXPECT_NEAR(0.5f, InGameScene::angularDistance(0.0f, 0.5f), 1e-6f);
    // From pi - 0.1 to -pi + 0.1 the short way crosses the wrap: +0.2 rather than -2pi + 0.2. The
    // reverse direction gives -0.2.
    EXPECT_NEAR(0.2f, InGameScene::angularDistance(pi - 0.1f, -pi + 0.1f), 1e-5f);
    EXPECT_NEAR(-0.2f, InGameScene::angularDistance(-pi + 0.1f, pi - 0.1f), 1e-5f);
}

// The player at the origin facing +z; anchor zones around it.
class HeadLookAtTest : public InGameSceneTest {
protected:
    void SetUp() override
    {
        InGameSceneTest::SetUp();
        // Both characters get models, which the look-at code reads positions from.
        player.model() = KaIntrusivePtr<KaModel>(new KaModel);
        other.model() = KaIntrusivePtr<KaModel>(new KaModel);
        // The fixture owns the player, and the scene is only handed a pointer to it.
        scene->setPlayer(&player);
    }
    void TearDown() override
    {
        // The scene lets go of the player before the base TearDown resets the scene.
        scene->setPlayer(nullptr);
        InGameSceneTest::TearDown();
    }
    // An anchor zone 50 units away at that angle from the facing, by way of
    // a dummy, as scripts place them.
    void zoneAt(const char* name, float degrees, float radius = 100.0f)
    {
        // Positive angles turn toward -x. At 90 degrees the dummy lies at (-50, 0, 0), and at 0
        // degrees at (0, 0, 50), straight ahead.
        const float radians = degrees * 3.1415927f / 180.0f;
        SceneGeometryFile file;
        SceneGeometryFile::Dummy dummy;
        dummy.name = name;
        dummy.position = KaVector3f32(-50.0f * std::sin(radians), 0.0f, 50.0f * std::cos(radians));
        file.dummies.pushBack(dummy);
        writeGeometry(file, std::string("scenes/Z/") + name + ".bin");
        // Each zone has its own geometry file, and loading it replaces the previous scene, so only
        // one zone is present.
        ASSERT_TRUE(load((std::string("scenes/Z/") + name + ".bin").c_str()));
        scene->addAnchorZone("Dummy", name, radius);
    }

    Character player;
    Character other;
};

TEST_F(HeadLookAtTest, TheHeadTurnsToAnAnchorZoneWithinWholeDegrees)
{
    const struct {
        float degrees;
        bool looks;
    } cases[] = { { 0.0f, true }, { 45.0f, true }, { -60.0f, true }, { 90.9f, true }, { 91.0f, false },
        { -120.0f, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // reset clears the anchor zones that earlier cases added.
        scene->reset();
        // The target is set off zero on purpose. When no zone is in reach, the update brings the
        // head to this 0.25 instead of to the zone.
        player.setHeadTargetAngles(0.25f, 0.0f);
        player.setHeadAngles(0.0f, 0.0f);
        zoneAt("Look", c.degrees);
        scene->update();
        // The reach ends between 90.9 and 91 degrees on either side, so -120 is out of it as well.
        EXPECT_EQ(c.looks, player.headLookAt());
        if (c.looks) {
            EXPECT_NEAR(c.degrees * 3.1415927f / 180.0f, player.headTargetAngles().x, 1e-4f);
            EXPECT_NEAR(0.0f, player.headTargetAngles().y, 1e-4f);
        } else {
            // Out of reach: the head settles where it was aiming.
            EXPECT_EQ(0.25f, player.headAngles().x);
        }
    }
}

TEST_F(HeadLookAtTest, TheFirstZoneAroundThePlayerWinsAndALookedAtCharacterOverridesIt)
{
    SceneGeometryFile file;
    const float angles[] = { 30.0f, -30.0f };
    const char* names[] = { "Left", "Right" };
    for (int i = 0; i < 2; ++i) {
        SceneGeometryFile::Dummy dummy;
        dummy.name = names[i];
        const float radians = angles[i] * 3.1415927f / 180.0f;
        dummy.position = KaVector3f32(-50.0f * std::sin(radians), 0.0f, 50.0f * std::cos(radians));
        file.dummies.pushBack(dummy);
    }
    writeGeometry(file);
    ASSERT_TRUE(load());
    scene->addAnchorZone("Dummy", "Left", 100.0f);
    scene->addAnchorZone("Dummy", "Right", 100.0f);
    // Both zones are within their 100-unit radius. The first one added wins, so the head aims 30
    // degrees to the left.
    scene->update();
    EXPECT_NEAR(30.0f * 3.1415927f / 180.0f, player.headTargetAngles().x, 1e-4f);

    // With Left switched off, the next zone in order, Right, is the one looked at.
    scene->activateAnchorZone("Left", false);
    scene->update();
    EXPECT_NEAR(-30.0f * 3.1415927f / 180.0f, player.headTargetAngles().x, 1e-4f);

    // Someone standing behind: the head turns as far as it goes, and looks
    // 17 units up when raised.
    other.model()->setPosition(KaVector3f32(-1.0f, 0.0f, -100.0f));
    player.setLookAtCharacter(&other, true);
    scene->update();
    EXPECT_TRUE(player.headLookAt());
    // The character behind, at (-1, 0, -100), lies beyond the turn limit. The horizontal angle is
    // clamped to pi / 2, toward -x as its x suggests.
    EXPECT_EQ(1.5707964f, player.headTargetAngles().x);
    // The vertical angle looks 17 units up over the horizontal distance sqrt(1 + 100 * 100).
    EXPECT_NEAR(std::atan2(17.0f, std::sqrt(1.0f + 10000.0f)), player.headTargetAngles().y, 1e-5f);

    // Zones out of reach leave the head free.
    player.setLookAtCharacter(nullptr, false);
    // At x = 1000 the player is out of both zones' 100-unit radius and is looking at no character.
    player.model()->setPosition(KaVector3f32(1000.0f, 0.0f, 0.0f));
    scene->update();
    EXPECT_FALSE(player.headLookAt());
}

// The player walks from scene to scene: a scene change lets go of its
// zone, its callbacks and whom it looks at, and keeps its model drawn.
TEST_F(HeadLookAtTest, ThePlayerOutlivesTheScene)
{
    writeRichGeometry();
    ASSERT_TRUE(load());
    player.model()->setName("Mira");
    player.setFreeMoveZone(scene->pathZone("Yard"));
    player.setLookAtCharacter(&other, false);
    // close detaches the player from the scene's walk zone and from whom it looks at. The player's
    // model stays the only model in the scene.
    scene->close();
    EXPECT_EQ(nullptr, player.freeMoveZone());
    EXPECT_EQ(nullptr, player.lookAtCharacter());
    ASSERT_EQ(1u, scene->models().size());
    EXPECT_EQ(player.model().get(), scene->models()[0].get());
    EXPECT_TRUE(scene->findMira());
    // Loading after close does not add the kept player model a second time: exactly one model
    // named "Mira".
    ASSERT_TRUE(load());
    unsigned long miras = 0;
    for (unsigned long i = 0; i < scene->models().size(); ++i)
        miras += scene->models()[i]->name() == "Mira";
    EXPECT_EQ(1u, miras);
}

TEST_F(InGameSceneTest, TwoScenesHaveTheirCamerasCorrected)
{
    SceneGeometryFile file;
    // All three cameras hold the same placement in the file.
    const char* names[] = { "Camera14050", "Camera34610", "Camera10000" };
    for (const char* name : names) {
        SceneGeometryFile::Camera camera;
        camera.name = name;
        camera.position = KaVector3f32(1, 2, 3);
        camera.rotation = KaQuaternion(0, 0, 0, 1);
        camera.scale = KaVector3f32(1, 1, 1);
        camera.fov = 0.7f;
        camera.aspect = 1.3f;
        camera.nearPlane = 1.0f;
        file.cameras.pushBack(camera);
    }
    writeGeometry(file);
    ASSERT_TRUE(load());
    // Selected by the text after "Camera". The cameras of 14050 and 34610 come out at placements
    // the file does not hold.
    scene->selectSceneCamera("14050");
    EXPECT_EQ(KaVector3f32(1200.6f, -1937.5f, 1544.1f), scene->currentCamera()->position());
    EXPECT_EQ(KaQuaternion(0, 0, 0, 1), scene->currentCamera()->rotation());
    scene->selectSceneCamera("34610");
    EXPECT_EQ(KaVector3f32(-328.243f, 340.303f, -1342.84f), scene->currentCamera()->position());
    EXPECT_EQ(KaQuaternion(0.003194f, 0.910923f, -0.009496f, -0.412389f), scene->currentCamera()->rotation());
    // Other cameras keep the placement from their record.
    scene->selectSceneCamera("10000");
    EXPECT_EQ(KaString("Camera10000"), scene->currentCameraName());
    EXPECT_EQ(KaVector3f32(1, 2, 3), scene->currentCamera()->position());
}

#ifdef KA_RESOURCES_DIR

// The sum of the absolute differences of red, green and blue, from 0 to 765, with alpha left out.
int distance(const KaPixel& pixel, const KaColor& color)
{
    return std::abs(pixel.r - color.r) + std::abs(pixel.g - color.g) + std::abs(pixel.b - color.b);
}

int distance(const KaPixel& a, const KaPixel& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The sample game's office, from the files the build made, drawn as the
// application draws a scene: the background layer under the window's
// camera, then the scene under its own camera over a cleared depth.
class SampleSceneTest : public InGameSceneTest {
protected:
    void SetUp() override
    {
        InGameSceneTest::SetUp();
        // The sample's built files are read from the resources folder, so the paths below are
        // relative to it.
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
        scene->setLocation("01", "01010");
        KaCaptureStdout console;
        // Blockers are loaded from the location's folder before its geometry.
        scene->loadBlockers();
        ASSERT_TRUE(scene->load("scenes/01/Geometry01.bin")) << console.text();
        ASSERT_TRUE(scene->loadBackground("scenes/01/01010/Set01010.lua")) << console.text();
        ASSERT_TRUE(scene->loadInteractions("scenes/01/01010/Int01010.lua")) << console.text();
        scene->setCurrentCamera("Camera01010");
        ASSERT_EQ(KaString("Camera01010"), scene->currentCameraName());
        ASSERT_NE(nullptr, scene->background());
        // The background is made a child of the main window so it is drawn as the game draws it.
        // TearDown removes it before the scene is reset.
        mainWindow.get()->addChild(scene->background());
    }
    void TearDown() override
    {
        mainWindow.get()->removeChild(scene->background());
        InGameSceneTest::TearDown();
    }
    void draw()
    {
        // The background is drawn under the window's 2D camera and its transparent meshes are
        // flushed. The depth is then cleared, so the 3D scene drawn after it is not hidden by what
        // the background left in the buffer.
        KaRenderer* kaRenderer = renderer.get();
        kaRenderer->reset();
        mainWindow.get()->camera()->apply();
        scene->background()->draw();
        mainWindow.get()->camera()->restore();
        kaRenderer->loadIdentityMatrix();
        kaRenderer->renderTransparentMeshes();
        kaRenderer->clearBuffer(256);
        scene->draw();
        kaRenderer->renderTransparentMeshes();
    }
    // Where a world point lands in the GL buffer (y from the bottom).
    KaVector2s32 pixelOf(const KaVector3f32& world)
    {
        // The projected y counts from the top of the 240-line window, so it is flipped for GL's
        // bottom-up rows. A projected y of 0 becomes row 239.
        const KaVector3f32 p = scene->currentCamera()->projectPoint3f32(world);
        return KaVector2s32(static_cast<int>(p.x), 239 - static_cast<int>(p.y));
    }
    KaIntrusivePtr<KaModel> prop(const char* name)
    {
        // Searches the typed objects by model name, and gives an empty pointer when none matches.
        for (unsigned long i = 0; i < scene->objects().size(); ++i)
            if (scene->objects()[i].model->name() == name)
                return scene->objects()[i].model;
        return KaIntrusivePtr<KaModel>();
    }
    KaVector3f32 centreOf(KaModel& model)
    {
        // The middle of the model-space bounding box, carried into the world by the model's
        // transform.
        KaVector3f32 low, high;
        model.boundingBox(low, high);
        return model.worldTransformationMatrix() * ((low + high) * 0.5f);
    }
};

TEST_F(SampleSceneTest, TheOfficeLoadsWhole)
{
    EXPECT_GE(scene->hitObjects().size(), 2u);
    EXPECT_TRUE(prop("LanternDesk01010"));
    KaFreeMoveZone* floor = scene->pathZone("Zone01010");
    ASSERT_NE(nullptr, floor);
    // The office floor can route a path from the start dummy to the door dummy.
    EXPECT_TRUE(floor->curve(scene->dummy("DummyStart01010").position, scene->dummy("DummyDoor01010").position));
    EXPECT_TRUE(scene->curve("PathDoor01010"));
    EXPECT_GT(scene->lights().size(), 0u);
    EXPECT_GT(scene->actZones().size(), 0u);
    EXPECT_GT(scene->blockers().size(), 0u);
    EXPECT_NE(nullptr, scene->interactionsGui().buttonLayout("ClicDoor01010"));
}

// The quay's painting with both its painted states shown, drawn from a
// background decoded ahead as a change of scene starts it (the first state
// decoded while it decodes, both going up once the GUI has run) and from a
// plain load: every pixel the same.
TEST_F(InGameSceneTest, TheQuaysPaintingIsTheSameDecodedAheadOrNot)
{
    ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    const KaPath background("scenes/01/01020/background.png");
    std::vector<unsigned char> pictures[2];
    // The first pass loads plainly. The second starts decoding the background ahead before the set
    // is loaded, as a change of scene does.
    for (int ahead = 0; ahead < 2; ++ahead) {
        SCOPED_TRACE(ahead ? "decoded ahead" : "plain");
        scene.reset(new InGameScene);
        scene->setLocation("01", "01020");
        KaCaptureStdout console;
        ASSERT_TRUE(scene->load("scenes/01/Geometry01.bin")) << console.text();
        if (ahead) {
            ASSERT_TRUE(KaDecodeAhead::start(background));
        }
        ASSERT_TRUE(scene->loadBackground("scenes/01/01020/Set01020.lua")) << console.text();
        // A picture decoded ahead and not taken by loadBackground would still be pending here.
        EXPECT_EQ(0u, KaDecodeAhead::pending()) << "the picture decoded ahead was not taken";
        scene->setCurrentCamera("Camera01020");
        // Both painted states are shown, so any difference in either state's pixels shows in the
        // comparison.
        for (const char* state : { "TideCaseOpen", "TideCaseEmpty" }) {
            KaSpriteLayout* sprite = scene->backgroundGui().spriteLayout(state);
            ASSERT_NE(nullptr, sprite) << state;
            EXPECT_TRUE(sprite->surface().isLoaded()) << state;
            sprite->setVisible(true);
        }
        mainWindow.get()->addChild(scene->background());
        renderer.get()->reset();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mainWindow.get()->camera()->apply();
        scene->background()->draw();
        mainWindow.get()->camera()->restore();
        renderer.get()->loadIdentityMatrix();
        renderer.get()->renderTransparentMeshes();
        // Each pass keeps the full buffer. The two buffers must match byte for byte.
        pictures[ahead] = gl.readPixels();
        mainWindow.get()->removeChild(scene->background());
        EXPECT_EQ("", console.text());
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        differing += pictures[0][i] != pictures[1][i];
    EXPECT_EQ(0u, differing);
    // Not a blank window either way: the painting drew.
    size_t lit = 0;
    for (unsigned char byte : pictures[0])
        lit += byte != 0;
    // More than half the bytes are nonzero after clearing to black, so the painting really drew.
    EXPECT_GT(lit, pictures[0].size() / 2);
}

TEST_F(SampleSceneTest, ThePaintingFillsTheWindowAndAPropStandsInItUnderTheCamera)
{
    KaImage painting;
    ASSERT_TRUE(painting.load("scenes/01/01010/background.png"));
    draw();
    // The painting, scaled to the window.
    const float samples[][2] = { { 0.6f, 0.7f }, { 0.2f, 0.8f }, { 0.8f, 0.3f }, { 0.35f, 0.6f } };
    for (const auto& at : samples) {
        // Window coordinates with y from the top. At (0.6, 0.7) this is pixel (192, 168), read
        // from GL row 239 - 168 = 71.
        const int x = static_cast<int>(at[0] * 320), y = static_cast<int>(at[1] * 240);
        // One window pixel covers about 3 x 3 of the painting: their mean.
        // A loaded picture keeps its rows from the bottom up.
        const int px = static_cast<int>(at[0] * painting.width());
        // The sample point in the painting itself, with its row flipped because the loaded image
        // keeps rows from the bottom up.
        const int py = static_cast<int>((1.0f - at[1]) * painting.height());
        int sum[3] = { 0, 0, 0 };
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const KaColor c = painting.pixelColor(KaVector2s32(px + dx, py + dy));
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
            }
        const KaColor painted(static_cast<unsigned char>(sum[0] / 9), static_cast<unsigned char>(sum[1] / 9),
            static_cast<unsigned char>(sum[2] / 9), 255);
        // A tolerance of 45 on the summed channel difference allows for filtering in the
        // scaled-down draw.
        EXPECT_LT(distance(gl.pixel(x, 239 - y), painted), 45) << at[0] << "," << at[1];
    }

    // The desk's lantern, hidden after loading, drawn where the camera
    // projects it once shown.
    KaIntrusivePtr<KaModel> lantern = prop("LanternDesk01010");
    ASSERT_TRUE(lantern);
    const KaVector2s32 at = pixelOf(centreOf(*lantern));
    // The lantern's projected centre must fall inside the window for the pixel checks to mean
    // anything.
    ASSERT_TRUE(at.x > 0 && at.x < 320 && at.y > 0 && at.y < 240);
    const KaPixel before = gl.pixel(at.x, at.y);
    // A pixel 60 columns to the side, toward whichever side stays inside the window, used to prove
    // that showing the lantern changes only where it stands.
    const KaPixel away = gl.pixel(at.x - 60 > 0 ? at.x - 60 : at.x + 60, at.y);
    lantern->setVisible(true);
    draw();
    EXPECT_GT(distance(gl.pixel(at.x, at.y), before), 30);
    EXPECT_EQ(0, distance(gl.pixel(at.x - 60 > 0 ? at.x - 60 : at.x + 60, at.y), away));
}

// A billboard takes the depth of its world point: behind the lantern the
// lantern hides it, in front of the lantern it hides the lantern.
TEST_F(SampleSceneTest, ABillboardStandsAtItsPointsDepth)
{
    KaIntrusivePtr<KaModel> lantern = prop("LanternDesk01010");
    ASSERT_TRUE(lantern);
    lantern->setVisible(true);
    const KaVector3f32 centre = centreOf(*lantern);
    const KaVector2s32 at = pixelOf(centre);
    draw();
    const KaPixel lanternColour = gl.pixel(at.x, at.y);

    ASSERT_TRUE(scene->loadBillboard("background.png"));
    Billboard* board = scene->billboard("background.png");
    ASSERT_NE(nullptr, board);
    board->model()->setColor(KaColor(200, 30, 40, 255));
    board->model()->setVisible(true);
    // A square 0.2 of the window wide and high, placed in window fractions around the lantern's
    // pixel. That is 64 x 48 pixels.
    board->position(KaVector3f32(at.x / 320.0f - 0.1f, at.y / 240.0f - 0.1f, 0.0f));
    board->size(KaVector2f32(0.2f, 0.2f));
    const KaVector3f32 camera = scene->currentCamera()->position();
    // Half again as far from the camera as the lantern's centre, so behind it. The lantern pixel
    // keeps the lantern's colour.
    board->position2(centre + (centre - camera) * 0.5f);
    draw();
    EXPECT_LT(distance(gl.pixel(at.x, at.y), lanternColour), 10);
    // 25 and 18 pixels from the centre lie within the board's half width and half height. The
    // colour seen there from behind is compared with the one seen in front.
    const KaPixel beside = gl.pixel(at.x + 25, at.y + 18);

    // Halfway between the camera and the lantern, so in front of it. The board's colour replaces
    // the lantern's.
    board->position2(camera + (centre - camera) * 0.5f);
    draw();
    EXPECT_GT(distance(gl.pixel(at.x, at.y), lanternColour), 30);
    EXPECT_LT(distance(gl.pixel(at.x + 25, at.y + 18), beside), 10);
}

// The sample's two characters come into the office: the player kept by the
// scene, Ansel as one of its characters, both stood on the floor by the
// door, and gone again with the scene's objects.
TEST_F(SampleSceneTest, TheSampleCharactersStandOnTheOfficeFloor)
{
    KaCaptureStdout console;
    // The characters' settings must be loaded before either character.
    ASSERT_TRUE(Character::loadSettings("models/ModelsSettings.xml")) << console.text();
    // Mira is loaded as the player the scene keeps, and Ansel as one of the scene's own
    // characters.
    ASSERT_TRUE(scene->loadPlayerCharacter("Mira", true)) << console.text();
    ASSERT_TRUE(scene->loadCharacter("Ansel")) << console.text();
    const KaVector3f32 door = scene->dummy("DummyDoor01010").position;
    for (const char* name : { "Mira", "Ansel" }) {
        SCOPED_TRACE(name);
        // Both are placed 100 units above the door. They end up at the door's x and z, lower than
        // where they were placed, on the floor.
        scene->setPositionCharacter(name, "Zone01010", door + KaVector3f32(0, 100, 0));
        Character* c = scene->character(name);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(scene->pathZone("Zone01010"), c->freeMoveZone());
        EXPECT_NEAR(door.x, c->model()->position().x, 1e-3f);
        EXPECT_NEAR(door.z, c->model()->position().z, 1e-3f);
        EXPECT_LT(c->model()->position().y, door.y + 100.0f);
        // Each can find a path on the floor from the door to the start dummy.
        EXPECT_TRUE(c->pathTo(scene->dummy("DummyStart01010").position));
    }
    EXPECT_EQ(std::string::npos, console.text().find("[SetCharacterPosition]")) << console.text();
    // Freeing the scene's objects drops Ansel and keeps the player, Mira.
    scene->freeSceneObjects();
    EXPECT_EQ(nullptr, scene->character("Ansel"));
    EXPECT_NE(nullptr, scene->character("Mira"));
    scene->unloadCharacter("Mira");
    // The deferred deletions run, then the shared animation cache is freed, so nothing is left for
    // the next test.
    KaObject::deleteNow();
    Character::animCacheFreeAll();
}

#endif

} // namespace
