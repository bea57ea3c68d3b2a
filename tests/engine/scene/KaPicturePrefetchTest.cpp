#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/core/KaResourceManager.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"
#include "engine/scene/KaPicturePrefetch.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tests/support/KaTestSupport.h"

namespace {

// A PNG of random pixels in the given layout.
std::string randomPng(const KaPngFileLayout& layout, std::mt19937& random)
{
    std::vector<unsigned char> rows(KaPngRowBytes(layout) * layout.height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (unsigned char& value : rows)
        value = static_cast<unsigned char>(byte(random));
    return KaWritePng(layout, rows);
}

// What KaTiledSurface::load decodes on the main thread, without a picture
// decoded ahead.
KaIntrusivePtr<KaImage> plainDecode(const KaPath& path)
{
    std::unique_ptr<KaIVideoCodec> codec(core.get()->createVideoCodec(path));
    if (!codec || !codec->load(path))
        return KaIntrusivePtr<KaImage>();
    return KaTiledSurface::decodeFrame(*codec, codec->imageFormat(), 0);
}

void expectSameImage(const KaImage& expected, const KaImage& actual, const std::string& what)
{
    ASSERT_EQ(expected.format(), actual.format()) << what;
    ASSERT_EQ(expected.width(), actual.width()) << what;
    ASSERT_EQ(expected.height(), actual.height()) << what;
    ASSERT_EQ(expected.bufferWidth(), actual.bufferWidth()) << what;
    ASSERT_EQ(expected.bufferHeight(), actual.bufferHeight()) << what;
    EXPECT_EQ(expected.flipped(), actual.flipped()) << what;
    EXPECT_EQ(expected.leftBorder(), actual.leftBorder()) << what;
    EXPECT_EQ(expected.topBorder(), actual.topBorder()) << what;
    ASSERT_EQ(expected.bufferSize(), actual.bufferSize()) << what;
    EXPECT_EQ(0, std::memcmp(expected.buffer(), actual.buffer(), expected.bufferSize())) << what;
}

class KaPicturePrefetchTest : public KaGLRendererTest {
protected:
    void TearDown() override
    {
        KaPicturePrefetch::clear();
        KaGLRendererTest::TearDown();
    }

    KaPath write(const std::string& name, const std::string& bytes)
    {
        mDir.write(name, bytes);
        return KaPath(mDir.file(name).c_str());
    }

    // Decodes path on a thread of its own, as the start-up does.
    static bool decodeOnAWorker(const KaPath& path)
    {
        bool decoded = false;
        std::thread worker([&] { decoded = KaPicturePrefetch::decode(path); });
        worker.join();
        return decoded;
    }

    std::vector<unsigned char> drawn(KaTiledSurface& surface, unsigned int width, unsigned int height)
    {
        surface.setScale(KaVector3f32(static_cast<float>(width), static_cast<float>(height), 1.0f));
        surface.setPosition(KaVector3f32(static_cast<float>(width) / 2, static_cast<float>(height) / 2, 0.0f));
        KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(width, height);
        KaTestDrawFrame(*camera, KaColor(255, 0, 255, 255), [&]() { surface.draw(); });
        return context().readPixels();
    }

    KaTempDir mDir;
};

} // namespace

// Pictures of every kind the codec reads, at random sizes (odd ones and
// ones past a texture's tile among them): what the worker kept is, byte for
// byte, what the main thread would have decoded.
TEST_F(KaPicturePrefetchTest, APictureDecodedOnAWorkerEqualsThePlainDecode)
{
    std::mt19937 random(52);
    // The engine reads 8-bit RGB and RGBA; every fourth picture is of a kind
    // it refuses (grey, 16 bits a channel, interlaced), refused alike.
    const KaPngFileLayout refused[] = { { 0, 0, PNG_COLOR_TYPE_GRAY, 8, false },
        { 0, 0, PNG_COLOR_TYPE_RGB, 16, false }, { 0, 0, PNG_COLOR_TYPE_RGB_ALPHA, 8, true } };
    std::uniform_int_distribution<unsigned int> side(1, 300);
    int decodedCount = 0;
    for (int round = 0; round < 24; ++round) {
        KaPngFileLayout layout = round % 4 == 3 ? refused[(round / 4) % 3]
                                                : KaPngFileLayout { 0, 0, round % 2 ? PNG_COLOR_TYPE_RGB_ALPHA
                                                                                    : PNG_COLOR_TYPE_RGB, 8, false };
        layout.width = round == 0 ? 2100u : side(random);
        layout.height = side(random);
        const std::string what = "round " + std::to_string(round) + ": " + std::to_string(layout.width) + "x"
            + std::to_string(layout.height) + " type " + std::to_string(layout.colourType);
        const KaPath path = write("picture" + std::to_string(round) + ".png", randomPng(layout, random));
        bool decoded = false;
        std::string said;
        {
            KaCaptureStdout console;
            decoded = decodeOnAWorker(path);
            said = console.text();
        }
        EXPECT_EQ(said, "") << what;
        KaIntrusivePtr<KaImage> expected;
        {
            KaCaptureStdout console;
            expected = plainDecode(path);
        }
        // The kinds the engine does not read are refused alike.
        ASSERT_EQ(decoded, static_cast<bool>(expected)) << what;
        if (!decoded)
            continue;
        ++decodedCount;
        std::unique_ptr<KaIVideoCodec> codec(core.get()->createVideoCodec(path));
        ASSERT_TRUE(codec && codec->load(path)) << what;
        const KaIntrusivePtr<KaImage> kept = KaPicturePrefetch::take(path, *codec);
        ASSERT_TRUE(kept) << what;
        expectSameImage(*expected, *kept, what);
        EXPECT_FALSE(KaPicturePrefetch::holds()) << "handed over once: " << what;
        EXPECT_FALSE(KaPicturePrefetch::take(path, *codec)) << what;
    }
    EXPECT_EQ(decodedCount, 18);
}

// The surface that loads the picture takes it, and shows what a surface that
// decoded it itself shows.
TEST_F(KaPicturePrefetchTest, ASurfaceTakesTheKeptPictureAndShowsTheSame)
{
    std::mt19937 random(7);
    const KaPngFileLayout layout = { 97, 61, PNG_COLOR_TYPE_RGB_ALPHA, 8, false };
    const std::string bytes = randomPng(layout, random);
    const KaPath ahead = write("ahead.png", bytes);
    const KaPath plain = write("plain.png", bytes);
    ASSERT_TRUE(decodeOnAWorker(ahead));

    KaTiledSurface taken;
    ASSERT_TRUE(taken.load(ahead));
    EXPECT_FALSE(KaPicturePrefetch::holds());
    KaTiledSurface decoded;
    ASSERT_TRUE(decoded.load(plain));
    ASSERT_TRUE(context().resize(layout.width, layout.height));
    const std::vector<unsigned char> expected = drawn(decoded, layout.width, layout.height);
    EXPECT_EQ(drawn(taken, layout.width, layout.height), expected);
}

// A kept picture goes to its own file only: not to another path, not to a
// file that changed size since, not to a surface that keys a colour out (its
// codec decodes with the key); clear() drops it.
TEST_F(KaPicturePrefetchTest, AKeptPictureGoesOnlyToItsOwnFile)
{
    std::mt19937 random(3);
    const KaPngFileLayout layout = { 40, 30, PNG_COLOR_TYPE_RGB, 8, false };
    const std::string bytes = randomPng(layout, random);
    const KaPath kept = write("kept.png", bytes);
    const KaPath other = write("other.png", bytes);
    ASSERT_TRUE(decodeOnAWorker(kept));

    KaTiledSurface another;
    ASSERT_TRUE(another.load(other));
    EXPECT_TRUE(KaPicturePrefetch::holds()) << "another file's load leaves it";

    KaTiledSurface keyed;
    keyed.setColorKeyActivated(true);
    ASSERT_TRUE(keyed.load(kept));
    EXPECT_TRUE(KaPicturePrefetch::holds()) << "a colour-keyed load decodes its own";

    // The file was rewritten at another size after the worker read it.
    const KaPngFileLayout larger = { 41, 30, PNG_COLOR_TYPE_RGB, 8, false };
    write("kept.png", randomPng(larger, random));
    std::unique_ptr<KaIVideoCodec> codec(core.get()->createVideoCodec(kept));
    ASSERT_TRUE(codec && codec->load(kept));
    EXPECT_FALSE(KaPicturePrefetch::take(kept, *codec));
    EXPECT_TRUE(KaPicturePrefetch::holds());

    KaPicturePrefetch::clear();
    EXPECT_FALSE(KaPicturePrefetch::holds());
    EXPECT_FALSE(KaPicturePrefetch::decode(KaPath("")));
}

// Every prefix of a picture, and a file that is no picture: the worker keeps
// nothing of a file it cannot decode and says nothing, and the load that
// follows says what it says without a worker, once.
TEST_F(KaPicturePrefetchTest, ADamagedPictureIsNotKeptAndTheLoadSaysWhyOnce)
{
    std::mt19937 random(11);
    const KaPngFileLayout layout = { 23, 17, PNG_COLOR_TYPE_RGB, 8, false };
    const std::string whole = randomPng(layout, random);
    std::vector<std::string> damaged;
    for (size_t length = 0; length < whole.size(); ++length)
        damaged.push_back(whole.substr(0, length));
    damaged.push_back("not a picture at all");
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string what = "file " + std::to_string(i) + " of " + std::to_string(damaged[i].size()) + " bytes";
        // A path of its own each time: a failed load is not remembered, but
        // a picture once loaded would be shared.
        const KaPath ahead = write("ahead" + std::to_string(i) + ".png", damaged[i]);
        const KaPath alone = write("alone" + std::to_string(i) + ".png", damaged[i]);
        std::string workerSaid;
        {
            KaCaptureStdout console;
            EXPECT_FALSE(decodeOnAWorker(ahead)) << what;
            workerSaid = console.text();
        }
        EXPECT_EQ(workerSaid, "") << what;
        EXPECT_FALSE(KaPicturePrefetch::holds()) << what;
        // The messages name the file: compared with the names swapped.
        if (i % 16 != 0 && i + 1 != damaged.size())
            continue;
        std::string withWorker;
        std::string without;
        {
            KaCaptureStdout console;
            KaTiledSurface surface;
            EXPECT_FALSE(surface.load(ahead)) << what;
            withWorker = console.text();
        }
        {
            KaCaptureStdout console;
            KaTiledSurface surface;
            EXPECT_FALSE(surface.load(alone)) << what;
            without = console.text();
        }
        for (size_t at = without.find(alone.c_str()); at != std::string::npos; at = without.find(alone.c_str()))
            without.replace(at, alone.length(), ahead.c_str());
        EXPECT_EQ(withWorker, without) << what;
        EXPECT_NE(without, "") << what;
    }
}
