#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/KaLargeBlocks.h"
#include "engine/color/KaPalette.h"
#include "engine/core/KaResourceManager.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"
#include "tests/support/KaTestSupport.h"

namespace {

// A picture whose pixels all differ from their neighbours, so a shift by one
// texel shows.
KaColor ramp(unsigned int x, unsigned int y)
{
    return KaColor(static_cast<unsigned char>(x * 7 + y), static_cast<unsigned char>(y * 5 + (x >> 8) * 31),
        static_cast<unsigned char>((x >> 8) * 60 + (y >> 8) * 90 + 10), 255);
}

KaColor solid(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) { return KaColor(r, g, b, a); }

// Textures padded to powers of two for the scope, as on a GL that takes no
// other size.
struct PowerOfTwoOnly {
    PowerOfTwoOnly() { Ka3DTexture::forcePowerOfTwo(true); }
    ~PowerOfTwoOnly() { Ka3DTexture::forcePowerOfTwo(false); }
    PowerOfTwoOnly(const PowerOfTwoOnly&) = delete;
    PowerOfTwoOnly& operator=(const PowerOfTwoOnly&) = delete;
};

class Ka3DTextureTest : public KaGLRendererTest {
protected:
    Ka3DTextureTest()
        : KaGLRendererTest(640, 480)
    {
    }

    // Draws the texture on a rectangle of width x height pixels from the
    // lower-left corner, texture coordinates 0..1.
    void drawTexture(const KaIntrusivePtr<Ka3DTexture>& texture, float width, float height)
    {
        KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(640, 480);
        KaMesh quad;
        KaTestMakeRectangle(quad, 0.0f, 0.0f, width, height);
        quad.defaultMaterial(texture);
        KaTestDrawFrame(*camera, KaColor(0, 0, 0, 255), [&]() { quad.draw(); });
    }

    // Pixels of the width x height block from the lower-left corner that
    // differ from expected(x, y) by more than one step.
    unsigned long mismatches(unsigned int width, unsigned int height,
        const std::function<KaColor(unsigned int, unsigned int)>& expected, std::string* first = nullptr)
    {
        const std::vector<unsigned char> all = context().readPixels();
        unsigned long count = 0;
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                const unsigned char* p = &all[(static_cast<size_t>(y) * context().width() + x) * 4];
                const KaPixel actual = { p[0], p[1], p[2], p[3] };
                if (!KaTestPixelNear(actual, expected(x, y))) {
                    if (count == 0 && first)
                        *first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    ++count;
                }
            }
        }
        return count;
    }
};

TEST(Ka3DTextureSizeTest, OptimisedSizeRoundsUpToAPowerOfTwoOfAtLeast8)
{
    const struct {
        int32_t in;
        int32_t out;
    } cases[]
        = { { 0, 8 }, { 1, 8 }, { 8, 8 }, { 9, 16 }, { 640, 1024 }, { 1000, 1024 }, { 2048, 2048 }, { 2049, 4096 } };
    for (const auto& c : cases) {
        const KaVector2s32 size = Ka3DTexture::optimisedSize(KaVector2s32(c.in, 3));
        EXPECT_EQ(c.out, size.x) << c.in;
        EXPECT_EQ(8, size.y);
    }
}

TEST_F(Ka3DTextureTest, MatrixMapsTheUnitSquareOntoThePictureInsideItsBorders)
{
    PowerOfTwoOnly padded;
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());

    texture->load(*KaTestMakeImage(640, 480, RGB888, ramp));
    EXPECT_EQ(1024u, texture->textureWidth());
    EXPECT_EQ(512u, texture->textureHeight());
    EXPECT_FLOAT_EQ(0.625f, texture->textureMatrix().m[0]);
    EXPECT_FLOAT_EQ(0.9375f, texture->textureMatrix().m[5]);

    texture->load(*KaTestMakeImage(3, 3, RGB888, ramp));
    EXPECT_EQ(8u, texture->textureWidth());
    EXPECT_EQ(8u, texture->textureHeight());

    // Ten columns with one column of padding at each side: u = 0 and u = 1
    // land on columns 1 and 9 of the picture, out of the texture's 16.
    KaIntrusivePtr<KaImage> bordered = KaTestMakeImage(10, 4, RGB888, ramp);
    bordered->setLeftBorder(1);
    bordered->setRightBorder(1);
    texture->load(*bordered);
    EXPECT_NEAR(1.0f / 16.0f, (texture->textureMatrix() * KaVector3f32(0.0f, 0.0f, 0.0f)).x, 1e-6f);
    EXPECT_NEAR(9.0f / 16.0f, (texture->textureMatrix() * KaVector3f32(1.0f, 0.0f, 0.0f)).x, 1e-6f);

    // A flipped picture stores its bottom row last: v = 0 lands past the
    // fourth stored row, v = 1 on the first.
    KaIntrusivePtr<KaImage> flipped = KaTestMakeImage(10, 4, RGB888, ramp, true);
    texture->load(*flipped);
    EXPECT_TRUE(texture->isFlipped());
    EXPECT_NEAR(4.0f / 8.0f, (texture->textureMatrix() * KaVector3f32(0.0f, 0.0f, 0.0f)).y, 1e-6f);
    EXPECT_NEAR(0.0f, (texture->textureMatrix() * KaVector3f32(0.0f, 1.0f, 0.0f)).y, 1e-6f);
}

// Where the GL takes textures of any size (the offscreen Mesa does), a
// picture is stored at its buffer's own size: no padding to pay for in
// memory, and the matrix maps onto the picture alone.
TEST_F(Ka3DTextureTest, StorageIsThePicturesOwnSizeWhereTheGLTakesAnySize)
{
    ASSERT_FALSE(Ka3DTexture::powerOfTwoOnly());
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    const struct {
        unsigned int width, height;
    } cases[] = { { 640, 480 }, { 1280, 720 }, { 3, 3 }, { 1, 1000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        texture->load(*KaTestMakeImage(c.width, c.height, RGB888, ramp));
        EXPECT_EQ(c.width, texture->textureWidth());
        EXPECT_EQ(c.height, texture->textureHeight());
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, texture->glName());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(static_cast<GLint>(c.width), width);
        EXPECT_EQ(static_cast<GLint>(c.height), height);
        EXPECT_FLOAT_EQ(1.0f, texture->textureMatrix().m[0]);
        EXPECT_FLOAT_EQ(1.0f, texture->textureMatrix().m[5]);
    }
}

// The picture drawn pixel for pixel: every screen pixel must show the
// picture's pixel, so nothing of the texture's padding, of the image's
// borders or of a wrong row order can hide. Stored at its own size and
// padded to powers of two alike.
TEST_F(Ka3DTextureTest, PictureDrawnOnAUnitRectangleShowsExactlyItsPixels)
{
    for (const bool padded : { false, true }) {
        SCOPED_TRACE(padded ? "padded" : "own size");
        std::unique_ptr<PowerOfTwoOnly> guard(padded ? new PowerOfTwoOnly : nullptr);
        const struct {
            const char* name;
            unsigned int width;
            unsigned int height;
            bool flipped;
            unsigned int left, right, bottom, top;
        } cases[] = {
            { "640 x 480", 640, 480, false, 0, 0, 0, 0 },
            { "flipped", 100, 60, true, 0, 0, 0, 0 },
            { "borders", 40, 20, false, 4, 4, 2, 3 },
            { "flipped with borders", 40, 20, true, 4, 4, 2, 3 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            KaIntrusivePtr<KaImage> image = KaTestMakeImage(c.width, c.height, RGB888, ramp, c.flipped);
            image->setLeftBorder(c.left);
            image->setRightBorder(c.right);
            // Borders are counted in the image's rows: for a flipped image the
            // "bottom" border lies at the picture's top.
            image->setBottomBorder(c.bottom);
            image->setTopBorder(c.top);
            KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
            texture->load(*image);
            const unsigned int shownWidth = c.width - c.left - c.right;
            const unsigned int shownHeight = c.height - c.bottom - c.top;
            drawTexture(texture, static_cast<float>(shownWidth), static_cast<float>(shownHeight));
            const unsigned int firstRow = c.flipped ? c.top : c.bottom;
            std::string where;
            EXPECT_EQ(0u,
                mismatches(
                    shownWidth, shownHeight,
                    [&](unsigned int x, unsigned int y) { return ramp(x + c.left, y + firstRow); }, &where))
                << where;
        }
    }
}

// Storage made without a picture is what a blank picture of that size makes
// of it (sizes, storage, format, matrix), stored at its own size and padded
// alike, after a bordered flipped picture too; a copy of the frame then fills
// it as it fills a texture loaded from a picture.
TEST_F(Ka3DTextureTest, EmptyStorageIsABlankPicturesAndTakesTheFrame)
{
    for (const bool padded : { false, true }) {
        std::unique_ptr<PowerOfTwoOnly> guard(padded ? new PowerOfTwoOnly : nullptr);
        const struct {
            unsigned int width, height;
            KaImageFormat format;
        } cases[] = { { 640, 480, RGBA8888 }, { 300, 200, RGBA8888 }, { 1, 1, RGB888 }, { 5, 130, RGB888 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (padded ? "padded " : "own size ") << c.width << " x " << c.height);
            KaImage blank;
            blank.create(c.width, c.height, KaIntrusivePtr<KaPalette>(), c.format);
            KaIntrusivePtr<Ka3DTexture> expected(new Ka3DTexture());
            expected->load(blank);
            KaIntrusivePtr<Ka3DTexture> empty(new Ka3DTexture());
            KaIntrusivePtr<KaImage> before = KaTestMakeImage(40, 20, RGB888, ramp, true);
            before->setLeftBorder(4);
            before->setTopBorder(3);
            empty->load(*before);
            ASSERT_TRUE(empty->loadEmpty(c.width, c.height, c.format));
            EXPECT_TRUE(empty->isLoaded());
            EXPECT_EQ(expected->width(), empty->width());
            EXPECT_EQ(expected->height(), empty->height());
            EXPECT_EQ(expected->textureWidth(), empty->textureWidth());
            EXPECT_EQ(expected->textureHeight(), empty->textureHeight());
            EXPECT_EQ(expected->getFormat(), empty->getFormat());
            EXPECT_EQ(expected->leftBorder(), empty->leftBorder());
            EXPECT_EQ(expected->topBorder(), empty->topBorder());
            EXPECT_EQ(expected->isFlipped(), empty->isFlipped());
            EXPECT_TRUE(expected->textureMatrix() == empty->textureMatrix());
            GLint width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
            glBindTexture(GL_TEXTURE_2D, empty->glName());
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
            glBindTexture(GL_TEXTURE_2D, expected->glName());
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &expectedWidth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &expectedHeight);
            EXPECT_EQ(expectedWidth, width);
            EXPECT_EQ(expectedHeight, height);
        }
    }

    // The frame copied into each, then each drawn: the same pixels.
    KaIntrusivePtr<Ka3DTexture> fromPicture(new Ka3DTexture());
    KaImage blank;
    blank.create(640, 480, KaIntrusivePtr<KaPalette>(), RGBA8888);
    fromPicture->load(blank);
    KaIntrusivePtr<Ka3DTexture> empty(new Ka3DTexture());
    empty->loadEmpty(640, 480, RGBA8888);
    drawTexture(fromPicture, 0.0f, 0.0f);
    KaIntrusivePtr<Ka3DTexture> source(new Ka3DTexture());
    source->load(*KaTestMakeImage(640, 480, RGB888, ramp));
    drawTexture(source, 640.0f, 480.0f);
    fromPicture->copyCurrentRender(0, 0, 0, 0);
    empty->copyCurrentRender(0, 0, 0, 0);
    drawTexture(fromPicture, 640.0f, 480.0f);
    const std::vector<unsigned char> expected = context().readPixels();
    drawTexture(empty, 640.0f, 480.0f);
    EXPECT_EQ(context().readPixels(), expected);
    std::string where;
    EXPECT_EQ(0u, mismatches(640, 480, ramp, &where)) << where;
}

TEST_F(Ka3DTextureTest, UpdateReplacesThePixelsAndKeepsTheGeometry)
{
    PowerOfTwoOnly padded;
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*KaTestMakeImage(20, 10, RGB888, [](unsigned int, unsigned int) { return solid(255, 0, 0); }));
    const KaMatrix4x4 matrix = texture->textureMatrix();

    KaIntrusivePtr<KaImage> frame = KaTestMakeImage(20, 10, RGB888, ramp, false, "frame-7");
    texture->update(*frame, 0, 0);
    EXPECT_EQ(KaPath("frame-7.3dtex"), texture->getAccessName());
    EXPECT_TRUE(matrix == texture->textureMatrix());
    EXPECT_EQ(32u, texture->textureWidth());
    drawTexture(texture, 20.0f, 10.0f);
    EXPECT_EQ(0u, mismatches(20, 10, ramp));

    // An empty image changes nothing, not even the name.
    KaImage empty;
    empty.setAccessName(KaPath("empty"));
    texture->update(empty, 0, 0);
    EXPECT_EQ(KaPath("frame-7.3dtex"), texture->getAccessName());
}

// GL reads the new pixels with the texture's own pixel size: an RGBA frame
// sent into RGB storage (or the reverse) would be read garbled or past the
// end of its buffer. The texture takes the frame's format instead.
TEST_F(Ka3DTextureTest, UpdateWithAnotherFormatOrALargerFrameReloads)
{
    const struct {
        const char* name;
        KaImageFormat before;
        KaImageFormat after;
        unsigned int width;
        unsigned int height;
    } cases[] = {
        { "RGB then RGBA", RGB888, RGBA8888, 16, 16 },
        { "RGBA then RGB", RGBA8888, RGB888, 16, 16 },
        { "larger than the storage", RGB888, RGB888, 40, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
        texture->load(*KaTestMakeImage(16, 16, c.before, [](unsigned int, unsigned int) { return solid(255, 0, 0); }));
        texture->update(*KaTestMakeImage(c.width, c.height, c.after, ramp), 0, 0);
        EXPECT_EQ(c.after, texture->getFormat());
        EXPECT_EQ(c.width, texture->width());
        EXPECT_EQ(c.after == RGBA8888, texture->hasAlpha());
        drawTexture(texture, static_cast<float>(c.width), static_cast<float>(c.height));
        EXPECT_EQ(0u, mismatches(c.width, c.height, ramp));
    }
}

// A block is read in place from the picture's buffer, its rows the
// buffer's: each texel of the texture must be its texel of the block, the
// texture must describe the block alone, and the unpacking state must be
// left as every other upload expects it. Random blocks of random pictures,
// padded storage or not, loaded then updated.
TEST_F(Ka3DTextureTest, BlocksUploadExactlyTheirPartOfThePicture)
{
    std::mt19937 random(52);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
    const KaImageFormat formats[] = { RGB888, RGBA8888 };
    for (int round = 0; round < 24; ++round) {
        std::unique_ptr<PowerOfTwoOnly> padded(round % 3 == 0 ? new PowerOfTwoOnly() : nullptr);
        const KaImageFormat format = formats[round % 2];
        const unsigned int width = 1 + static_cast<unsigned int>(below(90));
        const unsigned int height = 1 + static_cast<unsigned int>(below(60));
        KaIntrusivePtr<KaImage> picture = KaTestMakeImage(width, height, format,
            [&](unsigned int, unsigned int) {
                return KaColor(static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                    static_cast<unsigned char>(random()), static_cast<unsigned char>(random()));
            },
            round % 4 == 1, "picture");
        const unsigned int bytes = format == RGB888 ? 3 : 4;
        KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
        for (int step = 0; step < 2; ++step) {
            const KaVector2s32 origin(below(static_cast<int>(width)), below(static_cast<int>(height)));
            const KaVector2s32 size(
                1 + below(static_cast<int>(width) - origin.x), 1 + below(static_cast<int>(height) - origin.y));
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": "
                + std::to_string(width) + "x" + std::to_string(height) + " block at " + std::to_string(origin.x)
                + "," + std::to_string(origin.y) + " of " + std::to_string(size.x) + "x" + std::to_string(size.y));
            if (step == 0) {
                ASSERT_TRUE(texture->loadBlock(*picture, origin, size));
            } else {
                texture->updateBlock(*picture, origin, size);
            }
            if (step == 0) {
                EXPECT_EQ(static_cast<unsigned int>(size.x), texture->width());
                EXPECT_EQ(static_cast<unsigned int>(size.y), texture->height());
                EXPECT_EQ(0u, texture->leftBorder() + texture->rightBorder() + texture->bottomBorder()
                        + texture->topBorder());
                EXPECT_EQ(format, texture->getFormat());
                EXPECT_EQ(picture->flipped(), texture->isFlipped());
                EXPECT_TRUE(texture->isLoaded());
            }
            GLint unpack[3] = { -1, -1, -1 };
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack[0]);
            glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpack[1]);
            glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpack[2]);
            EXPECT_EQ(0, unpack[0] + unpack[1] + unpack[2]);

            const unsigned int storageWidth = texture->textureWidth();
            std::vector<unsigned char> texels(static_cast<size_t>(storageWidth) * texture->textureHeight() * 4);
            glBindTexture(GL_TEXTURE_2D, texture->glName());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            unsigned long wrong = 0;
            for (int y = 0; y < size.y; ++y) {
                const unsigned char* row = picture->row(static_cast<unsigned int>(origin.y + y)) + origin.x * bytes;
                for (int x = 0; x < size.x; ++x) {
                    const unsigned char* texel = &texels[(static_cast<size_t>(y) * storageWidth + x) * 4];
                    for (unsigned int k = 0; k < bytes; ++k)
                        wrong += texel[k] != row[x * bytes + k] ? 1 : 0;
                }
            }
            EXPECT_EQ(0u, wrong);
        }
    }
}

// A block reaching past the picture's buffer would make GL read past its
// end: nothing is uploaded and the texture stays as it was.
TEST_F(Ka3DTextureTest, ABlockOutsideThePictureUploadsNothing)
{
    KaIntrusivePtr<KaImage> picture = KaTestMakeImage(20, 10, RGBA8888, ramp);
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*KaTestMakeImage(4, 4, RGB888, [](unsigned int, unsigned int) { return solid(255, 0, 0); }));
    const struct {
        KaVector2s32 origin;
        KaVector2s32 size;
    } cases[] = {
        { KaVector2s32(15, 0), KaVector2s32(6, 4) },
        { KaVector2s32(0, 8), KaVector2s32(4, 3) },
        { KaVector2s32(-1, 0), KaVector2s32(4, 4) },
        { KaVector2s32(0, 0), KaVector2s32(0, 4) },
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(texture->loadBlock(*picture, c.origin, c.size));
        texture->updateBlock(*picture, c.origin, c.size);
        EXPECT_EQ(4u, texture->width());
        EXPECT_EQ(RGB888, texture->getFormat());
    }
}

TEST_F(Ka3DTextureTest, PictureFormatsOtherThanRgbAndRgbaAreNotUploaded)
{
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*KaTestMakeImage(8, 8, GREY8, [](unsigned int, unsigned int) { return solid(10, 10, 10); }));
    EXPECT_EQ(GREY8, texture->getFormat());
    EXPECT_TRUE(texture->isLoaded());
    // Without storage the texture samples as if texturing were off: the
    // material's white shows.
    drawTexture(texture, 8.0f, 8.0f);
    EXPECT_TRUE(KaTestPixelNear(pixel(4, 4), solid(255, 255, 255)));
}

// One picture of a change of screen: its size, format, how its texture is
// made, and the seed of its pixels.
struct ScreenPicture {
    unsigned int width;
    unsigned int height;
    KaImageFormat format;
    // 0: the whole buffer (margins and all), 1: a block inside it, as a
    // trimmed state's, 2: empty storage, 3: the whole buffer, nearest
    // sampling asked for before the upload.
    int kind;
    unsigned int seed;
};

// The picture's pixels from its seed, written over its picture only: the
// buffer's spare texels keep what the buffer was given.
KaIntrusivePtr<KaImage> screenImage(const ScreenPicture& picture)
{
    KaIntrusivePtr<KaImage> image(new KaImage());
    image->create(picture.width, picture.height, KaIntrusivePtr<KaPalette>(), picture.format, picture.width + 3,
        picture.height + 2);
    // Only a large block is handed out as zeros: a small one's spare texels
    // would differ from one buffer to the next whatever this does.
    if (image->bufferSize() < KaLargeBlocks::threshold)
        std::memset(image->buffer(), 0, image->bufferSize());
    std::mt19937 random(picture.seed);
    const unsigned int bytes = picture.format == RGBA8888 ? 4u : 3u;
    for (unsigned int r = 0; r < picture.height; ++r) {
        unsigned char* row = image->row(r);
        for (unsigned int i = 0; i < picture.width * bytes; ++i)
            row[i] = static_cast<unsigned char>(random() >> 7);
    }
    image->setAccessName(KaPath(("screen-" + std::to_string(picture.seed)).c_str()));
    return image;
}

KaIntrusivePtr<Ka3DTexture> screenTexture(const ScreenPicture& picture)
{
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    if (picture.kind == 3) {
        glBindTexture(GL_TEXTURE_2D, texture->glName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (picture.kind == 2) {
        texture->loadEmpty(picture.width, picture.height, picture.format);
        return texture;
    }
    KaIntrusivePtr<KaImage> image = screenImage(picture);
    if (picture.kind == 1)
        texture->loadBlock(*image, KaVector2s32(2, 1),
            KaVector2s32(static_cast<int32_t>(picture.width) - 3, static_cast<int32_t>(picture.height) - 1));
    else
        texture->load(*image);
    return texture;
}

GLint textureParameter(const Ka3DTexture& texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.glName());
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

// Screens follow one another: each change destroys the textures of the
// screen being left (their pictures freed too) and makes the next one's
// inside the recycling windows, many of them of a size and format just let
// go. Every texture made so must draw, scaled so that filtering reads its
// edges, exactly what the same picture's texture made from nothing draws:
// nothing of a picture it replaced may show, in its storage or in its
// picture's buffer. Random sizes of a few kinds, fixed seed.
TEST_F(Ka3DTextureTest, TexturesRecycledThroughChangesOfScreenDrawLikeFreshOnes)
{
    std::mt19937 random(2026);
    const struct {
        unsigned int width, height;
    } sizes[] = { { 256, 256 }, { 300, 220 }, { 320, 240 }, { 40, 30 } };
    const KaImageFormat formats[] = { RGB888, RGBA8888 };
    std::vector<std::pair<ScreenPicture, KaIntrusivePtr<Ka3DTexture>>> screen;
    const unsigned long recycledBefore = Ka3DTexture::recycledTextures();
    const unsigned long blocksBefore = KaLargeBlocks::recycled();
    unsigned int seed = 1;
    for (int change = 0; change < 12; ++change) {
        SCOPED_TRACE(testing::Message() << "change " << change);
        std::vector<std::pair<ScreenPicture, KaIntrusivePtr<Ka3DTexture>>> next;
        {
            KaLargeBlocks::Recycling blocks;
            Ka3DTexture::Recycling textures;
            // Some of the old screen's pictures are freed first, as the
            // background decoded ahead is; the rest go with its textures.
            std::vector<KaIntrusivePtr<KaImage>> early;
            for (int i = 0; i < 2; ++i) {
                const auto& size = sizes[random() % 3];
                early.push_back(screenImage({ size.width, size.height, formats[random() % 2], 0, 1000 + seed++ }));
            }
            early.clear();
            std::shuffle(screen.begin(), screen.end(), random);
            while (!screen.empty()) {
                ScreenPicture left = screen.back().first;
                screen.pop_back();
                // Often the next screen's picture is the one left's size.
                if (random() % 3 != 0) {
                    left.seed = seed++;
                    next.emplace_back(left, screenTexture(left));
                } else if (random() % 2 == 0) {
                    const auto& size = sizes[random() % 4];
                    const ScreenPicture picture { size.width, size.height, formats[random() % 2],
                        static_cast<int>(random() % 4), seed++ };
                    next.emplace_back(picture, screenTexture(picture));
                }
            }
            for (int more = static_cast<int>(random() % 3); more >= 0; --more) {
                const auto& size = sizes[random() % 4];
                const ScreenPicture picture { size.width, size.height, formats[random() % 2],
                    static_cast<int>(random() % 4), seed++ };
                next.emplace_back(picture, screenTexture(picture));
            }
        }
        EXPECT_EQ(0ul, Ka3DTexture::heldTextures());
        EXPECT_EQ(0ul, KaLargeBlocks::heldBlocks());
        for (const auto& made : next) {
            const ScreenPicture& picture = made.first;
            SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height << " format "
                                            << static_cast<int>(picture.format) << " kind " << picture.kind);
            const GLint filter = picture.kind == 3 ? GL_NEAREST : GL_LINEAR;
            EXPECT_EQ(filter, textureParameter(*made.second, GL_TEXTURE_MIN_FILTER));
            EXPECT_EQ(filter, textureParameter(*made.second, GL_TEXTURE_MAG_FILTER));
            EXPECT_EQ(GL_CLAMP_TO_EDGE, textureParameter(*made.second, GL_TEXTURE_WRAP_S));
            const float width = static_cast<float>(picture.width) * 1.37f;
            const float height = static_cast<float>(picture.height) * 1.21f;
            drawTexture(made.second, width, height);
            const std::vector<unsigned char> drawn = context().readPixels();
            KaIntrusivePtr<Ka3DTexture> fresh = screenTexture(picture);
            drawTexture(fresh, width, height);
            EXPECT_TRUE(drawn == context().readPixels());
        }
        screen.swap(next);
    }
    // The sequence did recycle, textures and pictures both.
    EXPECT_GT(Ka3DTexture::recycledTextures(), recycledBefore + 3);
    EXPECT_GT(KaLargeBlocks::recycled(), blocksBefore + 3);
}

// What a window holds goes when the last one closes, and nothing is held
// without one; a texture too small to matter is deleted at once.
TEST_F(Ka3DTextureTest, RecyclingHoldsLargeTexturesOnlyWhileAWindowIsOpen)
{
    const ScreenPicture large { 256, 256, RGBA8888, 0, 7 };
    const ScreenPicture small { 40, 30, RGBA8888, 0, 8 };
    GLuint largeName = 0;
    {
        KaIntrusivePtr<Ka3DTexture> texture = screenTexture(large);
        largeName = texture->glName();
    }
    EXPECT_EQ(0ul, Ka3DTexture::heldTextures());
    EXPECT_FALSE(glIsTexture(largeName));
    {
        Ka3DTexture::Recycling outer;
        {
            Ka3DTexture::Recycling inner;
            KaIntrusivePtr<Ka3DTexture> texture = screenTexture(large);
            largeName = texture->glName();
            KaIntrusivePtr<Ka3DTexture> tiny = screenTexture(small);
        }
        EXPECT_EQ(1ul, Ka3DTexture::heldTextures()) << "the inner window's end gave back what the outer holds";
        EXPECT_TRUE(glIsTexture(largeName));
        // Another size of texture, large too: it takes fresh storage and the
        // held one goes first.
        KaIntrusivePtr<Ka3DTexture> other = screenTexture({ 320, 240, RGBA8888, 0, 9 });
        EXPECT_EQ(0ul, Ka3DTexture::heldTextures());
        EXPECT_FALSE(glIsTexture(largeName));
        other = KaIntrusivePtr<Ka3DTexture>();
        EXPECT_EQ(1ul, Ka3DTexture::heldTextures());
    }
    EXPECT_EQ(0ul, Ka3DTexture::heldTextures());
}

class Ka3DTextureResourceTest : public KaGLRendererTest {
protected:
    std::string savePicture(const std::string& name, unsigned int width, unsigned int height)
    {
        const std::string path = mDir.file(name);
        KaIntrusivePtr<KaImage> image = KaTestMakeImage(width, height, RGB888, ramp);
        EXPECT_TRUE(image->save(KaString(path.c_str()), KaImage::PNG));
        return path;
    }

    KaTempDir mDir;
};

TEST_F(Ka3DTextureResourceTest, ResourceManagerFindsATextureLoadedFromThePath)
{
    const std::string path = savePicture("wall.png", 24, 12);
    KaResourceManager* manager = resourceManager.get();

    KaIntrusivePtr<Ka3DTexture> first = manager->getResource<Ka3DTexture>(KaPath(path.c_str()));
    ASSERT_TRUE(first);
    EXPECT_EQ(KaPath((path + ".3dtex").c_str()), first->getAccessName());
    EXPECT_EQ(24u, first->width());

    KaIntrusivePtr<Ka3DTexture> second = manager->getResource<Ka3DTexture>(KaPath(path.c_str()));
    EXPECT_EQ(first.get(), second.get());
    // The texture never stands in for its image, nor the reverse.
    KaIntrusivePtr<KaImage> image = manager->getResource<KaImage>(KaPath(path.c_str()));
    ASSERT_TRUE(image);
    EXPECT_EQ(KaPath(path.c_str()), image->getAccessName());
    // load2 looks under the same name.
    EXPECT_EQ(first.get(), Ka3DTexture::load2(KaString(path.c_str()), Ka3DTexture::mImageInternalFormat).get());
}

TEST_F(Ka3DTextureResourceTest, Load2SharesOneTexturePerName)
{
    const std::string path = savePicture("floor.png", 8, 8);
    const unsigned long before = resourceManager.get()->resourceCount();
    KaIntrusivePtr<Ka3DTexture> first = Ka3DTexture::load2(KaString(path.c_str()), Ka3DTexture::mImageInternalFormat);
    KaIntrusivePtr<Ka3DTexture> second = Ka3DTexture::load2(KaString(path.c_str()), Ka3DTexture::mImageInternalFormat);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(8u, first->width());
    EXPECT_EQ(before + 1, resourceManager.get()->resourceCount());

    // A picture that cannot be read still gives a (listed, empty) texture.
    KaCaptureStdout quiet;
    KaIntrusivePtr<Ka3DTexture> missing
        = Ka3DTexture::load2(KaString(mDir.file("missing.png").c_str()), Ka3DTexture::mImageInternalFormat);
    quiet.text();
    ASSERT_TRUE(missing);
    EXPECT_EQ(0u, missing->width());
}

TEST_F(Ka3DTextureResourceTest, LoadingAMissingPictureFails)
{
    const std::string path = mDir.file("absent.png");
    EXPECT_FALSE(resourceManager.get()->getResource<Ka3DTexture>(KaPath(path.c_str())));

    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    KaCaptureStdout capture;
    EXPECT_FALSE(texture->load(KaPath(path.c_str())));
    EXPECT_EQ("[Ka3DTexture::load] Can't load image : " + path + ".\n", capture.text());
    EXPECT_FALSE(texture->isLoaded());
}

} // namespace
