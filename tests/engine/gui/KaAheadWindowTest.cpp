#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaCodecFixtures.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/engine/scene/KaDecodeAheadFixture.h"
#include "tests/support/KaTestSupport.h"

// A scene's painted states decoded while its background, decoded ahead on a
// thread of its own, is waited for (KaTiledSurface::AheadWindow), and the
// sprites showing them.

namespace {

class KaAheadWindowTest : public KaDecodeAheadFixture { };

// The tiles of two surfaces, but for their names.
void expectSameTiles(const KaTiledSurface& expected, const KaTiledSurface& actual, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(expected.isLoaded());
    ASSERT_TRUE(actual.isLoaded());
    KaExpectSameTiles(*expected.tiledTexture(), *actual.tiledTexture(), false);
}

// A background whose decode takes a while even optimised: noise does not
// compress.
KaTestPicture noisyBackground(unsigned int seed)
{
    std::mt19937 random(seed);
    KaTestPicture picture = KaMakeTestPicture(1400, 1000, RGB888);
    for (unsigned char& byte : picture.pixels)
        byte = static_cast<unsigned char>(random());
    return picture;
}

// A painted state: clear but for a patch near a corner.
KaTestPicture paintedState(unsigned int width, unsigned int height, unsigned int seed)
{
    KaTestPicture picture = KaMakeTestPicture(width, height, RGBA8888, seed);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            if (x < width / 8 || x > width / 3 || y < height / 2 || y > height / 2 + height / 5)
                std::memset(picture.pixels.data() + (static_cast<size_t>(y) * width + x) * 4, 0, 4);
    return picture;
}

} // namespace

// The background waits for its thread, the first state after it decodes its
// rows and waits, and the next picture finishes both first: each shows what
// a plain load of the same file shows, texel for texel, and a sprite takes
// the background's size once it is there.
TEST_F(KaAheadWindowTest, InAWindowTheNextStateDecodesWhileTheBackgroundWaits)
{
    const std::string background = KaWritePng(noisyBackground(1));
    const std::string state = KaWritePng(paintedState(640, 480, 2));
    const std::string other = KaWritePng(paintedState(300, 200, 3));
    const std::string backgroundPath = write("background.png", background);
    const std::string statePath = write("state.png", state);
    const std::string otherPath = write("other.png", other);
    KaSpriteLayout backgroundSprite;
    backgroundSprite.setSizeType(KaILayout::Pixel);
    const float unshaped = backgroundSprite.size().x;
    KaSpriteLayout stateSprite;
    KaIntrusivePtr<KaTiledSurface> otherSurface(new KaTiledSurface());
    {
        KaCaptureStdout console;
        KaTiledSurface::AheadWindow window;
        ASSERT_TRUE(KaDecodeAhead::start(KaPath(backgroundPath.c_str())));
        if (!KaDecodeAhead::decoding(KaPath(backgroundPath.c_str())))
            GTEST_SKIP() << "the background's decode ended before its load";
        backgroundSprite.load(KaPath(backgroundPath.c_str()));
        ASSERT_TRUE(backgroundSprite.surface().waitsAhead());
        EXPECT_FALSE(backgroundSprite.surface().isLoaded());
        EXPECT_EQ(unshaped, backgroundSprite.size().x) << "shaped by a picture not there yet";

        stateSprite.load(KaPath(statePath.c_str()));
        EXPECT_TRUE(stateSprite.surface().waitsAhead()) << "the state did not wait for the background";
        EXPECT_FALSE(stateSprite.surface().isLoaded()) << "the state went up before the background";

        ASSERT_TRUE(otherSurface->load(KaPath(otherPath.c_str())));
        EXPECT_FALSE(backgroundSprite.surface().waitsAhead());
        EXPECT_FALSE(stateSprite.surface().waitsAhead());
        EXPECT_TRUE(backgroundSprite.surface().isLoaded());
        EXPECT_TRUE(stateSprite.surface().isLoaded());
        EXPECT_TRUE(otherSurface->isLoaded());
        EXPECT_EQ(0u, KaDecodeAhead::pending());
        EXPECT_TRUE(backgroundSprite.finishAhead());
        EXPECT_TRUE(stateSprite.finishAhead());
        EXPECT_FALSE(backgroundSprite.finishAhead()) << "shaped twice";
        EXPECT_EQ("", console.text());
    }
    EXPECT_EQ(1400.0f, backgroundSprite.size().x);
    EXPECT_EQ(1000.0f, backgroundSprite.size().y);

    const struct {
        const char* name;
        const std::string& bytes;
        const KaTiledSurface& loaded;
    } pictures[] = {
        { "background", background, backgroundSprite.surface() },
        { "state", state, stateSprite.surface() },
        { "other", other, *otherSurface },
    };
    for (const auto& picture : pictures) {
        KaTiledSurface plain;
        const std::string copy = write(std::string("plain-") + picture.name + ".png", picture.bytes);
        ASSERT_TRUE(plain.load(KaPath(copy.c_str())));
        expectSameTiles(plain, picture.loaded, picture.name);
    }
}

// What waits when the window closes is finished then; a surface unloaded or
// destroyed while it waits is simply dropped, and one drawn while it waits
// is finished first.
TEST_F(KaAheadWindowTest, WhatWaitsIsFinishedByTheWindowsEndOrADrawAndDroppedByAnUnload)
{
    const std::string background = write("background.png", KaWritePng(noisyBackground(4)));
    const std::string state = write("state.png", KaWritePng(paintedState(400, 300, 5)));
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        KaDecodeAhead::clear();
        KaIntrusivePtr<KaTiledSurface> first(new KaTiledSurface());
        KaIntrusivePtr<KaTiledSurface> second(new KaTiledSurface());
        {
            KaTiledSurface::AheadWindow outer;
            {
                KaTiledSurface::AheadWindow inner;
                ASSERT_TRUE(KaDecodeAhead::start(KaPath(background.c_str())));
                if (!KaDecodeAhead::decoding(KaPath(background.c_str())))
                    GTEST_SKIP() << "the background's decode ended before its load";
                ASSERT_TRUE(first->load(KaPath(background.c_str())));
                ASSERT_TRUE(first->waitsAhead());
                ASSERT_TRUE(second->load(KaPath(state.c_str())));
                ASSERT_TRUE(second->waitsAhead());
                if (way == 0) {
                    second = nullptr;
                } else if (way == 1) {
                    second->unload();
                    EXPECT_FALSE(second->waitsAhead());
                } else {
                    first->draw();
                    EXPECT_FALSE(first->waitsAhead());
                    EXPECT_TRUE(first->isLoaded());
                }
            }
            if (way != 2) {
                EXPECT_TRUE(first->waitsAhead()) << "an inner window's end finished it";
            }
        }
        EXPECT_FALSE(first->waitsAhead());
        EXPECT_TRUE(first->isLoaded());
        if (second) {
            EXPECT_EQ(way == 2, second->isLoaded());
        }
        EXPECT_EQ(0u, KaDecodeAhead::pending());
    }
}

// A background that fails on its thread (cut short near its end) is decoded
// again when it finishes: the plain load's messages then, and an empty
// surface and sprite, as after a plain load that fails.
TEST_F(KaAheadWindowTest, AWaitedForPictureThatFailsSaysSoWhenItFinishes)
{
    const std::string whole = KaWritePng(noisyBackground(6));
    const std::string cut = whole.substr(0, whole.size() - 4096);
    const std::string path = write("cut.png", cut);
    const std::string copy = write("plain.png", cut);
    const KaSurfaceLoad plain = KaLoadSurface(copy);
    ASSERT_FALSE(plain.loaded);
    ASSERT_NE("", plain.console);

    KaSpriteLayout sprite;
    sprite.setSizeType(KaILayout::Pixel);
    const float unshaped = sprite.size().x;
    std::string said;
    {
        KaTiledSurface::AheadWindow window;
        {
            KaCaptureStdout console;
            ASSERT_TRUE(KaDecodeAhead::start(KaPath(path.c_str())));
            if (!KaDecodeAhead::decoding(KaPath(path.c_str())))
                GTEST_SKIP() << "the decode ended before the load";
            sprite.load(KaPath(path.c_str()));
            ASSERT_TRUE(sprite.surface().waitsAhead());
            EXPECT_EQ("", console.text()) << "said before it finished";
        }
        KaCaptureStdout console;
        EXPECT_FALSE(sprite.finishAhead());
        said = console.text();
    }
    std::string expected = plain.console;
    for (size_t at = expected.find("plain.png"); at != std::string::npos; at = expected.find("plain.png"))
        expected.replace(at, 9, "cut.png");
    EXPECT_EQ(expected, said);
    EXPECT_FALSE(sprite.surface().isLoaded());
    EXPECT_FALSE(sprite.surface().waitsAhead());
    EXPECT_EQ(unshaped, sprite.size().x);
    EXPECT_EQ(0u, KaDecodeAhead::pending());
}
