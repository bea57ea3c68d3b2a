#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaTrimmedRows.h"

namespace {

// A picture bottom row first, clear (zero) but for rectangles of opaque
// texels and of clear texels with colour.
struct Picture {
    unsigned int width;
    unsigned int height;
    std::vector<unsigned char> rgba;

    const unsigned char* row(unsigned int y) const { return &rgba[static_cast<size_t>(y) * width * 4]; }
};

struct Patch {
    unsigned int x, y, width, height;
    bool visible; // else clear texels with colour
};

Picture paint(unsigned int width, unsigned int height, const std::vector<Patch>& patches, std::mt19937& random)
{
    Picture picture = { width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 4, 0) };
    std::uniform_int_distribution<int> byte(1, 255);
    for (const Patch& patch : patches) {
        for (unsigned int y = patch.y; y < std::min(height, patch.y + patch.height); ++y) {
            for (unsigned int x = patch.x; x < std::min(width, patch.x + patch.width); ++x) {
                unsigned char* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = static_cast<unsigned char>(byte(random));
                p[1] = static_cast<unsigned char>(byte(random) & 0xf0);
                p[2] = 0;
                p[3] = patch.visible ? static_cast<unsigned char>(byte(random)) : 0;
            }
        }
    }
    return picture;
}

// The rows given in a random order, the way no codec does, or from the top.
void feed(KaTrimmedRows& rows, const Picture& picture, std::mt19937& random, bool shuffled)
{
    std::vector<unsigned int> order(picture.height);
    for (unsigned int i = 0; i < picture.height; ++i)
        order[i] = picture.height - 1 - i;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), random);
    for (unsigned int y : order)
        rows.takeRow(y, picture.row(y));
}

// The image a codec's decode fills: a buffer four texels larger each way.
KaIntrusivePtr<KaImage> paddedImage(unsigned int width, unsigned int height)
{
    KaIntrusivePtr<KaImage> image(new KaImage());
    KaIntrusivePtr<KaPalette> noPalette;
    image->create(width, height, noPalette, RGBA8888, width + 4, height + 4);
    return image;
}

} // namespace

// Whatever the rows hold, every texel reads back as it was, and the bounds
// of what shows in each block are what a scan of the whole picture finds;
// only the stretches that are not zero are kept.
TEST(KaTrimmedRowsTest, EveryTexelReadsBackAndTheVisibleBoundsAreThePicturesOwn)
{
    const struct Case {
        const char* name;
        unsigned int width, height, blockWidth;
        std::vector<Patch> patches;
    } cases[] = {
        { "a corner shows", 97, 61, 2048, { { 70, 40, 27, 21, true } } },
        { "clear rows between two patches", 64, 80, 2048, { { 3, 2, 10, 4, true }, { 40, 70, 9, 5, true } } },
        { "colour in clear texels", 50, 40, 2048, { { 10, 10, 5, 5, true }, { 0, 30, 50, 2, false } } },
        { "clear all over", 33, 17, 2048, {} },
        { "coloured but clear all over", 33, 17, 2048, { { 5, 5, 10, 3, false } } },
        { "blocks of 16 columns", 70, 30, 16, { { 10, 3, 30, 4, true }, { 60, 20, 10, 10, false } } },
        { "a block of its own at the edge", 35, 12, 16, { { 33, 0, 2, 12, true } } },
    };
    std::mt19937 random(5150);
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.name) + (round ? ", rows shuffled" : ""));
            const Picture picture = paint(c.width, c.height, c.patches, random);
            bool asked = false;
            KaTrimmedRows rows(c.width, c.height, c.blockWidth, [&]() {
                asked = true;
                return paddedImage(c.width, c.height);
            });
            feed(rows, picture, random, round == 1);
            ASSERT_TRUE(rows.finish());
            EXPECT_FALSE(asked) << "kept " << rows.keptBytes();
            EXPECT_LE(rows.keptBytes(), static_cast<unsigned long>(c.width) * c.height);

            std::vector<unsigned char> all(static_cast<size_t>(c.width) * c.height * 4);
            rows.copyBlock(0, 0, c.width, c.height, all.data());
            EXPECT_TRUE(all == picture.rgba);
            // Rectangles anywhere, across blocks too.
            std::uniform_int_distribution<unsigned int> column(0, c.width - 1), line(0, c.height - 1);
            for (int i = 0; i < 20; ++i) {
                const unsigned int x = column(random), y = line(random);
                const unsigned int w = 1 + column(random) % (c.width - x), h = 1 + line(random) % (c.height - y);
                std::vector<unsigned char> part(static_cast<size_t>(w) * h * 4);
                rows.copyBlock(x, y, w, h, part.data());
                for (unsigned int r = 0; r < h; ++r)
                    ASSERT_EQ(0, std::memcmp(&part[static_cast<size_t>(r) * w * 4], picture.row(y + r) + 4ul * x, 4ul * w))
                        << "rectangle " << x << ", " << y << ", " << w << " x " << h << ", row " << r;
            }

            const unsigned int blocks = (c.width + c.blockWidth - 1) / c.blockWidth;
            for (unsigned int block = 0; block < blocks; ++block) {
                for (unsigned int first : { 0u, c.height / 3 }) {
                    const unsigned int count = c.height - first - (first ? 1 : 0);
                    const unsigned int from = block * c.blockWidth;
                    const unsigned int to = std::min(c.width, from + c.blockWidth);
                    int32_t left = 0, right = 0, bottom = 0, top = 0;
                    int32_t wantLeft = INT32_MAX, wantRight = -1, wantBottom = -1, wantTop = -1;
                    for (unsigned int y = first; y < first + count; ++y)
                        for (unsigned int x = from; x < to; ++x)
                            if (picture.row(y)[4 * x + 3] != 0) {
                                wantLeft = std::min(wantLeft, static_cast<int32_t>(x - from));
                                wantRight = std::max(wantRight, static_cast<int32_t>(x - from));
                                if (wantBottom < 0)
                                    wantBottom = static_cast<int32_t>(y - first);
                                wantTop = static_cast<int32_t>(y - first);
                            }
                    const bool shows = rows.visibleBounds(block, first, count, left, right, bottom, top);
                    ASSERT_EQ(shows, wantRight >= 0) << "block " << block << " from row " << first;
                    if (shows) {
                        EXPECT_EQ(left, wantLeft);
                        EXPECT_EQ(right, wantRight);
                        EXPECT_EQ(bottom, wantBottom);
                        EXPECT_EQ(top, wantTop);
                    }
                }
            }
        }
    }
}

// A picture with colour nearly everywhere is kept no more than once: past a
// quarter of it the whole image is made, and it ends as a decode straight
// into it would have left it, spare columns and rows padded.
TEST(KaTrimmedRowsTest, APictureThatSavesLittleGoesToItsWholeImage)
{
    std::mt19937 random(77);
    for (const bool madeLate : { false, true }) {
        SCOPED_TRACE(madeLate ? "whole image asked for after the rows" : "whole image made on the way");
        const unsigned int width = 45, height = 31;
        // Late: one small patch, the whole image asked for at the end.
        const Picture picture = madeLate ? paint(width, height, { { 0, 0, 45, 3, true } }, random)
                                         : paint(width, height, { { 0, 0, 45, 31, true } }, random);
        KaTrimmedRows rows(width, height, 2048, [&]() { return paddedImage(width, height); });
        feed(rows, picture, random, true);
        ASSERT_TRUE(rows.finish());
        ASSERT_EQ(rows.wholeImage() != nullptr, !madeLate);
        ASSERT_TRUE(rows.makeWholeImage());
        const KaImage& whole = *rows.wholeImage();
        EXPECT_EQ(rows.keptBytes(), 0ul);
        for (unsigned int y = 0; y < whole.bufferHeight(); ++y) {
            const unsigned int from = y < height ? y : height - 1;
            for (unsigned int x = 0; x < whole.bufferWidth(); ++x) {
                const unsigned int at = x < width ? x : width - 1;
                ASSERT_EQ(0, std::memcmp(whole.row(y) + 4ul * x, picture.row(from) + 4ul * at, 4))
                    << "texel " << x << ", " << y;
            }
        }
    }

    // No image to be had: the rows say so rather than end half kept.
    const Picture opaque = paint(20, 20, { { 0, 0, 20, 20, true } }, random);
    KaTrimmedRows rows(20, 20, 2048, []() { return KaIntrusivePtr<KaImage>(); });
    feed(rows, opaque, random, false);
    EXPECT_FALSE(rows.finish());
    EXPECT_FALSE(rows.makeWholeImage());
}
