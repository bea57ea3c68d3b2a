/*
 * Exercises KaTextLayout from its markup to its pixels: parsing through TinyXML, substitution of
 * localisation keys, style tags, the box and font size worked out from the width, the parent scale
 * and the window, snapping to window pixels, drawing and loading from XML. Every test runs on the
 * GL renderer fixture, whose TearDown frees objects queued by deleteLater before the main window
 * and renderer go. Layouts given to a parent are mostly created with new and released through
 * deleteLater and KaObject::deleteNow. Keys are resolved through one TestLoc that testLoc()
 * registers with the core the first time it is needed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <tinyxml.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KaILoc.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaTextLayout.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/gui/KaTextTestSupport.h"
#include "tests/support/KaTestSupport.h"

namespace {

// A localisation source the tests fill; it lives as long as the core may
// point at it.
class TestLoc : public KaILoc {
public:
    // Replaces the whole table with a single entry, so keys left by an earlier test cannot answer;
    // add then appends further keys.
    void set(const char* key, const char* value)
    {
        mTable.clear();
        add(key, value);
    }
    void add(const char* key, const char* value)
    {
        KaILocData data;
        data.name = key;
        data.value = value;
        // The entry is keyed by the name stored in the copy.
        mTable.pushBack(data.name, data);
    }
};

// The static instance outlives every test, which the core needs since it keeps a pointer to it. It
// is registered only while the core points elsewhere, so repeated calls don't add it twice, and
// the registration's output is captured to keep the log quiet.
TestLoc& testLoc()
{
    static TestLoc loc;
    if (core.get()->loc() != &loc) {
        KaCaptureStdout quiet;
        core.get()->addLoc(loc);
    }
    return loc;
}

std::string mono() { return KaDejaVu("DejaVuSansMono.ttf"); }

// The markup prefix the game puts before its texts.
std::string prefix(unsigned long size, const char* style = "left")
{
    // A text without a leading tag shows nothing, so this supplies the tags every rendered test
    // needs; prefix(20) ends with size="20" and uses left alignment.
    return std::string("<section style=\"") + style + "\"/><color r=\"255\" g=\"255\" b=\"255\"/><font file=\"" + mono()
        + "\" size=\"" + std::to_string(size) + "\"/>";
}

class KaTextLayoutTest : public KaGLRendererTest {
protected:
    void TearDown() override
    {
        // Objects queued with deleteLater must go while the window and renderer they rely on still
        // exist.
        KaObject::deleteNow();
        mainWindow.destroy();
        KaGLRendererTest::TearDown();
    }
};

TEST_F(KaTextLayoutTest, MarkupReadsWithTheEnginesTinyXmlSettings)
{
    struct Case {
        const char* name;
        std::string markup;
        std::string text;
    };
    // Text before the first tag and the contents of elements are dropped, so only text nodes that
    // follow an empty element at top level reach text().
    const std::vector<Case> cases = {
        { "white space condensed, spaces around tags dropped", "<font/>a   b\n\t c <br/> d ", "a b cd" },
        { "byte 0xE9 stays one character", "<font/>caf\xE9<br/>x", "caf\xE9x" },
        { "a numeric reference gives one byte", "<font/>caf&#233;", "caf\xE9" },
        { "named references", "<font/>&lt;&amp;&gt;", "<&>" },
        { "a bare ampersand shows", "<font/>R&D &#23 &x", "R&D &#23 &x" },
        { "text before the first tag is not shown", "abc<br/>def", "def" },
        { "a text without a tag shows nothing", "abc", "" },
        { "children of an element are not read", "<font>inner</font>after", "after" },
        { "comments are skipped", "<font/>a<!-- hidden -->b", "ab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaTextLayout layout;
        KaCaptureStdout quiet;
        layout.setText(KaString(c.markup.c_str()));
        EXPECT_EQ(c.text, std::string(layout.text().c_str(), layout.text().length()));
    }
    // The global setting is the engine's while parsing only.
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlElement document("");
    EXPECT_TRUE(KaTextLayout::parseMarkup("<font/>a   b", document));
    EXPECT_FALSE(TiXmlBase::IsWhiteSpaceCondensed());
    // Restored before the node is read so later tests start from condensed white space.
    TiXmlBase::SetCondenseWhiteSpace(true);
    // The text node after the empty font element was condensed from "a   b" even though the global
    // was off outside the call.
    EXPECT_EQ(std::string("a b"), document.FirstChildElement()->NextSibling()->Value());
}

TEST_F(KaTextLayoutTest, MarkupThatDoesNotParseIsNamedAndShowsWhatWasRead)
{
    // The third markup is built with an explicit length of 10 so that the NUL after "<font/>a" and
    // the "b" behind it are kept.
    const std::string broken[]
        = { "<font/>less < more", "<font/>open <br> never closed", std::string("<font/>a\0b", 10) };
    for (const std::string& markup : broken) {
        KaTextLayout layout;
        KaCaptureStdout capture;
        layout.setText(KaString(markup.data(), markup.size()));
        const std::string line = capture.text();
        EXPECT_NE(std::string::npos, line.find("[KaTextLayout::setText] Can't parse the text : ")) << markup;
        // c_str() ends at the embedded NUL, so for the third case only "<font/>a" must appear in
        // the message.
        EXPECT_NE(std::string::npos, line.find(markup.c_str())) << markup;
    }
    KaTextLayout partial;
    KaCaptureStdout quiet;
    // The unclosed <br> fails the parse, yet the text read before the error is kept.
    partial.setText("<font/>shown<br>lost");
    EXPECT_EQ(KaString("shown"), partial.text());
}

TEST_F(KaTextLayoutTest, MarkupNestedTooDeeplyIsRefusedWhole)
{
    // Fifty thousand nested tags would overflow TinyXML's recursive parser.
    std::string markup = "shown";
    // 50000 opening tags follow "shown", which the comment above says TinyXML's recursive parser
    // cannot take.
    for (int i = 0; i < 50000; ++i)
        markup += "<font>";
    markup += "deep";
    for (int i = 0; i < 50000; ++i)
        markup += "</font>";
    KaTextLayout layout;
    std::string said;
    {
        KaCaptureStdout capture;
        layout.setText(KaString(markup.c_str()));
        said = capture.text();
    }
    // The message quotes the markup from its start, here "shown" and the first tag.
    EXPECT_NE(std::string::npos, said.find("[KaTextLayout::setText] Can't parse the text : shown<font>"))
        << said.substr(0, 200);
    // Unlike the partially read markup, nothing at all is kept when the nesting is refused.
    EXPECT_EQ(KaString(), layout.text());

    // Markup as deep as any text needs still parses.
    std::string shallow;
    // Twenty levels must go through without any "Can't parse" message.
    for (int i = 0; i < 20; ++i)
        shallow += "<font>";
    shallow += "deep";
    for (int i = 0; i < 20; ++i)
        shallow += "</font>";
    KaTextLayout fine;
    {
        KaCaptureStdout quiet;
        fine.setText(KaString(shallow.c_str()));
        said = quiet.text();
    }
    EXPECT_EQ(std::string::npos, said.find("Can't parse")) << said;
}

TEST_F(KaTextLayoutTest, KeysGoThroughTheCoresLocalisationSource)
{
    // set() clears what any earlier use of the shared source left behind.
    TestLoc& loc = testLoc();
    loc.set("hello", "Bonjour");
    loc.add("loop", "$(hello)");
    loc.add("markup", "one<br/>two");
    loc.add("amp", "Pierre & Marie");
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    // Keys are replaced before parsing and the inserted value is not searched again: "$(loop)"
    // gives the literal "$(hello)", and "$(markup)" turns into "one<br/>two", whose "one" comes
    // before the first tag when nothing precedes it. An unknown or unclosed key stays as written.
    const Case cases[] = {
        { "known", "<font/>$(hello) !", "Bonjour !" },
        { "unknown stays", "<font/>$(nothing) x", "$(nothing) x" },
        { "unclosed stays", "<font/>$(hello", "$(hello" },
        { "several", "<font/>$(hello)$(nothing)$(hello)", "Bonjour$(nothing)Bonjour" },
        { "inserted texts are not searched again", "<font/>$(loop)", "$(hello)" },
        { "a value carries markup", "<font/>$(markup)", "onetwo" },
        { "a value's ampersand shows", "<font/>$(amp)", "Pierre & Marie" },
        { "a key may bring the first tag", "$(markup)", "two" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaTextLayout layout;
        KaCaptureStdout capture;
        layout.setText(c.text);
        EXPECT_EQ(KaString(c.shown), layout.text());
        // Unknown and unclosed keys are silent: nothing at all goes to stdout.
        EXPECT_EQ("", capture.text());
    }
    // The static substitute works on plain strings with no markup around them.
    EXPECT_EQ(KaString("a Bonjour b $(x"), KaTextLayout::substitute("a $(hello) b $(x"));
}

TEST_F(KaTextLayoutTest, StyleTagsApplyFromTheCurrentCharacter)
{
    KaTextLayout layout;
    // Colour components are cut to 8 bits: r 300 gives 44 and a 257 gives 1. The upper-case
    // "CENTER" still selects centring, and the trailing section with an unknown style leaves it
    // unchanged.
    layout.setText(KaString((prefix(20, "CENTER") + "ab<color r=\"300\" g=\"1\" b=\"2\" a=\"257\"/>cd<br/><br/>ef"
        + "<section style=\"bogus\"/>")
                                .c_str()));
    KaTextBase2& block = layout.textBase();
    EXPECT_EQ(KaString("abcdef"), layout.text());
    EXPECT_EQ(20u, layout.fontSize());
    EXPECT_EQ(KaTextBase2::Center, block.alignStyle());
    // Index 1 is 'b', before the colour tag; index 2 is 'c', the first character after it.
    EXPECT_EQ(KaColor(255, 255, 255, 255), block.currentColor(1));
    EXPECT_EQ(KaColor(300 & 0xFF, 1, 2, 257 & 0xFF), block.currentColor(2));
    // Index 4 is 'e', which follows the two <br/> tags.
    EXPECT_EQ(2u, block.newLines(4));
    ASSERT_TRUE(block.font(0));
    EXPECT_EQ(KaPath(mono().c_str()), block.font(0)->path());
}

TEST_F(KaTextLayoutTest, MultiLineTakesTheHeightOfItsText)
{
    KaReferenceFace face(mono(), 20);
    KaTextLayout layout;
    layout.setSize(KaVector3f32(300, 10, 0));
    layout.setInterLine(4.0f);
    layout.setText(KaString((prefix(20) + "one<br/>two<br/>three").c_str()));
    // The height grows to three line heights plus two inter-line gaps of 4, while the given width
    // of 300 stays.
    EXPECT_EQ(KaVector3f32(300, 3 * face.height() + 2 * 4, 0), layout.size() * KaVector3f32(1, 1, 0));
    // The text block keeps the box it was given, 300 by 10.
    EXPECT_EQ(KaVector2s32(300, 10), layout.textBase().rect());
}

TEST_F(KaTextLayoutTest, SingleLineWidthIsMeasuredAlongTheHorizontalScale)
{
    KaReferenceFace face(mono(), 20);
    // Stretched twice as wide as high: glyphs keep the vertical size, the
    // layout's width comes back through the horizontal scale.
    KaLayout parent;
    parent.setSize(KaVector3f32(500, 500, 0));
    // A horizontal scale of 2 makes a window pixel half a unit of layout width.
    parent.setScale(KaVector3f32(2, 1, 1));
    KaTextLayout* layout = new KaTextLayout();
    parent.addChild(layout);
    layout->setWrapMode(KaITextLayout::SingleLine);
    layout->setSize(KaVector3f32(10, 10, 0));
    layout->setText(KaString((prefix(20) + "abcd").c_str()));
    const KaVector2s32 laidOut = layout->textSize();
    EXPECT_EQ(20u, layout->textBase().fontSize());
    // The text measured in window pixels is divided by the horizontal scale, so 48 pixels would
    // give a width of 24; the vertical scale of 1 leaves the height as measured.
    EXPECT_EQ(static_cast<float>(laidOut.x) / 2.0f, layout->xSize());
    EXPECT_EQ(static_cast<float>(laidOut.y), layout->ySize());
    layout->deleteLater();
}

// A single line shrinks its layout to its text: whatever the alignment, its
// glyphs start at the layout's left edge and end at its right one from the
// first measure on, not where the wider box it was first given put them.
TEST_F(KaTextLayoutTest, SingleLineGlyphsFillTheWidthItShrinksTo)
{
    KaReferenceFace face(mono(), 20);
    // Each alignment starts in the full 400-pixel width of the parent, because the size is a
    // percentage of 1, before the single line shrinks to its text.
    for (const char* style : { "left", "center", "right", "justify" }) {
        SCOPED_TRACE(style);
        KaLayout parent;
        parent.setSize(KaVector3f32(400, 100, 0));
        KaTextLayout* layout = new KaTextLayout();
        parent.addChild(layout);
        layout->setWrapMode(KaITextLayout::SingleLine);
        layout->setSizeType(KaILayout::Percent);
        layout->setSize(KaVector3f32(1, 1, 0));
        layout->setText(KaString((prefix(20, style) + "Yes").c_str()));
        const KaVector2s32 laidOut = layout->textSize();
        EXPECT_EQ(laidOut.x, layout->textBase().rect().x);
        const KaMesh& mesh = layout->textBase().mesh();
        float left = 1e9f, right = -1e9f;
        for (unsigned long v = 0; v < mesh.vertexCount(); ++v) {
            left = std::min(left, mesh.vertex(v).x);
            right = std::max(right, mesh.vertex(v).x);
        }
        // A pixel of slack on each side allows for glyph outlines that round outward.
        EXPECT_GE(left, -1.0f);
        EXPECT_LE(right, static_cast<float>(laidOut.x) + 1.0f);
        layout->deleteLater();
        // Flushed inside the loop so the layout goes before its stack parent leaves scope.
        KaObject::deleteNow();
    }
}

TEST_F(KaTextLayoutTest, FontSizeFollowsTheScaleAndTheReferenceWidth)
{
    struct Case {
        const char* name;
        KaITextLayout::TextSizeType type;
        unsigned long reference;
        float width;
        float parentScale;
        unsigned long expected;
    };
    // A fixed size ignores the reference and only follows the scale: 12 × 2 = 24. A proportional
    // one scales by width over reference: 12 × 800 / 400 = 24, 12 × 300 / 400 = 9, and × 2 for the
    // parent scale gives 48. With no reference the written 12 is kept.
    const Case cases[] = {
        { "fixed", KaITextLayout::Fixed, 400, 800, 1, 12 },
        { "fixed under a parent scaled by 2", KaITextLayout::Fixed, 0, 800, 2, 24 },
        { "proportional", KaITextLayout::Proportional, 400, 800, 1, 24 },
        { "proportional, narrower", KaITextLayout::Proportional, 400, 300, 1, 9 },
        { "proportional without a reference", KaITextLayout::Proportional, 0, 800, 1, 12 },
        { "proportional and scaled", KaITextLayout::Proportional, 400, 800, 2, 48 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaLayout parent;
        parent.setSize(KaVector3f32(1000, 1000, 0));
        parent.setScale(KaVector3f32(c.parentScale, c.parentScale, 1));
        KaTextLayout* layout = new KaTextLayout();
        parent.addChild(layout);
        layout->setSize(KaVector3f32(c.width, 10, 0));
        layout->setTextSizeType(c.type);
        layout->setTextSizeProportionalToWidth(c.reference);
        layout->setText(KaString((prefix(12) + "abc def").c_str()));
        // The call makes the layout compute itself before the font size is read.
        layout->size();
        EXPECT_EQ(c.expected, layout->textBase().fontSize());
        // Wrapped within the width in window pixels.
        EXPECT_EQ(static_cast<int32_t>(c.width * c.parentScale), layout->textBase().rect().x);
        layout->deleteLater();
        KaObject::deleteNow();
    }
}

TEST_F(KaTextLayoutTest, FixedSizesGrowWithTheWindowFromTheReferenceSize)
{
    struct Case {
        const char* name;
        float referenceX, referenceY;
        float windowX, windowY;
        KaITextLayout::TextSizeType type;
        unsigned long proportionalTo;
        unsigned long expected;
    };
    // The scale is the smaller of window width over reference width and window height over
    // reference height: at 1920 × 1080 that is min(2.4, 1.8) = 1.8, so 20 becomes 36, and at 1280
    // × 1024 it is min(1.6, 1.71) = 1.6, giving 32. A proportional width of 0 acts as fixed; 100
    // gives 20 × 200 / 100 = 40, whatever the window size.
    const Case cases[] = {
        { "no reference", 0, 0, 1920, 1080, KaITextLayout::Fixed, 0, 20 },
        { "at the reference", 800, 600, 800, 600, KaITextLayout::Fixed, 0, 20 },
        { "16:9, by the height", 800, 600, 1920, 1080, KaITextLayout::Fixed, 0, 36 },
        { "21:9, by the height", 800, 600, 2560, 1080, KaITextLayout::Fixed, 0, 36 },
        { "5:4, by the width", 800, 600, 1280, 1024, KaITextLayout::Fixed, 0, 32 },
        { "smaller than the reference", 800, 600, 640, 480, KaITextLayout::Fixed, 0, 16 },
        { "proportional to no width", 800, 600, 1920, 1080, KaITextLayout::Proportional, 0, 36 },
        // Its own box's width already follows the window.
        { "proportional to a width", 800, 600, 2560, 1080, KaITextLayout::Proportional, 100, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMainWindow* window = mainWindow.get();
        window->setTextReferenceSize(KaVector2f32(c.referenceX, c.referenceY));
        window->setSize(KaVector3f32(800, 600, 0));
        // In a box of pixels that keeps its size: nothing tells the text
        // that the window changed but the window's scale itself.
        KaLayout holder;
        holder.setSizeType(KaILayout::Pixel);
        holder.setSize(KaVector3f32(400, 300, 0));
        window->addChild(&holder);
        KaTextLayout* layout = new KaTextLayout();
        holder.addChild(layout);
        layout->setSize(KaVector3f32(200, 10, 0));
        layout->setTextSizeType(c.type);
        layout->setTextSizeProportionalToWidth(c.proportionalTo);
        layout->setText(KaString((prefix(20) + "abc def").c_str()));
        // With a reference width the size follows the layout's own box and doesn't change with the
        // window; otherwise it is 20 at the 800 × 600 reference.
        const unsigned long written = c.proportionalTo != 0 ? c.expected : 20;
        layout->size();
        EXPECT_EQ(written, layout->textBase().fontSize()) << "before the window is resized";
        window->setSize(KaVector3f32(c.windowX, c.windowY, 0));
        layout->size();
        EXPECT_EQ(c.expected, layout->textBase().fontSize());
        window->setSize(KaVector3f32(800, 600, 0));
        layout->size();
        EXPECT_EQ(written, layout->textBase().fontSize()) << "once the window is back";
        // The heap layout and the stack holder are detached before they are freed or leave scope,
        // so the window keeps no dangling child.
        holder.removeChild(layout);
        delete layout;
        window->removeChild(&holder);
    }
    // A window with no size yet draws texts as written.
    mainWindow.get()->setSize(KaVector3f32(0, 0, 0));
    EXPECT_EQ(1.0f, mainWindow.get()->textScale());
}

TEST_F(KaTextLayoutTest, TextIsSnappedToWholeWindowPixels)
{
    struct Case {
        float width;
        float height;
        float fractionX;
        float fractionY;
    };
    // An odd window dimension expects a fractional part of 0.5 in that axis's translation, an even
    // one a whole number.
    const Case cases[] = { { 1024, 768, 0.0f, 0.0f }, { 1023, 768, 0.5f, 0.0f }, { 1024, 767, 0.0f, 0.5f } };
    for (const Case& c : cases) {
        KaMainWindow* window = mainWindow.get();
        window->setSize(KaVector3f32(c.width, c.height, 0));
        KaTextLayout* layout = new KaTextLayout();
        window->addChild(layout);
        layout->setPositionType(KaILayout::Pixel);
        // Fractional coordinates make the snapping visible in the matrix.
        layout->setPosition(KaVector3f32(10.3f, -7.6f, 0));
        layout->setSize(KaVector3f32(101, 33, 0));
        layout->setText(KaString((prefix(12) + "x").c_str()));
        const KaMatrix4x4 matrix = layout->textMatrix();
        EXPECT_EQ(c.fractionX, matrix.m[12] - std::floor(matrix.m[12])) << c.width;
        EXPECT_EQ(c.fractionY, matrix.m[13] - std::floor(matrix.m[13])) << c.height;
        window->removeChild(layout);
        delete layout;
    }
}

TEST_F(KaTextLayoutTest, DrawsItsGlyphsInsideItsRectangle)
{
    KaMainWindow* window = mainWindow.get();
    window->setSize(KaVector3f32(256, 256, 0));
    // The window is created so there is a framebuffer to draw into and read pixels from.
    ASSERT_TRUE(window->create());
    KaTextLayout* layout = new KaTextLayout();
    window->addChild(layout);
    layout->setSize(KaVector3f32(100, 10, 0));
    layout->setText(KaString((prefix(20) + "MMMM<br/>MMMM").c_str()));
    layout->size();
    window->drawLayouts();
    // Text meshes are transparent and drawn only here, so this call must come before any pixel is
    // read.
    renderer.get()->renderTransparentMeshes();
    // The layout sits at the window's centre: columns 78..177, and the rows
    // of its two lines around the middle.
    const KaVector3f32 size = layout->size();
    // With a width of 100 the columns run from 128 − 50 = 78 up to 177; rows grow upward, so top
    // is above bottom.
    const int left = 128 - static_cast<int>(size.x / 2);
    const int right = left + static_cast<int>(size.x);
    const int top = 128 + static_cast<int>(size.y / 2);
    const int bottom = top - static_cast<int>(size.y);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (pixel(x, y).a == 0)
                continue;
            const bool in = x >= left && x < right && y >= bottom && y < top;
            (in ? inside : outside) += 1;
        }
    }
    // More than 100 lit pixels must fall inside the rectangle and none outside it.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(0, outside);
    window->removeChild(layout);
    delete layout;
}

TEST_F(KaTextLayoutTest, LoadXmlAndColours)
{
    TiXmlElement element("text");
    // Stored as an attribute, "0" makes loadXML hide the layout.
    element.SetAttribute("visible", 0);
    element.SetAttribute("interline", "4");
    TiXmlElement font("font");
    font.SetAttribute("file", mono().c_str());
    font.SetAttribute("size", 16);
    element.InsertEndChild(font);
    // The text node comes after the font element, so it is shown.
    element.InsertEndChild(TiXmlText("words"));
    KaTextLayout layout;
    layout.loadXML(element);
    EXPECT_FALSE(layout.visible());
    EXPECT_EQ(4.0f, layout.textBase().interLine());
    EXPECT_EQ(KaString("words"), layout.text());
    EXPECT_EQ(16u, layout.fontSize());

    // The text follows its colour and its parents' under inheritance.
    KaLayout parent;
    KaTextLayout* child = new KaTextLayout();
    parent.addChild(child);
    child->setColorInheritance(true);
    child->setColor(KaColor(255, 0, 0, 255));
    EXPECT_EQ(KaColor(255, 0, 0, 255), child->textBase().globalColor());
    // With inheritance the parent's alpha of 128 carries into the child's world colour, which the
    // text block's global colour follows.
    parent.setColor(KaColor(255, 255, 255, 128));
    EXPECT_EQ(child->worldColor(), child->textBase().globalColor());
    EXPECT_EQ(128, child->textBase().globalColor().a);
    // The queued child is freed by deleteNow in TearDown.
    child->deleteLater();
}

} // namespace
