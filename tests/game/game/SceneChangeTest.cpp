#include <gtest/gtest.h>

#include <GL/gl.h>
#include <lua.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaPickMesh2.h"
#include "engine/scene/KaTiledSurface.h"
#include "game/characters/Character.h"
#include "game/scene/SceneGeometryFile.h"
#include "tests/engine/graphics/KaCodecFixtures.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/engine/script/KaScriptBudget.h"
#include "tests/game/SceneTestFiles.h"
#include "tests/game/game/SampleGameFixture.h"

#ifdef KA_RESOURCES_DIR

namespace {

// Every event the game raises into the scene script, by the name of the
// Lua global that answers it.
const char* const sceneEvents[] = { "On", "OnEnter", "OnLeave", "OnWarpObjectHit", "OnButtonDown", "OnButtonUp",
    "OnFreeSoundFinished", "OnCellFreeSoundFinished", "OnDialogFinished", "OnCellDialogFinished",
    "OnDisplacementFinished", "OnMovieFinished", "OnCharacterAnimationFinished",
    "OnCellCharacterAnimationPlayerFinished", "OnAnswered", "OnCallNumber", "OnSelectedObject", "OnDocumentClosed",
    "OnShowedDocumentButtonValidated", "OnWaitFinished", "OnFinishedAnim", "Update", "UpdateHelp" };

// The first close-up's script: a handler for every event, each saying so,
// a helper of its own, the script API's Random replaced, a condition and a
// plain global.
std::string firstCloseUpScript()
{
    std::string script;
    for (const char* event : sceneEvents)
        script += std::string("function ") + event + "(a, b) print('[first] " + event + "') end\n";
    script += "function FirstHelper() end\n"
              "function Random() return 4 end\n"
              "SetCondition('sawFirstCloseUp')\n"
              "firstCloseUpVisits = 1\n";
    return script;
}

// Two scenes of a zone without 3D geometry: a plain layout "root" holding
// a sprite named after the scene (what AddAnimToSet takes from a scene).
std::string closeUpSet(const char* scene)
{
    return std::string("KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
                       "  KaLayout{ name = \"root\", sizeType = Percent, size = {1, 1, 1},\n"
                       "    KaSpriteLayout{ name = \"")
        + scene
        + "\", sizeType = Percent, size = {0.2, 0.2, 1},\n"
          "      image = \"pictures/white64x64.png\" },\n"
          "  },\n"
          "}\n";
}

} // namespace

// The sample game with a zone of the test's own beside it: zone "02" has no
// geometry file; its scene "02001" has a script and a background, "02002" a
// background only. The content folder is the build's, linked entry by
// entry, with the test's scenes written next to the sample's.
class SceneChangeTest : public SampleGameTest {
protected:
    void SetUp() override
    {
        SampleGameTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path resources(KA_RESOURCES_DIR);
        const fs::path root(mirror.path());
        for (const fs::directory_entry& entry : fs::directory_iterator(resources))
            if (entry.path().filename() != "scenes")
                fs::create_symlink(entry.path(), root / entry.path().filename());
        fs::create_directories(root / "scenes");
        for (const fs::directory_entry& entry : fs::directory_iterator(resources / "scenes"))
            fs::create_symlink(entry.path(), root / "scenes" / entry.path().filename());
        mirror.write("scenes/02/02001/Logic02001.lua", firstCloseUpScript());
        mirror.write("scenes/02/02001/Set02001.lua", closeUpSet("02001"));
        mirror.write("scenes/02/02002/Set02002.lua", closeUpSet("02002"));
        ASSERT_EQ(0, chdir(mirror.path().c_str()));
    }

    void warp(const char* zone, const char* scene)
    {
        captured([&] { game().changeWarp(zone, scene, true); });
        frame();
    }
    // The Lua type of a global of the game's state.
    int globalType(const char* name)
    {
        lua_State* state = game().luaContext().luaState();
        lua_getglobal(state, name);
        const int type = lua_type(state, -1);
        lua_pop(state, 1);
        return type;
    }
    // Raises every event: through the game's own paths where it has one for
    // it, then each scene global through the scene script, as the game
    // calls them. Returns the console lines.
    std::string raiseEveryEvent()
    {
        KaCaptureStdout console;
        Game& g = game();
        g.onCallNumber("5550142");
        g.onAnswered("answer");
        g.raiseSelectedObject("BrassKey");
        g.raiseDocumentClosed("Logbook");
        g.raiseShowedDocumentButton("page", "button");
        g.onDialogFinished("line");
        g.onDisplacementFinished();
        g.onCharacterAnimationFinished("Ansel");
        for (const char* event : sceneEvents)
            g.script().execute(event);
        std::string text = console.text();
        log += text;
        return text;
    }

    bool isBinding(const char* name)
    {
        lua_State* state = game().luaContext().luaState();
        lua_getglobal(state, name);
        const bool native = lua_iscfunction(state, -1) != 0;
        lua_pop(state, 1);
        return native;
    }

    // How many times the console shows that text.
    static int count(const std::string& text, const std::string& what)
    {
        int found = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++found;
        return found;
    }

    KaTempDir mirror;
};

TEST_F(SceneChangeTest, AClosedUpSceneLeavesNoneOfItsHandlersToTheNextOne)
{
    newGame();
    Game& g = game();
    // Into a zone without geometry: a close-up, reached like any scene.
    warp("02", "02001");
    ASSERT_EQ(KaString("02001"), g.scene()) << log;
    EXPECT_NE(std::string::npos, log.find("[first] OnEnter")) << log;
    EXPECT_EQ(std::string::npos, log.find("Can't find the scene")) << log;
    // Nothing of the office stays: no camera, floor or hit meshes.
    EXPECT_EQ(nullptr, g.scene3D().currentCamera().get());
    EXPECT_TRUE(g.scene3D().pickMeshes().isEmpty());
    ASSERT_NE(nullptr, player());
    EXPECT_EQ(nullptr, player()->freeMoveZone());
    frames(3);
    click(KaVector2s32(320, 240));
    frames(3);
    // Here every event reaches the close-up's script.
    EXPECT_NE(std::string::npos, raiseEveryEvent().find("[first] OnCallNumber"));
    for (const char* event : sceneEvents)
        EXPECT_EQ(LUA_TFUNCTION, globalType(event)) << event;
    EXPECT_FALSE(isBinding("Random"));

    // To a scene without a script: its events find nobody.
    log.clear();
    warp("02", "02002");
    ASSERT_EQ(KaString("02002"), g.scene()) << log;
    EXPECT_NE(std::string::npos, log.find("[first] OnLeave")) << log;
    for (const char* event : sceneEvents)
        EXPECT_EQ(LUA_TNIL, globalType(event)) << event;
    EXPECT_EQ(LUA_TNIL, globalType("FirstHelper"));
    // What was there before the scene comes back; its conditions and plain
    // globals stay for the save.
    EXPECT_TRUE(isBinding("Random"));
    EXPECT_TRUE(isBinding("SetCondition"));
    bool seen = false;
    EXPECT_TRUE(g.luaContext().global("sawFirstCloseUp", seen));
    EXPECT_TRUE(seen);
    int visits = 0;
    EXPECT_TRUE(g.luaContext().global("firstCloseUpVisits", visits));
    EXPECT_EQ(1, visits);

    log.clear();
    frames(5);
    click(KaVector2s32(320, 240));
    frames(5);
    const std::string raised = raiseEveryEvent();
    EXPECT_EQ(std::string::npos, log.find("[first]")) << log;
    // An event that nobody answers is no fault: not a line, whether the game
    // raises it or the script is called directly.
    EXPECT_EQ("", raised);

    // And back to the office, whose script answers again.
    log.clear();
    warp("01", "01010");
    EXPECT_NE(std::string::npos, log.find("[Logic01010] enter from 02002")) << log;
    EXPECT_NE(nullptr, g.scene3D().currentCamera().get());
    EXPECT_EQ(LUA_TFUNCTION, globalType("OnWarpObjectHit"));
    EXPECT_EQ(LUA_TNIL, globalType("FirstHelper"));
}

TEST_F(SceneChangeTest, ASideSetSpriteJoinsAPlainRootAndBackgroundSpritesPlayEitherWay)
{
    newGame();
    Game& g = game();
    warp("02", "02002");
    ASSERT_EQ(KaString("02002"), g.scene()) << log;
    KaLayout* background = g.scene3D().background();
    KaLayout* root = g.scene3D().backgroundGui().layout("root");
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(nullptr, g.scene3D().backgroundGui().spriteLayout("root")) << "a plain layout";

    // Direct children only, and only of the kind asked for.
    EXPECT_EQ(static_cast<KaILayout*>(root), Game::findLayoutByName(background, "root"));
    EXPECT_EQ(nullptr, Game::findSpriteLayoutByName(background, "root"));
    EXPECT_EQ(nullptr, Game::findLayoutByName(background, "02002"));
    EXPECT_NE(nullptr, Game::findSpriteLayoutByName(root, "02002"));
    EXPECT_EQ(nullptr, Game::findLayoutByName(nullptr, "root"));

    // The other close-up's sprite joins this background's root.
    bool added = false;
    captured([&] { added = g.addAnimToSet(KaPath("02/02001")); });
    ASSERT_TRUE(added) << log;
    KaSpriteLayout* joined = Game::findSpriteLayoutByName(root, "02001");
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ(static_cast<KaI3DObject2*>(root), joined->parent());
    frames(2);

    // StartAnimation's flag plays the frames backwards.
    struct Case {
        const char* call;
        unsigned int repeat;
        bool reversed;
    };
    for (const Case& c : { Case { "StartAnimation('02002', 3, true)", 3u, true },
             Case { "StartAnimation('02002', 2, false)", 2u, false }, Case { "StartAnimation('02002')", 4294967295u, false } }) {
        SCOPED_TRACE(c.call);
        lua(c.call);
        KaSpriteLayout* sprite = g.scene3D().backgroundGui().spriteLayout("02002");
        ASSERT_NE(nullptr, sprite);
        EXPECT_EQ(c.repeat, sprite->surface().frameAnim().repeatCount());
        EXPECT_EQ(c.reversed, sprite->surface().frameAnim().reversed());
    }
}

// A background sprite with frames is waited on to its last frame. A still
// picture, a name the set lacks and a wait of no number have nothing that
// ends: their scripts go on instead, the missing animation named.
TEST_F(SceneChangeTest, AWaitOnWhatCannotEndGoesOnAndAFilmIsWaitedOnToItsEnd)
{
    mirror.write("scenes/02/02011/Set02011.lua",
        "KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
        "  KaLayout{ name = \"root\", sizeType = Percent, size = {1, 1, 1},\n"
        "    KaSpriteLayout{ name = \"still\", sizeType = Percent, size = {0.2, 0.2, 1},\n"
        "      image = \"pictures/white64x64.png\" },\n"
        "    KaSpriteLayout{ name = \"film\", sizeType = Percent, size = {0.2, 0.2, 1},\n"
        "      image = \"movies/QuayDusk.ogv\" },\n"
        "  },\n"
        "}\n");
    mirror.write("scenes/02/02011/Logic02011.lua",
        "function OnFinishedAnim(sprite) print('[test] global ' .. sprite) end\n"
        "function OnWaitFinished() print('[test] global wait') end\n"
        "function Film() StartAnimationAndWaitForEnd('film', 1) print('[test] went on') end\n"
        "function Still() StartAnimationAndWaitForEnd('still', 1) print('[test] went on') end\n"
        "function Nowhere() StartAnimationAndWaitForEnd('nowhere', 2) print('[test] went on') end\n"
        "function NoNumber() WaitAndWaitForEnd(0/0) print('[test] went on') end\n");
    newGame();
    warp("02", "02011");
    ASSERT_EQ(KaString("02011"), game().scene()) << log;

    struct Case {
        const char* function;
        const char* line; // the console's line naming what is missing; null: none
        bool atOnce; // or only after frames of the game's clock
    };
    const Case cases[] = {
        { "Still", "[StartAnimation] Animation \"still\" doesn't exist.\n", true },
        { "Nowhere", "[StartAnimation] Animation \"nowhere\" doesn't exist.\n", true },
        { "NoNumber", nullptr, false },
        // The film lasts 2.4 s.
        { "Film", nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        log.clear();
        captured([&] { game().script().execute(c.function); });
        EXPECT_EQ(c.atOnce, log.find("[test] went on") != std::string::npos) << log;
        // Ten times the film's frames.
        ASSERT_TRUE(framesUntil("[test] went on", 1500)) << "never went on:\n" << log;
        if (c.line)
            EXPECT_NE(std::string::npos, log.find(c.line)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("[StartAnimation]")) << log;
        EXPECT_EQ(std::string::npos, log.find("[test] global")) << "the waiter took the end:\n" << log;
        EXPECT_TRUE(yieldedCallbacks.isEmpty());
    }
}

// Scene "02003" waits five seconds in its OnEnter and puts a metatable on
// the globals that answers every missing one. Whichever scene comes next,
// nothing of that runs on: its wait is not resumed there, does not take the
// next scene's own wait, and its timer ends unheard.
TEST_F(SceneChangeTest, NothingOfALeftSceneRunsOnInTheNext)
{
    mirror.write("scenes/02/02003/Set02003.lua", closeUpSet("02003"));
    mirror.write("scenes/02/02003/Logic02003.lua",
        "function OnEnter()\n"
        "  setmetatable(_G, { __index = function(_, name) print('[A] looked up ' .. name) end })\n"
        "  print('[A] waits')\n"
        "  WaitAndWaitForEnd(5)\n"
        "  print('[A] resumed')\n"
        "end\n");
    // Waits for less than the left scene did.
    mirror.write("scenes/02/02004/Set02004.lua", closeUpSet("02004"));
    mirror.write("scenes/02/02004/Logic02004.lua",
        "function OnEnter(previous)\n"
        "  print('[B] enter from ' .. previous)\n"
        "  WaitAndWaitForEnd(0.5)\n"
        "  print('[B] waited')\n"
        "end\n");
    // Would hear the left scene's timer end.
    mirror.write("scenes/02/02005/Set02005.lua", closeUpSet("02005"));
    mirror.write("scenes/02/02005/Logic02005.lua",
        "function OnEnter(previous) print('[C] enter from ' .. previous) end\n"
        "function OnWaitFinished() print('[C] wait finished') end\n");

    struct Case {
        const char* scene;
        const char* line; // what the next scene prints once its own wait ends; null: none
    };
    newGame();
    Game& g = game();
    for (const Case& c : { Case { "02004", "[B] waited" }, Case { "02005", nullptr } }) {
        SCOPED_TRACE(c.scene);
        log.clear();
        warp("02", "02003");
        frames(3);
        ASSERT_NE(std::string::npos, log.find("[A] waits")) << log;
        ASSERT_EQ(1ul, yieldedCallbacks.size());
        ASSERT_TRUE(g.scene3D().waiting());

        log.clear();
        warp("02", c.scene);
        ASSERT_EQ(KaString(c.scene), g.scene()) << log;
        EXPECT_NE(std::string::npos, log.find(std::string("enter from 02003"))) << log;
        if (!c.line) {
            EXPECT_TRUE(yieldedCallbacks.isEmpty());
            EXPECT_FALSE(g.scene3D().waiting());
        }
        // Past the end of both waits, a frame every 150 ms or so.
        log.clear();
        for (int i = 0; i < 45; ++i) {
            advance(150);
            frame();
        }
        if (c.line) {
            EXPECT_NE(std::string::npos, log.find(c.line)) << log;
        }
        EXPECT_EQ(std::string::npos, log.find("[A]")) << log;
        EXPECT_EQ(std::string::npos, log.find("[C] wait finished")) << log;
        EXPECT_EQ(std::string::npos, log.find("Reentrency")) << log;
        EXPECT_TRUE(yieldedCallbacks.isEmpty());
        lua_State* state = g.luaContext().luaState();
        lua_pushglobaltable(state);
        const bool metatable = lua_getmetatable(state, -1) != 0;
        lua_pop(state, metatable ? 2 : 1);
        EXPECT_FALSE(metatable) << "the left scene's metatable on the globals";
    }
}

// A scene script that fails on the way keeps what it defined before: the
// scene is entered, clicked and left through those handlers, and the error
// is on the console as any script error.
TEST_F(SceneChangeTest, AScriptThatFailsOnTheWayKeepsItsHandlersDefinedBefore)
{
    mirror.write("scenes/02/02006/Set02006.lua", closeUpSet("02006"));
    mirror.write("scenes/02/02006/Logic02006.lua",
        "function OnEnter(previous) print('[late] enter from ' .. previous) end\n"
        "function OnSelectedObject(object) print('[late] holding ' .. tostring(object)) end\n"
        "function OnWarpObjectHit(name) print('[late] hit ' .. name) end\n"
        "function OnAnswered(answer) print('[late] answered ' .. answer) end\n"
        "function OnLeave() print('[late] leave') end\n"
        "local slip = nil\n"
        "slip.field = 1\n"
        "function OnDialogFinished(line) print('[late] after the error') end\n");
    newGame();
    Game& g = game();
    warp("02", "02006");
    ASSERT_EQ(KaString("02006"), g.scene()) << log;
    EXPECT_NE(std::string::npos, log.find("KaLuaThread::_resume: [string \"scenes/02/02006/Logic02006.lua\"]:7: attempt to index"))
        << log;
    EXPECT_NE(std::string::npos,
        log.find("[Game::initWarp] The scene's script scenes/02/02006/Logic02006.lua stopped on an error"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("go to no script")) << log;
    EXPECT_NE(std::string::npos, log.find("[late] enter from 01010")) << log;
    EXPECT_NE(std::string::npos, log.find("[late] holding")) << log;

    log.clear();
    captured([&] {
        Game::HitObject hatch("Hatch", nullptr, &g);
        hatch.OnValidated();
        g.onAnswered("yes");
        g.onDialogFinished("line");
    });
    EXPECT_NE(std::string::npos, log.find("[late] hit Hatch")) << log;
    EXPECT_NE(std::string::npos, log.find("[late] answered yes")) << log;
    EXPECT_EQ(std::string::npos, log.find("[late] after the error")) << log;
    // The handler the script never reached is simply not there: an event
    // handler a scene leaves out is asked for in silence.
    EXPECT_EQ(std::string::npos, log.find("OnDialogFinished")) << log;

    log.clear();
    warp("01", "01010");
    EXPECT_NE(std::string::npos, log.find("[late] leave")) << log;
    EXPECT_NE(std::string::npos, log.find("[Logic01010] enter from 02006")) << log;
}

// A zone whose geometry file is there but damaged is entered as one without
// geometry: the floor, hit meshes and camera of the scene before go, and
// the file's fault is on the console. Cuts of a good file: none at all, one
// byte short and a dozen drawn at random (every cut is refused whole by the
// reader, SceneGeometryFile.BrokenFilesAreRefusedWhole; a scene change
// costs a third of a second here).
TEST_F(SceneChangeTest, ADamagedGeometryFileLeavesAnEmptyScene)
{
    SceneGeometryFile geometry;
    sampleGeometry(geometry);
    geometry.cameras[0].name = "Camera04001";
    KaStream stream;
    ASSERT_TRUE(geometry.write(stream));
    const std::string good = bytesOf(stream);
    mirror.write("scenes/04/Geometry04.bin", good);
    mirror.write("scenes/04/04001/Set04001.lua", closeUpSet("04001"));
    mirror.write("scenes/03/03001/Set03001.lua", closeUpSet("03001"));
    newGame();
    Game& g = game();
    InGameScene& scene = g.scene3D();
    std::vector<unsigned long> cuts = { 0, good.size() - 1 };
    std::mt19937 random(48);
    for (int i = 0; i < 12; ++i)
        cuts.push_back(std::uniform_int_distribution<unsigned long>(1, good.size() - 2)(random));
    for (unsigned long length : cuts) {
        SCOPED_TRACE(length);
        mirror.write("scenes/03/Geometry03.bin", good.substr(0, length));
        log.clear();
        captured([&] { g.changeWarp2("04", "04001", true); });
        ASSERT_TRUE(scene.currentCamera()) << log;
        ASSERT_EQ(1ul, scene.pickMeshes().size());
        placePlayer("HallFloor", KaVector3f32(20, 0, 20));
        ASSERT_NE(nullptr, player()->freeMoveZone());

        log.clear();
        captured([&] { g.changeWarp2("03", "03001", true); });
        EXPECT_EQ(KaString("03001"), g.scene());
        EXPECT_NE(std::string::npos, log.find("[InGameScene::load] The geometry file")) << log;
        EXPECT_FALSE(scene.currentCamera());
        EXPECT_TRUE(scene.cameras().isEmpty());
        EXPECT_TRUE(scene.pickMeshes().isEmpty());
        EXPECT_TRUE(scene.hitObjects().isEmpty());
        EXPECT_TRUE(scene.walkableZones().isEmpty());
        EXPECT_EQ(nullptr, player()->freeMoveZone());
        EXPECT_EQ(0u, scene.geometryPath().length());
    }
}

// The background of the scene asked for decodes from the request on; the
// scene shows it, and neither it nor that of a scene asked for and then given
// up outlives the change.
TEST_F(SceneChangeTest, AScenesBackgroundDecodesFromItsRequestAndNoneOutlivesTheChange)
{
    newGame();
    Game& g = game();
    ASSERT_EQ(KaString("01010"), g.scene());
    EXPECT_EQ(0ul, KaDecodeAhead::pending());

    captured([&] { g.changeWarp("01", "01020", false); });
    EXPECT_EQ(1ul, KaDecodeAhead::pending());
    frame();
    ASSERT_EQ(KaString("01020"), g.scene());
    EXPECT_EQ(0ul, KaDecodeAhead::pending());
    KaLuaGUI& set = g.scene3D().backgroundGui();
    for (const char* name : { "root", "TideCaseOpen", "TideCaseEmpty" }) {
        ASSERT_NE(nullptr, set.spriteLayout(name)) << name;
        EXPECT_TRUE(set.spriteLayout(name)->surface().isLoaded()) << name;
    }

    // Asked for, then another (without a background file) asked for before
    // either is reached.
    captured([&] {
        g.changeWarp("01", "01010", false);
        g.changeWarp("02", "02001", false);
    });
    EXPECT_EQ(1ul, KaDecodeAhead::pending());
    frame();
    EXPECT_EQ(KaString("02001"), g.scene());
    EXPECT_EQ(0ul, KaDecodeAhead::pending());

    // A scene that is not there keeps the one on screen.
    captured([&] {
        g.changeWarp("01", "01010", false);
        g.changeWarp("09", "09999", false);
    });
    frame();
    EXPECT_EQ(KaString("02001"), g.scene());
    EXPECT_EQ(0ul, KaDecodeAhead::pending());
}

// The fade's capture at a change of scene is copied once the old scene is
// torn down, not when it is asked for: it still holds the frame it was
// asked on, pixel for pixel, through the teardown's deleted and recycled
// textures.
TEST_F(SceneChangeTest, TheRequestsCaptureHoldsTheFrameItWasAskedOn)
{
    newGame();
    frames(10);
    Application* app = application.get();
    struct Case {
        const char* zone;
        const char* scene;
    } const cases[] = { { "02", "02002" }, { "01", "01010" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        frames(30);
        ASSERT_FALSE(app->isFading());
        renderer.get()->reset();
        app->performRender();
        const std::vector<unsigned char> shown = gl.readPixels();
        // Asked for in the middle of a frame, as a script's walk that ends
        // in the frame's animations asks for it: the capture draws the same
        // frame again.
        renderer.get()->reset();
        captured([&] { game().changeWarp(c.zone, c.scene, false); });
        EXPECT_TRUE(app->visualFade().capturePending());
        frame();
        ASSERT_EQ(KaString(c.scene), game().scene());
        EXPECT_FALSE(app->visualFade().capturePending());
        const KaIntrusivePtr<Ka3DTexture>& capture = app->visualFade().captureTexture();
        ASSERT_TRUE(capture && capture->isLoaded());
        ASSERT_EQ(640u, capture->width());
        ASSERT_EQ(480u, capture->height());
        std::vector<unsigned char> texels(shown.size());
        glBindTexture(GL_TEXTURE_2D, capture->glName());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        size_t differing = 0;
        for (size_t k = 0; k < shown.size(); ++k)
            differing += shown[k] != texels[k] ? 1 : 0;
        EXPECT_EQ(0u, differing);
    }
}

// A damaged background is refused whole, with the decoder's message naming
// it, whether or not it was decoded ahead: every cut of the file short of
// its end.
TEST_F(SceneChangeTest, ADamagedBackgroundIsRefusedWithItsMessage)
{
    const std::string whole = KaWritePng(KaMakeTestPicture(64, 48, RGB888, 3));
    newGame();
    Game& g = game();
    std::mt19937 random(52);
    for (int i = 0; i < 8; ++i) {
        const unsigned long length = std::uniform_int_distribution<unsigned long>(60, whole.size() - 1)(random);
        SCOPED_TRACE(length);
        // A scene of its own for each cut: a picture loaded whole is shared
        // by its path.
        const std::string scene = "0500" + std::to_string(i);
        const std::string folder = "scenes/05/" + scene + "/";
        mirror.write(folder + "Set" + scene + ".lua",
            "KaLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
            "  KaSpriteLayout{ name = \"root\", sizeType = Percent, size = {1, 1, 1},\n"
            "    image = \"./background.png\" },\n"
            "}\n");
        mirror.write(folder + "background.png", whole.substr(0, length));
        log.clear();
        captured([&] { g.changeWarp("05", scene.c_str(), true); });
        frame();
        ASSERT_EQ(KaString(scene.c_str()), g.scene()) << log;
        EXPECT_NE(std::string::npos, log.find("png error: Read error: unexpected end of data (" + folder
                                          + "background.png)"))
            << log;
        KaSpriteLayout* root = g.scene3D().backgroundGui().spriteLayout("root");
        ASSERT_NE(nullptr, root);
        EXPECT_FALSE(root->surface().isLoaded());
        EXPECT_EQ(0ul, KaDecodeAhead::pending());
    }
}

// A scene's "Update" that spends the script's whole time budget is stopped
// once, with one line, and called no more in that scene, while the frames go
// on; the scene entered again calls it again. A good one is called on every
// frame.
TEST_F(SceneChangeTest, AnUpdateStoppedByTheTimeLimitIsCalledAgainOnlyInTheNextScene)
{
    mirror.write("scenes/02/02006/Set02006.lua", closeUpSet("02006"));
    mirror.write("scenes/02/02006/Logic02006.lua", "function Update() print('[stuck] update') while true do end end\n");
    mirror.write("scenes/02/02007/Set02007.lua", closeUpSet("02007"));
    mirror.write("scenes/02/02007/Logic02007.lua", "function Update() print('[good] update') end\n");
    KaScriptBudget budget(0.2, KaLuaContextImplementation::memoryLimit());
    newGame();
    const std::string stopped = "Logic02006.lua: \"Update\" reached the script's time limit: it is not called again "
                                "until the scene changes\n";
    struct Case {
        const char* scene;
        const char* update;
        int calls; // in five frames
    };
    for (const Case& c : { Case { "02006", "[stuck] update", 1 }, Case { "02007", "[good] update", 5 },
             Case { "02006", "[stuck] update", 1 } }) {
        SCOPED_TRACE(c.scene);
        warp("02", c.scene);
        ASSERT_EQ(KaString(c.scene), game().scene()) << log;
        log.clear();
        frames(5);
        EXPECT_EQ(c.calls, count(log, c.update)) << log;
        const int expected = c.calls == 1 ? 1 : 0;
        EXPECT_EQ(expected, count(log, stopped)) << log;
        EXPECT_EQ(expected, count(log, "the script worked for more than")) << log;
    }
}

// A scene's "Update" that reaches the memory ceiling, whether the memory
// error reaches the game or the script catches it and raises another, is
// stopped with its own line and one saying so; one that catches it and
// returns, with that one line. No later frame says anything; the scene
// entered again calls it again. At the ceiling, with
// nothing left to collect, an event still gets its thread, from the engine's
// reserve, and its handler runs, once.
TEST_F(SceneChangeTest, AnUpdateAtTheMemoryCeilingIsStoppedOnceAndTheFramesGoOnQuietly)
{
    mirror.write("scenes/02/02008/Set02008.lua", closeUpSet("02008"));
    // Its own thread is kept with the hoard: nothing is left to collect.
    mirror.write("scenes/02/02008/Logic02008.lua",
        "function Update()\n"
        "  print('[hoard] update')\n"
        "  hoard = { coroutine.running() }\n"
        "  pcall(function() while true do hoard[#hoard + 1] = string.rep('x', 65536) .. #hoard end end)\n"
        "  while true do hoard = { hoard } end\n"
        "end\n"
        "function OnAnswered(answer) print('[hoard] answered', answer) end\n");
    mirror.write("scenes/02/02009/Set02009.lua", closeUpSet("02009"));
    mirror.write("scenes/02/02009/Logic02009.lua",
        "function Update()\n"
        "  print('[rethrow] update')\n"
        "  local ok, e = pcall(function()\n"
        "    local h = {} while true do h[#h + 1] = string.rep('x', 65536) .. #h end\n"
        "  end)\n"
        "  error('wrapped: ' .. tostring(e))\n"
        "end\n");
    mirror.write("scenes/02/02010/Set02010.lua", closeUpSet("02010"));
    mirror.write("scenes/02/02010/Logic02010.lua",
        "function Update()\n"
        "  print('[swallow] update')\n"
        "  pcall(function() local h = {} while true do h[#h + 1] = string.rep('x', 65536) .. #h end end)\n"
        "end\n");
    KaScriptBudget budget(60.0, 48ull << 20);
    newGame();
    struct Case {
        const char* scene;
        const char* update;
        const char* failure; // the run's own line; null: it returned
    };
    const Case hoard { "02008", "[hoard] update", "KaLuaThread::_resume: Update: not enough memory" };
    const Case rethrow { "02009", "[rethrow] update", "Logic02009.lua\"]:6: wrapped: not enough memory\n" };
    const Case swallow { "02010", "[swallow] update", nullptr };
    for (const Case& c : { hoard, swallow, rethrow, swallow, hoard }) {
        SCOPED_TRACE(c.scene);
        warp("02", c.scene);
        ASSERT_EQ(KaString(c.scene), game().scene()) << log;
        log.clear();
        frames(5);
        EXPECT_EQ(1, count(log, c.update)) << log;
        if (c.failure) {
            EXPECT_EQ(1, count(log, c.failure)) << log;
        }
        const int memoryLines = c.failure ? 2 : 1;
        EXPECT_EQ(1,
            count(log,
                std::string("Logic") + c.scene
                    + ".lua: \"Update\" reached the script's memory ceiling: it is not called again until the scene "
                      "changes\n"))
            << log;
        EXPECT_EQ(memoryLines, count(log, "memory")) << log;
        frames(20);
        EXPECT_EQ(1, count(log, c.update)) << "on later frames: " << log;
        EXPECT_EQ(memoryLines, count(log, "memory")) << "on later frames: " << log;
        if (c.scene != hoard.scene)
            continue;
        const size_t before = log.size();
        captured([&] { game().onAnswered("yes"); });
        EXPECT_EQ("[hoard] answered\tyes\n", log.substr(before));
    }
    frames(5);
    EXPECT_EQ(KaString("02008"), game().scene());
}

#endif
