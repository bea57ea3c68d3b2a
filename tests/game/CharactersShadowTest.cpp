#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaMesh.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/scene/KaAnimation.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "game/characters/Character.h"
#include "game/characters/CharactersShadow.h"
#include "game/scene/InGameScene.h"
#include "tests/game/ApplicationTestFixture.h"

#ifdef KA_RESOURCES_DIR

namespace {

// The sample office with the sample player, Mira, standing under the lamp
// the shadow is seen from, drawn offscreen as the application's frame
// draws the shadow: the texture pass, then the projection under the scene
// camera over a light grey picture.
class CharactersShadowTest : public ApplicationTest {
protected:
    void TearDown() override
    {
        stop();
        ApplicationTest::TearDown();
    }

    void stop()
    {
        if (scene)
            scene->setPlayer(nullptr);
        scene.reset();
        mira.reset();
        Character::animCacheFreeAll();
        KaObject::deleteNow();
    }

    void start(unsigned int width, unsigned int height)
    {
        ASSERT_TRUE(gl.resize(width, height));
        withoutDestinationAlpha();
        mainWindow.get()->setSize(KaVector3f32(static_cast<float>(width), static_cast<float>(height), 100));
        KaCaptureStdout console;
        renderer.get()->init();
        KaTimer::updateAll();
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
        ASSERT_TRUE(Character::loadSettings("models/ModelsSettings.xml"));
        scene.reset(new InGameScene);
        scene->setLocation("01", "01010");
        ASSERT_TRUE(scene->load("scenes/01/Geometry01.bin")) << console.text();
        scene->setCurrentCamera("Camera01010");
        ASSERT_TRUE(scene->currentCamera());
        ASSERT_NE(nullptr, scene->shadowLight());
        ASSERT_NE(nullptr, scene->charactersShadow());

        mira.reset(new Character);
        ASSERT_TRUE(mira->loadModel("Mira", false)) << console.text();
        mira->model()->setPosition(feet);
        KaAnimation::updateAll();
        scene->setPlayer(mira.get());
    }

    // A window's frame buffer mostly has no alpha channel: it reads as
    // opaque whatever is drawn. The same here, so that what the shadow
    // draws cannot lean on one.
    static void withoutDestinationAlpha()
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }

    // How the frame's texture pass is made: whole before anything else is
    // drawn, or begun first and finished (or left to the projection pass to
    // finish) once the grey picture is drawn, as the application's frame
    // does around its back layer.
    enum class Pass { Whole, Split, SplitUnfinished };

    void frame(Pass pass = Pass::Whole)
    {
        KaRenderer* r = renderer.get();
        r->setClearColor(KaColor(10, 20, 30, 255));
        r->reset();
        if (pass == Pass::Whole) {
            CharactersShadow::renderTexturePass(scene.get());
            afterTexturePass = gl.pixel(0, 0);
        } else {
            CharactersShadow::beginTexturePass(scene.get());
        }
        r->setClearColor(KaColor(200, 200, 200, 255));
        r->clearBuffer(KaRenderer::COLOR_BUFFER | KaRenderer::DEPTH_BUFFER);
        if (pass == Pass::Split)
            CharactersShadow::finishTexturePass(scene.get());
        // What a picture drawn before leaves in the texture matrix: its
        // padding and its flip.
        KaMatrix4x4 picture;
        picture.scale(KaVector3f32(0.78f, 0.59f, 1.0f));
        picture.translate(KaVector3f32(0.0f, 1.0f, 0.0f));
        picture.scale(KaVector3f32(1.0f, -1.0f, 1.0f));
        r->setMatrixMode(KaRenderer::TEXTURE);
        r->loadMatrix(picture);
        r->loadMatrixToGL(picture);
        r->setMatrixMode(KaRenderer::MODELVIEW);
        CharactersShadow::renderProjectionPass(scene.get());
    }

    // Where a world point lands in the GL buffer (y from the bottom).
    KaPixel pixelAt(const KaVector3f32& world)
    {
        const KaVector3f32 p = scene->currentCamera()->projectPoint3f32(world);
        return gl.pixel(static_cast<int>(p.x), static_cast<int>(gl.height()) - 1 - static_cast<int>(p.y));
    }

    std::vector<unsigned char> textureTexels()
    {
        const unsigned int side = scene->charactersShadow()->textureSize();
        std::vector<unsigned char> texels(static_cast<size_t>(side) * side * 2);
        glBindTexture(GL_TEXTURE_2D, scene->charactersShadow()->texture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    KaGLTestContext gl { 320, 240 };
    std::unique_ptr<InGameScene> scene;
    std::unique_ptr<Character> mira;
    // On the rug, under the lamp; the other point is on the same floor,
    // well outside her shadow.
    const KaVector3f32 feet { 0.0f, 0.0f, 250.0f };
    const KaVector3f32 beside { -150.0f, 0.0f, 250.0f };
    KaPixel afterTexturePass {};
};

// Mira's triangles where the frame draws them: skinned positions under the
// mesh's matrix under the model's.
std::vector<KaVector3f32> worldTriangles(KaModel& model)
{
    std::vector<KaVector3f32> triangles;
    const KaMatrix4x4 world = model.worldTransformationMatrix();
    for (unsigned long m = 0; m < model.meshCount(); ++m) {
        KaMesh& mesh = model.mesh(m);
        if (!mesh.worldVisible())
            continue;
        const KaMatrix4x4 matrix
            = world * (mesh.matrixForced() ? mesh.forcedMatrix() : mesh.worldTransformationMatrix());
        const KaArray<KaVector3f32>& positions
            = mesh.hasSkinnedPositions() ? mesh.skinnedPositions() : mesh.positions();
        for (unsigned long i = 0; i + 2 < mesh.indexCount(); i += 3) {
            for (unsigned long k = 0; k < 3; ++k)
                triangles.push_back(matrix * positions[mesh.index(i + k)]);
        }
    }
    return triangles;
}

// Whether the segment from a to b crosses one of the triangles.
bool segmentHits(const std::vector<KaVector3f32>& triangles, const KaVector3f32& a, const KaVector3f32& b)
{
    const KaVector3f32 direction = b - a;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const KaVector3f32 e1 = triangles[t + 1] - triangles[t];
        const KaVector3f32 e2 = triangles[t + 2] - triangles[t];
        const KaVector3f32 p = direction.crossProduct(e2);
        const float det = e1.dotProduct(p);
        if (std::fabs(det) < 1e-9f)
            continue;
        const KaVector3f32 s = a - triangles[t];
        const float u = s.dotProduct(p) / det;
        if (u < 0.0f || u > 1.0f)
            continue;
        const KaVector3f32 q = s.crossProduct(e1);
        const float v = direction.dotProduct(q) / det;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float along = e2.dotProduct(q) / det;
        if (along > 0.0f && along < 1.0f)
            return true;
    }
    return false;
}

} // namespace

// Over the floor around her, every point whose line to the shadow light
// crosses Mira is darkened by the shadow colour and every other point keeps
// the floor's grey; no pixel away from her shadow changes at all. Points within a few centimetres of the
// silhouette's edge are left out: the texture's texels blur it.
TEST_F(CharactersShadowTest, TheFloorDarkensExactlyUnderTheSilhouetteSeenFromTheLight)
{
    start(320, 240);
    mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 0.6f));
    KaAnimation::updateAll();
    mira->model()->update();

    frame();
    const std::vector<unsigned char> pixels = gl.readPixels();

    const std::vector<KaVector3f32> triangles = worldTriangles(*mira->model());
    ASSERT_FALSE(triangles.empty());
    const KaVector3f32 light = scene->shadowLight()->position();
    const float step = 4.0f;
    const int half = 50;
    std::vector<char> shadowed(static_cast<size_t>(2 * half + 1) * (2 * half + 1));
    auto point = [&](int i, int j) { return KaVector3f32(feet.x + step * i, 0.0f, feet.z + step * j); };
    for (int j = -half; j <= half; ++j) {
        for (int i = -half; i <= half; ++i)
            shadowed[static_cast<size_t>((j + half) * (2 * half + 1) + i + half)]
                = segmentHits(triangles, point(i, j), light) ? 1 : 0;
    }
    // 110 of 255 of black over 200: 200 x 145 / 255.
    const int inside = 114;
    int checkedInside = 0;
    int checkedOutside = 0;
    int shadowLeft = static_cast<int>(gl.width()), shadowRight = -1;
    int shadowBottom = static_cast<int>(gl.height()), shadowTop = -1;
    for (int j = -half + 2; j <= half - 2; ++j) {
        for (int i = -half + 2; i <= half - 2; ++i) {
            const char here = shadowed[static_cast<size_t>((j + half) * (2 * half + 1) + i + half)];
            bool edge = false;
            for (int dj = -2; dj <= 2 && !edge; ++dj) {
                for (int di = -2; di <= 2 && !edge; ++di)
                    edge = shadowed[static_cast<size_t>((j + dj + half) * (2 * half + 1) + i + di + half)] != here;
            }
            if (edge)
                continue;
            const KaVector3f32 p = scene->currentCamera()->projectPoint3f32(point(i, j));
            const int x = static_cast<int>(p.x);
            const int y = static_cast<int>(gl.height()) - 1 - static_cast<int>(p.y);
            if (x < 0 || y < 0 || x >= static_cast<int>(gl.width()) || y >= static_cast<int>(gl.height()))
                continue;
            // On the office's floor (its walkable zone: the room but for
            // the desk's corner), so on a receiver.
            const KaVector3f32 w = point(i, j);
            const bool onFloor = (w.x > -260 && w.x < 260 && w.z > 30 && w.z < 310)
                || (w.x > -260 && w.x < 70 && w.z >= 310 && w.z < 470);
            if (!onFloor)
                continue;
            const size_t at = static_cast<size_t>(y) * gl.width() + static_cast<size_t>(x);
            const int red = pixels[4 * at];
            if (here) {
                ++checkedInside;
                EXPECT_NEAR(inside, red, 4) << "in the shadow at " << i << ", " << j;
            } else {
                ++checkedOutside;
                EXPECT_NEAR(200, red, 2) << "outside the shadow at " << i << ", " << j;
            }
        }
    }
    EXPECT_GT(checkedInside, 20);
    EXPECT_GT(checkedOutside, 1000);

    // Nothing else on the screen changed: no pixel off the rectangle of the
    // floor points in the shadow (a few pixels of rim aside) differs from
    // the floor's grey.
    for (int j = -half; j <= half; ++j) {
        for (int i = -half; i <= half; ++i) {
            if (!shadowed[static_cast<size_t>((j + half) * (2 * half + 1) + i + half)])
                continue;
            const KaVector3f32 p = scene->currentCamera()->projectPoint3f32(point(i, j));
            const int x = static_cast<int>(p.x);
            const int y = static_cast<int>(gl.height()) - 1 - static_cast<int>(p.y);
            shadowLeft = std::min(shadowLeft, x);
            shadowRight = std::max(shadowRight, x);
            shadowBottom = std::min(shadowBottom, y);
            shadowTop = std::max(shadowTop, y);
        }
    }
    ASSERT_LE(shadowLeft, shadowRight);
    const int rim = 4;
    for (int y = 0; y < static_cast<int>(gl.height()); ++y) {
        for (int x = 0; x < static_cast<int>(gl.width()); ++x) {
            if (x >= shadowLeft - rim && x <= shadowRight + rim && y >= shadowBottom - rim && y <= shadowTop + rim)
                continue;
            const size_t at = static_cast<size_t>(y) * gl.width() + static_cast<size_t>(x);
            EXPECT_TRUE(pixels[4 * at] == 200 && pixels[4 * at + 1] == 200 && pixels[4 * at + 2] == 200)
                << "pixel " << x << ", " << y << " changed away from the shadow";
        }
    }
}

// Whatever the window's size, the texture keeps its side, the texture pass
// leaves the frame buffer alone, and the floor under the character darkens
// while the floor beside her does not.
TEST_F(CharactersShadowTest, TheShadowFallsUnderTheCharacterInWindowsOfEverySize)
{
    const struct {
        unsigned int width;
        unsigned int height;
    } cases[] = { { 800, 800 }, { 1024, 768 }, { 320, 240 }, { 64, 48 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        stop();
        start(c.width, c.height);
        while (glGetError() != GL_NO_ERROR) { }
        frame();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        EXPECT_EQ(720u, scene->charactersShadow()->textureSize());
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, scene->charactersShadow()->texture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(720, width);
        EXPECT_EQ(720, height);
        EXPECT_EQ((KaPixel { 10, 20, 30, 255 }), afterTexturePass);

        const KaPixel under = pixelAt(feet);
        const KaPixel away = pixelAt(beside);
        EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), away);
        // A shadow colour of alpha 110 over 200: about 114.
        EXPECT_NEAR(114, under.r, 4);
        EXPECT_EQ(under.r, under.g);
    }
}

// The character moves, the shadow follows: it is drawn anew each frame, and
// where she stood the floor is clear again.
TEST_F(CharactersShadowTest, TheShadowFollowsTheCharacter)
{
    start(320, 240);
    frame();
    ASSERT_LT(pixelAt(feet).r, 140);
    mira->model()->setPosition(beside);
    frame();
    EXPECT_LT(pixelAt(beside).r, 140);
    EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), pixelAt(feet));
    mira->model()->setVisible(false);
    frame();
    EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), pixelAt(beside));
}

// Only the part of the texture that changed is sent each frame: whatever
// the way she goes (a step, a turn, across the room, out of sight and back),
// the texture holds the coverage the frame filled, texel for texel.
TEST_F(CharactersShadowTest, TheTextureHoldsEachFramesCoverage)
{
    start(320, 240);
    struct Step {
        KaVector3f32 at;
        float turn;
        bool visible;
    };
    const Step steps[] = {
        { feet, 0.0f, true },
        { feet + KaVector3f32(3.0f, 0.0f, 0.0f), 0.0f, true },
        { feet + KaVector3f32(3.0f, 0.0f, 0.0f), 1.2f, true },
        { beside, 1.2f, true },
        { beside, 1.2f, false },
        { feet, -0.7f, true },
        { feet + KaVector3f32(60.0f, 0.0f, -40.0f), 2.5f, true },
        { beside + KaVector3f32(0.0f, 0.0f, 60.0f), 0.3f, true },
    };
    const unsigned int side = CharactersShadow::mSide;
    unsigned int covered = 0;
    for (const Step& step : steps) {
        mira->model()->setPosition(step.at);
        mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), step.turn));
        mira->model()->setVisible(step.visible);
        frame();
        const std::vector<unsigned char> texels = textureTexels();
        const unsigned char* coverage = scene->charactersShadow()->coverage().data();
        unsigned int differing = 0;
        for (size_t at = 0; at < static_cast<size_t>(side) * side; ++at) {
            differing += texels[2 * at] != coverage[at] ? 1 : 0;
            covered += coverage[at] != 0 ? 1 : 0;
        }
        EXPECT_EQ(0u, differing) << "at " << step.at.x << ", " << step.at.z << ", turned " << step.turn;
    }
    EXPECT_GT(covered, 5000u);
}

// The texels the texture holds are those GL itself covers when it draws the
// characters from the light, as the shadow-texture mode does, but for a
// thin rim where texel centres sit on a silhouette's edge.
TEST_F(CharactersShadowTest, TheTextureHoldsWhatGLDrawsFromTheLight)
{
    start(720, 720);
    mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 0.6f));
    frame();
    const std::vector<unsigned char> texels = textureTexels();

    KaRenderer* r = renderer.get();
    r->setClearColor(KaColor(0, 0, 0, 255));
    r->reset();
    r->shadowMode(KaRenderer::SHADOW_TEXTURE);
    scene->charactersShadow()->camera()->apply();
    glBindTexture(GL_TEXTURE_2D, 0);
    r->setCurrentColor(KaColor(255, 255, 255, 255));
    mira->model()->draw();
    scene->charactersShadow()->camera()->restore();
    r->shadowMode(KaRenderer::SHADOW_NONE);
    const std::vector<unsigned char> drawn = gl.readPixels();

    const unsigned int side = 720;
    unsigned int covered = 0;
    unsigned int differing = 0;
    for (unsigned int y = 1; y + 1 < side; ++y) {
        for (unsigned int x = 1; x + 1 < side; ++x) {
            const size_t at = static_cast<size_t>(y) * side + x;
            const bool byGL = drawn[4 * at] > 127;
            const bool ours = texels[2 * at] > 127;
            covered += byGL ? 1 : 0;
            if (byGL == ours)
                continue;
            // A rim texel has a neighbour on the other side of the edge.
            bool rim = false;
            for (int dy = -1; dy <= 1 && !rim; ++dy) {
                for (int dx = -1; dx <= 1 && !rim; ++dx) {
                    const size_t n = static_cast<size_t>(static_cast<int>(y) + dy) * side
                        + static_cast<size_t>(static_cast<int>(x) + dx);
                    rim = (drawn[4 * n] > 127) != byGL;
                }
            }
            if (!rim)
                ++differing;
        }
    }
    EXPECT_GT(covered, 500u);
    EXPECT_EQ(0u, differing);
}

// A window resized after loading: the shadow still falls where it should,
// from the same texture.
TEST_F(CharactersShadowTest, AResizedWindowKeepsTheShadowInPlace)
{
    start(800, 800);
    frame();
    const unsigned int texture = scene->charactersShadow()->texture();
    const struct {
        unsigned int width;
        unsigned int height;
    } sizes[] = { { 300, 200 }, { 1000, 900 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ASSERT_TRUE(gl.resize(size.width, size.height));
        withoutDestinationAlpha();
        mainWindow.get()->setSize(KaVector3f32(static_cast<float>(size.width), static_cast<float>(size.height), 100));
        frame();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        EXPECT_EQ(texture, scene->charactersShadow()->texture());
        EXPECT_EQ(720u, scene->charactersShadow()->textureSize());
        EXPECT_LT(pixelAt(feet).r, 140);
        EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), pixelAt(beside));
    }
}

// The round shadows under her feet darken the floor and nowhere lighten it.
TEST_F(CharactersShadowTest, TheFootShadowsDarkenTheFloor)
{
    start(320, 240);
    KaAnimation::updateAll();
    mira->model()->update();
    KaRenderer* r = renderer.get();
    r->setClearColor(KaColor(200, 200, 200, 255));
    r->reset();
    scene->currentCamera()->apply();
    for (int i = 0; i < 2; ++i)
        mira->shadowPlane(i)->draw();
    r->renderTransparentMeshes();
    scene->currentCamera()->restore();
    const std::vector<unsigned char> pixels = gl.readPixels();
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_LE(pixels[i], 200) << "pixel " << i / 4 % gl.width() << ", " << i / 4 / gl.width();
        ASSERT_LE(pixels[i + 1], 200);
        ASSERT_LE(pixels[i + 2], 200);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(pixelAt(mira->shadowPlane(i)->position()).r, 190);
    }
}

// Without a shadow light or without a player the passes neither draw nor
// read: the picture and the texture stay as they were.
TEST_F(CharactersShadowTest, WithoutALightOrAPlayerNothingIsDrawnOrRead)
{
    const struct {
        const char* name;
        bool light;
        bool player;
    } cases[] = { { "no shadow light", false, true }, { "no player", true, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        start(320, 240);
        frame();
        const std::vector<unsigned char> texels = textureTexels();
        ASSERT_GT(texels.size(), 0u);

        if (!c.light)
            scene->lights().clear();
        if (!c.player)
            scene->setPlayer(nullptr);
        // Mira elsewhere: a texture read anew would differ.
        mira->model()->setPosition(beside);
        KaRenderer* r = renderer.get();
        r->setClearColor(KaColor(10, 200, 30, 255));
        r->clearBuffer(KaRenderer::COLOR_BUFFER | KaRenderer::DEPTH_BUFFER);
        const std::vector<unsigned char> before = gl.readPixels();
        CharactersShadow::renderTexturePass(scene.get());
        CharactersShadow::renderProjectionPass(scene.get());
        EXPECT_TRUE(before == gl.readPixels());
        EXPECT_TRUE(texels == textureTexels());
    }
}

// The shadow is laid on every floor it falls on, whichever floor the
// character stands on: at the office door, Mira's shadow reaches past the
// office floor onto the quay's, seen through the open door. Floors under no
// covered texel of the light's view take nothing (the quay beyond the
// light's reach, like the floor of the scene next door behind a painted
// wall), and away from her shadow no pixel changes.
TEST_F(CharactersShadowTest, TheShadowFallsOnEveryFloorItReaches)
{
    start(320, 240);
    KaFreeMoveZone* office = scene->pathZone("Zone01010");
    KaFreeMoveZone* quay = scene->pathZone("Zone01020");
    ASSERT_NE(nullptr, office);
    ASSERT_NE(nullptr, quay);
    const KaVector3f32 door(-285.0f, 0.0f, 380.0f);
    mira->model()->setPosition(door);
    KaAnimation::updateAll();
    mira->model()->update();
    const std::vector<KaVector3f32> triangles = worldTriangles(*mira->model());
    const KaVector3f32 light = scene->shadowLight()->position();
    // Points of the quay's floor in the doorway (x -330 to -300, z 340 to
    // 420) that her shadow covers, away from its blurred rim; the light's
    // view ends at x -307 (its last texels kept empty).
    std::vector<KaVector3f32> onTheQuay;
    for (float z = 342.0f; z <= 418.0f; z += 2.0f) {
        for (float x = -304.0f; x <= -301.0f; x += 1.0f) {
            bool inside = true;
            for (float dz = -3.0f; dz <= 3.0f && inside; dz += 3.0f) {
                for (float dx = -3.0f; dx <= 3.0f && inside; dx += 3.0f)
                    inside = segmentHits(triangles, KaVector3f32(x + dx, 0.0f, z + dz), light);
            }
            if (inside)
                onTheQuay.push_back(KaVector3f32(x, 0.0f, z));
        }
    }
    ASSERT_GT(onTheQuay.size(), 3u) << "her shadow reaches the quay's floor";
    const struct {
        const char* name;
        KaFreeMoveZone* zone;
    } cases[] = { { "standing on the office floor", office }, { "standing on the quay's", quay },
        { "on no floor", nullptr } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mira->setFreeMoveZone(c.zone);
        frame();
        EXPECT_NEAR(114, pixelAt(door).r, 4);
        int darkened = 0;
        for (const KaVector3f32& point : onTheQuay)
            darkened += pixelAt(point).r < 150 ? 1 : 0;
        EXPECT_EQ(static_cast<int>(onTheQuay.size()), darkened);
        EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), pixelAt(KaVector3f32(-315.0f, 0.0f, 380.0f)))
            << "the quay's floor beyond the light's view";
        EXPECT_EQ((KaPixel { 200, 200, 200, 255 }), pixelAt(beside + KaVector3f32(0, 0, -150)));
        EXPECT_TRUE(scene->charactersShadow()->receives(scene.get(), 0) || scene->charactersShadow()->receives(scene.get(), 1));
    }
    mira->setFreeMoveZone(nullptr);

    // Standing in the middle of the office, her shadow reaches no part of
    // the quay's floor in the light's view: that floor is not drawn at all.
    mira->model()->setPosition(feet);
    frame();
    const KaArray<KaFreeMoveZone*>& zones = scene->walkableZones();
    ASSERT_EQ(zones.size(), scene->shadowReceivingModels().size());
    for (unsigned long i = 0; i < zones.size(); ++i)
        EXPECT_EQ(zones[i] == office, scene->charactersShadow()->receives(scene.get(), i)) << i;
}

// The projection is drawn only within the window rectangles where each
// silhouette's covered texels fall on the receivers. Random poses of Mira
// and of Ansel beside her, from a fixed seed, some half out of the light's
// view, at several window sizes: every pixel is what projecting over the
// whole floor gives (a pixel drawn twice would be darker), and the
// rectangles never overlap.
TEST_F(CharactersShadowTest, TheBoundedProjectionDrawsWhatTheWholeOneDraws)
{
    const struct {
        unsigned int width;
        unsigned int height;
    } sizes[] = { { 320, 240 }, { 200, 300 }, { 96, 64 } };
    std::srand(3817);
    const auto uniform = [](float low, float high) {
        return low + (high - low) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    };
    int shadowed = 0;
    int apart = 0;
    int together = 0;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        stop();
        start(size.width, size.height);
        Character ansel;
        ASSERT_TRUE(ansel.loadModel("Ansel", false));
        scene->characters().pushBack(&ansel);
        for (int pose = 0; pose < 16; ++pose) {
            SCOPED_TRACE(pose);
            // The light's view reaches about 300 around the lamp at floor
            // level: some poses stand partly or wholly out of it. Ansel
            // stands from right beside her to across the room.
            const KaVector3f32 at(uniform(-340.0f, 340.0f), 0.0f, uniform(-60.0f, 560.0f));
            mira->model()->setPosition(at);
            mira->model()->setRotation(
                KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), uniform(-3.1f, 3.1f)));
            const float reach = pose % 2 ? 60.0f : 400.0f;
            ansel.model()->setPosition(at + KaVector3f32(uniform(-reach, reach), 0.0f, uniform(-reach, reach)));
            ansel.model()->setRotation(
                KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), uniform(-3.1f, 3.1f)));
            KaAnimation::updateAll();
            mira->model()->update();
            ansel.model()->update();
            scene->charactersShadow()->setBounded(false);
            frame();
            const std::vector<unsigned char> whole = gl.readPixels();
            scene->charactersShadow()->setBounded(true);
            frame();
            const std::vector<unsigned char> bounded = gl.readPixels();
            ASSERT_EQ(whole.size(), bounded.size());
            int differing = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                differing += whole[i] != bounded[i] ? 1 : 0;
            EXPECT_EQ(0, differing);
            for (size_t i = 0; i < whole.size(); i += 4)
                shadowed += whole[i] < 200 ? 1 : 0;

            KaIntrusivePtr<KaCamera> camera = scene->currentCamera();
            const KaMatrix4x4 sceneClip
                = camera->projectionMatrix() * camera->worldTransformationMatrix().getInverseMatrix();
            const int viewport[4] = { 0, 0, static_cast<int>(size.width), static_cast<int>(size.height) };
            std::vector<std::array<int, 4>> rectangles;
            ASSERT_TRUE(scene->charactersShadow()->projectionRectangles(scene.get(), sceneClip, viewport, rectangles));
            for (size_t i = 0; i < rectangles.size(); ++i) {
                for (size_t j = i + 1; j < rectangles.size(); ++j) {
                    const std::array<int, 4>& a = rectangles[i];
                    const std::array<int, 4>& b = rectangles[j];
                    EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]);
                }
            }
            apart += rectangles.size() > 1 ? 1 : 0;
            together += rectangles.size() == 1 && scene->charactersShadow()->coverage().regionCount() > 1 ? 1 : 0;
        }
        scene->characters().clear();
    }
    // The poses did cast shadows to compare, with the two silhouettes both
    // bounded apart and made one.
    EXPECT_GT(shadowed, 1000);
    EXPECT_GT(apart, 0);
    EXPECT_GT(together, 0);
}

// The fill begun on the shadow's worker while other GL work is drawn (the
// frame's back layer) gives the frame what the whole texture pass gives,
// pixel for pixel, step after step of her walk, whether its end is asked
// for or left to the projection pass; a fill under way when the geometry
// goes is finished first.
TEST_F(CharactersShadowTest, AFillBegunBeforeTheBackLayerGivesTheSamePixels)
{
    start(320, 240);
    const auto pose = [this](int step) {
        const float along = static_cast<float>(step);
        mira->model()->setPosition(feet + KaVector3f32(11.0f * along, 0.0f, -7.0f * along));
        mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 0.5f * along));
        KaAnimation::updateAll();
    };
    const int steps = 6;
    std::vector<std::vector<unsigned char>> whole;
    int shadowed = 0;
    for (int step = 0; step < steps; ++step) {
        pose(step);
        frame();
        whole.push_back(gl.readPixels());
        for (size_t i = 0; i < whole.back().size(); i += 4)
            shadowed += whole.back()[i] < 200 ? 1 : 0;
    }
    EXPECT_GT(shadowed, 500);
    // The same walk again: each frame's texture must take that frame's
    // silhouette, not keep the one before.
    for (const Pass pass : { Pass::Split, Pass::SplitUnfinished }) {
        for (int step = 0; step < steps; ++step) {
            pose(step);
            frame(pass);
            const std::vector<unsigned char> split = gl.readPixels();
            ASSERT_EQ(whole[static_cast<size_t>(step)].size(), split.size());
            int differing = 0;
            for (size_t i = 0; i < split.size(); i += 4)
                differing += std::memcmp(&whole[static_cast<size_t>(step)][i], &split[i], 4) != 0 ? 1 : 0;
            EXPECT_EQ(0, differing) << "step " << step
                                    << (pass == Pass::Split ? ", finished" : ", finished by the projection");
        }
    }
    CharactersShadow::beginTexturePass(scene.get());
    scene->freeGeometry();
    EXPECT_EQ(nullptr, scene->charactersShadow());
}

// The scene's update hands the fill over as soon as the characters are
// posed. Whatever changes after that and before the projection (a script
// moving, posing again, hiding, showing or unloading a character, the light
// moved, the scene camera or the window changed, a whole frame drawn in
// between as a fade's capture draws one) gives the frame what a fill begun
// at the frame's drawing gives, texel for texel and pixel for pixel; the
// fill is made again only when what it read changed.
TEST_F(CharactersShadowTest, AFillHandedOverByTheUpdateFollowsWhatChangesAfterIt)
{
    start(320, 240);
    ASSERT_TRUE(mira->setAnimation(mira->walkAnim(Character::loop)));
    KaLight* light = scene->shadowLight();
    const KaVector3f32 lightAt = light->position();
    const KaVector3f32 eyeAt = scene->currentCamera()->position();
    const KaVector3f32 anselAt = feet + KaVector3f32(45.0f, 0.0f, 20.0f);
    double microseconds = 0.0;
    Character* ansel = nullptr;
    const auto reset = [&](bool anselVisible) {
        if (!scene->character("Ansel")) {
            KaCaptureStdout console;
            ASSERT_TRUE(scene->loadCharacter("Ansel")) << console.text();
        }
        ansel = scene->character("Ansel");
        ASSERT_NE(nullptr, ansel);
        ansel->model()->setPosition(anselAt);
        ansel->model()->setVisible(anselVisible);
        mira->model()->setPosition(feet);
        mira->model()->setRotation(KaQuaternion());
        mira->model()->setVisible(true);
        light->setPosition(lightAt);
        scene->currentCamera()->setPosition(eyeAt);
        if (gl.width() != 320) {
            ASSERT_TRUE(gl.resize(320, 240));
            withoutDestinationAlpha();
            mainWindow.get()->setSize(KaVector3f32(320.0f, 240.0f, 100.0f));
        }
    };
    const auto walk = [&](double by) {
        microseconds += by;
        mira->model()->anim()->timer().setTime(microseconds);
        KaAnimation::updateAll();
    };
    struct Case {
        const char* what;
        bool anselVisible;
        std::function<void()> change;
        // What the fill reads changed: filled again.
        bool refilled;
    };
    const Case cases[] = {
        { "nothing", true, [] {}, false },
        { "Mira moved by a script", true, [&] { mira->model()->setPosition(feet + KaVector3f32(17.0f, 0.0f, -9.0f)); },
            true },
        { "Mira turned", true,
            [&] { mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 1.1f)); },
            true },
        { "Mira posed again", true,
            [&] {
                walk(250000.0);
                mira->model()->update();
            },
            true },
        { "Mira hidden", true, [&] { mira->model()->setVisible(false); }, true },
        { "Ansel shown", false, [&] { ansel->model()->setVisible(true); }, true },
        { "Ansel unloaded", true,
            [&] {
                scene->unloadCharacter("Ansel");
                KaObject::deleteNow();
            },
            true },
        { "the light moved", true, [&] { light->setPosition(lightAt + KaVector3f32(30.0f, 0.0f, 0.0f)); }, true },
        { "the camera moved", true,
            [&] { scene->currentCamera()->setPosition(eyeAt + KaVector3f32(8.0f, 5.0f, 0.0f)); }, false },
        { "the window resized", true,
            [&] {
                ASSERT_TRUE(gl.resize(400, 300));
                withoutDestinationAlpha();
                mainWindow.get()->setSize(KaVector3f32(400.0f, 300.0f, 100.0f));
            },
            false },
        { "a frame drawn, then Mira moved", true,
            [&] {
                frame(Pass::Split);
                mira->model()->setPosition(feet + KaVector3f32(-12.0f, 0.0f, 6.0f));
            },
            false },
    };
    // Woken at the frame's start and made by the worker before anything
    // changes, handed to the worker (made there or taken back), or left to
    // the projection on this thread.
    enum class Fill { Woken, Offered, Here };
    for (const Fill mode : { Fill::Woken, Fill::Offered, Fill::Here }) {
        const bool here = mode == Fill::Here;
        std::vector<unsigned char> unchanged;
        scene->charactersShadow()->setFillHereWhenTakenBack(false);
        scene->charactersShadow()->setFillHere(here);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what
                                            << (mode == Fill::Woken       ? ", made by the woken worker"
                                                       : mode == Fill::Here ? ", filled here"
                                                                            : ", on the worker"));
            reset(c.anselVisible);
            // On to a pose the last case did not end in: one already
            // filled would hand nothing over.
            walk(137000.0);
            mira->model()->update();
            const unsigned long workerFills = scene->charactersShadow()->workerFills();
            if (mode == Fill::Woken)
                scene->charactersShadow()->wakeWorker();
            scene->update();
            CharactersShadow* shadow = scene->charactersShadow();
            ASSERT_TRUE(shadow->fillUnderWay());
            if (mode == Fill::Woken) {
                // However slow this machine, the worker takes it in the end.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (shadow->workerFills() == workerFills && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                ASSERT_EQ(workerFills + 1, shadow->workerFills());
            }
            const unsigned long refills = shadow->refills();
            c.change();
            frame(Pass::Split);
            EXPECT_FALSE(shadow->fillUnderWay());
            EXPECT_EQ(c.refilled && !here, shadow->refills() != refills);
            const std::vector<unsigned char> early = gl.readPixels();
            const std::vector<unsigned char> earlyTexels = textureTexels();
            const std::vector<unsigned char> coverage(shadow->coverage().data(),
                shadow->coverage().data() + static_cast<size_t>(CharactersShadow::mSide) * CharactersShadow::mSide);
            if (unchanged.empty()) {
                unchanged = coverage;
            } else if (c.refilled) {
                EXPECT_NE(unchanged, coverage) << "the change does not show in the coverage";
            }
            // The same state, its fill begun at the frame.
            frame(Pass::Whole);
            EXPECT_EQ(coverage,
                std::vector<unsigned char>(shadow->coverage().data(), shadow->coverage().data() + coverage.size()));
            EXPECT_EQ(textureTexels(), earlyTexels);
            const std::vector<unsigned char> late = gl.readPixels();
            ASSERT_EQ(late.size(), early.size());
            int differing = 0;
            for (size_t i = 0; i < late.size(); i += 4)
                differing += std::memcmp(&late[i], &early[i], 4) != 0 ? 1 : 0;
            EXPECT_EQ(0, differing);
        }
    }
    // Handed over, then the geometry goes: the fill ends with it.
    reset(true);
    scene->update();
    ASSERT_TRUE(scene->charactersShadow()->fillUnderWay());
    scene->unloadCharacter("Ansel");
    KaObject::deleteNow();
    scene->freeGeometry();
    EXPECT_EQ(nullptr, scene->charactersShadow());
}

// A character at rest holds each pose of its idle for two frames: a frame
// whose characters and light show what the coverage was last filled from
// makes no fill and sends nothing to the texture, and its picture is the
// frame before's. Anything changed after such a frame's hand-over is still
// filled before the projection: the coverage then holds what a fill from
// scratch of the scene as it is holds.
TEST_F(CharactersShadowTest, APoseHeldForAFrameIsNeitherFilledNorSentAgain)
{
    start(320, 240);
    ASSERT_TRUE(mira->setAnimation(mira->walkAnim(Character::loop)));
    KaLight* light = scene->shadowLight();
    const KaVector3f32 lightAt = light->position();
    double microseconds = 0.0;
    const auto walk = [&](double by) {
        microseconds += by;
        mira->model()->anim()->timer().setTime(microseconds);
        KaAnimation::updateAll();
    };
    const auto fromScratch = [&] {
        CharactersShadow::Gathered gathered;
        scene->charactersShadow()->gather(scene.get(), gathered);
        KaCoverageMask mask(CharactersShadow::mSide);
        mask.setMargin(1);
        mask.setCullBackFaces(true);
        CharactersShadow::fill(mask, gathered);
        return std::vector<unsigned char>(mask.data(), mask.data() + mask.side() * mask.side());
    };
    const auto coverage = [&] {
        const KaCoverageMask& mask = scene->charactersShadow()->coverage();
        return std::vector<unsigned char>(mask.data(), mask.data() + mask.side() * mask.side());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "Mira moved", [&] { mira->model()->setPosition(feet + KaVector3f32(14.0f, 0.0f, -7.0f)); } },
        { "Mira posed again",
            [&] {
                walk(250000.0);
                mira->model()->update();
            } },
        { "Mira hidden", [&] { mira->model()->setVisible(false); } },
        { "the light moved", [&] { light->setPosition(lightAt + KaVector3f32(25.0f, 0.0f, 0.0f)); } },
    };
    for (const bool here : { false, true }) {
        SCOPED_TRACE(here ? "filled here" : "on the worker");
        CharactersShadow* shadow = scene->charactersShadow();
        shadow->setFillHereWhenTakenBack(false);
        shadow->setFillHere(here);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            mira->model()->setPosition(feet);
            mira->model()->setVisible(true);
            light->setPosition(lightAt);
            walk(137000.0);
            mira->model()->update();
            scene->update();
            frame(Pass::Split);
            const unsigned long fills = shadow->fills();
            const unsigned long workerFills = shadow->workerFills();
            const std::vector<unsigned char> pixels = gl.readPixels();
            const std::vector<unsigned char> texels = textureTexels();
            const std::vector<unsigned char> held = coverage();
            ASSERT_EQ(fromScratch(), held);

            // The same pose a frame later: nothing filled, nothing sent.
            scene->update();
            frame(Pass::Split);
            EXPECT_EQ(fills, shadow->fills());
            EXPECT_EQ(workerFills, shadow->workerFills());
            EXPECT_EQ(held, coverage());
            EXPECT_EQ(texels, textureTexels());
            EXPECT_EQ(pixels, gl.readPixels());

            // Handed over unchanged, then changed before the projection.
            const unsigned long refills = shadow->refills();
            scene->update();
            ASSERT_TRUE(shadow->fillUnderWay());
            c.change();
            frame(Pass::Split);
            EXPECT_EQ(fills + 1, shadow->fills());
            EXPECT_EQ(here ? refills : refills + 1, shadow->refills());
            const std::vector<unsigned char> changed = coverage();
            EXPECT_NE(held, changed);
            EXPECT_EQ(fromScratch(), changed);
            // And what the texture holds is what a fill begun at the frame
            // sends.
            const std::vector<unsigned char> changedTexels = textureTexels();
            frame(Pass::Whole);
            EXPECT_EQ(changedTexels, textureTexels());
        }
    }
    // A texture made again starts empty, as its coverage does: the same
    // pose is filled and sent again.
    CharactersShadow* shadow = scene->charactersShadow();
    const std::vector<unsigned char> texels = textureTexels();
    shadow->create(scene.get());
    scene->update();
    frame(Pass::Split);
    EXPECT_EQ(fromScratch(), coverage());
    EXPECT_EQ(texels, textureTexels());
}

// While Mira walks and Ansel holds his pose, his silhouette is left where
// it is: the texture, sent only what changed, holds each frame's coverage,
// the coverage is what a fill from scratch makes, and a frame where Ansel
// held still sends fewer texels than any where he moved (his silhouette
// then sent again, where it was and where it is).
TEST_F(CharactersShadowTest, ACharacterHoldingHisPoseIsNotSentAgainWhileAnotherWalks)
{
    start(320, 240);
    ASSERT_TRUE(mira->setAnimation(mira->walkAnim(Character::loop)));
    {
        KaCaptureStdout console;
        ASSERT_TRUE(scene->loadCharacter("Ansel")) << console.text();
    }
    Character* ansel = scene->character("Ansel");
    ASSERT_NE(nullptr, ansel);
    // Far enough from Mira that their silhouettes' bounds never overlap.
    const KaVector3f32 anselAt = feet + KaVector3f32(120.0f, 0.0f, -60.0f);
    CharactersShadow* shadow = scene->charactersShadow();
    shadow->setFillHereWhenTakenBack(false);
    const unsigned int side = CharactersShadow::mSide;
    unsigned long long heldMost = 0, movedLeast = ~0ull;
    int held = 0, moved = 0;
    for (const bool here : { false, true }) {
        SCOPED_TRACE(here ? "filled here" : "on the worker");
        shadow->setFillHere(here);
        for (int f = 0; f < 12; ++f) {
            SCOPED_TRACE(f);
            // Ansel moves a little on every third frame; his idle's clock
            // is held, so that his pose changes only then.
            const bool anselMoves = f % 3 == 0;
            ansel->model()->setPosition(anselAt + KaVector3f32(0.0f, 0.0f, 0.5f * static_cast<float>(f / 3)));
            if (ansel->model()->anim())
                ansel->model()->anim()->timer().setTime(0.0);
            mira->model()->setPosition(feet - KaVector3f32(2.0f * static_cast<float>(f), 0.0f, 0.0f));
            mira->model()->anim()->timer().setTime(16667.0 * static_cast<double>(f + 1));
            KaAnimation::updateAll();
            scene->update();
            const unsigned long long before = shadow->sentTexels();
            frame(Pass::Split);
            const unsigned long long sent = shadow->sentTexels() - before;
            const std::vector<unsigned char> texels = textureTexels();
            const KaCoverageMask& mask = shadow->coverage();
            CharactersShadow::Gathered gathered;
            shadow->gather(scene.get(), gathered);
            KaCoverageMask scratch(side);
            scratch.setMargin(1);
            scratch.setCullBackFaces(true);
            CharactersShadow::fill(scratch, gathered);
            ASSERT_EQ(0, std::memcmp(scratch.data(), mask.data(), static_cast<size_t>(side) * side));
            unsigned int differing = 0;
            for (size_t at = 0; at < static_cast<size_t>(side) * side; ++at)
                differing += texels[2 * at] != mask.data()[at] ? 1 : 0;
            EXPECT_EQ(0u, differing);
            // The first frame of each pass fills both from scratch, and
            // the second keeps Ansel's silhouette for the frames after (a
            // silhouette is kept once its inputs have come again).
            if (f < 2)
                continue;
            if (anselMoves) {
                movedLeast = std::min(movedLeast, sent);
                ++moved;
            } else {
                heldMost = std::max(heldMost, sent);
                ++held;
            }
        }
    }
    ASSERT_GT(held, 0);
    ASSERT_GT(moved, 0);
    EXPECT_LT(heldMost, movedLeast);
}

// The texture goes with the geometry, and a new load makes another.
TEST_F(CharactersShadowTest, TheTextureLivesWithTheSceneGeometry)
{
    start(320, 240);
    const unsigned int first = scene->charactersShadow()->texture();
    ASSERT_NE(0u, first);
    EXPECT_EQ(static_cast<GLboolean>(GL_TRUE), glIsTexture(first));
    EXPECT_NE(nullptr, CharactersShadow::camTarget);
    scene->charactersShadow()->drawTexture();
    scene->freeGeometry();
    EXPECT_EQ(nullptr, scene->charactersShadow());
    EXPECT_EQ(static_cast<GLboolean>(GL_FALSE), glIsTexture(first));
    EXPECT_EQ(nullptr, CharactersShadow::camTarget);
    KaCaptureStdout console;
    ASSERT_TRUE(scene->load("scenes/01/Geometry01.bin"));
    ASSERT_NE(nullptr, scene->charactersShadow());
    EXPECT_EQ(static_cast<GLboolean>(GL_TRUE), glIsTexture(scene->charactersShadow()->texture()));
}

#endif
