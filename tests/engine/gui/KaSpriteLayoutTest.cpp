/*
 * Tests for the sprite layout. A sprite takes its size from each picture it loads until a size is
 * set. It skips a path it already shows, takes only the ratio when it is percent-sized, and passes
 * the colour it inherits to its surface. It draws at its pixel rectangle. Two helpers write PNG
 * files into a temporary directory, and the fixture clears deferred deletions before it destroys
 * the main window. The last tests cover pictures that wait to be read until first shown: a hidden
 * panel makes no texture, and the first draw reads the file again, takes a new size or prints why
 * nothing shows.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KaResourceManager.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/maths/KaVector2f32.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Four quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right (as the picture is seen).
std::string quadrantPng(unsigned int width, unsigned int height)
{
    // Row-major RGB, three bytes per texel; the size is computed in size_t so the product of width
    // and height is not formed in unsigned int.
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
    for (unsigned int r = 0; r < height; ++r) {
        for (unsigned int x = 0; x < width; ++x) {
            // With an odd height the middle row falls in the bottom half: for height 5, rows 0 and
            // 1 are the top.
            const bool top = r < height / 2;
            const bool left = x < width / 2;
            unsigned char* p = &rows[(static_cast<size_t>(r) * width + x) * 3];
            // Red is on at top-left and bottom-right, green on the right half and blue on the
            // bottom half. So top-left is (255,0,0), top-right (0,255,0), bottom-left (0,0,255)
            // and bottom-right (255,255,255).
            p[0] = (top && left) || (!top && !left) ? 255 : 0;
            p[1] = !left ? 255 : 0;
            p[2] = (!top) ? 255 : 0;
        }
    }
    const KaPngFileLayout layout = { width, height, PNG_COLOR_TYPE_RGB, 8, false };
    return KaWritePng(layout, rows);
}

// A panel's picture with clear margins around a shape whose colour and
// alpha vary from texel to texel (RGBA), or an opaque gradient (RGB).
std::string panelPng(unsigned int width, unsigned int height, bool alpha)
{
    const unsigned int channels = alpha ? 4 : 3;
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * channels);
    for (unsigned int r = 0; r < height; ++r) {
        for (unsigned int x = 0; x < width; ++x) {
            unsigned char* p = &rows[(static_cast<size_t>(r) * width + x) * channels];
            // Red ramps with the column and green with the row; the blue value wraps through the
            // cast, e.g. x+r=40 gives 280, stored as 24.
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(r * 255 / height);
            p[2] = static_cast<unsigned char>((x + r) * 7);
            if (alpha) {
                // For 90x52 the opaque shape covers columns 18..67 and rows 8..34 (90/5=18,
                // 90-22=68, 52/6=8, 52-17=35).
                const bool inside = x >= width / 5 && x < width - width / 4 && r >= height / 6 && r < height - height / 3;
                // Alpha inside runs from 40 to 255 (40 plus 0..215). Outside it is 0, so the
                // margins are fully clear.
                p[3] = inside ? static_cast<unsigned char>(40 + (x * 3 + r * 5) % 216) : 0;
            }
        }
    }
    const KaPngFileLayout layout = { width, height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, false };
    return KaWritePng(layout, rows);
}

class KaSpriteLayoutTest : public KaGLRendererTest {
protected:
    // Pending deferred deletions run while the window still exists; the window is destroyed next,
    // and the base teardown runs last.
    void TearDown() override
    {
        KaObject::deleteNow();
        mainWindow.destroy();
        KaGLRendererTest::TearDown();
    }
    // Writing an existing name overwrites that file, which TheSamePathIsNotLoadedTwice relies on
    // to change a picture under the same path.
    KaPath picture(const std::string& name, unsigned int width, unsigned int height)
    {
        mDir.write(name, quadrantPng(width, height));
        return KaPath(mDir.file(name).c_str());
    }

    KaTempDir mDir;
};

TEST_F(KaSpriteLayoutTest, LoadingAdoptsThePictureSizeUntilASizeIsGiven)
{
    KaSpriteLayout sprite;
    EXPECT_TRUE(sprite.load(picture("wide.png", 64, 32)));
    EXPECT_EQ(sprite.xSize(), 64.0f);
    EXPECT_EQ(sprite.ySize(), 32.0f);
    // The ratio is width over height: 64/32 = 2.
    EXPECT_EQ(sprite.ratio(), 2.0f);
    // The surface's y scale is the picture height negated: -32 for this 64x32 picture.
    EXPECT_EQ(sprite.surface().scale().y, -32.0f);

    // A later picture is adopted too, until setSize is called.
    EXPECT_TRUE(sprite.load(picture("tall.png", 16, 32)));
    EXPECT_EQ(sprite.xSize(), 16.0f);
    // Once a size is set, later loads keep it. The ratio still follows each picture: 0.5 for the
    // 16x32 one, then 2 again for 64x32.
    sprite.setSize(KaVector3f32(10, 10, 0));
    EXPECT_TRUE(sprite.load(picture("wide2.png", 64, 32)));
    EXPECT_EQ(sprite.xSize(), 10.0f);
    EXPECT_EQ(sprite.ySize(), 10.0f);
    EXPECT_EQ(sprite.ratio(), 2.0f);

    // A missing file: still true, picture gone, size and ratio kept.
    {
        // Captures stdout so the missing-file message is not printed.
        KaCaptureStdout quiet;
        EXPECT_TRUE(sprite.load(KaPath(mDir.file("missing.png").c_str())));
    }
    EXPECT_FALSE(sprite.surface().isLoaded());
    EXPECT_EQ(sprite.xSize(), 10.0f);
    EXPECT_EQ(sprite.ratio(), 2.0f);
}

TEST_F(KaSpriteLayoutTest, TheSamePathIsNotLoadedTwice)
{
    KaSpriteLayout sprite;
    const KaPath path = picture("same.png", 64, 32);
    sprite.load(path);
    // The file changes on disk: the sprite already showing it keeps it.
    picture("same.png", 8, 8);
    // The path has not changed, so nothing is read and the width stays 64.
    sprite.load(path);
    EXPECT_EQ(sprite.xSize(), 64.0f);
    // Once unloaded, the path is read again.
    sprite.unload();
    sprite.load(path);
    EXPECT_EQ(sprite.xSize(), 8.0f);
}

TEST_F(KaSpriteLayoutTest, PercentSpriteTakesTheRatioNotTheSize)
{
    KaLayout parent;
    parent.setSize(KaVector3f32(200, 200, 0));
    KaSpriteLayout sprite;
    sprite.setSizeType(KaILayout::Percent);
    sprite.setSize(KaVector3f32(1, 1, 0));
    sprite.setRatioMode(KaILayout::LetterBox);
    parent.addChild(&sprite);
    sprite.load(picture("wide.png", 64, 32));
    // 100% of the 200x200 parent, letterboxed to ratio 2: 200 wide and 200/2 = 100 high.
    EXPECT_EQ(sprite.xSize(), 200.0f);
    EXPECT_EQ(sprite.ySize(), 100.0f);
    parent.removeChild(&sprite);
}

TEST_F(KaSpriteLayoutTest, SurfaceShowsTheWorldColour)
{
    KaLayout parent;
    KaSpriteLayout sprite;
    parent.addChild(&sprite);
    parent.setColor(KaColor(255, 0, 255, 255));
    EXPECT_EQ(sprite.surface().color(), KaColor(255, 0, 255, 255));
    sprite.setColor(KaColor(255, 255, 255, 128));
    // The colours multiply channel by channel: the parent's (255,0,255,255) times
    // (255,255,255,128) gives (255,0,255,128).
    EXPECT_EQ(sprite.surface().color(), KaColor(255, 0, 255, 128));
    // Without inheritance the sprite's own colour reaches the surface unchanged.
    sprite.setColorInheritance(false);
    sprite.setColor(KaColor(10, 20, 30, 40));
    EXPECT_EQ(sprite.surface().color(), KaColor(10, 20, 30, 40));
    parent.removeChild(&sprite);
}

TEST_F(KaSpriteLayoutTest, ShowsItsPictureAtItsPixelRectangle)
{
    KaMainWindow* window = mainWindow.get();
    window->setSize(KaVector3f32(256, 256, 0));
    ASSERT_TRUE(window->create());
    KaSpriteLayout* sprite = new KaSpriteLayout();
    sprite->load(picture("quad.png", 64, 32));
    // Top-left corner at window pixel (16, 8), y down.
    sprite->setPosition(KaVector3f32(16.0f / 256.0f, 8.0f / 256.0f, 0));
    // An anchor of zero makes the position the sprite's top-left corner.
    sprite->setAnchor(KaVector3f32(0, 0, 0));
    window->addChild(sprite);
    window->drawLayouts();

    // Rows counted up from the bottom: the picture spans columns 16..79 and
    // rows 216..247.
    const KaPixel red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 },
        white { 255, 255, 255, 255 }, none { 0, 0, 0, 0 };
    // Counted up from the bottom, the top edge is row 256-8-1 = 247 and the bottom is 247-31 =
    // 216. The columns run 16..79. Each probe sits two pixels inside a corner.
    EXPECT_EQ(pixel(18, 245), red);
    EXPECT_EQ(pixel(77, 245), green);
    EXPECT_EQ(pixel(18, 218), blue);
    EXPECT_EQ(pixel(77, 218), white);
    // These four probes lie just outside the left, right, top and bottom edges, where nothing was
    // drawn.
    EXPECT_EQ(pixel(14, 230), none);
    EXPECT_EQ(pixel(82, 230), none);
    EXPECT_EQ(pixel(40, 250), none);
    EXPECT_EQ(pixel(40, 213), none);

    // Dropped from the tree at the end of the frame.
    sprite->deleteLater();
    // deleteLater only queues the sprite; deleteNow destroys it, and destroying it removes it from
    // the window.
    KaObject::deleteNow();
    EXPECT_EQ(window->childCount(), 0u);
}

TEST_F(KaSpriteLayoutTest, PixelSpritesLandOnWholePixels)
{
    KaMainWindow* window = mainWindow.get();
    window->setSize(KaVector3f32(256, 256, 0));
    ASSERT_TRUE(window->create());
    struct Case {
        const char* name;
        KaILayout::CoordinatesType type;
        int firstLit, firstDark;
    } const cases[] = {
        // World x 10.7 (the window adds half a pixel to 10.2): snapped to 10,
        // a 4-pixel sprite covers columns 136..139.
        { "pixel size snapped", KaILayout::Pixel, 136, 140 },
        // A percent sprite of the same 4 pixels keeps its fraction: 137..140.
        { "percent size kept", KaILayout::Percent, 137, 141 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framebuffer is cleared for each case so the previous case's sprite does not show in
        // this one's probes.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        KaSpriteLayout sprite;
        sprite.load(picture("white.png", 4, 4));
        sprite.setSizeType(c.type);
        if (c.type == KaILayout::Percent)
            sprite.setSize(KaVector3f32(4.0f / 256.0f, 4.0f / 256.0f, 0));
        sprite.setPositionType(KaILayout::Pixel);
        sprite.setPosition(KaVector3f32(10.2f, 0.0f, 0));
        window->addChild(&sprite);
        window->drawLayouts();
        // The probes on row 127 check the alpha on both sides of each expected edge.
        EXPECT_EQ(pixel(c.firstLit - 1, 127).a, 0);
        EXPECT_NE(pixel(c.firstLit, 127).a, 0);
        EXPECT_NE(pixel(c.firstDark - 1, 127).a, 0);
        EXPECT_EQ(pixel(c.firstDark, 127).a, 0);
        // The sprite lives on the stack for one iteration, so it leaves the window before it is
        // destroyed.
        window->removeChild(&sprite);
    }
}

TEST_F(KaSpriteLayoutTest, AHiddenPanelMakesNoTextureUntilShownThenDrawsAsALoadDid)
{
    KaMainWindow* window = mainWindow.get();
    window->setSize(KaVector3f32(256, 256, 0));
    ASSERT_TRUE(window->create());
    struct Case {
        const char* name;
        bool alpha;
        KaILayout::CoordinatesType type;
    } const cases[] = {
        { "RGBA trimmed, pixel size from the header", true, KaILayout::Pixel },
        { "RGB opaque, pixel size from the header", false, KaILayout::Pixel },
        { "RGBA letterboxed by the header's ratio", true, KaILayout::Percent },
    };
    // Each case writes files under its own stem, so no case meets a picture or tiled texture that
    // an earlier case made for the same path.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = panelPng(90, 52, c.alpha);
        const std::string stem = std::to_string(index++);
        // The eager and lazy sprites read identical bytes from different paths, so the lazy one
        // cannot pick up tiles the eager one made.
        mDir.write(stem + "eager.png", bytes);
        mDir.write(stem + "lazy.png", bytes);
        const KaPath eagerPath(mDir.file(stem + "eager.png").c_str());
        const KaPath lazyPath(mDir.file(stem + "lazy.png").c_str());

        // The panel the sprite sits in: the window's size, the sprite at a
        // place of its own.
        auto place = [&](KaLayout& panel, KaSpriteLayout& sprite) {
            panel.setSizeType(KaILayout::Percent);
            panel.setSize(KaVector3f32(1, 1, 0));
            sprite.setSizeType(c.type);
            if (c.type == KaILayout::Percent) {
                sprite.setSize(KaVector3f32(0.6f, 0.6f, 0));
                sprite.setRatioMode(KaILayout::LetterBox);
            }
            sprite.setPosition(KaVector3f32(0.45f, 0.55f, 0));
            panel.addChild(&sprite);
            window->addChild(&panel);
        };
        // The layouts, then the transparent batch an RGBA picture goes to,
        // as the game's frame draws them.
        auto frame = [&]() {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            window->drawLayouts();
            renderer.get()->renderTransparentMeshes();
            return context().readPixels();
        };

        // What a sprite loading its picture at once shows.
        std::vector<unsigned char> expected;
        KaVector3f32 expectedSize;
        {
            KaLayout panel;
            KaSpriteLayout eager;
            // With loading when shown turned off, load reads the picture at once; its frame and
            // size are the reference.
            eager.surface().setLoadsWhenShown(false);
            eager.load(eagerPath);
            ASSERT_TRUE(eager.surface().isLoaded());
            place(panel, eager);
            expected = frame();
            expectedSize = eager.size();
            window->removeChild(&panel);
        }

        KaLayout panel;
        // The panel is hidden before the sprite enters it, so no frame ever shows the sprite.
        panel.setVisible(false);
        KaSpriteLayout sprite;
        sprite.load(lazyPath);
        place(panel, sprite);
        // Nothing is loaded yet, but the picture size read from the header (90x52) already gives
        // the sprite its size.
        EXPECT_EQ(sprite.size(), expectedSize) << "the header shapes the sprite";
        EXPECT_EQ(sprite.surface().pictureSize(), KaVector2s32(90, 52));
        // Three hidden frames must not trigger the read.
        for (int i = 0; i < 3; ++i)
            frame();
        EXPECT_TRUE(sprite.surface().waitsToShow());
        EXPECT_FALSE(sprite.surface().isLoaded());
        EXPECT_FALSE(sprite.surface().tiledTexture());
        // No tiled texture is registered under the path plus ".tt".
        EXPECT_EQ(resourceManager.get()->findResource<KaTiledTexture>(KaPath(lazyPath + ".tt")), nullptr);

        // A second sprite of the file, waiting too, takes the tiles the
        // first makes.
        KaSpriteLayout other;
        // This sprite is never placed in the window; it only waits for the tiles the first sprite
        // makes.
        other.load(lazyPath);
        EXPECT_TRUE(other.surface().waitsToShow());

        panel.setVisible(true);
        // One frame after showing must read the picture and draw exactly what the eager load drew.
        const std::vector<unsigned char> shown = frame();
        EXPECT_TRUE(sprite.surface().isLoaded());
        EXPECT_FALSE(sprite.surface().waitsToShow());
        EXPECT_EQ(sprite.size(), expectedSize);
        ASSERT_EQ(shown.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            differing += shown[i] != expected[i];
        EXPECT_EQ(differing, 0u) << "bytes differing from the picture loaded at once";
        // Something was drawn at all.
        EXPECT_NE(shown, std::vector<unsigned char>(shown.size(), 0));

        // Showing the second sprite takes the very texture the first made; it is the same pointer,
        // not a new load.
        EXPECT_TRUE(other.surface().showPicture());
        EXPECT_EQ(other.surface().tiledTexture(), sprite.surface().tiledTexture());
        // The panel and sprites are stack objects, so the panel leaves the window before the
        // iteration ends.
        window->removeChild(&panel);
    }
}

TEST_F(KaSpriteLayoutTest, APictureWaitingToShowIsReadAgainWhenFirstDrawn)
{
    KaMainWindow* window = mainWindow.get();
    window->setSize(KaVector3f32(256, 256, 0));
    ASSERT_TRUE(window->create());
    // A 40x20 RGBA picture; every case starts from it, so the sprite's size at load time is always
    // 40x20.
    const std::string good = panelPng(40, 20, true);
    struct Case {
        const char* name;
        // What the file holds by the first draw; empty: removed.
        std::string later;
        bool shows;
        KaVector2f32 size;
        const char* message;
    } const cases[] = {
        { "unchanged", good, true, KaVector2f32(40, 20), "" },
        { "replaced by another size: taken as a new load", panelPng(16, 48, false), true, KaVector2f32(16, 48),
            "" },
        { "removed: its message, nothing shown", std::string(), false, KaVector2f32(40, 20), "doesn't exist" },
        { "cut short after its header", good.substr(0, good.size() / 2), false, KaVector2f32(40, 20),
            "png error" },
        { "replaced by a picture of no format shown: its message, nothing shown",
            KaWritePng(KaPngFileLayout { 40, 20, PNG_COLOR_TYPE_GRAY, 8, false }), false, KaVector2f32(40, 20),
            "KaTiledSurface::load: Wrong image format on file " },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "later" + std::to_string(index++) + ".png";
        mDir.write(name, good);
        const KaPath path(mDir.file(name).c_str());
        KaSpriteLayout sprite;
        sprite.load(path);
        ASSERT_TRUE(sprite.surface().waitsToShow());
        EXPECT_EQ(KaVector2f32(sprite.xSize(), sprite.ySize()), KaVector2f32(40, 20));
        // An empty later picture means the file is deleted before the first draw.
        if (c.later.empty())
            std::remove(mDir.file(name).c_str());
        else
            mDir.write(name, c.later);

        // The sprite joins the window only after the file has changed, so its first draw reads the
        // new contents.
        window->addChild(&sprite);
        std::string console;
        {
            KaCaptureStdout capture;
            window->drawLayouts();
            console = capture.text();
        }
        // After one draw the sprite stops waiting, whether the read succeeded or failed.
        EXPECT_FALSE(sprite.surface().waitsToShow());
        EXPECT_EQ(sprite.surface().isLoaded(), c.shows);
        // When the read fails, the size keeps the 40x20 from the first header; a valid 16x48
        // picture is taken as a new load.
        EXPECT_EQ(KaVector2f32(sprite.xSize(), sprite.ySize()), c.size);
        // For the cases that show, the expected message is empty; find returns 0 for an empty
        // string, so the check passes.
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        // Drawn again, nothing more is read or said.
        {
            // A second draw prints nothing, so a failed read is not tried again each frame.
            KaCaptureStdout capture;
            window->drawLayouts();
            EXPECT_EQ(capture.text(), "");
        }
        window->removeChild(&sprite);
    }
}

}
