#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaObject.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/gui/KaVisualFade.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/support/KaTestSupport.h"

// A scene's back layer as the game builds it (a letterboxed background, its
// opaque painting at the camera's near distance, a painted state with clear
// parts over it), drawn twice each frame: once by a tree whose painting keeps
// its pixels, once by a tree that draws it as usual. Every pixel and every
// depth of the two must be the same, frame after frame.

namespace {

// Noise over a few soft shapes: any filtering difference shows.
std::string noisePng(unsigned int width, unsigned int height, unsigned int seed, bool alpha)
{
    std::mt19937 random(seed);
    const unsigned int channels = alpha ? 4 : 3;
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * channels);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            unsigned char* p = &rows[(static_cast<size_t>(y) * width + x) * channels];
            for (unsigned int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>((x * (c + 3) + y * (5 - c)) * 4 + random() % 64);
            if (alpha) {
                // Clear but for a disc, half transparent at its rim.
                const int dx = static_cast<int>(x) - static_cast<int>(width) / 3;
                const int dy = static_cast<int>(y) - static_cast<int>(height) / 2;
                const int d2 = dx * dx + dy * dy;
                const int r = static_cast<int>(width) / 4;
                p[3] = d2 < r * r / 2 ? 255 : (d2 < r * r ? 128 : 0);
            }
        }
    }
    const KaPngFileLayout layout = { width, height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, false };
    return KaWritePng(layout, rows);
}

struct BackLayer {
    KaLayout layer;
    KaLayout background;
    KaSpriteLayout root;
    KaSpriteLayout state;

    BackLayer(const KaPath& picture, const KaPath& statePicture, bool cached)
    {
        KaMainWindow* window = mainWindow.get();
        layer.setSizeType(KaILayout::Percent);
        layer.setSize(KaVector3f32(1, 1, 0));
        // Both trees at the same depth, as if each were the window's only
        // layer.
        window->disableAutoZ();
        window->addChild(&layer);
        layer.setZPosition(0.1f);
        background.setSizeType(KaILayout::Percent);
        background.setSize(KaVector3f32(1, 1, 1));
        root.setSizeType(KaILayout::Percent);
        root.setSize(KaVector3f32(1, 1, 1));
        root.load(picture);
        background.addChild(&root);
        state.setSizeType(KaILayout::Percent);
        state.setSize(KaVector3f32(1, 1, 1));
        state.load(statePicture);
        state.setVisible(false);
        background.addChild(&state);
        background.setRatio(4.0f / 3.0f);
        background.setRatioMode(KaILayout::LetterBox);
        background.disableAutoZ();
        root.setRatioMode(KaILayout::None);
        root.setZPosition(window->camera()->nearDistance());
        layer.addChild(&background);
        root.surface().setScreenCached(cached);
    }
    ~BackLayer()
    {
        layer.removeChild(&background);
        mainWindow.get()->removeChild(&layer);
    }
};

// Colour and depth of the whole buffer.
struct Frame {
    std::vector<unsigned char> colour;
    std::vector<unsigned int> depth;
};

class KaScreenCacheTest : public KaGLRendererTest {
protected:
    KaScreenCacheTest()
        : KaGLRendererTest(120, 90)
    {
    }
    void SetUp() override
    {
        KaGLRendererTest::SetUp();
        resize(120, 90);
    }
    void TearDown() override
    {
        KaObject::deleteNow();
        mainWindow.destroy();
        KaGLRendererTest::TearDown();
    }

    KaPath write(const std::string& name, unsigned int width, unsigned int height, unsigned int seed, bool alpha)
    {
        mDir.write(name, noisePng(width, height, seed, alpha));
        return KaPath(mDir.file(name).c_str());
    }

    void resize(unsigned int width, unsigned int height)
    {
        ASSERT_TRUE(context().resize(width, height));
        mainWindow.get()->setSize(KaVector3f32(static_cast<float>(width), static_cast<float>(height), 0));
    }

    // What the game draws before the back layer, then the layer and its
    // transparent batch, read back before the depth clear that follows.
    // inFront: a rectangle drawn first, nearer than anything, as a frame
    // drawn twice (for a fade's capture) meets the first one's front layer.
    Frame draw(BackLayer& back, bool inFront)
    {
        KaRenderer* r = renderer.get();
        r->reset();
        if (inFront) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            r->setCurrentColor(KaColor(250, 10, 10, 255));
            glBegin(GL_QUADS);
            glVertex3f(-0.9f, -0.3f, -1.0f);
            glVertex3f(0.2f, -0.3f, -1.0f);
            glVertex3f(0.2f, 0.6f, -1.0f);
            glVertex3f(-0.9f, 0.6f, -1.0f);
            glEnd();
        }
        KaMainWindow* window = mainWindow.get();
        window->camera()->apply();
        back.layer.draw();
        window->camera()->restore();
        r->loadIdentityMatrix();
        r->renderTransparentMeshes();
        Frame frame;
        frame.colour = context().readPixels();
        frame.depth.resize(static_cast<size_t>(context().width()) * context().height());
        glReadPixels(0, 0, static_cast<GLsizei>(context().width()), static_cast<GLsizei>(context().height()),
            GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, frame.depth.data());
        return frame;
    }

    // The frame of each tree; false, with the first difference, when they differ.
    ::testing::AssertionResult sameFrame(BackLayer& plain, BackLayer& cached, bool inFront = false)
    {
        const Frame expected = draw(plain, inFront);
        const Frame actual = draw(cached, inFront);
        const unsigned int width = context().width();
        for (size_t i = 0; i < expected.colour.size(); ++i)
            if (expected.colour[i] != actual.colour[i])
                return ::testing::AssertionFailure()
                    << "colour differs at (" << (i / 4) % width << ", " << (i / 4) / width << ") channel " << i % 4
                    << ": " << int(expected.colour[i]) << " drawn, " << int(actual.colour[i]) << " from the cache"
                    << (cached.root.surface().screenCache()->serving() ? " (served)" : " (drawn)");
        for (size_t i = 0; i < expected.depth.size(); ++i)
            if (expected.depth[i] != actual.depth[i])
                return ::testing::AssertionFailure() << "depth differs at (" << i % width << ", " << i / width
                                                     << "): " << expected.depth[i] << " against " << actual.depth[i];
        return ::testing::AssertionSuccess();
    }

    KaTempDir mDir;
};

TEST_F(KaScreenCacheTest, RandomFramesShowEveryPixelAndDepthAsDrawnWithoutIt)
{
    const KaPath pictures[2] = { write("a.png", 157, 118, 1, false), write("b.png", 97, 73, 2, false) };
    const KaPath statePicture = write("state.png", 157, 118, 3, true);
    BackLayer plain(pictures[0], statePicture, false);
    BackLayer cached(pictures[0], statePicture, true);
    BackLayer* both[2] = { &plain, &cached };

    std::mt19937 random(52);
    const unsigned int sizes[][2] = { { 120, 90 }, { 96, 72 }, { 133, 77 }, { 64, 101 }, { 160, 120 }, { 77, 58 } };
    unsigned long served = 0;
    unsigned long frames = 0;
    for (int step = 0; step < 90; ++step) {
        const unsigned int change = random() % 8;
        if (change == 0) {
            const unsigned int* size = sizes[random() % 6];
            resize(size[0], size[1]);
        } else if (change == 1) {
            // A scroll: the background moves by whole or part pixels.
            const float dx = static_cast<float>(static_cast<int>(random() % 9) - 4) / 40.0f;
            const float dy = static_cast<float>(static_cast<int>(random() % 5) - 2) / 60.0f;
            for (BackLayer* back : both)
                back->background.setPosition(KaVector3f32(0.5f + dx, 0.5f + dy, 0));
        } else if (change == 2) {
            const bool shown = random() % 2 == 0;
            for (BackLayer* back : both)
                back->state.setVisible(shown);
        } else if (change == 3) {
            const KaColor colour = random() % 3 == 0
                ? KaColor(255, 255, 255, 255)
                : KaColor(static_cast<unsigned char>(random() % 256), static_cast<unsigned char>(random() % 256),
                      static_cast<unsigned char>(random() % 256), 255);
            for (BackLayer* back : both)
                back->root.setColor(colour);
        } else if (change == 4) {
            const KaPath& picture = pictures[random() % 2];
            for (BackLayer* back : both)
                back->root.load(picture);
        } else if (change == 5) {
            KaRenderer* r = renderer.get();
            const bool on = random() % 3 == 0;
            r->setScissor(static_cast<int>(random() % 30), static_cast<int>(random() % 20), 20 + random() % 80,
                20 + random() % 60);
            r->setScissorEnabled(on);
        } else if (change == 6) {
            const float crop = static_cast<float>(random() % 4) / 10.0f;
            for (BackLayer* back : both)
                back->root.surface().setLeftCropping(crop);
        }
        // Something in front for a few frames now and then: no copy taken then
        // may keep its pixels.
        const bool inFront = random() % 6 == 0;
        const unsigned int count = 1 + random() % 4;
        for (unsigned int f = 0; f < count; ++f) {
            ASSERT_TRUE(sameFrame(plain, cached, inFront)) << "step " << step << ", frame " << f;
            ++frames;
            if (cached.root.surface().screenCache()->serving())
                ++served;
        }
    }
    renderer.get()->setScissorEnabled(false);
    // The cache did its work: most steady frames came from it.
    EXPECT_GT(served, frames / 4) << served << " of " << frames;
    EXPECT_GT(cached.root.surface().screenCache()->copies(), 10u);
}

TEST_F(KaScreenCacheTest, AChangeOfThePictureOrOfItsPlaceIsNeverShownStale)
{
    const KaPath first = write("first.png", 157, 118, 4, false);
    const KaPath second = write("second.png", 157, 118, 5, false);
    const KaPath statePicture = write("state.png", 157, 118, 6, true);
    struct Change {
        const char* name;
        std::function<void(BackLayer&)> apply;
        // The painting's own key changed: its next frame is drawn anew.
        bool keyChanged;
    };
    KaImage replacement;
    ASSERT_TRUE(replacement.load(second));
    const Change changes[] = {
        { "new texels in the same texture", [&](BackLayer& back) { back.root.surface().update(replacement); }, true },
        { "another picture", [&](BackLayer& back) { back.root.load(second); }, true },
        { "its colour", [](BackLayer& back) { back.root.setColor(KaColor(200, 100, 50, 255)); }, true },
        { "a pixel to the right",
            [](BackLayer& back) { back.background.setPosition(KaVector3f32(0.5f + 1.0f / 120.0f, 0.5f, 0)); }, true },
        { "cropped", [](BackLayer& back) { back.root.surface().setRightCropping(0.25f); }, true },
        { "the state shown over it", [](BackLayer& back) { back.state.setVisible(true); }, false },
        { "hidden", [](BackLayer& back) { back.root.setVisible(false); }, false },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        BackLayer plain(first, statePicture, false);
        BackLayer cached(first, statePicture, true);
        for (int f = 0; f < 3; ++f)
            ASSERT_TRUE(sameFrame(plain, cached));
        ASSERT_TRUE(cached.root.surface().screenCache()->serving());
        change.apply(plain);
        change.apply(cached);
        ASSERT_TRUE(sameFrame(plain, cached));
        if (change.keyChanged) {
            EXPECT_FALSE(cached.root.surface().screenCache()->serving());
        }
        for (int f = 0; f < 3; ++f)
            ASSERT_TRUE(sameFrame(plain, cached));
    }
    // A new size of window, and of the buffer alone.
    BackLayer plain(first, statePicture, false);
    BackLayer cached(first, statePicture, true);
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached));
    resize(100, 90);
    ASSERT_TRUE(sameFrame(plain, cached));
    EXPECT_FALSE(cached.root.surface().screenCache()->serving());
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached));
    EXPECT_TRUE(cached.root.surface().screenCache()->serving());
    renderer.get()->setFrameBufferSize(101, 90);
    ASSERT_TRUE(sameFrame(plain, cached));
    EXPECT_FALSE(cached.root.surface().screenCache()->serving());
}

TEST_F(KaScreenCacheTest, PixelsOfSomethingDrawnBeforeAreNeverKept)
{
    const KaPath picture = write("p.png", 157, 118, 7, false);
    const KaPath statePicture = write("s.png", 157, 118, 8, true);
    BackLayer plain(picture, statePicture, false);
    BackLayer cached(picture, statePicture, true);
    for (int f = 0; f < 40; ++f)
        ASSERT_TRUE(sameFrame(plain, cached, true)) << "frame " << f;
    const KaScreenCache& cache = *cached.root.surface().screenCache();
    EXPECT_EQ(cache.copies(), 0u);
    // Refused copies wait longer each time, not one at every frame; once
    // nothing is in front, one is kept.
    int waited = 0;
    while (!cache.serving() && waited < 80) {
        ASSERT_TRUE(sameFrame(plain, cached));
        ++waited;
    }
    EXPECT_GT(waited, 4);
    EXPECT_LE(waited, 70);
    EXPECT_EQ(cache.copies(), 1u);
    // Once kept, the same frames drawn over something in front stay right.
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached, true));
    EXPECT_TRUE(cache.serving());
}

TEST_F(KaScreenCacheTest, ItsTextureIsTheCoveredPartOfTheWindowAndGoesWithThePicture)
{
    const KaPath picture = write("p.png", 157, 118, 9, false);
    const KaPath statePicture = write("s.png", 157, 118, 10, true);
    BackLayer plain(picture, statePicture, false);
    BackLayer cached(picture, statePicture, true);
    // 160 x 90 letterboxes the 4:3 picture to 120 x 90.
    resize(160, 90);
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached));
    const KaScreenCache& cache = *cached.root.surface().screenCache();
    ASSERT_TRUE(cache.serving());
    // A pixel whose centre lies on the picture's edge may be its, by GL's
    // rule for edges: one more column and row at most.
    EXPECT_GE(cache.textureBytes(), 4ul * 120 * 90);
    EXPECT_LE(cache.textureBytes(), 4ul * 121 * 91);
    cached.root.unload();
    EXPECT_EQ(cache.textureBytes(), 0ul);
    cached.root.surface().setScreenCached(false);
    EXPECT_EQ(cached.root.surface().screenCache(), nullptr);
}

TEST_F(KaScreenCacheTest, AFadesCaptureTakesTheKeptStorageAndNothingIsKeptUntilItIsGivenBack)
{
    // Large enough for the recycling of textures to hold.
    resize(320, 240);
    const KaPath picture = write("p.png", 157, 118, 11, false);
    const KaPath statePicture = write("s.png", 157, 118, 12, true);
    BackLayer plain(picture, statePicture, false);
    BackLayer cached(picture, statePicture, true);
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached));
    const KaScreenCache& cache = *cached.root.surface().screenCache();
    ASSERT_TRUE(cache.serving());
    ASSERT_EQ(cache.textureBytes(), 4ul * 320 * 240);
    // Another painting kept at the same time, made after the first and gone
    // before it: every cache gives its pixels up.
    auto other = std::make_unique<BackLayer>(write("q.png", 157, 118, 13, false), statePicture, true);
    for (int f = 0; f < 3; ++f)
        draw(*other, false);
    const KaScreenCache& otherCache = *other->root.surface().screenCache();
    ASSERT_TRUE(otherCache.serving());

    KaVisualFade fade;
    {
        KaCaptureStdout quiet;
        fade.init();
    }
    // As once the last fade has ended.
    fade.releaseCapture();
    ASSERT_FALSE(fade.holdsCapture());

    // The frame to capture, drawn from the kept pixels.
    draw(cached, false);
    const std::vector<unsigned char> shown = context().readPixels();
    const unsigned long recycled = Ka3DTexture::recycledTextures();
    fade.captureFrame();
    EXPECT_TRUE(KaScreenCache::suspended());
    EXPECT_EQ(cache.textureBytes(), 0ul);
    EXPECT_EQ(otherCache.textureBytes(), 0ul);
    other.reset();
    EXPECT_EQ(Ka3DTexture::recycledTextures(), recycled + 1);
    EXPECT_EQ(Ka3DTexture::heldTextures(), 0ul);
    ASSERT_TRUE(fade.holdsCapture());
    const Ka3DTexture& capture = *fade.captureTexture();
    ASSERT_EQ(capture.textureWidth(), 320u);
    ASSERT_EQ(capture.textureHeight(), 240u);
    std::vector<unsigned char> texels(shown.size());
    glBindTexture(GL_TEXTURE_2D, capture.glName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_TRUE(texels == shown) << "the capture is not the frame drawn";

    // While the capture is held the picture is drawn as usual, and no
    // copy is kept however long it stays.
    for (int f = 0; f < 6; ++f) {
        ASSERT_TRUE(sameFrame(plain, cached)) << "frame " << f;
        EXPECT_FALSE(cache.serving());
        EXPECT_EQ(cache.textureBytes(), 0ul);
    }
    // Kept until a fade has shown it.
    fade.releaseCapture();
    EXPECT_TRUE(fade.holdsCapture());
    fade.animateFade();
    fade.releaseCapture();
    EXPECT_FALSE(fade.holdsCapture());
    EXPECT_FALSE(KaScreenCache::suspended());
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(sameFrame(plain, cached)) << "frame " << f;
    EXPECT_TRUE(cache.serving());
    EXPECT_EQ(cache.textureBytes(), 4ul * 320 * 240);
}

} // namespace
