/*
 * Tests a font that renders characters with FreeType on demand into one alpha-only texture atlas
 * per pixel size, checked against a reference FreeType face for bitmaps, metrics and kerning.
 * Glyphs take grid cells filled row by row from (1, 1). A full atlas doubles its width, then its
 * height, and re-places its glyphs in the order they were first asked for; at 4096 x 4096, further
 * glyphs keep their metrics but get no bitmap. Other tests cover reservation, 8-bit codes read
 * through the current language, and failures that answer zero and print at most one line. A tiny
 * font, cut short or with one table damaged, must fail or stay inside its atlas.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/KaImage.h"
#include "engine/gui/KaFont3.h"
#include "engine/gui/KaTextBase2.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/gui/KaTextTestSupport.h"
#include "tests/support/KaTestSupport.h"
#include "tools/fixtures/KaFontFixture.h"

namespace {

class KaFont3Test : public KaGLRendererTest {
protected:
    KaIntrusivePtr<KaFont3> open(const char* file)
    {
        KaIntrusivePtr<KaFont3> font(new KaFont3());
        // EXPECT rather than ASSERT: a failed load is reported and the test goes on with the font
        // as it is.
        EXPECT_TRUE(font->load(KaDejaVu(file).c_str()));
        return font;
    }

    static std::vector<KaFont3::GlyphData> collect(
        KaFont3& font, unsigned long size, const std::vector<unsigned int>& codes)
    {
        std::vector<KaFont3::GlyphData> glyphs;
        // Glyphs are asked for in the given order, and the first request decides each glyph's
        // cell.
        for (unsigned int code : codes)
            glyphs.push_back(font.glyph(size, code));
        return glyphs;
    }

    // Every glyph's bitmap in its place and nothing else anywhere in the atlas.
    static void expectAtlasHolds(
        KaFont3& font, const char* file, unsigned long size, const std::vector<unsigned int>& codes)
    {
        KaReferenceFace face(KaDejaVu(file), size);
        const std::vector<KaFont3::GlyphData> glyphs = collect(font, size, codes);
        const KaVector2s32 atlas = font.atlasSize(size);
        // The atlas width must equal the texture width, or the expected and actual texels would be
        // compared on misaligned rows.
        ASSERT_EQ(static_cast<unsigned int>(atlas.x), font.texture(size)->textureWidth());
        const std::vector<unsigned char> expected = KaExpectedAtlas(face, atlas, glyphs);
        const std::vector<unsigned char> actual = KaTextureAlpha(*font.texture(size));
        ASSERT_EQ(expected.size(), actual.size());
        size_t wrong = 0;
        // Every differing texel is counted rather than stopping at the first, so a failure tells
        // how many texels are off.
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += expected[i] != actual[i];
        EXPECT_EQ(0u, wrong) << "atlas texels differing from the glyphs' bitmaps";
    }
};

// Bits per texel of each channel of level 0 of a texture: red, luminance, alpha.
std::vector<GLint> channelBits(const Ka3DTexture& texture)
{
    std::vector<GLint> bits;
    // Binds the texture as a side effect; level 0's sizes are read for the red, luminance and
    // alpha channels in that order.
    glBindTexture(GL_TEXTURE_2D, texture.glName());
    for (GLenum channel : { GL_TEXTURE_RED_SIZE, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_ALPHA_SIZE }) {
        // Stays -1 if the query sets nothing.
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &value);
        bits.push_back(value);
    }
    return bits;
}

// The frame buffer after one quad covering it, textured with the whole
// texture under GL_BLEND (the mode text meshes are drawn with), over a grey
// background, with that vertex colour and environment colour.
std::vector<unsigned char> drawnWith(
    KaGLTestContext& context, const Ka3DTexture& texture, const GLfloat (&colour)[4], const GLfloat (&environment)[4])
{
    // Identity projection, model view and texture matrices, so the quad from -1 to 1 covers the
    // whole viewport and maps the whole texture onto it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // A grey background makes the blend show both the drawn colour and what lies beneath.
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.glName());
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, environment);
    // In GL_BLEND mode, an alpha-only texture passes the vertex colour through and multiplies the
    // vertex alpha by the texel's alpha; an RGBA texture with black texels gives the vertex colour
    // times one, plus the environment colour times zero, with the same alpha. The two draws must
    // therefore match.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glColor4fv(colour);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Restores the default mode, so later drawing in the same context is not blended this way.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return context.readPixels();
}

TEST_F(KaFont3Test, AtlasesKeepOneByteATexelAndBlendLikeBlackWithCoverage)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    // A few large glyphs, so that the quad below samples a good part of them.
    for (unsigned int code : { 'W', 'M', '@', '#' })
        font->glyph(200, code);
    const Ka3DTexture& atlas = *font->texture(200);
    // No red, no luminance, 8 bits of alpha: one byte a texel.
    EXPECT_EQ((std::vector<GLint> { 0, 0, 8 }), channelBits(atlas));

    // The same texels as an RGBA texture: black, the coverage as alpha.
    const std::vector<unsigned char> alpha = KaTextureAlpha(atlas);
    KaImage image;
    // Rebuilds the atlas as an RGBA image with black colour and the coverage as alpha, the
    // reference the alpha-only atlas must blend like.
    ASSERT_TRUE(image.create(atlas.textureWidth(), atlas.textureHeight(), KaIntrusivePtr<KaPalette>(), RGBA8888));
    for (size_t i = 0; i < alpha.size(); ++i) {
        unsigned char* texel = image.buffer() + i * 4;
        texel[0] = texel[1] = texel[2] = 0;
        texel[3] = alpha[i];
    }
    Ka3DTexture reference;
    reference.load(image);
    // The RGBA reference reports 8 red bits, so the two textures truly differ in format.
    EXPECT_EQ((std::vector<GLint> { 8, 0, 8 }), channelBits(reference));
    size_t covered = 0;
    size_t partly = 0;
    for (unsigned char value : alpha) {
        covered += value != 0;
        partly += value != 0 && value != 255;
    }
    // More than one texel in 50 is covered, so the comparison is not made over empty texels alone.
    ASSERT_GT(covered, alpha.size() / 50);
    ASSERT_GT(partly, 0u) << "the edges' partial coverage is what rounding would change";

    // Vertex colours as text takes them (opaque, half transparent, white and
    // black), under environment colours the engine never sets and might.
    struct Case {
        GLfloat colour[4];
        GLfloat environment[4];
    } cases[] = {
        { { 0.9f, 0.3f, 0.1f, 1.0f }, { 0.2f, 0.9f, 0.4f, 1.0f } },
        { { 1.0f, 1.0f, 1.0f, 0.5f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { { 0.0f, 0.0f, 0.0f, 0.7f }, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { { 0.35f, 0.62f, 0.81f, 0.23f }, { 0.5f, 0.25f, 0.75f, 0.5f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour[0] << " " << c.colour[1] << " " << c.colour[2] << " " << c.colour[3]);
        const std::vector<unsigned char> drawn = drawnWith(context(), atlas, c.colour, c.environment);
        const std::vector<unsigned char> expected = drawnWith(context(), reference, c.colour, c.environment);
        ASSERT_EQ(expected.size(), drawn.size());
        size_t wrong = 0;
        int worst = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            wrong += drawn[i] != expected[i];
            // The difference is taken in int, so the largest byte gap is reported even though the
            // test demands none.
            worst = std::max(worst, std::abs(drawn[i] - expected[i]));
        }
        EXPECT_EQ(0u, wrong) << "worst " << worst;
    }
}

TEST_F(KaFont3Test, CellsFillRowsFromTheBottomLeftWithTheBaseCellArithmetic)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSansMono.ttf");
    const KaFont3::GlyphData first = font->glyph(20, 'a');
    const KaFont3::GlyphData second = font->glyph(20, 'b');
    // Cells are 22 wide with a one-texel offset: 'a' at x 1, 'b' at 1 + 22 = 23.
    EXPECT_EQ(KaVector2s32(1, 1), first.atlasPosition);
    EXPECT_EQ(KaVector2s32(23, 1), second.atlasPosition);
    EXPECT_EQ(KaVector2s32(22, 26), font->cellSize(20));
    // 128 texels hold 5 columns of 22 (5 x 22 + 1 = 111, 6 x 22 + 1 = 133) and 4 rows of 26 (4 x
    // 26 + 1 = 105): 20 cells.
    EXPECT_EQ(KaVector2s32(128, 128), font->atlasSize(20));
    // 5 columns: the 6th glyph opens the second row.
    std::vector<unsigned int> codes;
    for (char code : std::string("cde"))
        codes.push_back(static_cast<unsigned int>(code));
    collect(*font, 20, codes);
    // 'e' is the fifth glyph asked for, in column 4: x = 4 x 22 + 1 = 89.
    EXPECT_EQ(KaVector2s32(4 * 22 + 1, 1), font->glyph(20, codes.back()).atlasPosition);
    // '0' is the sixth glyph, first in the second row: y = 26 + 1 = 27.
    EXPECT_EQ(KaVector2s32(1, 27), font->glyph(20, '0').atlasPosition);
}

TEST_F(KaFont3Test, GlyphMetricsAndLineMetricsAreFreeTypes)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    KaReferenceFace face(KaDejaVu("DejaVuSans.ttf"), 24);
    for (unsigned int code : { 'A', 'g', 'W', ' ', '.' }) {
        SCOPED_TRACE(static_cast<char>(code));
        const KaFont3::GlyphData glyph = font->glyph(24, code);
        FT_GlyphSlot slot = face.render(code);
        EXPECT_EQ(static_cast<float>(slot->bitmap_left), glyph.bearingX);
        EXPECT_EQ(static_cast<float>(slot->bitmap_top), glyph.bearingY);
        EXPECT_EQ(static_cast<float>(slot->bitmap.width), glyph.width);
        EXPECT_EQ(static_cast<float>(slot->bitmap.rows), glyph.height);
        // FreeType's advance is in 26.6 fixed point; shifting by 6 keeps whole pixels.
        EXPECT_EQ(static_cast<float>(slot->advance.x >> 6), glyph.advance);
        EXPECT_EQ(code, glyph.code);
    }
    EXPECT_EQ(face.ascender(), font->ascender(24));
    EXPECT_EQ(face.descender(), font->descender(24));
    // Descenders are below the baseline, so FreeType gives them as negative.
    EXPECT_LT(font->descender(24), 0.0f);
    EXPECT_EQ(face.height(), font->height(24));
    EXPECT_EQ(static_cast<float>(face.kerning('A', 'V')), font->kerning(24, 'A', 'V').x);
}

TEST_F(KaFont3Test, AskingTwiceRendersOnce)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    const KaFont3::GlyphData first = font->glyph(16, 'x');
    const KaFont3::GlyphData again = font->glyph(16, 'x');
    EXPECT_EQ(first.atlasPosition, again.atlasPosition);
    EXPECT_EQ(first.advance, again.advance);
    // Only one glyph is stored: the second request comes from the cache.
    EXPECT_EQ(1u, font->glyphCount(16));
    // Another size has its own atlas.
    font->glyph(17, 'x');
    EXPECT_EQ(1u, font->glyphCount(17));
    // Each size has its own texture, so the GL names differ.
    EXPECT_NE(font->texture(16)->glName(), font->texture(17)->glName());
}

TEST_F(KaFont3Test, EightBitCodesReadAsTheLanguageSays)
{
    struct Case {
        const char* language;
        unsigned int code;
        unsigned int unicode;
    };
    const Case cases[] = {
        { "ru", 192, 0x420 },
        { "ru", 161, 0x401 },
        { "ru", 255, 0x45F },
        { "ru", 240, 0x2116 },
        { "ru", 253, 0xA7 },
        { "ru", 173, 173 },
        { "ru", 65, 65 },
        { "ru", 160, 160 },
        { "fr", 188, 0x152 },
        { "fr", 189, 0x153 },
        { "fr", 192, 192 },
        { "fr", 233, 233 },
        { "en", 188, 0x152 },
    };
    for (const Case& c : cases) {
        // A new scope object each time through the loop, so each case reads its code under its own
        // language.
        KaLanguageScope language(c.language);
        EXPECT_EQ(c.unicode, getUnicodeFromISO(c.code)) << c.language << " " << c.code;
    }
    // Through the font: the record carries the Unicode code.
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    KaLanguageScope russian("ru");
    // Code 192 under "ru" is stored with its Unicode code 0x420, not 192.
    EXPECT_EQ(0x420u, font->glyph(12, 192).code);
    EXPECT_GT(font->glyph(12, 192).advance, 0.0f);
}

TEST_F(KaFont3Test, MissingCharacterGivesAnEmptyRecordAndALine)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    KaCaptureStdout capture;
    const KaFont3::GlyphData glyph = font->glyph(16, 0x4E00);
    // FreeType has no such character in this face; the message names it in lower-case hexadecimal.
    EXPECT_NE(std::string::npos, capture.text().find("can't find character U+4e00 in the font"));
    EXPECT_EQ(0.0f, glyph.advance);
    EXPECT_EQ(0.0f, glyph.width);
    EXPECT_EQ(0x4E00u, glyph.code);
    // The missing character gets a record with its code but zero advance and width, and nothing is
    // stored.
    EXPECT_EQ(0u, font->glyphCount(16));
}

TEST_F(KaFont3Test, FontsThatDoNotLoadAnswerZeroQuietly)
{
    KaTempDir dir;
    dir.write("broken.ttf", std::string("\0\1\0\0 not really a font", 23));
    struct Case {
        std::string path;
        const char* line;
    };
    const Case cases[] = {
        { dir.file("missing.ttf"), "KaFile::open error on file" },
        { dir.file("broken.ttf"), "FT_Open_Face error" },
    };
    for (const Case& c : cases) {
        // A fresh font for each case, so one failed load cannot affect the next.
        KaFont3 font;
        {
            KaCaptureStdout capture;
            EXPECT_FALSE(font.load(c.path.c_str()));
            EXPECT_NE(std::string::npos, capture.text().find(c.line)) << c.path;
        }
        KaCaptureStdout capture;
        EXPECT_EQ(0.0f, font.ascender(12));
        EXPECT_EQ(0.0f, font.descender(12));
        EXPECT_EQ(0.0f, font.height(12));
        EXPECT_EQ(KaVector3f32(0, 0, 0), font.kerning(12, 'A', 'V'));
        EXPECT_EQ(0.0f, font.glyph(12, 'A').advance);
        EXPECT_EQ("", capture.text());
    }
}

TEST_F(KaFont3Test, AFullAtlasDoublesItsWidthAndKeepsEveryGlyph)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    KaReferenceFace face(KaDejaVu("DejaVuSans.ttf"), 20);
    // 5 x 4 cells of 22 x 26 at size 20; one more than fit.
    std::vector<unsigned int> codes;
    for (unsigned int code = 0x100; codes.size() < 5 * 4 + 1; ++code) {
        // Only characters the face has and whose bitmap is smaller than the 22 x 26 base cell, so
        // no cell grows; 5 x 4 + 1 = 21 of them.
        if (face.has(code) && face.render(code)->bitmap.width < 22 && face.render(code)->bitmap.rows < 26)
            codes.push_back(code);
    }
    std::vector<unsigned int> first(codes.begin(), codes.end() - 1);
    collect(*font, 20, first);
    // 20 glyphs fill the 5 x 4 grid exactly.
    EXPECT_EQ(KaVector2s32(128, 128), font->atlasSize(20));
    font->glyph(20, codes.back());
    // The 21st glyph doubles the width only: 256 x 128.
    EXPECT_EQ(KaVector2s32(256, 128), font->atlasSize(20));
    EXPECT_EQ(256u, font->texture(20)->textureWidth());
    EXPECT_EQ(128u, font->texture(20)->textureHeight());
    EXPECT_EQ((std::vector<GLint> { 0, 0, 8 }), channelBits(*font->texture(20)));
    EXPECT_EQ(codes.size(), font->glyphCount(20));
    // Re-placed in the order they were first asked for, in the wider grid.
    EXPECT_EQ(KaVector2s32(5 * 22 + 1, 1), font->glyph(20, codes[5]).atlasPosition);
    expectAtlasHolds(*font, "DejaVuSans.ttf", 20, codes);
}

// A reserved atlas is the one the doubling reaches for that many glyphs of
// the base cell (22 x 26 at size 20), and placing them rebuilds nothing.
TEST_F(KaFont3Test, AReservedAtlasHoldsItsGlyphsWithoutRebuilding)
{
    // 128 x 128 holds 5 x 4 = 20 cells; 256 x 128 holds 11 x 4 = 44; 256 x 256 holds 11 x 9 = 99
    // (9 x 26 + 1 = 235); 512 x 256 holds 23 x 9 = 207. Each count just past a capacity reaches
    // the next size.
    const struct {
        unsigned long glyphs;
        KaVector2s32 atlas;
    } cases[] = {
        { 1, KaVector2s32(128, 128) },
        { 20, KaVector2s32(128, 128) },
        { 21, KaVector2s32(256, 128) },
        { 45, KaVector2s32(256, 256) },
        { 99, KaVector2s32(256, 256) },
        { 100, KaVector2s32(512, 256) },
    };
    KaReferenceFace face(KaDejaVu("DejaVuSans.ttf"), 20);
    std::vector<unsigned int> codes;
    // 100 characters that fit the base cell, enough for the largest case.
    for (unsigned int code = 0x100; codes.size() < 100; ++code) {
        if (face.has(code) && face.render(code)->bitmap.width < 22 && face.render(code)->bitmap.rows < 26)
            codes.push_back(code);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glyphs);
        KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
        font->reserve(20, c.glyphs);
        EXPECT_EQ(c.atlas, font->atlasSize(20));
        EXPECT_EQ(0u, font->glyphCount(20));
        const Ka3DTexture* texture = font->texture(20).get();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(static_cast<unsigned int>(c.atlas.x), texture->textureWidth());
        EXPECT_EQ(static_cast<unsigned int>(c.atlas.y), texture->textureHeight());
        // The first c.glyphs characters, placed into the reserved atlas.
        const std::vector<unsigned int> placed(codes.begin(), codes.begin() + static_cast<long>(c.glyphs));
        collect(*font, 20, placed);
        EXPECT_EQ(c.atlas, font->atlasSize(20));
        // The same texture object after placing: reserving made the atlas big enough up front.
        EXPECT_EQ(texture, font->texture(20).get()) << "rebuilt";
        expectAtlasHolds(*font, "DejaVuSans.ttf", 20, placed);
    }
}

// Only a size without an atlas takes a reservation: one that has glyphs
// keeps its atlas and them; sizes out of range and an empty font make none.
TEST_F(KaFont3Test, AReservationLeavesAnAtlasMadeAndRefusedSizesAlone)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    font->glyph(20, 'a');
    const Ka3DTexture* texture = font->texture(20).get();
    // Size 20 already has an atlas with a glyph, so asking room for 500 changes nothing.
    font->reserve(20, 500);
    EXPECT_EQ(KaVector2s32(128, 128), font->atlasSize(20));
    EXPECT_EQ(texture, font->texture(20).get());
    EXPECT_EQ(1u, font->glyphCount(20));
    {
        KaCaptureStdout capture;
        // Size 0 and a size over the maximum are refused without a message.
        font->reserve(0, 10);
        font->reserve(KaFont3::mMaxPixelSize + 1, 10);
        EXPECT_EQ("", capture.text());
    }
    EXPECT_EQ(KaVector2s32(0, 0), font->atlasSize(0));
    EXPECT_EQ(KaVector2s32(0, 0), font->atlasSize(KaFont3::mMaxPixelSize + 1));
    KaFont3 empty;
    // A font never loaded makes no atlas and has no texture.
    empty.reserve(20, 10);
    EXPECT_EQ(KaVector2s32(0, 0), empty.atlasSize(20));
    EXPECT_FALSE(empty.texture(20));
}

TEST_F(KaFont3Test, GlyphsWiderThanTheBaseCellNeverCoverTheirNeighbours)
{
    struct Case {
        const char* file;
        unsigned long size;
        unsigned int wide;
    };
    // Serif U+042E at 16 px and Sans U+0416 at 36 px render wider than the
    // base cell (18 and 38 texels).
    const Case cases[] = { { "DejaVuSerif.ttf", 16, 0x42E }, { "DejaVuSans.ttf", 36, 0x416 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        KaReferenceFace face(KaDejaVu(c.file), c.size);
        const int width = static_cast<int>(face.render(c.wide)->bitmap.width);
        // The case is only meaningful if the glyph's width plus one texel exceeds the base cell
        // width.
        ASSERT_GT(width + 1, KaFont3::baseCellSize(c.size).x) << "the case no longer overflows the base cell";
        KaIntrusivePtr<KaFont3> font = open(c.file);
        // Neighbours on both sides, placed before and after.
        const std::vector<unsigned int> codes = { 0x416, 0x42E, 'M', c.wide, 0x429, 'W', 0x448 };
        const std::vector<KaFont3::GlyphData> glyphs = collect(*font, c.size, codes);
        // Cells grow to at least the wide glyph's width plus one texel.
        EXPECT_GE(font->cellSize(c.size).x, width + 1);
        EXPECT_EQ(static_cast<float>(width), font->glyph(c.size, c.wide).width);
        expectAtlasHolds(*font, c.file, c.size, codes);
    }
}

TEST_F(KaFont3Test, HugeSizesAreRefused)
{
    KaIntrusivePtr<KaFont3> font = open("DejaVuSans.ttf");
    KaCaptureStdout capture;
    // A size this large is refused: a zero record, a "too large" message and nothing stored.
    EXPECT_EQ(0.0f, font->glyph(100000, 'A').advance);
    EXPECT_EQ(0.0f, font->ascender(100000));
    EXPECT_NE(std::string::npos, capture.text().find("too large"));
    EXPECT_EQ(0u, font->glyphCount(100000));
}

} // namespace

namespace {

TEST_F(KaFont3Test, AnAtlasAtItsLargestLeavesFurtherGlyphsWithoutAPicture)
{
    // Cells of 1002 x 1202: the largest atlas, 4096 x 4096, holds 4 x 3.
    KaIntrusivePtr<KaFont3> font = open("DejaVuSansMono.ttf");
    const std::string codes = "ABCDEFGHIJKLM";
    // Asks for the first 12 letters, A to L, which fill the largest atlas: 4 x 1002 + 1 = 4009 and
    // 3 x 1202 + 1 = 3607 fit in 4096, a fourth row would not.
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        EXPECT_GT(font->glyph(1000, static_cast<unsigned char>(codes[i])).width, 0.0f);
    EXPECT_EQ(KaVector2s32(4096, 4096), font->atlasSize(1000));
    KaReferenceFace face(KaDejaVu("DejaVuSansMono.ttf"), 1000);
    KaCaptureStdout capture;
    const KaFont3::GlyphData last = font->glyph(1000, 'M');
    const KaFont3::GlyphData again = font->glyph(1000, 'M');
    const std::string lines = capture.text();
    // Two requests for 'M' print exactly one line.
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_NE(std::string::npos, lines.find("glyph atlas full at size 1000, U+4d not drawn"));
    // 'M' gets no bitmap but keeps its advance, so text still lays out around it.
    EXPECT_EQ(0.0f, last.width);
    EXPECT_EQ(static_cast<float>(face.advance('M')), last.advance);
    EXPECT_EQ(last.advance, again.advance);
    // The undrawn 'M' is not counted among the stored glyphs.
    EXPECT_EQ(12u, font->glyphCount(1000));
}

} // namespace

namespace {

class KaTinyFontTest : public KaFont3Test {
protected:
    // Each call overwrites tiny.ttf in the fixture's directory, which lives as long as the test,
    // and returns its path.
    std::string write(const std::string& bytes)
    {
        mDir.write("tiny.ttf", bytes);
        return mDir.file("tiny.ttf");
    }
    KaTempDir mDir;
};

TEST_F(KaTinyFontTest, KerningPairsAndWideGlyphsOfAFontWithALegacyKernTable)
{
    const std::string path = write(KaTinyFont());
    KaIntrusivePtr<KaFont3> font(new KaFont3());
    ASSERT_TRUE(font->load(path.c_str()));
    KaReferenceFace face(path, 20);
    EXPECT_NE(0, face.kerning('A', 'B'));
    EXPECT_EQ(static_cast<float>(face.kerning('A', 'B')), font->kerning(20, 'A', 'B').x);
    // The pair only goes one way: B followed by A has no kerning.
    EXPECT_EQ(0.0f, font->kerning(20, 'B', 'A').x);
    // 'W' is 1.4 em wide: wider than the base cell of any size.
    const KaFont3::GlyphData wide = font->glyph(20, 'W');
    EXPECT_EQ(static_cast<float>(face.render('W')->bitmap.width), wide.width);
    EXPECT_GT(wide.width + 1, static_cast<float>(KaFont3::baseCellSize(20).x));
    // The cell widens to hold the wide glyph plus one texel.
    EXPECT_GE(font->cellSize(20).x, static_cast<int>(wide.width) + 1);
    EXPECT_EQ(static_cast<float>(face.advance(' ')), font->glyph(20, ' ').advance);
}

TEST_F(KaTinyFontTest, EveryTruncationFailsOrKeepsItsGlyphsInsideTheAtlas)
{
    const std::string whole = KaTinyFont();
    // Every third length from 0 up to the whole font minus one byte.
    for (size_t length = 0; length < whole.size(); length += 3) {
        const std::string path = write(whole.substr(0, length));
        // Captures and discards the output of the load and of every query.
        KaCaptureStdout quiet;
        KaFont3 font;
        if (!font.load(path.c_str()))
            continue;
        for (unsigned int code : { 'A', 'B', 'W', ' ', 'z' }) {
            const KaFont3::GlyphData glyph = font.glyph(16, code);
            const KaVector2s32 atlas = font.atlasSize(16);
            // Whatever a cut-short font yields, each glyph's bitmap must end inside the atlas.
            EXPECT_LE(glyph.atlasPosition.x + glyph.width, static_cast<float>(atlas.x)) << length;
            EXPECT_LE(glyph.atlasPosition.y + glyph.height, static_cast<float>(atlas.y)) << length;
        }
        // The results are ignored; these calls only have to return on a damaged font.
        font.kerning(16, 'A', 'B');
        font.height(16);
    }
}

// Splits on newlines without keeping a trailing empty line: "a\nb\n" gives 2 lines, "a\n\nb" gives
// 3 with an empty middle one, and "" gives none.
std::vector<std::string> consoleLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The tiny font with one table damaged: its tag changed, so that FreeType
// opens the face without it, or its bytes overwritten.
std::string damagedTinyFont(const char* table, bool renamed)
{
    std::string font = KaTinyFont();
    // The OpenType header holds the table count big-endian at bytes 4 and 5; 16-byte table records
    // follow from byte 12, each with its tag, checksum, offset and length.
    const unsigned int tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (unsigned int t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * t;
        if (font.compare(record, 4, table) != 0)
            continue;
        if (renamed) {
            // Changing the tag's first byte hides the table from FreeType while the data stays.
            font[record] = 'x';
            continue;
        }
        size_t offset = 0;
        size_t length = 0;
        for (int k = 0; k < 4; ++k) {
            offset = (offset << 8) | static_cast<unsigned char>(font[record + 8 + k]);
            length = (length << 8) | static_cast<unsigned char>(font[record + 12 + k]);
        }
        // Fills the table with 0xFF, stopping at the end of the file if the recorded length runs
        // past it.
        for (size_t k = 0; k < length && offset + k < font.size(); ++k)
            font[offset + k] = static_cast<char>(0xFF);
    }
    return font;
}

TEST_F(KaTinyFontTest, ADamagedFontIsNamedOnceNotOncePerGlyph)
{
    struct Case {
        const char* table;
        bool renamed;
    };
    // No character map left (every glyph fails to find its index), and
    // outlines that are all garbage.
    const Case cases[] = { { "cmap", true }, { "glyf", false } };
    for (const Case& c : cases) {
        const std::string path = write(damagedTinyFont(c.table, c.renamed));
        KaFont3 font;
        ASSERT_TRUE(font.load(path.c_str())) << c.table;
        KaCaptureStdout capture;
        // 30 sizes times 3 characters: 90 glyph requests, each with an empty bitmap.
        for (unsigned long size = 10; size < 40; ++size) {
            for (unsigned int code : { 'A', 'B', 'W' })
                EXPECT_EQ(0.0f, font.glyph(size, code).width) << c.table;
        }
        const std::string text = capture.text();
        const std::vector<std::string> lines = consoleLines(text);
        // 90 failing requests print one line, which names the file and starts with the method's
        // name.
        ASSERT_EQ(1u, lines.size()) << c.table << ":\n" << text;
        EXPECT_NE(std::string::npos, lines[0].find(path)) << lines[0];
        EXPECT_EQ(0u, lines[0].find("KaFont3::glyph: ")) << lines[0];
    }
}

TEST_F(KaTinyFontTest, AWholeFontSaysNothingOfItsGlyphs)
{
    const std::string path = write(KaTinyFont());
    KaFont3 font;
    ASSERT_TRUE(font.load(path.c_str()));
    // A sound font asked for 120 glyphs at 30 sizes prints nothing.
    KaCaptureStdout capture;
    for (unsigned long size = 10; size < 40; ++size) {
        for (unsigned int code : { 'A', 'B', 'W', ' ' })
            font.glyph(size, code);
    }
    EXPECT_EQ("", capture.text());
}

} // namespace

namespace {

// The tiny font with a line gap so negative that FreeType's line height is
// below 0 (as a fuzzer found).
std::string upsideDownFont()
{
    std::string font = KaTinyFont();
    // Same table directory walk as damagedTinyFont, looking for the horizontal header.
    const unsigned int tables = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (unsigned int t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * t;
        if (font.compare(record, 4, "hhea") != 0)
            continue;
        size_t offset = 0;
        for (int k = 0; k < 4; ++k)
            offset = (offset << 8) | static_cast<unsigned char>(font[record + 8 + k]);
        // Ascender and descender 0, line gap -32768 units.
        for (size_t k = 4; k < 10; ++k)
            font[offset + k] = 0;
        font[offset + 8] = static_cast<char>(0x80);
    }
    return font;
}

TEST_F(KaTinyFontTest, ANegativeLineHeightNeverGivesANegativeSize)
{
    const std::string path = write(upsideDownFont());
    KaIntrusivePtr<KaFont3> font(new KaFont3());
    ASSERT_TRUE(font->load(path.c_str()));
    // A precondition: the test only means something if the font still reports a negative line
    // height.
    ASSERT_LT(font->height(20), 0.0f) << "the damaged font no longer has a negative line height";
    KaTextBase2 block;
    block.setFont(0, font);
    block.setFontSize(20);
    block.setRect(KaVector2s32(40, 10));
    block.setText("AB AB AB");
    // The block's height is clamped to 0 instead of going negative.
    EXPECT_EQ(0, block.size().y);
    EXPECT_GE(block.size().x, 0);
}

} // namespace

namespace {

TEST_F(KaTinyFontTest, KerningMovesTheNextGlyphInTheBlock)
{
    const std::string path = write(KaTinyFont());
    KaIntrusivePtr<KaFont3> font(new KaFont3());
    ASSERT_TRUE(font->load(path.c_str()));
    KaReferenceFace face(path, 20);
    const float k = static_cast<float>(face.kerning('A', 'B'));
    ASSERT_NE(0.0f, k);
    // x holds the x of vertex 3 of each glyph's quad, first with kerning off (row 0), then on (row
    // 1).
    float x[2][4];
    int width[2];
    for (int on = 0; on < 2; ++on) {
        KaTextBase2 block;
        block.setFont(0, font);
        block.setFontSize(20);
        block.setRect(KaVector2s32(400, 10));
        block.setKerning(on != 0);
        block.setText("ABAB");
        width[on] = block.size().x;
        for (int i = 0; i < 4; ++i)
            x[on][i] = block.mesh().vertex(4 * i + 3).x;
    }
    // The first glyph is never shifted.
    EXPECT_EQ(x[0][0], x[1][0]);
    // The first A-B pair moves the second glyph by the kerning k.
    EXPECT_EQ(x[0][1] + k, x[1][1]);
    // B then A has no pair: the second A keeps the first pair's shift only.
    EXPECT_EQ(x[0][2] + k, x[1][2]);
    // The second A-B pair adds another k: 2k in all.
    EXPECT_EQ(x[0][3] + 2 * k, x[1][3]);
    // The block's width grows by the same 2k, truncated to an int.
    EXPECT_EQ(width[0] + static_cast<int>(2 * k), width[1]);
}

} // namespace
