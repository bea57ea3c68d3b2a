/*
 * Checks how KaTiledTexture cuts a picture into tiles no larger than 2048 texels each way, places
 * each tile as a fraction of the whole picture, and names the textures it makes. It also checks
 * that updates of the same size reuse those textures, and that scratch images are shared between
 * tiles of one size and format. Trimmed loads are fed from KaTrimmedRows. The KaGLRendererTest
 * fixture provides the GL context that uploads need. The pixel tests then draw every tile and
 * compare the frame, texel by texel, against the source pattern.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "engine/core/KaResourceManager.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/graphics/KaTrimmedRows.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Varies with both coordinates, so a tile drawn in the wrong place or upside down shows as a
// mismatch; each channel wraps through the unsigned char cast. Example: ramp(100, 5) gives red 305
// -> 49, green 20 + 35 = 55, blue 0, since the blue term changes only every 128 columns or rows.
KaColor ramp(unsigned int x, unsigned int y)
{
    return KaColor(static_cast<unsigned char>(x * 3 + y), static_cast<unsigned char>(x / 5 + y * 7),
        static_cast<unsigned char>((x >> 7) * 20 + (y >> 7) * 40), 255);
}

// A constant colour, for tests that look only at layout or texture identity, not at content.
KaColor grey(unsigned int, unsigned int) { return KaColor(50, 50, 50, 255); }

using KaTiledTextureTest = KaGLRendererTest;

// A 1024 x 768 picture needs no cut, so its one tile spans the unit square; the tile texture takes
// the ".3dtex" suffix and the tiled texture ".tt".
TEST_F(KaTiledTextureTest, APictureThatFitsIsOneTileMadeFromTheImageItself)
{
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    // Before any load the format is NONE and nothing counts as loaded.
    EXPECT_EQ(NONE, tiled->imageFormat());
    EXPECT_FALSE(tiled->isLoaded());

    ASSERT_TRUE(tiled->load(*KaTestMakeImage(1024, 768, RGB888, grey, false, "back.png")));
    EXPECT_EQ(1, tiled->numberOfColumns());
    EXPECT_EQ(1, tiled->numberOfRow());
    const KaTiledTexture::Tile& tile = tiled->tile(KaVector2s32(0, 0));
    EXPECT_EQ(KaVector3f32(0.0f, 0.0f, 0.0f), tile.position);
    EXPECT_EQ(KaVector3f32(1.0f, 1.0f, 0.0f), tile.size);
    EXPECT_EQ(KaPath("back.png.3dtex"), tile.texture->getAccessName());
    EXPECT_EQ(KaPath("back.png.tt"), tiled->getAccessName());
    EXPECT_EQ(RGB888, tiled->imageFormat());
}

// A grey picture is never uploaded, so the layout of a large picture costs
// no texture memory.
TEST_F(KaTiledTextureTest, ALargePictureIsCutIntoTilesPlacedAsFractions)
{
    const struct {
        const char* name;
        bool flipped;
        // Expected lower edge (in pixels from the picture's bottom) of rows
        // 0 and 1.
        int row0Bottom;
        int row1Bottom;
    } cases[] = {
        { "stored bottom first", false, 0, 2048 },
        // Stored top first: the first row of tiles is the top of the picture.
        { "flipped", true, 952, 0 },
    };
    // For both storage orders the picture is cut the same way; only the vertical placement of rows
    // changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
        tiled->load(*KaTestMakeImage(5000, 3000, GREY8, grey, c.flipped, "big"));
        ASSERT_EQ(3, tiled->numberOfColumns());
        ASSERT_EQ(2, tiled->numberOfRow());
        ASSERT_EQ(6u, tiled->tiles().size());

        // Column 2 starts at 2 x 2048 = 4096, so it is 5000 - 4096 = 904 wide; row 1 is 3000 -
        // 2048 = 952 high, and the tile name carries its column and row.
        const KaTiledTexture::Tile& corner = tiled->tile(KaVector2s32(2, 1));
        EXPECT_EQ(904u, corner.texture->width());
        EXPECT_EQ(952u, corner.texture->height());
        EXPECT_FLOAT_EQ(4096.0f / 5000.0f, corner.position.x);
        // Stored bottom first, row 1 sits above the full 2048 row; flipped, it is the bottom strip
        // and sits at 0, while row 0 begins 952 up.
        EXPECT_FLOAT_EQ(static_cast<float>(c.row1Bottom) / 3000.0f, corner.position.y);
        EXPECT_FLOAT_EQ(904.0f / 5000.0f, corner.size.x);
        EXPECT_FLOAT_EQ(952.0f / 3000.0f, corner.size.y);
        EXPECT_EQ(KaPath("big.Tile2x1.3dtex"), corner.texture->getAccessName());

        const KaTiledTexture::Tile& first = tiled->tile(KaVector2s32(1, 0));
        EXPECT_FLOAT_EQ(2048.0f / 5000.0f, first.position.x);
        EXPECT_FLOAT_EQ(static_cast<float>(c.row0Bottom) / 3000.0f, first.position.y);
        EXPECT_FLOAT_EQ(2048.0f / 3000.0f, first.size.y);
        // Each tile texture keeps the storage order of the source image.
        EXPECT_EQ(c.flipped, first.texture->isFlipped());
    }
}

// A video-like stream: later frames of the same size must not reallocate textures.
TEST_F(KaTiledTextureTest, UpdateOfTheSameSizeKeepsTheTextures)
{
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    tiled->load(*KaTestMakeImage(2100, 4, RGB888, grey, false, "video-0001.tt"));
    const Ka3DTexture* left = tiled->tile(KaVector2s32(0, 0)).texture.get();
    const Ka3DTexture* right = tiled->tile(KaVector2s32(1, 0)).texture.get();

    tiled->update(*KaTestMakeImage(2100, 4, RGB888, ramp, false, "video-0002.tt"));
    // Pointer equality shows the same texture objects were filled again rather than replaced.
    EXPECT_EQ(left, tiled->tile(KaVector2s32(0, 0)).texture.get());
    EXPECT_EQ(right, tiled->tile(KaVector2s32(1, 0)).texture.get());
    // The access name follows the latest image, not the first.
    EXPECT_EQ(KaPath("video-0002.tt.tt"), tiled->getAccessName());

    // A different size rebuilds the layout: 300 wide fits one column.
    tiled->update(*KaTestMakeImage(300, 4, RGB888, ramp, false, "other"));
    EXPECT_EQ(1, tiled->numberOfColumns());
    EXPECT_EQ(300u, tiled->tile(KaVector2s32(0, 0)).texture->width());
}

// Wrapping an existing texture keeps that very object as the single tile, and tileSize is its
// size.
TEST_F(KaTiledTextureTest, LoadFromATextureIsOneTile)
{
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*KaTestMakeImage(30, 20, RGB888, grey, false, "sprite.png"));
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    ASSERT_TRUE(tiled->load(texture));
    EXPECT_EQ(1u, tiled->tiles().size());
    EXPECT_EQ(texture.get(), tiled->tile(KaVector2s32(0, 0)).texture.get());
    EXPECT_EQ(KaVector2s32(30, 20), tiled->tileSize());
    EXPECT_EQ(KaPath("sprite.png.3dtex.tt"), tiled->getAccessName());
    // A tiled texture built this way has no image of its own, so saving it fails.
    EXPECT_FALSE(tiled->save(KaPath("anything")));

    KaTempDir dir;
    // Whatever the failed load prints goes into the capture, which is read and dropped, instead of
    // into the test log.
    KaCaptureStdout quiet;
    EXPECT_FALSE(tiled->load(KaPath(dir.file("absent.png").c_str())));
    quiet.text();
    // A failed load leaves the object unloaded even though it held a tile before.
    EXPECT_FALSE(tiled->isLoaded());
}

// optimisedTileImage returns an image from scratch with exactly the asked size and format, and
// appends a new one only when none matches.
TEST(KaTiledTextureScratchTest, AScratchImageServesEveryTileOfItsSizeAndFormat)
{
    KaArray<KaIntrusivePtr<KaImage>> scratch;
    KaIntrusivePtr<KaPalette> noPalette;
    const struct {
        const char* name;
        KaVector2s32 size;
        KaImageFormat format;
        // Index in the scratch images of the one handed out.
        unsigned long expected;
    } cases[] = {
        { "first full tile", KaVector2s32(2048, 8), RGBA8888, 0 },
        { "second full tile", KaVector2s32(2048, 8), RGBA8888, 0 },
        { "right edge", KaVector2s32(4, 8), RGBA8888, 1 },
        { "same size, other format", KaVector2s32(4, 8), RGB888, 2 },
        { "same area, turned", KaVector2s32(8, 4), RGBA8888, 3 },
        { "right edge again", KaVector2s32(4, 8), RGBA8888, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KaImage* image = KaTiledTexture::optimisedTileImage(scratch, c.size, noPalette, c.format);
        ASSERT_NE(nullptr, image);
        ASSERT_LT(c.expected, scratch.size());
        EXPECT_EQ(scratch[c.expected].get(), image);
        EXPECT_EQ(static_cast<unsigned int>(c.size.x), image->width());
        EXPECT_EQ(static_cast<unsigned int>(c.size.y), image->height());
        EXPECT_EQ(c.format, image->format());
    }
    // Six requests were served by four images.
    EXPECT_EQ(4u, scratch.size());
}

// The parts of a trimmed picture are put together tile after tile: two
// parts of one size share a scratch image, and the first tile's texture
// keeps its own texels although the second was put together over them.
TEST_F(KaTiledTextureTest, OneLoadPutsTogetherEveryPartOfOneSizeInOneScratchImage)
{
    // Three blocks across (2048, 2048 and 4 wide), clear but for one texel
    // in each of the first two, at the same place in its block, and a column
    // in the narrow one: parts of 5 x 5, 5 x 5 and the whole 4 x 12 block.
    const unsigned int width = 4100;
    const unsigned int height = 12;
    std::vector<unsigned char> picture(static_cast<size_t>(width) * height * 4, 0);
    // Writes one opaque RGBA texel in the bottom-first buffer; the red value tells the parts apart
    // later.
    auto paint = [&](unsigned int x, unsigned int y, unsigned char red) {
        unsigned char* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = red;
        p[1] = 10;
        p[2] = 20;
        p[3] = 255;
    };
    paint(100, 5, 200);
    paint(2048 + 100, 5, 60);
    for (unsigned int y = 0; y < height; ++y)
        paint(4097, y, 90);
    // The factory gives no image, so the rows must stay trimmed; the assert below checks that no
    // whole image was made.
    KaTrimmedRows rows(width, height, 2048, []() { return KaIntrusivePtr<KaImage>(); });
    for (unsigned int y = 0; y < height; ++y)
        rows.takeRow(y, &picture[static_cast<size_t>(y) * width * 4]);
    ASSERT_TRUE(rows.finish());
    ASSERT_FALSE(rows.wholeImage());

    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    KaArray<KaIntrusivePtr<KaImage>> scratch;
    // Both 5 x 5 parts go through scratch[0], and the 4 x 12 column through scratch[1].
    ASSERT_TRUE(tiled->loadTrimmed(rows, KaPath("state.png"), scratch));
    ASSERT_EQ(3, tiled->numberOfColumns());
    ASSERT_EQ(1, tiled->numberOfRow());

    ASSERT_EQ(2u, scratch.size());
    EXPECT_EQ(5u, scratch[0]->width());
    EXPECT_EQ(5u, scratch[0]->height());
    EXPECT_EQ(4u, scratch[1]->width());
    EXPECT_EQ(12u, scratch[1]->height());

    const unsigned char reds[] = { 200, 60 };
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const Ka3DTexture& texture = *tiled->tile(KaVector2s32(c, 0)).texture;
        ASSERT_EQ(5u, texture.width());
        ASSERT_EQ(5u, texture.height());
        // Rows are textureWidth long, which can exceed the picture part's width, so the buffer and
        // the index below use it.
        std::vector<unsigned char> texels(static_cast<size_t>(texture.textureWidth()) * texture.textureHeight() * 4);
        glBindTexture(GL_TEXTURE_2D, texture.glName());
        // A pack alignment of 1 makes the read-back rows tightly packed, matching the index
        // arithmetic.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // The painted texel is the middle one of its part.
        const unsigned char* middle = &texels[(static_cast<size_t>(2) * texture.textureWidth() + 2) * 4];
        // Texture 0 still showing 200 proves its texels were uploaded before scratch[0] was
        // overwritten with block 1's part, which has red 60.
        EXPECT_EQ(reds[c], middle[0]);
        EXPECT_EQ(255, middle[3]);
    }
    EXPECT_EQ(4u, tiled->tile(KaVector2s32(2, 0)).texture->width());

    // A load without scratch images of its own does the same.
    KaTrimmedRows again(width, height, 2048, []() { return KaIntrusivePtr<KaImage>(); });
    for (unsigned int y = 0; y < height; ++y)
        again.takeRow(y, &picture[static_cast<size_t>(y) * width * 4]);
    ASSERT_TRUE(again.finish());
    KaIntrusivePtr<KaTiledTexture> plain(new KaTiledTexture());
    // Without a scratch array of its own, the load still produces the same 5 x 5 part for block 1.
    ASSERT_TRUE(plain->loadTrimmed(again, KaPath("state.png")));
    EXPECT_EQ(5u, plain->tile(KaVector2s32(1, 0)).texture->width());
}

// Draws every tile as its own rectangle at the place and size the tile
// gives, the picture drawn pixel for pixel, and compares the whole frame with
// the picture.
class KaTiledTexturePixelTest : public KaGLRendererTest {
protected:
    // Returns the number of pixels that are not near ramp, and records the first one in
    // firstMismatch; resizing the context makes one frame pixel per picture pixel.
    unsigned long drawAndCompare(
        KaTiledTexture& tiled, unsigned int width, unsigned int height, std::string& firstMismatch)
    {
        EXPECT_TRUE(context().resize(width, height));
        KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(width, height);
        std::vector<KaMesh*> quads;
        for (unsigned long i = 0; i < tiled.tiles().size(); ++i) {
            const KaTiledTexture::Tile& tile = tiled.tiles()[i];
            KaMesh* quad = new KaMesh();
            // Tile fractions times the frame size give the pixel rectangle; for a 2100-wide
            // picture, tile 1 spans 2048 to 2100.
            const float x0 = tile.position.x * static_cast<float>(width);
            const float y0 = tile.position.y * static_cast<float>(height);
            KaTestMakeRectangle(*quad, x0, y0, x0 + tile.size.x * static_cast<float>(width),
                y0 + tile.size.y * static_cast<float>(height));
            quad->defaultMaterial(tile.texture);
            quads.push_back(quad);
        }
        // The magenta background makes any pixel no tile covers count as a mismatch.
        KaTestDrawFrame(*camera, KaColor(255, 0, 255, 255), [&]() {
            for (KaMesh* quad : quads)
                quad->draw();
        });
        // The quads are deleted once drawn; the tile textures stay owned by the tiles.
        for (KaMesh* quad : quads)
            delete quad;

        const std::vector<unsigned char> all = context().readPixels();
        unsigned long count = 0;
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                // readPixels gives RGBA rows of width texels, indexed here like the source
                // picture.
                const unsigned char* p = &all[(static_cast<size_t>(y) * width + x) * 4];
                const KaPixel actual = { p[0], p[1], p[2], p[3] };
                if (!KaTestPixelNear(actual, ramp(x, y))) {
                    if (count == 0)
                        firstMismatch = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    ++count;
                }
            }
        }
        return count;
    }
};

// 2100 = 2048 + 52 columns, so a gap or overlap at x = 2048 would show as mismatched pixels.
TEST_F(KaTiledTexturePixelTest, APictureWiderThanOneTileShowsNoSeam)
{
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    tiled->load(*KaTestMakeImage(2100, 4, RGB888, ramp));
    ASSERT_EQ(2, tiled->numberOfColumns());
    std::string where;
    EXPECT_EQ(0u, drawAndCompare(*tiled, 2100, 4, where)) << where;
}

// The picture is stored top first yet must land bottom-up, as ramp expects.
TEST_F(KaTiledTexturePixelTest, AFlippedPictureTallerThanOneTileShowsUpright)
{
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    tiled->load(*KaTestMakeImage(4, 2100, RGB888, ramp, true));
    ASSERT_EQ(2, tiled->numberOfRow());
    std::string where;
    EXPECT_EQ(0u, drawAndCompare(*tiled, 4, 2100, where)) << where;

    // A new frame of the same size goes into the same tiles, in the same
    // order.
    KaIntrusivePtr<KaTiledTexture> video(new KaTiledTexture());
    video->load(*KaTestMakeImage(4, 2100, RGB888, grey, true));
    // The grey load sets up the tiles, and the ramp update must fill each of them in the matching
    // row order.
    video->update(*KaTestMakeImage(4, 2100, RGB888, ramp, true));
    EXPECT_EQ(0u, drawAndCompare(*video, 4, 2100, where)) << where;
}

} // namespace
