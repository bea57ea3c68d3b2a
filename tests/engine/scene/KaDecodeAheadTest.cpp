#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaCodecFixtures.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/engine/scene/KaDecodeAheadFixture.h"
#include "tests/engine/scene/KaDecodedPicture.h"
#include "tests/support/KaTestSupport.h"

namespace {

// How many of the process's file descriptors are open on the file.
int openCount(const std::string& path)
{
    int count = 0;
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == file)
            ++count;
    }
    return count;
}

class KaDecodeAheadTest : public KaDecodeAheadFixture { };

} // namespace

// Pictures of random sizes and both formats, all started before the first is
// taken, so that their threads decode side by side.
TEST_F(KaDecodeAheadTest, RandomPicturesDecodeAheadAsThePlainDecodeDoes)
{
    std::mt19937 random(52);
    std::uniform_int_distribution<unsigned int> side(1, 300);
    std::vector<std::string> paths;
    for (int i = 0; i < 24; ++i) {
        const KaImageFormat format = random() % 2 ? RGBA8888 : RGB888;
        KaTestPicture picture = KaMakeTestPicture(side(random), side(random), format);
        for (unsigned char& byte : picture.pixels)
            byte = static_cast<unsigned char>(random());
        paths.push_back(write("random" + std::to_string(i) + ".png", KaWritePng(picture)));
    }
    {
        KaCaptureStdout console;
        for (const std::string& path : paths)
            EXPECT_TRUE(KaDecodeAhead::start(KaPath(path.c_str()))) << path;
        EXPECT_EQ("", console.text());
    }
    EXPECT_EQ(paths.size(), KaDecodeAhead::pending());
    for (const std::string& path : paths) {
        const KaDecodedPicture ahead = KaDescribePicture(KaDecodeAhead::take(KaPath(path.c_str())));
        KaExpectSamePicture(KaPlainDecode(path), ahead, path);
    }
    EXPECT_EQ(0u, KaDecodeAhead::pending());
}

// A damaged file decodes to nothing ahead, and the surface's own load then
// says and answers what it says and answers without any decode ahead: for
// every cut of a file short of its end, and for bytes flipped here and there.
TEST_F(KaDecodeAheadTest, ADamagedFileIsRefusedWithTheMessagesOfThePlainLoad)
{
    const std::string whole = KaWritePng(KaMakeTestPicture(23, 17, RGBA8888, 5));
    std::vector<std::string> damaged;
    for (size_t length = 0; length < whole.size(); ++length)
        damaged.push_back(whole.substr(0, length));
    std::mt19937 random(52);
    for (int i = 0; i < 40; ++i) {
        std::string bytes = whole;
        bytes[8 + random() % (bytes.size() - 8)] ^= static_cast<char>(1 + random() % 255);
        damaged.push_back(bytes);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        // Each case under names of its own: a picture loaded is shared by
        // its path.
        const std::string plainPath = write("plain" + std::to_string(i) + ".png", damaged[i]);
        const std::string aheadPath = write("ahead" + std::to_string(i) + ".png", damaged[i]);
        const KaSurfaceLoad plain = KaLoadSurface(plainPath);
        {
            KaCaptureStdout console;
            KaDecodeAhead::start(KaPath(aheadPath.c_str()));
            EXPECT_EQ("", console.text()) << "case " << i;
        }
        const KaSurfaceLoad ahead = KaLoadSurface(aheadPath);
        EXPECT_EQ(0u, KaDecodeAhead::pending()) << "case " << i;
        std::string expected = plain.console;
        for (size_t at = expected.find(plainPath); at != std::string::npos; at = expected.find(plainPath, at))
            expected.replace(at, plainPath.size(), aheadPath);
        EXPECT_EQ(plain.loaded, ahead.loaded) << "case " << i;
        EXPECT_EQ(expected, ahead.console) << "case " << i;
        EXPECT_EQ(plain.width, ahead.width) << "case " << i;
        EXPECT_EQ(plain.height, ahead.height) << "case " << i;
    }
}

TEST_F(KaDecodeAheadTest, WhatCannotBeDecodedAheadIsNotStartedAndSaysNothing)
{
    const std::string picture = write("picture.png", KaWritePng(KaMakeTestPicture(8, 8, RGB888)));
    // Refused before any thread starts: only PNG files that open are
    // decoded ahead.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        { "text.txt", "not a picture" },
        { "picture.tga", std::string(18, '\0') },
    };
    // Read on the picture's thread: started, yet nothing to take.
    const struct {
        const char* name;
        std::string bytes;
    } nothingToTake[] = {
        { "empty.png", "" },
        { "header.png", KaPngHeaderOnly(1u << 20, 1u << 20, 8, PNG_COLOR_TYPE_RGB) },
        { "grey.png", KaWritePng(KaPngFileLayout { 8, 8, PNG_COLOR_TYPE_GRAY, 8, false }) },
    };
    KaCaptureStdout console;
    for (const auto& c : refused)
        EXPECT_FALSE(KaDecodeAhead::start(KaPath(write(c.name, c.bytes).c_str()))) << c.name;
    EXPECT_FALSE(KaDecodeAhead::start(KaPath(mDir.file("missing.png").c_str())));
    EXPECT_EQ(0u, KaDecodeAhead::pending());
    for (const auto& c : nothingToTake) {
        const std::string path = write(c.name, c.bytes);
        EXPECT_TRUE(KaDecodeAhead::start(KaPath(path.c_str()))) << c.name;
        EXPECT_FALSE(KaDecodeAhead::take(KaPath(path.c_str()))) << c.name;
    }
    EXPECT_EQ(0u, KaDecodeAhead::pending());

    EXPECT_TRUE(KaDecodeAhead::start(KaPath(picture.c_str())));
    EXPECT_FALSE(KaDecodeAhead::start(KaPath(picture.c_str())));
    EXPECT_EQ(1u, KaDecodeAhead::pending());
    EXPECT_FALSE(KaDecodeAhead::take(KaPath(mDir.file("other.png").c_str())));
    EXPECT_TRUE(KaDecodeAhead::take(KaPath(picture.c_str())));
    // Handed over once.
    EXPECT_FALSE(KaDecodeAhead::take(KaPath(picture.c_str())));

    EXPECT_TRUE(KaDecodeAhead::start(KaPath(picture.c_str())));
    KaDecodeAhead::clear();
    EXPECT_EQ(0u, KaDecodeAhead::pending());
    EXPECT_FALSE(KaDecodeAhead::take(KaPath(picture.c_str())));
    EXPECT_EQ("", console.text());
}

// The surface takes the picture decoded ahead only while the file still has
// the header it was decoded from; shown either way, it is the file's.
TEST_F(KaDecodeAheadTest, ASurfaceShowsTheFileAsItIsWhenItLoads)
{
    const std::string path = write("changing.png", KaWritePng(KaMakeTestPicture(30, 20, RGB888)));
    ASSERT_TRUE(KaDecodeAhead::start(KaPath(path.c_str())));
    write("changing.png", KaWritePng(KaMakeTestPicture(50, 10, RGBA8888)));
    const KaSurfaceLoad changed = KaLoadSurface(path);
    EXPECT_TRUE(changed.loaded);
    EXPECT_EQ("", changed.console);
    EXPECT_EQ(50u, changed.width);
    EXPECT_EQ(10u, changed.height);
    EXPECT_EQ(0u, KaDecodeAhead::pending());

    // Taken, the picture leaves its file closed, as a decode does.
    const std::string same = write("same.png", KaWritePng(KaMakeTestPicture(30, 20, RGB888)));
    ASSERT_TRUE(KaDecodeAhead::start(KaPath(same.c_str())));
    KaIntrusivePtr<KaTiledSurface> surface(new KaTiledSurface());
    ASSERT_TRUE(surface->load(KaPath(same.c_str())));
    EXPECT_EQ(0u, KaDecodeAhead::pending());
    EXPECT_EQ(30, surface->tiledTexture()->pictureSize().x);
    EXPECT_EQ(0, openCount(same));
    EXPECT_EQ(30u, surface->codec()->width());
    EXPECT_EQ(20u, surface->codec()->height());
}

// The start-up starts its first picture on the thread that prepares the game
// beside the window's opening, and the splash takes it on the main thread
// once that thread has been joined: the same picture as the plain decode.
TEST_F(KaDecodeAheadTest, APictureStartedOnAnotherThreadIsTakenOnTheMainOne)
{
    std::mt19937 random(7);
    KaTestPicture picture = KaMakeTestPicture(200, 120, RGBA8888);
    for (unsigned char& byte : picture.pixels)
        byte = static_cast<unsigned char>(random());
    const std::string path = write("splash.png", KaWritePng(picture));
    bool started = false;
    std::thread preparing([&] { started = KaDecodeAhead::start(KaPath(path.c_str())); });
    preparing.join();
    ASSERT_TRUE(started);
    KaExpectSamePicture(KaPlainDecode(path), KaDescribePicture(KaDecodeAhead::take(KaPath(path.c_str()))), path);
}

// A surface that keys a colour out decodes with the key: it never takes a
// picture decoded without it, which stays for a plain surface of the file.
TEST_F(KaDecodeAheadTest, AColourKeyedSurfaceDecodesItsOwn)
{
    const std::string path = write("keyed.png", KaWritePng(KaMakeTestPicture(30, 20, RGB888)));
    ASSERT_TRUE(KaDecodeAhead::start(KaPath(path.c_str())));
    KaIntrusivePtr<KaTiledSurface> keyed(new KaTiledSurface());
    keyed->setColorKeyActivated(true);
    ASSERT_TRUE(keyed->load(KaPath(path.c_str())));
    EXPECT_EQ(1u, KaDecodeAhead::pending()) << "a colour-keyed load decodes its own";
    keyed = nullptr;
    KaIntrusivePtr<KaTiledSurface> plain(new KaTiledSurface());
    ASSERT_TRUE(plain->load(KaPath(path.c_str())));
    EXPECT_EQ(0u, KaDecodeAhead::pending());
}
