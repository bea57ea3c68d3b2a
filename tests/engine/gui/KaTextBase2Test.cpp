#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaTextBase2.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/gui/KaTextTestSupport.h"
#include "tests/support/KaTestSupport.h"

namespace {

const unsigned long kSize = 20;

class KaTextBase2Test : public KaGLRendererTest {
protected:
    KaTextBase2Test()
        : mMono(new KaFont3())
        , mMonoFace(KaDejaVu("DejaVuSansMono.ttf"), kSize)
    {
    }

    void SetUp() override
    {
        KaGLRendererTest::SetUp();
        ASSERT_TRUE(mMono->load(KaDejaVu("DejaVuSansMono.ttf").c_str()));
        mAdvance = mMonoFace.advance('a');
    }

    // A block in the monospaced font, rect cols advances (+ extra pixels) wide.
    void setUp(KaTextBase2& block, const std::string& text, float cols, KaTextBase2::AlignStyle align,
        const std::vector<unsigned int>& breaks = {})
    {
        block.setFont(0, mMono);
        block.setFontSize(kSize);
        block.setRect(KaVector2s32(static_cast<int32_t>(std::floor(cols * mAdvance)), 100));
        block.setAlignStyle(align);
        for (unsigned int index : breaks)
            block.insertNewLine(index);
        block.setText(KaString(text.c_str()));
        block.build();
    }

    // The lines as the quads show them: each visible character at its line
    // (from its top edge) and column (from its pen position), "pen|text"
    // with the first pen x of the line in pixels.
    std::vector<std::string> lines(const KaTextBase2& block)
    {
        const std::string text = block.text().c_str();
        const float ascender = mMonoFace.ascender();
        const float height = mMonoFace.height();
        std::map<int, std::map<float, char>> rows;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ')
                continue;
            FT_GlyphSlot slot = mMonoFace.render(static_cast<unsigned char>(text[i]));
            const KaVector3f32 topLeft = block.mesh().vertex(4 * i + 3);
            const float top = topLeft.y + static_cast<float>(slot->bitmap_top) - ascender;
            const float pen = topLeft.x - static_cast<float>(slot->bitmap_left);
            rows[static_cast<int>(std::lround(top / height))][pen] = text[i];
        }
        std::vector<std::string> result;
        for (const auto& row : rows) {
            while (static_cast<int>(result.size()) < row.first)
                result.push_back("");
            const float first = row.second.begin()->first;
            std::string line;
            for (const auto& glyph : row.second) {
                const size_t column = static_cast<size_t>(std::lround((glyph.first - first) / mAdvance));
                line.resize(column, ' ');
                line += glyph.second;
            }
            result.push_back(std::to_string(static_cast<int>(std::lround(first))) + "|" + line);
        }
        return result;
    }

    // Width the block measures for a line of monospaced text: the pen after
    // its last character less that character's left bearing.
    float measured(const std::string& line)
    {
        return static_cast<float>(line.size()) * mAdvance
            - static_cast<float>(mMonoFace.render(static_cast<unsigned char>(line.back()))->bitmap_left);
    }

    std::string pen(float x) { return std::to_string(static_cast<int>(std::lround(std::floor(x)))); }

    KaIntrusivePtr<KaFont3> mMono;
    KaReferenceFace mMonoFace;
    float mAdvance = 0.0f;
};

TEST_F(KaTextBase2Test, LineBreakingTable)
{
    struct Case {
        const char* name;
        std::string text;
        float cols;
        KaTextBase2::AlignStyle align;
        std::vector<unsigned int> breaks;
        std::vector<std::string> expected; // "pen|text"; pen filled below when empty
        int heightInLines;
    };
    const std::vector<Case> cases = {
        { "fits", "ab cd", 10, KaTextBase2::Left, {}, { "0|ab cd" }, 1 },
        { "wraps at the last space", "ab cd ef gh", 6, KaTextBase2::Left, {}, { "0|ab cd", "0|ef gh" }, 2 },
        // A paragraph does not end on a word alone when the word before
        // can go down with it; the line count stays.
        { "a lone last word takes the word before", "ab cd ef", 6, KaTextBase2::Left, {}, { "0|ab", "0|cd ef" },
            2 },
        { "unless the two do not fit together", "a bcdefg hijk", 8, KaTextBase2::Left, {},
            { "0|a bcdefg", "0|hijk" }, 2 },
        { "each paragraph for itself", "ab cd efgh ij kl", 6, KaTextBase2::Left, { 8 },
            { "0|ab", "0|cd ef", "0|gh", "0|ij kl" }, 4 },
        { "a paragraph of one word is left alone", "ab cd ef", 20, KaTextBase2::Left, { 6 },
            { "0|ab cd", "0|ef" }, 2 },
        { "long word kept whole", "ab abcdefghij cd", 5, KaTextBase2::Left, {}, { "0|ab", "0|abcdefghij", "0|cd" }, 3 },
        { "double break", "abcd", 20, KaTextBase2::Left, { 2, 2 }, { "0|ab", "", "0|cd" }, 3 },
        { "break before a space", "ab cd", 20, KaTextBase2::Left, { 2 }, { "0|ab", "0|cd" }, 2 },
        { "leading spaces take no room", "   ab cd", 20, KaTextBase2::Left, {}, { "0|ab cd" }, 1 },
        { "wrapped leading spaces skipped", "ab    cd", 3, KaTextBase2::Left, {}, { "0|ab", "0|cd" }, 2 },
        { "trailing spaces end the text without a blank line", "ab cd     ", 3, KaTextBase2::Left, {},
            { "0|ab", "0|cd" }, 2 },
        { "zero width: a word a line", "ab cd  ef ", 0, KaTextBase2::Left, {}, { "0|ab", "0|cd", "0|ef" }, 3 },
        { "negative width: a word a line", "ab cd", -3, KaTextBase2::Left, {}, { "0|ab", "0|cd" }, 2 },
        { "only spaces after the first word", "a     ", -1, KaTextBase2::Left, {}, { "0|a" }, 1 },
        { "single character lines", "a b c", 0, KaTextBase2::Left, {}, { "0|a", "0|b", "0|c" }, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaTextBase2 block;
        setUp(block, c.text, c.cols, c.align, c.breaks);
        EXPECT_EQ(c.expected, lines(block));
        EXPECT_EQ(static_cast<int>(c.heightInLines * mMonoFace.height()), block.size().y);
    }
}

// Random paragraphs of short words in random widths: the lines are as many
// as plain greedy wrapping gives, none wider than the block, and the last
// one holds a word alone only when the word before it could not go down
// with it.
TEST_F(KaTextBase2Test, AParagraphEndsOnAWordAloneOnlyWhenNothingCanJoinIt)
{
    std::mt19937 random(74);
    int moved = 0;
    for (int round = 0; round < 300; ++round) {
        const int cols = 6 + static_cast<int>(random() % 15);
        std::vector<std::string> words(2 + random() % 14);
        std::string text;
        for (std::string& word : words) {
            word.assign(1 + random() % 6, static_cast<char>('a' + random() % 8));
            text += (text.empty() ? "" : " ") + word;
        }
        SCOPED_TRACE(::testing::Message() << "\"" << text << "\" in " << cols << " columns");
        size_t greedy = 1;
        size_t width = 0;
        for (const std::string& word : words) {
            if (width > 0 && width + 1 + word.size() > static_cast<size_t>(cols)) {
                ++greedy;
                width = 0;
            }
            width += (width > 0 ? 1 : 0) + word.size();
        }
        KaTextBase2 block;
        setUp(block, text, cols + 0.5f, KaTextBase2::Left);
        std::vector<std::string> shown;
        for (const std::string& line : lines(block))
            shown.push_back(line.substr(line.find('|') + 1));
        ASSERT_EQ(greedy, shown.size());
        for (const std::string& line : shown)
            EXPECT_LE(line.size(), static_cast<size_t>(cols)) << line;
        if (shown.size() < 2)
            continue;
        const std::string& last = shown.back();
        const std::string& before = shown[shown.size() - 2];
        if (last.find(' ') != std::string::npos) {
            moved += 1;
            continue;
        }
        // Alone: the line before is one word, or its last word and this
        // one are wider than the block.
        const size_t space = before.rfind(' ');
        if (space != std::string::npos) {
            EXPECT_GT(before.size() - space + last.size(), static_cast<size_t>(cols)) << before << " / " << last;
        }
    }
    EXPECT_GT(moved, 0);
}

TEST_F(KaTextBase2Test, AlignmentTable)
{
    struct Case {
        const char* name;
        std::string text;
        float cols;
        KaTextBase2::AlignStyle align;
        std::vector<std::string> lineTexts;
        // First pen x of each line from the rectangle width and the line's
        // measured width.
        std::vector<float> offsets;
    };
    const float W8 = std::floor(8 * mAdvance);
    const float W4 = std::floor(4 * mAdvance);
    const std::vector<Case> cases = {
        { "right", "ab cd", 8, KaTextBase2::Right, { "ab cd" }, { W8 - measured("ab cd") } },
        { "right ignores the spaces of a wrap", "ab    cd", 4, KaTextBase2::Right, { "ab", "cd" },
            { W4 - measured("ab"), W4 - measured("cd") } },
        { "centre", "ab", 8, KaTextBase2::Center, { "ab" }, { (W8 - measured("ab")) * 0.5f } },
        { "centre with overflow starts left of 0", "abcdefghij", 4, KaTextBase2::Center, { "abcdefghij" },
            { (W4 - measured("abcdefghij")) * 0.5f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaTextBase2 block;
        setUp(block, c.text, c.cols, c.align);
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.lineTexts.size(); ++i)
            expected.push_back(pen(c.offsets[i]) + "|" + c.lineTexts[i]);
        EXPECT_EQ(expected, lines(block));
    }
    // The overflowing line sets the block's width.
    KaTextBase2 wide;
    setUp(wide, "abcdefghij", 4, KaTextBase2::Center);
    EXPECT_EQ(static_cast<int>(std::ceil(measured("abcdefghij"))), wide.size().x);
}

TEST_F(KaTextBase2Test, JustifiedLinesReachTheWidthExceptTheLast)
{
    KaTextBase2 block;
    setUp(block, "aa bb cc dd ee", 8.5f, KaTextBase2::Justify);
    const float width = std::floor(8.5f * mAdvance);
    const std::vector<std::string> shown = lines(block);
    ASSERT_EQ(2u, shown.size());
    // Line one ends on the right edge: the last pen minus its bearing.
    const std::string text = block.text().c_str();
    const size_t lastOfFirst = text.find("cc") + 1;
    const float bearing = static_cast<float>(mMonoFace.render('c')->bitmap_left);
    const float end = block.mesh().vertex(4 * lastOfFirst + 3).x - bearing + mAdvance - bearing;
    EXPECT_NEAR(width, end, 1.0f);
    EXPECT_EQ(static_cast<int>(width), block.size().x);
    // The last line is set as the left alignment would.
    EXPECT_EQ("0|dd ee", shown[1]);

    // No inner space: nothing to stretch, no division by zero.
    KaTextBase2 solid;
    setUp(solid, "abcdefghij klm", 3, KaTextBase2::Justify);
    for (unsigned long v = 0; v < solid.mesh().vertexCount(); ++v) {
        EXPECT_TRUE(std::isfinite(solid.mesh().vertex(v).x)) << v;
        EXPECT_TRUE(std::isfinite(solid.mesh().textureUV(v).x)) << v;
    }
    EXPECT_EQ((std::vector<std::string> { "0|abcdefghij", "0|klm" }), lines(solid));
}

TEST_F(KaTextBase2Test, SizeCountsLineHeightsAndInterLines)
{
    KaTextBase2 block;
    block.setInterLine(4.0f);
    setUp(block, "ab cd ef", 2, KaTextBase2::Left);
    EXPECT_EQ(static_cast<int>(3 * mMonoFace.height() + 2 * 4), block.size().y);
    // Breaks counted: the end of the text is none.
    EXPECT_EQ(2u, block.lineCount());

    // Single line never wraps.
    KaTextBase2 single;
    single.setWrapMode(KaTextBase2::SingleLine);
    setUp(single, "ab cd ef", 2, KaTextBase2::Left);
    EXPECT_EQ((std::vector<std::string> { "0|ab cd ef" }), lines(single));
    EXPECT_EQ(static_cast<int>(mMonoFace.height()), single.size().y);
}

TEST_F(KaTextBase2Test, ColoursHangOnIndicesTimesTheGlobalColour)
{
    KaTextBase2 block;
    block.setColor(2, KaColor(255, 0, 0, 255));
    block.setGlobalColor(KaColor(255, 255, 255, 128));
    setUp(block, "abcd", 20, KaTextBase2::Left);
    EXPECT_EQ(KaColor(255, 255, 255, 128), block.mesh().color(4 * 1));
    EXPECT_EQ(KaColor(255, 0, 0, 128), block.mesh().color(4 * 2));
    EXPECT_EQ(KaColor(255, 0, 0, 128), block.mesh().color(4 * 3 + 3));
}

// The glyph atlases keep the coverage alone, which draws as black with that
// coverage only under GL_BLEND: every text mesh must sample its atlas in that
// mode, through the transparent batch (drawn on its own, a mesh gets its
// material's GL_MODULATE), opaque colours included.
TEST_F(KaTextBase2Test, TextSamplesItsAtlasUnderBlendInTheTransparentBatch)
{
    for (const KaColor& colour : { KaColor(255, 255, 255, 255), KaColor(10, 200, 30, 255), KaColor(0, 0, 0, 90) }) {
        SCOPED_TRACE(static_cast<int>(colour.g));
        KaTextBase2 block;
        block.setGlobalColor(colour);
        setUp(block, "ab cd", 20, KaTextBase2::Left);
        const KaMesh& mesh = block.mesh();
        ASSERT_EQ(1u, mesh.materials().size());
        ASSERT_TRUE(mesh.materials()[0].texture());
        EXPECT_EQ(GL_BLEND, mesh.textureEnvironmentMode());
        EXPECT_EQ(static_cast<unsigned int>(GL_TRIANGLES), mesh.primitive());
        EXPECT_TRUE(mesh.sortTransparentFaces());
        EXPECT_TRUE(mesh.hasAlpha(0));
    }
}

TEST_F(KaTextBase2Test, StrikethroughBarPerLine)
{
    KaTextBase2 block;
    block.strikethrough(true);
    setUp(block, "abcd ef", 5, KaTextBase2::Left);
    ASSERT_EQ(2u, block.strikethroughCount());
    const KaMesh& bar = block.strikethroughMesh(1);
    const float y = std::floor(mMonoFace.height() + mMonoFace.ascender() / 1.4f);
    EXPECT_EQ(KaVector3f32(0, y - 1, 0), bar.vertex(0));
    EXPECT_EQ(KaVector3f32(std::floor(2 * mAdvance), y + 1, 0), bar.vertex(2));
}

TEST_F(KaTextBase2Test, MissingFontAndOverlongTextsAreRefusedWithALine)
{
    KaTextBase2 noFont;
    noFont.setText("abc");
    {
        KaCaptureStdout capture;
        noFont.build();
        EXPECT_EQ("[KaTextBase2::build()] Warning : font missing\n", capture.text());
    }
    EXPECT_TRUE(noFont.isDirty());

    // 16384 characters take all 65536 vertices of one mesh; one more cannot
    // be indexed in 16 bits.
    KaTextBase2 fits;
    setUp(fits, std::string(KaTextBase2::mMaxCharacters, 'a'), 20, KaTextBase2::Left);
    EXPECT_EQ(65536u, fits.mesh().vertexCount());
    EXPECT_GT(fits.size().y, 0);
    KaTextBase2 tooLong;
    KaCaptureStdout capture;
    setUp(tooLong, std::string(KaTextBase2::mMaxCharacters + 1, 'a'), 20, KaTextBase2::Left);
    EXPECT_NE(std::string::npos, capture.text().find("Text too long for one mesh: 16385 characters"));
    EXPECT_EQ(KaVector2s32(0, 0), tooLong.size());
    EXPECT_EQ(0u, tooLong.mesh().indexCount());
}

// Every character's quad samples, in the atlas read back from GL, exactly the
// bitmap FreeType renders for it.
void expectQuadsOnTheirGlyphs(const KaTextBase2& block, KaFont3& font, const char* file, unsigned long size)
{
    KaReferenceFace face(KaDejaVu(file), size);
    const std::vector<unsigned char> atlas = KaTextureAlpha(*font.texture(size));
    const KaVector2s32 atlasSize = font.atlasSize(size);
    const std::string text = block.text().c_str();
    ASSERT_EQ(block.mesh().materials()[0].texture().get(), font.texture(size).get());
    size_t wrong = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned int unicode = getUnicodeFromISO(static_cast<unsigned char>(text[i]));
        const FT_Bitmap& bitmap = face.render(unicode)->bitmap;
        const KaVector2f32 uv = block.mesh().textureUV(4 * i);
        const int x0 = static_cast<int>(std::lround(uv.x * atlasSize.x));
        const int y0 = static_cast<int>(std::lround(uv.y * atlasSize.y));
        const KaVector2f32 uvTop = block.mesh().textureUV(4 * i + 2);
        EXPECT_EQ(static_cast<int>(bitmap.width), static_cast<int>(std::lround(uvTop.x * atlasSize.x)) - x0) << i;
        EXPECT_EQ(static_cast<int>(bitmap.rows), static_cast<int>(std::lround(uvTop.y * atlasSize.y)) - y0) << i;
        const int rows = static_cast<int>(bitmap.rows);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < static_cast<int>(bitmap.width); ++x)
                wrong += atlas[static_cast<size_t>(y0 + rows - 1 - y) * atlasSize.x + x0 + x]
                    != bitmap.buffer[y * bitmap.pitch + x];
        }
    }
    EXPECT_EQ(0u, wrong) << "texels under the quads differing from their glyphs";
}

TEST_F(KaTextBase2Test, AtlasGrowingDuringABuildLeavesEveryQuadOnItsGlyph)
{
    // At 100 pixels the first atlas holds a single cell: the later lines bring
    // glyphs that only fit once it has grown, and the trailing space comes
    // last of all.
    KaIntrusivePtr<KaFont3> font(new KaFont3());
    ASSERT_TRUE(font->load(KaDejaVu("DejaVuSans.ttf").c_str()));
    KaTextBase2 block;
    block.setFont(0, font);
    block.setFontSize(100);
    block.setRect(KaVector2s32(900, 100));
    block.setText("abcdefghij klmnopqrst uvwxyzABCD EFGHIJKLMN OPQRSTUVWX YZ0123456789 ");
    block.build();
    EXPECT_EQ(KaVector2s32(1024, 1024), font->atlasSize(100));
    expectQuadsOnTheirGlyphs(block, *font, "DejaVuSans.ttf", 100);
}

// Texts built one after the other, each growing a fresh atlas more than
// once: the texture one rebuild makes may be made where an earlier rebuild
// freed another, which must not pass for an atlas that never moved.
TEST_F(KaTextBase2Test, RebuildsInTextAfterTextLeaveEveryQuadOnItsGlyph)
{
    const struct {
        const char* file;
        unsigned long size;
        const char* text;
    } texts[] = {
        { "DejaVuSans.ttf", 100, "abcdefghij klmnopqrst uvwxyzABCD EFGHIJKLMN " },
        { "DejaVuSansMono.ttf", 90, "ABCDEFGHIJ KLMNOPQRST UVWXYZabcd efghijklmn " },
        { "DejaVuSans.ttf", 80, "0123456789 abcdefghij ABCDEFGHIJ klmnopqrst " },
        { "DejaVuSans.ttf", 120, "zyxwvutsrq ponmlkjihg fedcbaZYXW VUTSRQPONM " },
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(t.file) + " at " + std::to_string(t.size) + ", round " + std::to_string(round));
            KaIntrusivePtr<KaFont3> font(new KaFont3());
            ASSERT_TRUE(font->load(KaDejaVu(t.file).c_str()));
            KaTextBase2 block;
            block.setFont(0, font);
            block.setFontSize(t.size);
            block.setRect(KaVector2s32(1200, 100));
            block.setText(t.text);
            block.build();
            ASSERT_GT(font->atlasSize(t.size).x, 256);
            expectQuadsOnTheirGlyphs(block, *font, t.file, t.size);
        }
    }
}

// The same text drawn from atlases of every shape its glyphs may sit in (the
// first one, one reserved larger, one grown by rebuilds with other glyphs
// placed before them) gives the same pixels, under colours that blend.
TEST_F(KaTextBase2Test, TextDrawsTheSamePixelsWhateverItsAtlas)
{
    // 15 glyphs: the first atlas, 5 x 4 cells at this size, holds them.
    const char* text = "Vex glyphs & jam!";
    std::vector<unsigned int> others;
    for (unsigned int code = 'a'; code <= 'z'; ++code)
        others.push_back(code);
    for (unsigned int code = 'A'; code <= 'Z'; ++code)
        others.push_back(code);
    const struct {
        const char* name;
        unsigned long reserved;
        bool othersFirst;
    } atlases[] = { { "first", 0, false }, { "reserved", 100, false }, { "grown", 0, true } };
    for (const KaColor& colour : { KaColor(255, 255, 255, 255), KaColor(200, 120, 40, 180) }) {
        std::vector<unsigned char> expected;
        for (const auto& a : atlases) {
            SCOPED_TRACE(std::string(a.name) + " atlas, alpha " + std::to_string(colour.a));
            KaIntrusivePtr<KaFont3> font(new KaFont3());
            ASSERT_TRUE(font->load(KaDejaVu("DejaVuSans.ttf").c_str()));
            if (a.reserved)
                font->reserve(kSize, a.reserved);
            if (a.othersFirst) {
                for (unsigned int code : others)
                    font->glyph(kSize, code);
            }
            KaTextBase2 block;
            block.setFont(0, font);
            block.setFontSize(kSize);
            block.setRect(KaVector2s32(240, 100));
            block.setGlobalColor(colour);
            block.setText(text);
            block.build();
            glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 256, 0, 256, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(8, 200, 0);
            block.draw();
            renderer.get()->renderTransparentMeshes();
            const std::vector<unsigned char> drawn = context().readPixels();
            if (expected.empty()) {
                EXPECT_EQ(KaVector2s32(128, 128), font->atlasSize(kSize));
                expected = drawn;
                size_t changed = 0;
                for (size_t i = 0; i < drawn.size(); i += 4)
                    changed += drawn[i] != drawn[0];
                ASSERT_GT(changed, 200u) << "the text drew nothing";
                continue;
            }
            EXPECT_NE(KaVector2s32(128, 128), font->atlasSize(kSize));
            size_t wrong = 0;
            for (size_t i = 0; i < drawn.size(); ++i)
                wrong += drawn[i] != expected[i];
            EXPECT_EQ(0u, wrong) << "pixels differing from the text drawn from the first atlas";
        }
    }
}

TEST_F(KaTextBase2Test, CellsWideningDuringABuildLeaveEveryQuadOnItsGlyph)
{
    // Russian capitals of DejaVu Sans at 36 pixels overflow the base cell;
    // the first glyphs were placed in the narrow cells.
    KaLanguageScope russian("ru");
    KaIntrusivePtr<KaFont3> font(new KaFont3());
    ASSERT_TRUE(font->load(KaDejaVu("DejaVuSans.ttf").c_str()));
    KaTextBase2 block;
    block.setFont(0, font);
    block.setFontSize(36);
    block.setRect(KaVector2s32(300, 100));
    std::string text = "abc ";
    for (unsigned int code = 176; code < 208; ++code)
        text += static_cast<char>(code);
    block.setText(text.c_str());
    block.build();
    EXPECT_GT(font->cellSize(36).x, KaFont3::baseCellSize(36).x);
    expectQuadsOnTheirGlyphs(block, *font, "DejaVuSans.ttf", 36);
}

} // namespace

namespace {

TEST_F(KaTextBase2Test, ASizeOfZeroLaysOutNothingQuietly)
{
    KaTextBase2 block;
    block.setFont(0, mMono);
    block.setFontSize(0);
    block.setRect(KaVector2s32(100, 10));
    block.setText("some words");
    KaCaptureStdout capture;
    EXPECT_EQ(KaVector2s32(0, 0), block.size());
    EXPECT_EQ("", capture.text());
}

} // namespace

namespace {

// Where each line starts, found the plain way: a greedy breaker character by
// character, and a paragraph that ends on a word alone tried with the word
// before it cut down, the whole text broken again at each try.
class KaReferenceBreaker {
public:
    KaReferenceBreaker(KaFont3& font, unsigned long size, const std::string& text,
        const std::vector<unsigned int>& breaks, float width, bool kerning)
        : mText(text)
        , mBreaks(breaks)
        , mWidth(width > 0.0f ? width : 0.0f)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char code = static_cast<unsigned char>(text[i]);
            mGlyphs.push_back(font.glyph(size, code));
            mKerns.push_back(
                kerning ? font.kerning(size, i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0, code).x : 0.0f);
        }
    }

    // Every paragraph's words as far up as they fit (before lines()).
    std::vector<unsigned int> greedy() const { return breakAll(); }

    // The rows the text takes once lines() set its cuts.
    unsigned int rows() const
    {
        unsigned int total = 0;
        for (unsigned int start = 0; start < n();) {
            unsigned int more = 0;
            start = nextStart(start, &more);
            total += more;
        }
        return total;
    }

    std::vector<unsigned int> lines()
    {
        std::vector<unsigned int> lines = breakAll();
        const size_t count = lines.size();
        std::vector<unsigned int> refused;
        for (size_t tries = 0; tries < count; ++tries) {
            const unsigned int cut = loneLastWordCut(lines, refused);
            if (cut == 0)
                break;
            mCuts.push_back(cut);
            const std::vector<unsigned int> tried = breakAll();
            if (tried.size() > count) {
                mCuts.pop_back();
                refused.push_back(cut);
            } else {
                lines = tried;
            }
        }
        return lines;
    }

private:
    unsigned int n() const { return static_cast<unsigned int>(mText.size()); }
    bool space(unsigned int i) const { return mText[i] == ' ' || mText[i] == '\t' || mText[i] == '\r' || mText[i] == '\n'; }
    bool forced(unsigned int i) const { return std::find(mBreaks.begin(), mBreaks.end(), i) != mBreaks.end(); }
    bool cut(unsigned int i) const { return std::find(mCuts.begin(), mCuts.end(), i) != mCuts.end(); }
    unsigned int wordEnd(unsigned int i) const
    {
        while (i < n() && !forced(i) && !space(i))
            ++i;
        return i;
    }

    // Where the line after start's starts; rows, how far down it is: as many
    // rows as forced breaks end the line, one for a wrap.
    unsigned int nextStart(unsigned int start, unsigned int* rows = nullptr) const
    {
        if (rows)
            *rows = 1;
        float pen = 0.0f;
        unsigned int breakAt = start;
        unsigned int i = start;
        for (; i < n(); ++i) {
            if (i > start && forced(i)) {
                if (rows)
                    *rows = static_cast<unsigned int>(std::count(mBreaks.begin(), mBreaks.end(), i));
                return i;
            }
            const KaFont3::GlyphData& g = mGlyphs[i];
            if (i > 0 && !forced(i) && pen + g.bearingX + g.width + mKerns[i] > mWidth)
                break;
            if (i > start && cut(i))
                break;
            if (space(i))
                breakAt = i;
            pen += mKerns[i] + g.advance;
        }
        if (i >= n())
            return n();
        if (breakAt == start)
            breakAt = wordEnd(i);
        unsigned int next = breakAt;
        while (next < n() && space(next))
            ++next;
        return std::max(next, start + 1);
    }

    std::vector<unsigned int> breakAll() const
    {
        std::vector<unsigned int> lines;
        for (unsigned int start = 0; start < n(); start = nextStart(start))
            lines.push_back(start);
        return lines;
    }

    unsigned int loneLastWordCut(const std::vector<unsigned int>& lines, const std::vector<unsigned int>& refused) const
    {
        for (size_t j = 1; j < lines.size(); ++j) {
            const unsigned int end = j + 1 < lines.size() ? lines[j + 1] : n();
            if ((j + 1 < lines.size() && !forced(end)) || forced(lines[j]))
                continue;
            unsigned int after = wordEnd(lines[j]);
            while (after < end && space(after))
                ++after;
            if (after < end)
                continue;
            unsigned int word = lines[j];
            while (word > lines[j - 1] && space(word - 1))
                --word;
            while (word > lines[j - 1] && !space(word - 1))
                --word;
            if (word > lines[j - 1] && std::find(refused.begin(), refused.end(), word) == refused.end())
                return word;
        }
        return 0;
    }

    std::string mText;
    std::vector<unsigned int> mBreaks;
    float mWidth;
    std::vector<KaFont3::GlyphData> mGlyphs;
    std::vector<float> mKerns;
    std::vector<unsigned int> mCuts;
};

struct KaRandomText {
    std::string text;
    std::vector<unsigned int> breaks;
    std::vector<unsigned int> paragraphs; // where each starts
};

// Paragraphs of English or French words (Latin-1 accents) of random lengths,
// joined by forced breaks as <br/> makes them. Odd ones add what markup can
// also give: runs of spaces, breaks on a space, inside a word or doubled.
KaRandomText randomText(std::mt19937& random, bool odd)
{
    static const char* const english[] = { "a", "the", "harbour", "master's", "desk", "tide", "table", "lighthouse",
        "keeper", "of", "boat", "at", "dawn", "call", "captain", "search", "logbook", "weathered", "north" };
    static const char* const french[] = { "le", "\xE0", "capitaine", "du", "port", "\xE9quipage", "pr\xE8s", "phare",
        "o\xF9", "l\xE0", "bient\xF4t", "mar\xE9" "e", "appeler", "t\xE9l\xE9phone", "No\xEB" "l", "na\xEF" "f",
        "ma\xEE" "tre", "\xC0", "\xC9t\xE9" };
    const bool inFrench = random() % 2 == 0;
    KaRandomText made;
    const unsigned int paragraphs = 1 + random() % 40;
    for (unsigned int p = 0; p < paragraphs; ++p) {
        if (p > 0)
            made.breaks.push_back(static_cast<unsigned int>(made.text.size()));
        made.paragraphs.push_back(static_cast<unsigned int>(made.text.size()));
        const unsigned int words = 1 + random() % 16;
        for (unsigned int w = 0; w < words; ++w) {
            if (w > 0)
                made.text.append(odd && random() % 6 == 0 ? 1 + random() % 4 : 1, ' ');
            if (random() % 5 == 0) {
                // A made-up word of any length, up to wider than most boxes.
                const unsigned int length = 1 + random() % (random() % 8 == 0 ? 30 : 10);
                for (unsigned int c = 0; c < length; ++c)
                    made.text += static_cast<char>(random() % 3 == 0 ? 0xE0 + random() % 28 : 'a' + random() % 26);
            } else {
                made.text += inFrench ? french[random() % (sizeof(french) / sizeof(french[0]))]
                                      : english[random() % (sizeof(english) / sizeof(english[0]))];
            }
        }
        if (odd && random() % 4 == 0)
            made.text.append(1 + random() % 3, ' ');
    }
    if (odd) {
        for (unsigned int extra = random() % 4; extra > 0; --extra) {
            const unsigned int at = static_cast<unsigned int>(random() % (made.text.size() + 1));
            made.breaks.push_back(at);
            if (random() % 3 == 0)
                made.breaks.push_back(at);
        }
    }
    return made;
}

} // namespace

// Random texts of many paragraphs in both languages, in every alignment,
// size and width from a word a line to a few words: the block breaks them
// where the plain reference does, and a paragraph's lines are drawn as the
// same paragraph alone draws them, lower down by the lines above it: breaking
// one paragraph again never moves another's.
TEST_F(KaTextBase2Test, ManyParagraphsBreakAsThePlainReferenceDoes)
{
    KaIntrusivePtr<KaFont3> sans(new KaFont3());
    ASSERT_TRUE(sans->load(KaDejaVu("DejaVuSans.ttf").c_str()));
    std::mt19937 random(81);
    int cutsSeen = 0;
    for (int round = 0; round < 160; ++round) {
        const bool odd = round % 4 == 3;
        const KaRandomText made = randomText(random, odd);
        const unsigned long size = 10 + random() % 23;
        const int width = static_cast<int>(random() % 30 == 0 ? 0 : 20 + random() % 380);
        const KaTextBase2::AlignStyle align = static_cast<KaTextBase2::AlignStyle>(random() % 4);
        const bool kerning = random() % 4 != 0;
        KaIntrusivePtr<KaFont3> font = random() % 3 == 0 ? mMono : sans;
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << made.text.size() << " characters at "
                                          << size << " px in " << width << " px");
        auto lay = [&](KaTextBase2& block, const std::string& text, const std::vector<unsigned int>& breaks) {
            block.setFont(0, font);
            block.setFontSize(size);
            block.setKerning(kerning);
            block.setAlignStyle(align);
            block.setRect(KaVector2s32(width, 100));
            for (unsigned int at : breaks)
                block.insertNewLine(at);
            block.setText(text.c_str());
            block.build();
        };
        KaTextBase2 block;
        lay(block, made.text, made.breaks);
        KaReferenceBreaker reference(*font, size, made.text, made.breaks, static_cast<float>(width), kerning);
        const std::vector<unsigned int> greedy = reference.greedy();
        const std::vector<unsigned int> expected = reference.lines();
        const std::vector<unsigned int> shown(block.lineStarts().constData(),
            block.lineStarts().constData() + block.lineStarts().size());
        ASSERT_EQ(expected, shown);
        // Forced breaks in a row leave empty lines between.
        EXPECT_EQ(static_cast<int>(std::ceil(static_cast<float>(reference.rows()) * font->height(size))),
            block.size().y);
        cutsSeen += greedy != expected;
        if (odd)
            continue;
        for (size_t p = 0; p < made.paragraphs.size(); ++p) {
            const unsigned int begin = made.paragraphs[p];
            const unsigned int end = p + 1 < made.paragraphs.size() ? made.paragraphs[p + 1]
                                                                    : static_cast<unsigned int>(made.text.size());
            KaTextBase2 alone;
            lay(alone, made.text.substr(begin, end - begin), {});
            const unsigned long first = static_cast<unsigned long>(
                std::find(shown.begin(), shown.end(), begin) - shown.begin());
            ASSERT_LT(first, shown.size()) << "paragraph " << p;
            for (unsigned long line = 0; line < alone.lineStarts().size(); ++line) {
                ASSERT_LT(first + line, shown.size());
                EXPECT_EQ(alone.lineStarts()[line] + begin, shown[first + line]) << "paragraph " << p;
            }
            const float dy = block.mesh().vertex(4ul * begin).y - alone.mesh().vertex(0).y;
            for (unsigned int i = begin; i < end; ++i) {
                if (made.text[i] == ' ')
                    continue;
                for (unsigned long k = 0; k < 4; ++k) {
                    const KaVector3f32 whole = block.mesh().vertex(4ul * i + k);
                    const KaVector3f32 own = alone.mesh().vertex(4ul * (i - begin) + k);
                    // A line's measured width takes in the kerning of its
                    // first character with the one before the line, here the
                    // paragraph above: aligned lines may then move a pixel.
                    if (align == KaTextBase2::Left || !kerning) {
                        ASSERT_EQ(own.x, whole.x) << "character " << i;
                    }
                    ASSERT_EQ(own.y + dy, whole.y) << "character " << i;
                }
            }
        }
    }
    EXPECT_GT(cutsSeen, 40);
}
