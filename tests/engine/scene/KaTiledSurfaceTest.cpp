/*
 * Tests KaTiledSurface on the test GL context. Pictures are written as PNG or Theora files into a
 * temporary directory and loaded into surfaces. Each surface is drawn through a pixel camera after
 * fitToPixels has stretched its unit quad over the buffer, then read back and compared with the
 * colours that made it. The picture builders keep rows bottom first, as the readback is compared,
 * and flip to top first only when writing the PNG. Other cases cover tile splitting, cropping,
 * tile sharing between surfaces, trimming of clear texels, row-by-row decoding, and refusal of bad
 * files, after which nothing may stay loaded or listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/core/KaResourceManager.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/scene/KaAnimation.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaTiledSurface.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"
#include "tests/engine/graphics/KaPngTestFiles.h"
#include "tools/fixtures/KaTheoraFixture.h"
#include "tests/engine/scene/KaDecodeAheadFixture.h"
#include "tests/engine/scene/KaSceneTestClock.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Gives neighbouring pixels different colours so a shifted or flipped tile shows; channels wrap as
// unsigned char, e.g. x = 40, y = 1 gives red 280 mod 256 = 24, green 40/9 + 40 = 44, blue 255 -
// 40 = 215, and alpha is always 255.
KaColor ramp(unsigned int x, unsigned int y)
{
    return KaColor(static_cast<unsigned char>(x * 7), static_cast<unsigned char>(x / 9 + 40 * y),
        static_cast<unsigned char>(255 - (x % 256)), 255);
}

// An RGB PNG of the picture, rows top first as the file wants them.
std::string pngOf(unsigned int width, unsigned int height, KaColor (*colorAt)(unsigned int, unsigned int))
{
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
    for (unsigned int r = 0; r < height; ++r) {
        for (unsigned int x = 0; x < width; ++x) {
            // PNG rows run top first while colorAt counts y from the bottom, so file row r holds
            // picture row height - 1 - r; with height 4, row 0 holds y = 3.
            const KaColor c = colorAt(x, height - 1 - r);
            unsigned char* p = &rows[(static_cast<size_t>(r) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    // Eight-bit RGB, matching the three bytes a texel the buffer above was sized for.
    const KaPngFileLayout layout = { width, height, PNG_COLOR_TYPE_RGB, 8, false };
    return KaWritePng(layout, rows);
}

// Places the unit square over the whole buffer, one unit of scale a pixel.
void fitToPixels(KaTiledSurface& surface, unsigned int width, unsigned int height)
{
    // The quad spans -0.5 to 0.5 on each axis, as the vertex checks in the first test expect.
    // Scaling it by the buffer size and centring it at half that size puts its corners on 0,0 and
    // width,height of the pixel camera; for 2100 by 4 the centre goes to 1050, 2.
    surface.setScale(KaVector3f32(static_cast<float>(width), static_cast<float>(height), 1.0f));
    surface.setPosition(KaVector3f32(static_cast<float>(width) / 2, static_cast<float>(height) / 2, 0.0f));
}

class KaTiledSurfaceTest : public KaGLRendererTest {
protected:
    // Returns the full path of the file just written, which tests pass to load() or extend into
    // resource names.
    std::string write(const std::string& name, const std::string& bytes)
    {
        mDir.write(name, bytes);
        return mDir.file(name);
    }

    void drawSurface(KaTiledSurface& surface, unsigned int width, unsigned int height)
    {
        // Clears to magenta first, so pixels the surface leaves uncovered show as a colour unlike
        // the picture's.
        KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(width, height);
        KaTestDrawFrame(*camera, KaColor(255, 0, 255, 255), [&]() { surface.draw(); });
    }

    // Temporary directory holding every file a test writes; each test gets its own fixture.
    KaTempDir mDir;
};

} // namespace

TEST_F(KaTiledSurfaceTest, APictureWiderThanOneTextureShowsWhole)
{
    const unsigned int width = 2100;
    const unsigned int height = 4;
    const std::string path = write("wide.png", pngOf(width, height, ramp));
    KaIntrusivePtr<KaTiledSurface> surface(new KaTiledSurface());
    // 2100 columns do not fit one tile, so the test expects two meshes and a surface named after
    // the file with .tt.surface added.
    ASSERT_TRUE(surface->load(KaPath(path.c_str())));
    ASSERT_EQ(surface->meshCount(), 2u);
    EXPECT_EQ(surface->name(), KaString((path + ".tt.surface").c_str()));
    // The first tile ends where the second begins.
    EXPECT_NEAR(surface->mesh(0).vertex(1).x, 2048.0f / 2100.0f - 0.5f, 1e-6f);
    EXPECT_NEAR(surface->mesh(1).vertex(0).x, 2048.0f / 2100.0f - 0.5f, 1e-6f);
    EXPECT_NEAR(surface->mesh(1).vertex(1).x, 0.5f, 1e-6f);

    ASSERT_TRUE(context().resize(width, height));
    fitToPixels(*surface, width, height);
    drawSurface(*surface, width, height);
    // Four bytes a pixel; row y of the readback is compared with ramp(x, y), so the picture must
    // come back bottom row first, as pngOf laid it out.
    const std::vector<unsigned char> all = context().readPixels();
    unsigned long mismatches = 0;
    std::string first;
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            const unsigned char* p = &all[(static_cast<size_t>(y) * width + x) * 4];
            const KaPixel actual = { p[0], p[1], p[2], p[3] };
            if (!KaTestPixelNear(actual, ramp(x, y))) {
                // Counts every mismatch but records only the first position, so a failure names
                // where the picture first goes wrong.
                if (mismatches++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first;
}

TEST_F(KaTiledSurfaceTest, AFailedLoadIsNotRemembered)
{
    // A picture extension but no picture: load() must fail and leave nothing listed under the path
    // with .tt added, so a later load of the same path reads the file again.
    const std::string path = write("later.png", "not a picture at all");
    const KaPath name = KaPath((path + ".tt").c_str());
    KaTiledSurface surface;
    {
        // Keeps the decoder's error output off the test log.
        KaCaptureStdout quiet;
        EXPECT_FALSE(surface.load(KaPath(path.c_str())));
    }
    EXPECT_FALSE(resourceManager.get()->exists(name));
    EXPECT_FALSE(surface.isLoaded());
    EXPECT_EQ(surface.codec(), nullptr);
    EXPECT_EQ(surface.meshCount(), 0u);

    // The same path now holds a valid picture; this load succeeds only because the failed one was
    // not kept.
    write("later.png", pngOf(3, 2, ramp));
    EXPECT_TRUE(surface.load(KaPath(path.c_str())));
    EXPECT_TRUE(surface.isLoaded());
    EXPECT_TRUE(resourceManager.get()->exists(name));

    KaTiledSurface unknown;
    // A one-byte file with an unrecognised extension is refused as well.
    EXPECT_FALSE(unknown.load(KaPath(write("picture.unknown", "x").c_str())));
}

// A header that cannot be read, or that shows nothing the surface can show,
// is refused with the same messages whether load() reads it or the first
// show of a picture that waited reads it again: the surface is left empty
// and nothing is listed. A decode started ahead for the file goes with a
// refused load(); at the show it was started for another load, and stays.
TEST_F(KaTiledSurfaceTest, AHeaderThatCannotBeShownIsRefusedByLoadAndByShow)
{
    const std::string good = pngOf(6, 4, ramp);
    // Each case gives a file that must be refused, the message expected on the console, and
    // whether that message is the format refusal; the missing case removes the file instead of
    // writing it.
    const struct Case {
        const char* name;
        bool present;
        std::string bytes;
        const char* message;
        bool formatRefused;
    } cases[] = {
        { "missing", false, "", "doesn't exist", false },
        { "not a picture", true, "not a picture at all", "png error", false },
        { "cut short in its header", true, good.substr(0, 30), "png error", false },
        { "no format the surface shows", true, KaWritePng(KaPngFileLayout { 8, 8, PNG_COLOR_TYPE_GRAY, 8, false }),
            "KaTiledSurface::load: Wrong image format on file ", true },
    };
    // Four routes to the header read: load() alone, load() after a decode was started ahead,
    // load() set to wait for the first show, and showPicture() after a waiting load accepted a
    // good header.
    enum Caller { LOAD, LOAD_STARTED_AHEAD, LOAD_WHEN_SHOWN, SHOW };
    const char* const callers[] = { "load", "load, started ahead", "load, loads when shown", "show" };
    int index = 0;
    for (const Case& c : cases) {
        for (int caller = LOAD; caller <= SHOW; ++caller) {
            SCOPED_TRACE(std::string(c.name) + " through " + callers[caller]);
            // Every case and caller gets its own file name, 16 in all, so nothing listed or
            // decoded for an earlier pass of the loop can answer this one.
            const std::string name = "refused" + std::to_string(index++) + ".png";
            const std::string path = mDir.file(name);
            auto writeCase = [&]() {
                if (c.present)
                    write(name, c.bytes);
                else
                    std::remove(path.c_str());
            };
            KaTiledSurface surface;
            bool answer = true;
            std::string console;
            if (caller == SHOW) {
                // The good picture is written first so the waiting load() accepts its header; the
                // file is then swapped for the bad case, and showPicture() must read the header
                // again and refuse it.
                write(name, good);
                surface.setLoadsWhenShown(true);
                ASSERT_TRUE(surface.load(KaPath(path.c_str())));
                ASSERT_TRUE(surface.waitsToShow());
                writeCase();
                // start() may return false, so the expected pending count follows what it
                // returned; a refused show must leave that decode in place, since it was started
                // for another load.
                const bool started = KaDecodeAhead::start(KaPath(path.c_str()));
                KaCaptureStdout capture;
                answer = surface.showPicture();
                console = capture.text();
                EXPECT_EQ(KaDecodeAhead::pending(), started ? 1u : 0u);
                // Clears the pending decode so it cannot reach the next iteration.
                KaDecodeAhead::clear();
            } else {
                writeCase();
                if (caller == LOAD_STARTED_AHEAD)
                    KaDecodeAhead::start(KaPath(path.c_str()));
                surface.setLoadsWhenShown(caller == LOAD_WHEN_SHOWN);
                KaCaptureStdout capture;
                answer = surface.load(KaPath(path.c_str()));
                console = capture.text();
                // A refused load() takes the decode started ahead for its file with it.
                EXPECT_EQ(KaDecodeAhead::pending(), 0u);
            }
            EXPECT_FALSE(answer);
            EXPECT_NE(console.find(c.message), std::string::npos) << console;
            // The format message must appear for the grey case and must not for the others, so
            // read errors are never reported as format errors.
            EXPECT_EQ(console.find("Wrong image format on file " + path) != std::string::npos, c.formatRefused)
                << console;
            EXPECT_FALSE(surface.isLoaded());
            EXPECT_FALSE(surface.waitsToShow());
            EXPECT_EQ(surface.codec(), nullptr);
            EXPECT_EQ(surface.meshCount(), 0u);
            // After any refusal the surface is empty again: nothing loaded or waiting, no codec,
            // meshes or size, and no tiled texture listed.
            EXPECT_EQ(surface.pictureSize(), KaVector2s32(0, 0));
            EXPECT_FALSE(resourceManager.get()->exists(KaPath((path + ".tt").c_str())));
        }
    }
}

TEST_F(KaTiledSurfaceTest, SurfacesOfOnePictureShareItsTiles)
{
    // Two surfaces on one path: the second is given the tiled texture the first loaded, and only
    // the first is expected to hold a codec.
    const std::string path = write("shared.png", pngOf(5, 3, ramp));
    KaTiledSurface first;
    KaTiledSurface second;
    ASSERT_TRUE(first.load(KaPath(path.c_str())));
    ASSERT_TRUE(second.load(KaPath(path.c_str())));
    EXPECT_EQ(first.tiledTexture().get(), second.tiledTexture().get());
    EXPECT_NE(first.codec(), nullptr);
    EXPECT_EQ(second.codec(), nullptr);
    // Without a codec play() has nothing to step, and the surface keeps a single buffer.
    second.play();
    EXPECT_FALSE(second.frameAnim().isRunning()) << "a surface without codec cannot play";
    EXPECT_EQ(second.bufferSize(), 1u);
}

TEST_F(KaTiledSurfaceTest, CroppingCutsTheQuadAndItsTextureCoordinates)
{
    // An 8 by 8 picture fits one tile, so the surface has one quad.
    KaIntrusivePtr<KaImage> image = KaTestMakeImage(8, 8, RGB888, ramp, false, "cropped");
    KaTiledSurface surface;
    ASSERT_TRUE(surface.load(*image));
    ASSERT_EQ(surface.meshCount(), 1u);
    // Cropping a quarter off the left moves the left edge from -0.5 to -0.25 and its texture
    // coordinate from 0 to 0.25, leaving the right edge at 0.5 and 1.0.
    surface.setLeftCropping(0.25f);
    const KaMesh& quad = surface.mesh(0);
    EXPECT_FLOAT_EQ(quad.vertex(0).x, -0.25f);
    EXPECT_FLOAT_EQ(quad.vertex(1).x, 0.5f);
    EXPECT_FLOAT_EQ(quad.textureUV(0).x, 0.25f);
    EXPECT_FLOAT_EQ(quad.textureUV(1).x, 1.0f);
    EXPECT_EQ(quad.index(2), 3u);

    // Left 0.25 plus right 0.9 crops more than the whole width, so the two edges must meet rather
    // than cross.
    surface.setRightCropping(0.9f);
    EXPECT_FLOAT_EQ(surface.mesh(0).vertex(0).x, surface.mesh(0).vertex(1).x) << "collapsed, not inverted";
}

namespace {

// An RGBA picture: clear but for a few soft blobs, whose clear pixels keep
// colours of their own (as a painter's do, who lends the edge its
// background), with now and then a faint texel far from them.
struct ClearPicture {
    unsigned int width;
    unsigned int height;
    std::vector<unsigned char> rgba; // bottom row first

    // Reads texel x, y with y counted from the bottom, matching the layout of rgba.
    KaColor at(unsigned int x, unsigned int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return KaColor(p[0], p[1], p[2], p[3]);
    }
};

// An ellipse centred on x, y in texels, counted from the bottom, with its two radii.
struct Blob {
    float x, y, radiusX, radiusY;
};

// Every texel gets random RGB. Alpha comes from the blob that covers it most, where cover is 1
// minus the squared elliptical distance, and is zero outside every blob.
ClearPicture clearPicture(unsigned int width, unsigned int height, const std::vector<Blob>& blobs, int faint,
    std::mt19937& random)
{
    ClearPicture picture = { width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 4) };
    std::uniform_int_distribution<int> byte(0, 255);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            unsigned char* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            float cover = 0.0f;
            for (const Blob& blob : blobs) {
                const float dx = (static_cast<float>(x) - blob.x) / blob.radiusX;
                const float dy = (static_cast<float>(y) - blob.y) / blob.radiusY;
                cover = std::max(cover, 1.0f - (dx * dx + dy * dy));
            }
            p[0] = static_cast<unsigned char>(byte(random));
            p[1] = static_cast<unsigned char>(byte(random));
            p[2] = static_cast<unsigned char>(byte(random));
            // Alpha jumps from 0 to about 40 at a blob's rim and reaches 255 once cover passes
            // 0.5375; e.g. cover 0.25 gives 40 + 100 = 140.
            p[3] = cover > 0.0f ? static_cast<unsigned char>(std::min(255.0f, 40.0f + cover * 400.0f)) : 0;
        }
    }
    // Faint texels get alpha 3 but keep their random colour, anywhere in the picture; the same
    // texel may be picked twice.
    std::uniform_int_distribution<unsigned int> column(0, width - 1), row(0, height - 1);
    for (int i = 0; i < faint; ++i)
        picture.rgba[(static_cast<size_t>(row(random)) * width + column(random)) * 4 + 3] = 3;
    return picture;
}

std::string rgbaPngOf(const ClearPicture& picture)
{
    // Copies rows into file order, top first, since rgba holds the bottom row first.
    std::vector<unsigned char> rows(picture.rgba.size());
    const size_t stride = static_cast<size_t>(picture.width) * 4;
    for (unsigned int r = 0; r < picture.height; ++r)
        std::copy_n(&picture.rgba[(picture.height - 1 - r) * stride], stride, &rows[r * stride]);
    const KaPngFileLayout layout = { picture.width, picture.height, PNG_COLOR_TYPE_RGBA, 8, false };
    return KaWritePng(layout, rows);
}

// Sums each tile texture's width times height; the tests use this to measure what trimming kept.
unsigned long texels(const KaTiledTexture& tiled)
{
    unsigned long count = 0;
    for (unsigned long i = 0; i < tiled.tiles().size(); ++i) {
        const Ka3DTexture& texture = *tiled.tiles()[i].texture;
        count += static_cast<unsigned long>(texture.width()) * texture.height();
    }
    return count;
}

// A painted state: clear texels zero but in a few patches that keep a
// colour, and soft blobs that show.
ClearPicture statePicture(unsigned int width, unsigned int height, const std::vector<Blob>& blobs, int colouredPatches,
    std::mt19937& random)
{
    // Starts from the clear picture without faint texels, then zeroes the colour of every texel
    // with alpha 0.
    ClearPicture picture = clearPicture(width, height, blobs, 0, random);
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        if (picture.rgba[i + 3] == 0)
            picture.rgba[i] = picture.rgba[i + 1] = picture.rgba[i + 2] = 0;
    std::uniform_int_distribution<unsigned int> column(0, width - 1), row(0, height - 1);
    std::uniform_int_distribution<int> byte(1, 255);
    // Each patch gives a nonzero red to the clear texels of a block up to width/10 + 1 by
    // height/10 + 1, e.g. 31 by 21 in a 300 by 200 picture, cut at the top and right edges; texels
    // that show are left alone.
    for (int i = 0; i < colouredPatches; ++i) {
        const unsigned int x0 = column(random), y0 = row(random);
        for (unsigned int y = y0; y < std::min(height, y0 + 1 + height / 10); ++y)
            for (unsigned int x = x0; x < std::min(width, x0 + 1 + width / 10); ++x) {
                unsigned char* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
                if (p[3] == 0)
                    p[0] = static_cast<unsigned char>(byte(random));
            }
    }
    return picture;
}


} // namespace

// A still picture loaded from its file keeps, in each tile, only the part
// where some texel is not clear: drawn at any size and cropped, it shows
// what the whole picture shows, in less memory.
TEST_F(KaTiledSurfaceTest, AStillPictureKeepsOnlyWhatShowsAndShowsTheSame)
{
    const struct Case {
        const char* name;
        unsigned int width, height;
        // With -1 the single blob is centred 4 and 3 texels from the top-right corner, y counting
        // from the bottom, and its radii of at least 10 and 8 carry it past both edges.
        int blobs; // placed at random; -1 for one in the top-right corner
        int faint;
        bool opaque;
    } cases[] = {
        { "a corner changed", 300, 200, 1, 0, false },
        { "blobs here and there", 300, 200, 3, 0, false },
        { "a blob touching two edges", 300, 200, -1, 0, false },
        { "faint texels far from the blob", 300, 200, 1, 4, false },
        { "clear all over", 120, 90, 0, 0, false },
        { "opaque all over", 120, 90, 0, 0, true },
        { "wider than one texture", 2100, 24, 2, 0, false },
    };
    // A fixed seed keeps every picture the same from run to run.
    std::mt19937 random(20261212);
    int picture = 0;
    for (const Case& c : cases) {
        // Three rounds a case, each with new random blobs and colours and its own file name.
        for (int round = 0; round < 3; ++round, ++picture) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::vector<Blob> blobs;
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
            if (c.blobs < 0)
                blobs.push_back({ w - 4.0f, h - 3.0f, 10.0f + 30.0f * unit(random), 8.0f + 20.0f * unit(random) });
            for (int i = 0; i < c.blobs; ++i)
                blobs.push_back({ w * unit(random), h * unit(random), 3.0f + w / 8.0f * unit(random),
                    2.0f + h / 6.0f * unit(random) });
            ClearPicture pixels = clearPicture(c.width, c.height, blobs, c.faint, random);
            if (c.opaque)
                for (size_t i = 3; i < pixels.rgba.size(); i += 4)
                    pixels.rgba[i] = 255;

            const std::string path = write("still" + std::to_string(picture) + ".png", rgbaPngOf(pixels));
            KaTiledSurface trimmed;
            // trimmed loads from the file; whole is built from the same pixels as an image and is
            // expected to keep every texel, all equalling width times height.
            ASSERT_TRUE(trimmed.load(KaPath(path.c_str())));
            // Round 1 passes true where the other rounds pass false, so the image is built both
            // ways the helper allows.
            KaIntrusivePtr<KaImage> image = KaTestMakeImage(c.width, c.height, RGBA8888,
                [&](unsigned int x, unsigned int y) { return pixels.at(x, y); }, round == 1,
                ("whole" + std::to_string(picture)).c_str());
            KaTiledSurface whole;
            ASSERT_TRUE(whole.load(*image));
            ASSERT_EQ(trimmed.meshCount(), whole.meshCount());
            // The same picture trimmed from an image stored either way up.
            KaIntrusivePtr<KaTiledTexture> direct(new KaTiledTexture());
            direct->loadTrimmed(*image);
            KaTiledSurface trimmedImage;
            trimmedImage.setTiledTexture(direct);

            const unsigned long kept = texels(*trimmed.tiledTexture());
            const unsigned long all = texels(*whole.tiledTexture());
            EXPECT_EQ(all, static_cast<unsigned long>(c.width) * c.height);
            // Opaque pictures keep every texel and pictures without blobs keep one texel a tile.
            // Blobs without faint texels must cut something, while faint texels may widen what a
            // tile keeps, so that case asserts no size.
            if (c.opaque) {
                EXPECT_EQ(kept, all);
            } else if (blobs.empty()) {
                EXPECT_EQ(kept, trimmed.meshCount()) << "one clear texel a tile";
            } else if (c.faint == 0) {
                EXPECT_LT(kept, all);
            }

            // 1:1, smaller and larger than the picture, then cropped on two
            // sides: the same pixels to within rounding.
            const struct View {
                float scale;
                float left, top;
            } views[] = { { 1.0f, 0, 0 }, { 0.78f, 0, 0 }, { 1.37f, 0, 0 }, { 0.9f, 0.3f, 0.2f } };
            for (const View& view : views) {
                SCOPED_TRACE("scale " + std::to_string(view.scale) + ", cropped " + std::to_string(view.left));
                // The buffer follows the scale, at least one pixel: 300 by 200 at 0.78 gives 234
                // by 156.
                const unsigned int width = std::max(1u, static_cast<unsigned int>(w * view.scale));
                const unsigned int height = std::max(1u, static_cast<unsigned int>(h * view.scale));
                ASSERT_TRUE(context().resize(width, height));
                std::vector<unsigned char> frames[3];
                KaTiledSurface* surfaces[3] = { &trimmed, &trimmedImage, &whole };
                for (int k = 0; k < 3; ++k) {
                    // Cropping is set on every view, so the zero crop of the first three views
                    // also clears any crop set earlier.
                    surfaces[k]->setLeftCropping(view.left);
                    surfaces[k]->setTopCropping(view.top);
                    fitToPixels(*surfaces[k], width, height);
                    drawSurface(*surfaces[k], width, height);
                    frames[k] = context().readPixels();
                }
                // Compares the two trimmed surfaces with whole on the colour channels only,
                // allowing a difference of 1 for rounding; alpha is not compared.
                for (int k = 0; k < 2; ++k) {
                    unsigned long mismatches = 0;
                    std::string first;
                    for (size_t i = 0; i < frames[k].size(); i += 4) {
                        int difference = 0;
                        for (size_t channel = 0; channel < 3; ++channel)
                            difference
                                = std::max(difference, std::abs(frames[k][i + channel] - frames[2][i + channel]));
                        if (difference > 1 && mismatches++ == 0)
                            first = "pixel " + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width)
                                + " differs by " + std::to_string(difference);
                    }
                    EXPECT_EQ(mismatches, 0u) << (k == 0 ? "from the file: " : "from the image: ") << first;
                }
            }
        }
    }
}

// A trimmed picture that is then given new pixels (a surface updated by
// hand) gets whole tiles again: nothing of the new picture is cut away.
TEST_F(KaTiledSurfaceTest, NewPixelsForATrimmedPictureFillItsWholeTiles)
{
    std::mt19937 random(7);
    // One small blob near the top-right corner of 64 by 48, so trimming keeps fewer than all 3072
    // texels.
    const ClearPicture corner = clearPicture(64, 48, { { 50.0f, 40.0f, 6.0f, 5.0f } }, 0, random);
    const std::string path = write("state.png", rgbaPngOf(corner));
    KaTiledSurface surface;
    ASSERT_TRUE(surface.load(KaPath(path.c_str())));
    ASSERT_LT(texels(*surface.tiledTexture()), 64ul * 48ul);

    // update() with an opaque picture must give tiles covering all 3072 texels again.
    surface.update(*KaTestMakeImage(64, 48, RGBA8888, ramp, false, "opaque"));
    EXPECT_EQ(texels(*surface.tiledTexture()), 64ul * 48ul);
    ASSERT_TRUE(context().resize(64, 48));
    fitToPixels(surface, 64, 48);
    drawSurface(surface, 64, 48);
    // Pixel 2, 2 lies in the corner trimming cut away, so it shows the new picture only if the
    // whole tile came back; 60, 45 lies near the blob's old place.
    EXPECT_TRUE(KaTestPixelNear(context().pixel(2, 2), ramp(2, 2)));
    EXPECT_TRUE(KaTestPixelNear(context().pixel(60, 45), ramp(60, 45)));
}

TEST_F(KaTiledSurfaceTest, AVideoPlaysFrameByFrame)
{
    // A six-frame Theora clip without sound, encoded into a temporary file.
    KaTheoraClip clip;
    clip.frames = 6;
    clip.withVorbis = false;
    const std::string path = write("clip.ogv", KaEncodeTheora(clip));
    KaSceneTestClock clock;
    KaTiledSurface surface;
    ASSERT_TRUE(surface.load(KaPath(path.c_str())));
    ASSERT_NE(surface.codec(), nullptr);
    ASSERT_TRUE(context().resize(clip.width, clip.height));
    fitToPixels(surface, clip.width, clip.height);

    // The clock is stepped by 0 and 20 before the loop and by 40 after each drawn frame; frame n
    // must be current at step n, and the animation must stop after the last frame.
    surface.play();
    clock.frame(0);
    clock.frame(20);
    for (unsigned int n = 0; n < clip.frames; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(surface.frameAnim().currentFrame(), n);
        drawSurface(surface, clip.width, clip.height);
        // The clip's luma for frame n becomes the expected grey with the video-range scaling 1.164
        // * (Y - 16), rounded; e.g. Y 100 gives 1.164 * 84 + 0.5 = 98.276, which truncates to 98.
        const int grey = static_cast<int>(1.164 * (KaTheoraFrameLuma(n) - 16) + 0.5);
        const KaPixel centre = pixel(static_cast<int>(clip.width / 2), static_cast<int>(clip.height / 2));
        EXPECT_LE(std::abs(centre.r - grey), 2) << int(centre.r) << " for " << grey;
        EXPECT_LE(std::abs(centre.g - grey), 2);
        clock.frame(40);
    }
    EXPECT_FALSE(surface.frameAnim().isRunning()) << "played once";
}

// A still picture is taken from its file row by row, never whole: its tiles
// hold what decoding the whole picture and trimming it gave, texel for
// texel, in the same places, under the same names.
TEST_F(KaTiledSurfaceTest, AStillPictureTakenRowByRowMakesTheTilesOfTheWholePicture)
{
    const struct Case {
        const char* name;
        unsigned int width, height;
        std::vector<Blob> blobs;
        int colouredPatches;
        bool opaque;
    } cases[] = {
        { "a corner shows", 300, 200, { { 280.0f, 190.0f, 40.0f, 30.0f } }, 0, false },
        { "clear at the edges only", 120, 90, { { 60.0f, 45.0f, 58.0f, 44.0f } }, 0, false },
        { "clear rows in the middle", 160, 120, { { 30.0f, 10.0f, 20.0f, 8.0f }, { 120.0f, 110.0f, 25.0f, 9.0f } },
            0, false },
        { "coloured clear texels", 200, 150, { { 100.0f, 60.0f, 30.0f, 20.0f } }, 3, false },
        { "coloured clear texels everywhere", 90, 70, { { 40.0f, 30.0f, 10.0f, 8.0f } }, 60, false },
        { "no clear texel", 101, 77, {}, 0, true },
        { "clear all over", 61, 47, {}, 0, false },
        { "clear but coloured", 61, 47, {}, 2, false },
        { "odd and small", 7, 5, { { 3.0f, 2.0f, 2.0f, 2.0f } }, 0, false },
        { "too thin to trim", 4, 9, { { 2.0f, 4.0f, 1.5f, 2.0f } }, 0, false },
        { "wider than one texture", 2100, 24, { { 300.0f, 12.0f, 40.0f, 6.0f }, { 2080.0f, 20.0f, 30.0f, 5.0f } }, 1,
            false },
        { "wider than one texture, one tile clear", 2100, 10, { { 100.0f, 5.0f, 30.0f, 4.0f } }, 0, false },
        { "taller than one texture", 12, 2100, { { 6.0f, 2060.0f, 4.0f, 30.0f } }, 0, false },
    };
    std::mt19937 random(20261213);
    int picture = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear texels are black except in coloured patches, so what trimming keeps depends on the
        // patches too.
        ClearPicture pixels = statePicture(c.width, c.height, c.blobs, c.colouredPatches, random);
        if (c.opaque)
            for (size_t i = 3; i < pixels.rgba.size(); i += 4)
                pixels.rgba[i] = 255;
        const std::string path = write("state" + std::to_string(picture++) + ".png", rgbaPngOf(pixels));

        KaTiledSurface surface;
        ASSERT_TRUE(surface.load(KaPath(path.c_str())));
        // The tiled texture the file load produced, to be matched against a decode of the whole
        // picture.
        const KaTiledTexture& streamed = *surface.tiledTexture();
        // The whole picture decoded by its codec, then trimmed.
        KaIVideoCodec* codec = core.get()->createVideoCodec(KaPath(path.c_str()));
        ASSERT_NE(codec, nullptr);
        ASSERT_TRUE(codec->load(KaPath(path.c_str())));
        KaIntrusivePtr<KaImage> image = KaTiledSurface::createFrameImage(*codec, RGBA8888);
        ASSERT_TRUE(codec->update(0, *image));
        delete codec;
        KaTiledTexture whole;
        whole.loadTrimmed(*image);

        // The tile grids must match before the tiles are compared one by one.
        ASSERT_EQ(streamed.numberOfColumns(), whole.numberOfColumns());
        ASSERT_EQ(streamed.numberOfRow(), whole.numberOfRow());
        KaExpectSameTiles(whole, streamed, true);
    }
}

// A file whose rows end early is refused with the decoder's message, as the
// whole-picture decode refused it, and nothing of it is kept or listed.
TEST_F(KaTiledSurfaceTest, AStillPictureCutShortIsRefused)
{
    std::mt19937 random(3);
    // A picture with coloured patches, cut to two thirds of its bytes, so the header survives and
    // later rows are lost.
    const std::string bytes = rgbaPngOf(statePicture(120, 90, { { 100.0f, 80.0f, 20.0f, 10.0f } }, 2, random));
    const std::string path = write("cut.png", bytes.substr(0, bytes.size() * 2 / 3));
    KaTiledSurface surface;
    {
        KaCaptureStdout console;
        EXPECT_FALSE(surface.load(KaPath(path.c_str())));
        EXPECT_NE(console.text().find("png error"), std::string::npos) << console.text();
    }
    EXPECT_FALSE(surface.isLoaded());
    EXPECT_FALSE(resourceManager.get()->exists(KaPath((path + ".tt").c_str())));
}
