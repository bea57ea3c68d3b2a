/*
 * Tests for Character, covering these areas: lookup of the root track by bone name, loading a
 * figure from its record, and the shared animation cache with its byte bound. They also cover
 * handing back to idle, root displacement, head turning, root stillness during walks and blends,
 * foot shadows and bone roles, carried props, Lua frame callbacks, stair step sounds and leaving a
 * scene. Most tests make characters through the fixture's character(), write animation files with
 * writeAnimation, then call started() and frame() to advance time. The cache is static and shared
 * across characters. Clearing or erasing `characters` destroys them, so loops clear it before
 * making the next character.
 */
#include "tests/game/CharacterTestFixture.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include <lua.hpp>
#include <tinyxml.h>

#include "engine/core/KaCore.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaScene.h"
#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaScript.h"
#include "game/characters/CarriedObjects.h"

namespace {

// Joins the names of the visible meshes in mesh order with single spaces. The separator is picked
// by whether anything was added yet, so there is no leading space, and a model with nothing shown
// gives an empty string.
std::string meshesShown(KaModel& model)
{
    std::string shown;
    for (unsigned long m = 0; m < model.meshCount(); ++m) {
        if (model.mesh(m).visible())
            shown += std::string(shown.empty() ? "" : " ") + model.mesh(m).name().c_str();
    }
    return shown;
}

// Compares each axis on its own, so a failure names the component that is off. The default
// tolerance is 1e-3.
void expectNear(const KaVector3f32& expected, const KaVector3f32& actual, float tolerance = 1e-3f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Checks all 16 stored elements with a tighter 1e-4 and tags each failure with its element index.
void expectNear(const KaMatrix4x4& expected, const KaMatrix4x4& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], 1e-4f) << "element " << i;
}

// Event handler used with the character's signals. Each call appends the text and a ";", so "a;b;"
// shows both how many calls came and in what order. Every call returns false.
class Recorder {
public:
    bool onText(const KaString& text)
    {
        log += std::string(text.c_str()) + ";";
        return false;
    }
    std::string log;
};

} // namespace

TEST(CharacterRoot, TheKeptRootTrackFollowsTheAnimationsNames)
{
    // Each step changes one animation's names (or makes another) and asks
    // for the root's track of every animation made so far, more of them
    // than are kept: each answer is the lookup by name.
    std::vector<KaIntrusivePtr<KaModelAnimation>> animations;
    // Sizes the track arrays to the number of names, then names each track in order. The new
    // animation is pushed last, so indices follow creation order.
    auto make = [&](std::vector<const char*> names) {
        KaIntrusivePtr<KaModelAnimation> animation(new KaModelAnimation());
        animation->resizeFBXArrays(names.size());
        for (unsigned int t = 0; t < names.size(); ++t)
            animation->setBoneName(t, names[t]);
        animations.push_back(animation);
    };
    // The root bone's name is fetched once, and every check compares rootTrack against findBone
    // for this name.
    const KaString root = Character::rootBone();
    const std::function<void()> steps[] = {
        [&] { make({ "Pere", "Bip01" }); },
        [&] { make({ "Bip01", "Pere" }); },
        [&] { animations[0]->setBoneName(0, "Other"); },
        [&] { animations[1]->setBoneName(0, "Pere"); },
        [&] { make({ "Bip01" }); },
        [&] { animations[2]->setBoneName(3, "Pere"); },
        [&] { make({ "A", "B", "Pere" }); },
        [&] { make({ "Pere" }); },
        [&] { animations[0]->destroy(); },
        [&] {
            // The released slot stays in the vector as null and is skipped by the check below,
            // while a new animation is added at the end.
            animations[4] = nullptr;
            make({ "X", "Pere" });
        },
        [&] { animations.back()->setBoneName(0, "Y"); },
    };
    // After each step, every live animation made so far is checked, not only the one the step
    // touched.
    for (unsigned long s = 0; s < std::size(steps); ++s) {
        steps[s]();
        for (unsigned long a = 0; a < animations.size(); ++a) {
            if (!animations[a])
                continue;
            SCOPED_TRACE(testing::Message() << "step " << s << " animation " << a);
            EXPECT_EQ(Character::rootTrack(*animations[a]), animations[a]->findBone(root));
            // The same question asked twice must give the same answer, so any answer kept from the
            // first call must still match the names.
            EXPECT_EQ(Character::rootTrack(*animations[a]), animations[a]->findBone(root)) << "asked again";
        }
    }
}

TEST_F(CharacterTest, LoadModelBuildsTheRecordsFigureAndPlaysItsIdle)
{
    // The fixture builds and keeps the character and hands back a reference to it.
    Character& mira = character("Mira");
    KaModel& model = *mira.model();
    EXPECT_EQ("Mira", std::string(model.name().c_str()));
    // The parts named _B_ and _Y_ are hidden but for the default face's.
    EXPECT_EQ("body eyes_B_open mouth_Y_smile", meshesShown(model));
    // The current animation's name is the bare file name, while the animation object itself
    // carries the full path under models/Anims.
    EXPECT_EQ("idle.kaan", std::string(mira.curAnimName().c_str()));
    ASSERT_TRUE(mira.curModelAnim());
    // The character's current animation is the very object its model plays.
    EXPECT_EQ(mira.curModelAnim().get(), model.anim().get());
    EXPECT_TRUE(mira.curModelAnim()->isRunning());
    EXPECT_EQ(KaPath("models/Anims/idle.kaan"), KaPath(mira.curModelAnim()->name()));
    // Both shadow planes exist, each named "Shadow" and holding a single mesh.
    for (unsigned int i = 0; i < 2; ++i) {
        ASSERT_TRUE(mira.shadowPlane(i));
        EXPECT_EQ("Shadow", std::string(mira.shadowPlane(i)->name().c_str()));
        EXPECT_EQ(1u, mira.shadowPlane(i)->meshCount());
    }
    // The walk lengths of the current walk type: 7 over the range, plus
    // one frame's 0.7.
    EXPECT_NEAR(7.7f, mira.startLength(), 1e-4f);
    // The loop part of the current walk type spans 11 frames.
    EXPECT_EQ(11u, mira.loopFrames());
    EXPECT_NEAR(7.7f, mira.endLength(), 1e-4f);
}

TEST_F(CharacterTest, LoadModelFailsForAnUnknownRecordOrAnUnreadableModel)
{
    // One name has no record and the other has a record whose model file cannot be read.
    for (const char* name : { "Nobody", "Lost" }) {
        SCOPED_TRACE(name);
        Character c;
        // Keeps the failure messages out of the test's own output.
        KaCaptureStdout console;
        EXPECT_FALSE(c.loadModel(name, false));
        // Even when loading fails, the character holds a model object; it is simply empty and
        // plays nothing.
        ASSERT_TRUE(c.model());
        EXPECT_EQ(0u, c.model()->meshCount());
        EXPECT_FALSE(c.curModelAnim());
    }
}

TEST_F(CharacterTest, TheCacheKeepsTheMostRecentFilesWithinItsBytes)
{
    // File sizes in bytes, loads in order, and then the cache's order (most
    // recent first), byte count, and how often each file was opened so far.
    const unsigned int third = 1572864; // 1.5 MiB: two fit, three do not.
    // The third argument sets the file's size in bytes, and each file gets a different root
    // displacement so no two files are alike. Taken together, the steps place the bound above
    // 2*third+1000 and below 3*third.
    writeAnimation("a.kaan", characterAnimation(5, KaVector3f32(1, 0, 0), third));
    writeAnimation("b.kaan", characterAnimation(5, KaVector3f32(2, 0, 0), third));
    writeAnimation("c.kaan", characterAnimation(5, KaVector3f32(3, 0, 0), third));
    writeAnimation("small.kaan", characterAnimation(5, KaVector3f32(4, 0, 0), 1000));
    writeAnimation("big.kaan", characterAnimation(5, KaVector3f32(5, 0, 0), 5 * 1048576));
    struct Step {
        const char* load;
        const char* order;
        unsigned int bytes;
        const char* opens;
    };
    // A trace of the eviction: after "a b", loading c would need 3*third bytes, so the least
    // recent file, b, goes and the order becomes "c a". Reloading b opens it a second time (b2)
    // and evicts a. A cache hit only moves the entry to the front and opens nothing.
    const Step steps[] = {
        { "a", "a", third, "a1" },
        { "b", "b a", 2 * third, "a1 b1" },
        { "a", "a b", 2 * third, "a1 b1" },
        { "c", "c a", 2 * third, "a1 b1 c1" },
        { "b", "b c", 2 * third, "a1 b2 c1" },
        { "small", "small b c", 2 * third + 1000, "a1 b2 c1 small1" },
        { "c", "c small b", 2 * third + 1000, "a1 b2 c1 small1" },
        // A file beyond the bound empties the cache and is kept all the same.
        { "big", "big", 5 * 1048576, "a1 b2 c1 small1 big1" },
        { "small", "small", 1000, "a1 b2 c1 small2 big1" },
    };

    // Turns on activity tracking so each file open is recorded in the activity document read
    // below.
    core.get()->setActivityTrackingFolder("logs");
    core.get()->enableActivityTracking(true);
    // Starts with an empty cache, so the orders and byte counts of the steps begin from nothing.
    Character::animCacheFreeAll();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.load);
        KaIntrusivePtr<KaModelAnimation> loaded
            = Character::animCacheLoad(KaPath(std::string("models/Anims/" + std::string(step.load) + ".kaan").c_str()));
        ASSERT_TRUE(loaded);
        std::string order;
        for (unsigned long i = 0; i < Character::animCache().size(); ++i) {
            std::string path = Character::animCache()[i].animation->name().c_str();
            // 13 is the length of "models/Anims/" and 18 is that plus ".kaan". For example,
            // "models/Anims/small.kaan" has 23 characters, so substr(13, 5) gives "small".
            order += std::string(i ? " " : "") + path.substr(13, path.size() - 18);
        }
        EXPECT_EQ(step.order, order);
        EXPECT_EQ(step.bytes, Character::animCacheSize());
        // Whatever was just loaded, fresh or from the cache, is always at the front.
        EXPECT_EQ(loaded.get(), Character::animCache()[0].animation.get());

        std::string opens;
        for (const char* name : { "a", "b", "c", "small", "big" }) {
            const std::string path = std::string("models/Anims/") + name + ".kaan";
            int count = 0;
            // Each child of KaFileActivity is one record with relativePath and opened attributes.
            // Only records whose opened value is "1" are counted, so a cache hit adds nothing
            // here.
            const TiXmlElement* files
                = core.get()->activityDocument().RootElement()->FirstChildElement("KaFileActivity");
            for (const TiXmlElement* r = files ? files->FirstChildElement() : nullptr; r; r = r->NextSiblingElement())
                count += path == r->Attribute("relativePath") && std::string("1") == r->Attribute("opened");
            if (count)
                opens += std::string(opens.empty() ? "" : " ") + name + std::to_string(count);
        }
        EXPECT_EQ(step.opens, opens);
    }
    // Tracking is switched off again so later tests record nothing.
    core.get()->enableActivityTracking(false);
}

TEST_F(CharacterTest, CharactersPlayingOneFileShareItsAnimation)
{
    Character& mira = character("Mira");
    Character& nils = character("Nils");
    ASSERT_TRUE(mira.setAnimation("walk_loop.kaan"));
    started();
    frame();
    frame();
    // Two frames after the start, the shared animation is at frame 2.
    EXPECT_EQ(2u, mira.curModelAnim()->currentFrame());
    // The cache hands Nils the same object Mira plays.
    ASSERT_TRUE(nils.setAnimation("walk_loop.kaan"));
    // The second start restarts the one object for both.
    EXPECT_EQ(mira.curModelAnim().get(), nils.curModelAnim().get());
    // Starting it for Nils restarts it for Mira too.
    EXPECT_EQ(0u, mira.curModelAnim()->currentFrame());
    // The shared animation now drives the model of the character that started it last.
    EXPECT_EQ(nils.model().get(), mira.curModelAnim()->model().get());
}

TEST_F(CharacterTest, AnAnimationThatCannotBeReadIsNeitherPlayedNorCached)
{
    // Writes a file that is too short to hold a readable animation.
    writeAnimation("broken.kaan", "KAAN\x03");
    Character& mira = character("Mira");
    // The cache size before the failed attempts. None of them may add an entry.
    const unsigned long cached = Character::animCache().size();
    KaModelAnimation* idle = mira.curModelAnim().get();
    struct Case {
        const char* name;
        const char* console;
    };
    // Only the missing file prints a known message. For the others the expected text is empty, and
    // find("") always returns 0, so any output passes.
    const Case cases[] = {
        { "missing.kaan", "[KaModel::loadAnimation] File not found : models/Anims/missing.kaan\n" },
        { "broken.kaan", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaCaptureStdout console;
        // Both starting and blending refuse the file, and the idle keeps playing on the model
        // unchanged.
        EXPECT_FALSE(mira.setAnimation(c.name));
        EXPECT_FALSE(mira.blendAnimation(c.name, 0.5f));
        EXPECT_NE(std::string::npos, console.text().find(c.console));
        EXPECT_EQ(cached, Character::animCache().size());
        EXPECT_EQ(idle, mira.curModelAnim().get());
        EXPECT_EQ(idle, mira.model()->anim().get());
        EXPECT_EQ("idle.kaan", std::string(mira.curAnimName().c_str()));
    }
    // Mended on disk, the file plays at the next request.
    writeAnimation("broken.kaan", characterAnimation(5, KaVector3f32(1, 0, 0)));
    EXPECT_TRUE(mira.setAnimation("broken.kaan"));
    // The earlier failure left no cache entry behind, so the mended file is read and cached now.
    EXPECT_EQ(cached + 1, Character::animCache().size());
}

TEST_F(CharacterTest, AnIdleThatCannotBeReadStillLeavesTheCharacterIdle)
{
    // Garbled past its header, and cut short.
    std::string garbled = characterAnimation(11, KaVector3f32(7, 0, 7));
    // Every byte from offset 24 to the end is overwritten with a pattern computed from its index,
    // leaving the first 24 bytes as they were.
    for (size_t i = 24; i < garbled.size(); ++i)
        garbled[i] = static_cast<char>(0xA5 ^ (i * 31));
    const std::string whole = characterAnimation(11, KaVector3f32(7, 0, 7));
    // Two damaged versions of the same animation: one garbled, one holding only its first half.
    const std::string damaged[] = { garbled, whole.substr(0, whole.size() / 2) };
    // A short readable animation of 3 frames to play before the idle takes over.
    writeAnimation("wave.kaan", characterAnimation(3, KaVector3f32()));
    for (const std::string& bytes : damaged) {
        writeAnimation("idle.kaan", bytes);
        // Empties the cache so each damaged idle is read from disk instead of reused.
        Character::animCacheFreeAll();
        Character& mira = character("Mira");
        // The fixture's load log must name the failing idle file. It is cleared for the next pass.
        EXPECT_NE(std::string::npos, loadLog.find("models/Anims/idle.kaan")) << "the file is named";
        loadLog.clear();
        // Idle from the start: what the game asks of a player before it
        // takes a click.
        EXPECT_EQ("idle.kaan", std::string(mira.curAnimName().c_str()));
        EXPECT_FALSE(mira.notWalkAnim());
        // The idle name is set but nothing plays.
        EXPECT_FALSE(mira.curModelAnim());

        // An animation played once hands over to the idle, which it cannot
        // play: it stops, and the character is idle again.
        ASSERT_TRUE(mira.setAnimation("wave.kaan", false, true));
        EXPECT_TRUE(mira.notWalkAnim());
        {
            // Keeps the messages from the failed idle handover out of the test output.
            KaCaptureStdout quiet;
            for (int i = 0; i < 10; ++i)
                frame();
        }
        EXPECT_EQ("idle.kaan", std::string(mira.curAnimName().c_str()));
        EXPECT_FALSE(mira.notWalkAnim());
        EXPECT_FALSE(mira.returnToIdle());
        EXPECT_FALSE(mira.curModelAnim());
        EXPECT_FALSE(mira.model()->anim());
        // Destroys Mira, so the next pass builds a fresh character against the next damaged file.
        characters.clear();
    }
}

TEST_F(CharacterTest, AnEndedAnimationMovesTheModelByItsRootDisplacement)
{
    // Ten frames moving the root by (10, 5, 30) over the animation.
    writeAnimation("step.kaan", characterAnimation(11, KaVector3f32(10, 5, 30)));
    writeAnimation("mi_step_unrecal.kaan", characterAnimation(11, KaVector3f32(10, 5, 30)));
    // Names containing "unrecal" are listed as needing no readjustment, so the copy under that
    // name must leave the position alone.
    application.get()->animationsWithoutReadjustment().pushBack("unrecal");
    struct Case {
        const char* name;
        const char* animation;
        bool player;
        bool recallageY;
        KaVector3f32 position;
        KaVector3f32 scale;
        KaVector3f32 expected;
    };
    const KaVector3f32 one(1, 1, 1);
    // Tracing "moved and scaled": the displacement (-10, 0, 30) times scale 2 is (-20, 0, 60), and
    // adding the position (100, 0, -50) gives (80, 0, 10).
    const Case cases[] = {
        // x is negated, y dropped: (-10, 0, 30).
        { "non-walk", "step.kaan", false, true, KaVector3f32(), one, KaVector3f32(-10, 0, 30) },
        { "moved and scaled", "step.kaan", false, true, KaVector3f32(100, 0, -50), KaVector3f32(2, 2, 2),
            KaVector3f32(80, 0, 10) },
        // The last frame's step is added and the first frame's place taken
        // off: (-10, 5, 30) + (1, 0.5, 3).
        { "without ground correction", "step.kaan", false, false, KaVector3f32(), one, KaVector3f32(-9, 5.5f, 33) },
        { "listed without readjustment", "mi_step_unrecal.kaan", false, true, KaVector3f32(3, 0, 4), one,
            KaVector3f32(3, 0, 4) },
        { "idle", "idle.kaan", false, true, KaVector3f32(3, 0, 4), one, KaVector3f32(3, 0, 4) },
        { "the current walk type's part", "walk_endd.kaan", false, true, KaVector3f32(3, 0, 4), one,
            KaVector3f32(3, 0, 4) },
        // The player also stands still in the parts of its other modes;
        // others only in their current walk type's.
        { "a player's other mode", "jog_endd.kaan", true, true, KaVector3f32(3, 0, 4), one, KaVector3f32(3, 0, 4) },
        { "another's other mode", "jog_endd.kaan", false, true, KaVector3f32(), one, KaVector3f32(-7, 0, 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Character& mira = character("Mira");
        // Each pass sets the player flag, ground correction, position and scale before the
        // animation starts.
        mira.setPlayer(c.player);
        mira.setRecallageY(c.recallageY);
        mira.model()->setPosition(c.position);
        mira.model()->setScale(c.scale);
        Recorder player;
        Recorder others;
        // The player's event reports the animation path, while the other event reports the
        // character's name.
        mira.onCharacterAnimationPlayerFinished.add(&player, &Recorder::onText);
        mira.onCharacterAnimationFinished.add(&others, &Recorder::onText);
        ASSERT_TRUE(mira.setAnimation(c.animation, false, true));
        // A once-played animation set to return to idle reports returnToIdle while it runs.
        EXPECT_TRUE(mira.returnToIdle());
        started();
        // During the ten frames the model stays where it was put. The displacement is applied all
        // at once when the eleventh frame ends the animation.
        for (int i = 0; i < 10; ++i)
            frame();
        expectNear(c.position, mira.model()->position());
        frame();
        expectNear(c.expected, mira.model()->position());
        // Reported once, and the idle animation takes over.
        const std::string path = std::string("models/Anims/") + c.animation;
        // Exactly one of the two events fires, chosen by the player flag, and it fires once.
        EXPECT_EQ(c.player ? path + ";" : "", player.log);
        EXPECT_EQ(c.player ? "" : "Mira;", others.log);
        EXPECT_EQ("idle.kaan", std::string(mira.curAnimName().c_str()));
        EXPECT_FALSE(mira.returnToIdle());
        EXPECT_FALSE(mira.notWalkAnim());
        // Destroys Mira so each case starts from a freshly built character.
        characters.clear();
    }
}

TEST_F(CharacterTest, OnlyAnAnimationPlayedOnceReturnsToIdle)
{
    writeAnimation("wave.kaan", characterAnimation(3, KaVector3f32()));
    Character& mira = character("Mira");
    // Looping and set to return to idle: a loop never ends, so returnToIdle stays false.
    ASSERT_TRUE(mira.setAnimation("wave.kaan", true, true));
    EXPECT_FALSE(mira.returnToIdle()) << "a repeating animation never ends";
    EXPECT_TRUE(mira.notWalkAnim());
    // Seven frames run past the 3-frame length, yet the looping animation is still the current
    // one.
    for (int i = 0; i < 7; ++i)
        frame();
    EXPECT_EQ("wave.kaan", std::string(mira.curAnimName().c_str()));

    // Not looping and without return to idle: the animation stops on frame 2, the last of frames
    // 0..2.
    ASSERT_TRUE(mira.setAnimation("wave.kaan", false, false));
    for (int i = 0; i < 7; ++i)
        frame();
    EXPECT_EQ("wave.kaan", std::string(mira.curAnimName().c_str())) << "it holds its last frame";
    EXPECT_EQ(2u, mira.curModelAnim()->currentFrame());
}

TEST_F(CharacterTest, TheBoneUpdateTurnsTheHeadAndBringsItBack)
{
    Character& mira = character("Mira");
    // The same figure without a character: its head as the animation alone
    // poses it.
    KaModel plain;
    ASSERT_TRUE(plain.load("models/figure.kamd"));
    KaIntrusivePtr<KaModelAnimation> idle = Character::animCacheLoad("models/Anims/idle.kaan");
    plain.setAnim(idle, true);
    plain.update();
    // Index of the head bone in the figure.
    const unsigned long head = 1;

    // Applies the turn to the plain head matrix: about -X by the horizontal angle, then about Z by
    // the vertical angle. Rotations do not commute, so this order must match the character's.
    auto turned = [&](float horizontal, float vertical) {
        KaMatrix4x4 m = plain.boneMatrices()[head];
        m.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(-1, 0, 0), horizontal));
        m.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(0, 0, 1), vertical));
        return m;
    };

    // Back to rest by 0.1 a pose, the last step no further than 0.
    mira.setHeadAngles(0.25f, -0.15f);
    const float steps[][2] = { { 0.15f, -0.05f }, { 0.05f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
    for (const auto& step : steps) {
        mira.model()->update();
        EXPECT_NEAR(step[0], mira.headAngles().x, 1e-5f);
        EXPECT_NEAR(step[1], mira.headAngles().y, 1e-5f);
        // While not looking at a point, the target angles follow the current angles.
        EXPECT_EQ(mira.headAngles().x, mira.headTargetAngles().x);
        EXPECT_EQ(mira.headAngles().y, mira.headTargetAngles().y);
        expectNear(turned(mira.headAngles().x, mira.headAngles().y), mira.model()->boneMatrices()[head]);
        // The head position is the turned head bone's translation.
        expectNear(mira.model()->boneMatrices()[head].translation(), mira.headPosition());
    }

    // Looking at a point: the target angles at once.
    mira.setHeadLookAt(true);
    mira.setHeadTargetAngles(0.4f, 0.2f);
    mira.model()->update();
    EXPECT_EQ(0.4f, mira.headAngles().x);
    EXPECT_EQ(0.2f, mira.headAngles().y);
    expectNear(turned(0.4f, 0.2f), mira.model()->boneMatrices()[head]);
}

TEST_F(CharacterTest, TheRootStaysStillInWalkAndIdleAnimationsOnly)
{
    writeAnimation("step.kaan", characterAnimation(11, KaVector3f32(10, 5, 30)));
    struct Case {
        const char* animation;
        bool still;
    };
    // Idle and the walk loop must pin the root's x and z, while the step animation lets it travel.
    for (const Case& c : { Case { "idle.kaan", true }, Case { "walk_loop.kaan", true }, Case { "step.kaan", false } }) {
        SCOPED_TRACE(c.animation);
        Character& mira = character("Mira");
        ASSERT_TRUE(mira.setAnimation(c.animation));
        started();
        for (int i = 0; i < 5; ++i)
            frame();
        // Poses the model so its bone matrices reflect the current frame.
        mira.model()->update();
        const KaVector3f32 root = mira.model()->boneMatrices()[0].translation();
        // Half way: the root's height is always kept.
        EXPECT_NEAR(c.animation == std::string("step.kaan") ? 2.5f : 0.0f, root.y, 1e-4f);
        if (c.still) {
            EXPECT_EQ(0.0f, root.x);
            EXPECT_EQ(0.0f, root.z);
        } else {
            // Five frames into (10, 5, 30) means 5 along x and 15 along z. fabs leaves the sign
            // out of the check.
            EXPECT_NEAR(15.0f, std::fabs(root.z), 1e-4f);
            EXPECT_NEAR(5.0f, std::fabs(root.x), 1e-4f);
        }
        characters.clear();
    }
}

// While one animation is blended over another, the walk's speed follows the
// one coming in, and the root stays still while either of them is a walk or
// idle animation: the walk's own root travel must not leak into the pose.
TEST_F(CharacterTest, DuringABlendTheRootStaysStillWhenEitherSideWalksAndTheSpeedFollowsTheOneComingIn)
{
    // Ten frames each: the walk moves its root 0.7 a frame, the steps 3.
    writeAnimation("step.kaan", characterAnimation(11, KaVector3f32(10, 5, 30)));
    // The same as the step except that its x displacement has the opposite sign.
    writeAnimation("bow.kaan", characterAnimation(11, KaVector3f32(-10, 5, 30)));
    struct Case {
        const char* from;
        const char* to;
        float perFrame;
        bool rootStill;
    };
    for (const Case& c : { Case { "walk_loop.kaan", "step.kaan", 3.0f, true },
             Case { "idle.kaan", "step.kaan", 3.0f, true }, Case { "step.kaan", "walk_loop.kaan", 0.7f, true },
             Case { "step.kaan", "bow.kaan", 3.0f, false } }) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Character& mira = character("Mira");
        ASSERT_TRUE(mira.setAnimation(c.from));
        started();
        for (int i = 0; i < 3; ++i)
            frame();
        // The blend remains in progress for at least the four frames checked below.
        ASSERT_TRUE(mira.blendAnimation(c.to, 5.0f));
        // The first frames of the blend, as the model poses them.
        for (int i = 0; i < 4; ++i) {
            frame();
            // One active blender means the blend has not finished yet.
            ASSERT_EQ(1u, mira.model()->bonesBlenderCount()) << "still blending";
            mira.model()->update();
            const KaVector3f32 root = mira.model()->boneMatrices()[0].translation();
            if (c.rootStill) {
                EXPECT_EQ(0.0f, root.x) << "frame " << i;
                EXPECT_EQ(0.0f, root.z) << "frame " << i;
            } else {
                EXPECT_GT(std::fabs(root.z), 1.0f) << "frame " << i;
            }
        }
        // This call and the one after a single frame bracket that frame. The second must give the
        // incoming animation's travel per frame times the model's z scale, for example 0.7 for the
        // walk at scale 1.
        mira.speedFromAnim(0.0);
        frame();
        EXPECT_NEAR(c.perFrame * mira.model()->scale().z, mira.speedFromAnim(0.0), 1e-4f);
        // Calls the handler directly on the root with an x and z translation of 5 and 7. The
        // handler zeroes both when the root is held and leaves them alone otherwise, returning
        // true either way.
        KaString bone("Pere");
        KaMatrix4x4 matrix;
        matrix[3][0] = 5.0f;
        matrix[3][2] = 7.0f;
        ASSERT_TRUE(mira.onBonesUpdate(bone, matrix));
        EXPECT_EQ(c.rootStill ? 0.0f : 5.0f, matrix[3][0]);
        EXPECT_EQ(c.rootStill ? 0.0f : 7.0f, matrix[3][2]);
        characters.clear();
    }
}

TEST_F(CharacterTest, TheFootShadowsLieOnTheGroundUnderTheFeet)
{
    Character& mira = character("Mira");
    mira.model()->setPosition(KaVector3f32(100, 20, -40));
    mira.model()->setScale(KaVector3f32(2, 2, 2));
    mira.model()->update();
    // Bone indices of the two feet in the figure.
    const unsigned long feet[2] = { 2, 3 };
    for (unsigned int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const KaVector3f32 foot = mira.model()->boneMatrices()[feet[i]].translation();
        ASSERT_NE(0.0f, foot.x);
        // Each shadow sits at the model position plus the foot's x and z times the scale, at the
        // model's own height of 20 rather than the foot's.
        expectNear(KaVector3f32(100 + 2 * foot.x, 20, -40 + 2 * foot.z), mira.shadowPlane(i)->position());
        expectNear(KaVector3f32(2, 2, 2), mira.shadowPlane(i)->scale());
    }
}

// The handler keeps each bone's role (root, head, a foot) by the bone's name:
// a character posed through renames, swaps, added bones and calls from
// elsewhere poses exactly as one posed once with the same names.
TEST_F(CharacterTest, TheBoneRolesFollowTheBonesNames)
{
    // Cases cover swapped roles, names that contain or nearly match the known ones, misspelled
    // names, duplicated bones and a shorter skeleton. The last case repeats the first, so the
    // handler must recover the original roles.
    const std::vector<std::vector<std::string>> cases = {
        { "Pere", "Bip01 Head", "Bip01 L Foot", "Bip01 R Foot" },
        { "Pere", "Bip01 Head", "Bip01 R Foot", "Bip01 L Foot" },
        { "Bip01 Head", "Pere", "Bip01 L Foot", "Bip01 R Foot" },
        { "Pere", "Mira Bip01 Head 2", "Bip01 L Foot Nub", "Bip01 R Footx" },
        { "Perf", "Bip01 Heae", "Bip01 L Foot", "Bip01 Q Foot" },
        { "Pere", "Bip01 Head", "Bip01 L Foot", "Bip01 R Foot", "Bip01 L Foot" },
        { "Pere", "Bip01 Head", "Bip01 L Foot", "Bip01 R Foot", "Bip01 Head" },
        { "Pere", "Bip01 R Foot" },
        { "Pere", "Bip01 Head", "Bip01 L Foot", "Bip01 R Foot" },
    };
    // The figure's idle moves its root: half way, a root left unheld shows.
    Character& mira = character("Mira");
    // One fresh character per case, all made before the frames so each shares Mira's point in the
    // idle.
    std::vector<Character*> fresh;
    for (size_t i = 0; i < cases.size(); ++i)
        fresh.push_back(&character("Mira"));
    // Five frames puts the idle half way, where an unheld root would show.
    started();
    for (int i = 0; i < 5; ++i)
        frame();

    // Bones added back are the figure's own, then new ones under the root.
    KaModel figure;
    ASSERT_TRUE(figure.load("models/figure.kamd"));
    // Grows the skeleton with the figure's own bones by index where they exist, otherwise with a
    // new bone under the root translated by (2, 3, 4). It shrinks from the end, then renames every
    // bone with newly built strings.
    auto name = [&figure](KaModel& model, const std::vector<std::string>& names) {
        KaArray<KaModel::bone>& bones = model.bones();
        while (bones.size() < names.size()) {
            KaModel::bone added;
            added.parent = 0;
            added.bindTransform = KaMakeTRS(KaVector3f32(2, 3, 4));
            if (bones.size() < std::as_const(figure).bones().size())
                added = std::as_const(figure).bones()[bones.size()];
            bones.pushBack(added);
        }
        while (bones.size() > names.size())
            bones.removeAt(bones.size() - 1);
        // New strings each time: the same text in other bytes.
        for (size_t b = 0; b < names.size(); ++b)
            bones[b].name = KaString(names[b].c_str());
    };
    // The pose, and each foot's shadow where a bone places it.
    auto bytesOf = [](Character& c, const std::vector<std::string>& names) {
        std::string bytes;
        const KaArray<KaMatrix4x4>& matrices = c.model()->boneMatrices();
        bytes.append(reinterpret_cast<const char*>(matrices.constData()), matrices.size() * sizeof(KaMatrix4x4));
        const char* feet[2] = { "Bip01 L Foot", "Bip01 R Foot" };
        for (unsigned int i = 0; i < 2; ++i) {
            bool placed = false;
            for (const std::string& n : names)
                placed = placed || n.find(feet[i]) != std::string::npos;
            const KaVector3f32 position = c.shadowPlane(i)->position();
            if (placed)
                bytes.append(reinterpret_cast<const char*>(&position), sizeof position);
        }
        return bytes;
    };

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Both characters get the same position, head target and bone names.
        for (Character* c : { &mira, fresh[i] }) {
            c->model()->setPosition(KaVector3f32(100, 20, -40));
            c->setHeadLookAt(true);
            c->setHeadTargetAngles(0.4f, 0.2f);
            name(*c->model(), cases[i]);
        }
        // Mira, already posed under earlier names, updates twice against the fresh character's
        // single update, so nothing carried over from earlier updates may change the result.
        mira.model()->update();
        mira.model()->update();
        fresh[i]->model()->update();
        EXPECT_EQ(bytesOf(*fresh[i], cases[i]), bytesOf(mira, cases[i]));
        // A call from elsewhere between two updates.
        KaString other(i % 2 ? "Bip01 L Foot" : "Pere");
        KaMatrix4x4 matrix;
        mira.onBonesUpdate(other, matrix);
        mira.model()->update();
        // A stray call between updates must not leave Mira posed differently.
        EXPECT_EQ(bytesOf(*fresh[i], cases[i]), bytesOf(mira, cases[i]));
    }
}

namespace {

// A CarriedObjects source backed by a plain vector that the test fills directly.
class Props : public CarriedObjects {
public:
    unsigned long carriedCount() const override { return mProps.size(); }
    bool carried(unsigned long index, Carried& carried) const override
    {
        // Copies the stored entry into the out parameter and reports success for each index asked.
        carried = mProps[index];
        return true;
    }
    std::vector<Carried> mProps;
};

} // namespace

TEST_F(CharacterTest, ACarriedPropFollowsItsBoneWithinItsFrames)
{
    writeAnimation("carry.kaan", characterAnimation(11, KaVector3f32()));
    Character& mira = character("Mira");
    KaModel cup;
    KaModel other;
    Props props;
    props.mProps.resize(2);
    // The cup belongs to Mira's "R Foot" for frames 2 to 4. The second prop names another
    // character and keeps the default frames.
    props.mProps[0].model = &cup;
    props.mProps[0].characterName = "Mira";
    props.mProps[0].boneName = "R Foot";
    props.mProps[0].firstFrame = 2;
    props.mProps[0].lastFrame = 4;
    props.mProps[1].model = &other;
    props.mProps[1].characterName = "Nils";
    props.mProps[1].boneName = "R Foot";
    mira.setCarriedObjects(&props);
    mira.model()->setPosition(KaVector3f32(1, 2, 3));
    mira.model()->setScale(KaVector3f32(2, 2, 2));
    ASSERT_TRUE(mira.setAnimation("carry.kaan"));
    started();

    // Frame by frame: shown within 2..4, hidden outside.
    const bool shown[] = { false, false, true, true, true, false };
    for (bool expected : shown) {
        SCOPED_TRACE(mira.curModelAnim()->currentFrame());
        mira.model()->update();
        EXPECT_EQ(expected, cup.visible());
        if (expected) {
            // While shown, the cup takes the model's position (1, 2, 3) and scale 2.
            expectNear(KaVector3f32(1, 2, 3), cup.position());
            expectNear(KaVector3f32(2, 2, 2), cup.scale());
        }
        frame();
    }
    // Mira leaves a prop named for another character untouched: still visible and still at the
    // origin.
    EXPECT_TRUE(other.visible()) << "another character's prop";
    expectNear(KaVector3f32(), other.position());
}

TEST_F(CharacterTest, FrameCallbacksRunByTheAnimationTheyName)
{
    KaLuaContext context;
    KaLuaScript script;
    // Loads the script's functions and writes the two listed animation files for Mira.
    Character& mira = miraWithScript(context, script,
        "calls = ''\n"
        "function one() calls = calls .. 'one;' end\n"
        "function five() calls = calls .. 'five;' end\n"
        "function zero() calls = calls .. 'zero;' end\n"
        "function other() calls = calls .. 'other;' end\n",
        { "loop.kaan", "other.kaan" });
    // Added before the animation plays: each is found by the animation's
    // name all the same.
    mira.addCallback("loop.kaan", "five", 5.7f, 2.0f);
    mira.addCallback("loop.kaan", "one", 1.0f, -1.0f);
    mira.addCallback("loop.kaan", "zero", 0.0f, -1.0f);
    // Belongs to another animation, so it never runs while loop.kaan plays.
    mira.addCallback("other.kaan", "other", 3.0f, -1.0f);
    ASSERT_TRUE(mira.setAnimation("loop.kaan"));
    started();

    std::string log;
    KaString seen;
    // Thirty-five frames cover three full passes of the 10-frame loop and part of a fourth.
    for (int i = 0; i < 35; ++i) {
        mira.permanentUpdate();
        KaString calls;
        ASSERT_TRUE(context.global("calls", calls));
        // The Lua string only grows, so the new suffix is exactly what ran in this iteration. It
        // is logged under the iteration number.
        if (calls.length() > seen.length()) {
            log += std::to_string(i) + ":" + std::string(calls.c_str()).substr(seen.length());
            seen = calls;
        }
        frame();
    }
    // Frame 0 runs once, as the animation starts; "five" (frame 5) twice
    // only; a wrapped loop passes frame 0 without running it.
    EXPECT_EQ("0:zero;1:one;5:five;11:one;15:five;21:one;31:one;", log);
}

TEST_F(CharacterTest, FrameCallbacksFollowTheAnimationPlayingNow)
{
    // Names of one length: the animation's path is kept between updates
    // and must be made again whenever the name changes.
    KaLuaContext context;
    KaLuaScript script;
    Character& mira = miraWithScript(context, script,
        "calls = ''\n"
        "function loop() calls = calls .. 'loop;' end\n"
        "function pool() calls = calls .. 'pool;' end\n",
        { "loop.kaan", "pool.kaan" });
    mira.addCallback("loop.kaan", "loop", 2.0f, -1.0f);
    mira.addCallback("pool.kaan", "pool", 2.0f, -1.0f);
    started();
    // Switches between the two same-length names and also repeats each one, so both a change and
    // no change are covered.
    for (const char* playing : { "loop", "pool", "loop", "loop", "pool" }) {
        SCOPED_TRACE(playing);
        // Clears the Lua log before each animation so only its own calls are counted.
        context.setGlobal("calls", "");
        ASSERT_TRUE(mira.setAnimation(KaString((std::string(playing) + ".kaan").c_str())));
        // Six frames pass frame 2 exactly once.
        for (int i = 0; i < 6; ++i) {
            mira.permanentUpdate();
            frame();
        }
        KaString calls;
        ASSERT_TRUE(context.global("calls", calls));
        // Only the playing animation's function ran, and it ran once.
        EXPECT_EQ(std::string(playing) + ";", std::string(calls.c_str()));
    }
}

namespace {

// Renders the callbacks as "path: function@frame ..." in the map's key order, with " | " between
// animations.
std::string describe(const std::map<KaString, KaArray<Character::Callback*>>& callbacks)
{
    std::string text;
    for (const auto& entry : callbacks) {
        text += std::string(text.empty() ? "" : " | ") + entry.first.c_str() + ":";
        for (unsigned long i = 0; i < entry.second.size(); ++i)
            text += std::string(" ") + entry.second[i]->function.c_str() + "@" + std::to_string(entry.second[i]->frame);
    }
    return text;
}

// The character the Lua function below acts on. It is set before the animation runs and reset
// afterwards.
Character* gDeleting = nullptr;

// A script function deleting a callback while the callbacks run.
int deleteSecond(lua_State*)
{
    // Deletes every "second" callback on loop.kaan at any frame (-1), in the middle of the
    // callbacks' pass. It returns no values to Lua.
    gDeleting->deleteCallback("loop.kaan", "second", -1);
    return 0;
}

} // namespace

TEST_F(CharacterTest, DeleteCallbackWorksOnTheAnimationItNames)
{
    writeAnimation("loop.kaan", characterAnimation(10, KaVector3f32()));
    Character& mira = character("Mira");
    ASSERT_TRUE(mira.setAnimation("loop.kaan"));
    mira.addCallback("loop.kaan", "a", 2, -1);
    mira.addCallback("loop.kaan", "b", 2, -1);
    mira.addCallback("loop.kaan", "b", 3, -1);
    mira.addCallback("loop.kaan", "c", 4, -1);
    mira.addCallback("other.kaan", "x", 1, -1);
    mira.addCallback("other.kaan", "x", 1, -1);
    // Duplicates are kept, like the two x@1 entries, and stored under the full animation path.
    EXPECT_EQ("models/Anims/loop.kaan: a@2 b@2 b@3 c@4 | models/Anims/other.kaan: x@1 x@1", describe(mira.callbacks()));

    struct Step {
        const char* animation;
        const char* function;
        float frame;
        const char* left;
    };
    // Deleting with an empty function name and frame -1 removes an animation's whole entry. Frame
    // -1 matches any frame, so "b" removes both b@2 and b@3. "c" at frame 3 matches nothing
    // because c sits at 4.
    const Step steps[] = {
        // Another animation than the one playing.
        { "other.kaan", "", -1, "models/Anims/loop.kaan: a@2 b@2 b@3 c@4" },
        { "unknown.kaan", "", -1, "models/Anims/loop.kaan: a@2 b@2 b@3 c@4" },
        // Two neighbours at once.
        { "loop.kaan", "b", -1, "models/Anims/loop.kaan: a@2 c@4" },
        { "loop.kaan", "c", 3, "models/Anims/loop.kaan: a@2 c@4" },
        // No animation named: the one playing.
        { "", "c", 4, "models/Anims/loop.kaan: a@2" },
        { "loop.kaan", "", -1, "" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.animation) + " " + step.function);
        mira.deleteCallback(step.animation, step.function, step.frame);
        EXPECT_EQ(step.left, describe(mira.callbacks()));
    }

    mira.addCallback("loop.kaan", "a", 2, -1);
    mira.addCallback("other.kaan", "x", 1, -1);
    // Clears every animation's callbacks at once.
    mira.deleteAllCallback();
    EXPECT_TRUE(mira.callbacks().empty());
}

TEST_F(CharacterTest, ADeletionFromLuaEndsTheCallbacksPass)
{
    content.write("scenes/calls.lua", "calls = ''\n"
                                      "function first() calls = calls .. 'first;' DeleteSecond() end\n"
                                      "function second() calls = calls .. 'second;' end\n");
    KaLuaContext context;
    // Lets the script call deleteSecond as DeleteSecond.
    context.registerCFunction("DeleteSecond", &deleteSecond);
    KaLuaScript script;
    script.attachToContext(context);
    script.load("scenes/calls.lua");
    script.execute();
    writeAnimation("loop.kaan", characterAnimation(10, KaVector3f32()));

    Character& mira = character("Mira");
    // Must be set before any frame runs the callbacks, since deleteSecond uses it.
    gDeleting = &mira;
    mira.setScript(&script);
    // first runs before both second entries at frame 2, and its deletion removes them within the
    // same pass.
    mira.addCallback("loop.kaan", "first", 2, -1);
    mira.addCallback("loop.kaan", "second", 2, -1);
    mira.addCallback("loop.kaan", "second", 2, -1);
    ASSERT_TRUE(mira.setAnimation("loop.kaan"));
    started();
    // Fifteen frames of a 10-frame loop reach frame 2 twice, at 2 and at 12.
    for (int i = 0; i < 15; ++i) {
        mira.permanentUpdate();
        frame();
    }
    KaString calls;
    ASSERT_TRUE(context.global("calls", calls));
    // first ran on both passes, and second never ran, not even in the pass that deleted it.
    EXPECT_EQ("first;first;", std::string(calls.c_str()));
    EXPECT_EQ("models/Anims/loop.kaan: first@2", describe(mira.callbacks()));
    // Cleared so no later code reaches a destroyed character through it.
    gDeleting = nullptr;
}

TEST_F(CharacterTest, TheStairAnimationsAskForTheirStepSoundsAtTheirFrames)
{
    struct Case {
        const char* animation;
        const char* sounds;
    };
    // Each stair animation asks for two alternating step sounds at its own frames, while the walk
    // loop asks for none.
    const Case cases[] = {
        { "mi_esc_b_01.kaan", "12:sounds/SFX/PAS_F_PAVE1.ogg;27:sounds/SFX/PAS_F_PAVE2.ogg;" },
        { "mi_esc_h.kaan", "7:sounds/SFX/PAS_F_PAVE1.ogg;22:sounds/SFX/PAS_F_PAVE2.ogg;" },
        { "walk_loop.kaan", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        // Thirty frames, enough to reach every listed sound frame.
        writeAnimation(c.animation, characterAnimation(30, KaVector3f32()));
        Character& mira = character("Mira");
        Recorder sounds;
        mira.onPlaySound.add(&sounds, &Recorder::onText);
        // Not looping, so each sound is asked for at most once within the 35 frames.
        ASSERT_TRUE(mira.setAnimation(c.animation, false));
        started();
        std::string log;
        for (int i = 0; i < 35; ++i) {
            mira.permanentUpdate();
            if (!sounds.log.empty()) {
                // Logs the frame at which each sound request arrived.
                log += std::to_string(mira.curModelAnim()->currentFrame()) + ":" + sounds.log;
                sounds.log.clear();
            }
            frame();
        }
        EXPECT_EQ(c.sounds, log);
        // The floor's step sounds are only kept.
        EXPECT_EQ(KaPath("sounds/SFX/PAS_H_BOIS1.ogg"), mira.stepSound(0));
        EXPECT_EQ(KaPath("sounds/SFX/PAS_H_BOIS2.ogg"), mira.stepSound(1));
        characters.clear();
    }
}

TEST_F(CharacterTest, ACharacterLeavesTheSceneWithItsOwnModelsOnly)
{
    KaScene scene;
    Character& mira = character("Mira");
    Character& nils = character("Nils");
    for (Character* c : { &mira, &nils }) {
        // Each character adds its model and both shadow planes to the shared scene, six entries in
        // all.
        c->setScene(&scene);
        scene.models().pushBack(c->model());
        scene.models().pushBack(c->shadowPlane(0));
        scene.models().pushBack(c->shadowPlane(1));
    }
    KaIntrusivePtr<KaModel> nilsModel = nils.model();
    KaIntrusivePtr<KaModel> nilsShadows[2] = { nils.shadowPlane(0), nils.shadowPlane(1) };
    // Destroying Mira removes exactly her three entries and keeps Nils's three in their order.
    characters.erase(characters.begin());
    ASSERT_EQ(3u, scene.models().size());
    EXPECT_EQ(nilsModel.get(), scene.models()[0].get());
    EXPECT_EQ(nilsShadows[0].get(), scene.models()[1].get());
    EXPECT_EQ(nilsShadows[1].get(), scene.models()[2].get());
    // Destroying the last character leaves the scene empty.
    characters.clear();
    EXPECT_EQ(0u, scene.models().size());
}
