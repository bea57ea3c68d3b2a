#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "engine/graphics/KaCamera.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaCheckboxLayout.h"
#include "engine/gui/KaClipLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/gui/KaTextLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/sound/KaSoundManager.h"
#include "engine/core/KaBaseFile.h"
#include "game/application/Main.h"
#include "game/documents/DocumentsBrowser.h"
#include "game/game/Game.h"
#include "game/inventory/Inventory.h"
#include "game/inventory/Cellphone.h"
#include "game/menus/BonusMenu.h"
#include "game/menus/Credits.h"
#include "game/menus/GalleryMenu.h"
#include "game/menus/GlobalBonusMenu.h"
#include "game/menus/HelpOptionMenu.h"
#include "game/menus/HowTo.h"
#include "game/menus/LoadingMenu.h"
#include "game/menus/OptionsMenu.h"
#include "game/panels/Objectif.h"
#include "game/panels/Question2.h"
#include "tests/game/ApplicationTestFixture.h"

#ifdef KA_RESOURCES_DIR

namespace {

// Every screen of the sample game, opened at several window sizes, measured
// from the layouts' own rectangles: every text lies inside the window (and
// inside the panel it is written on), no two buttons share pixels, and no
// button or text is covered by a picture or a text of another layer.

struct Rect {
    float left = 0, bottom = 0, right = 0, top = 0;
    float width() const { return right - left; }
    float height() const { return top - bottom; }
    bool empty() const { return width() <= 0.5f || height() <= 0.5f; }
    float area() const { return empty() ? 0.0f : width() * height(); }
    Rect intersect(const Rect& o) const
    {
        Rect r;
        r.left = std::max(left, o.left);
        r.bottom = std::max(bottom, o.bottom);
        r.right = std::min(right, o.right);
        r.top = std::min(top, o.top);
        return r;
    }
    // A pixel of slack for the rounding of percent sizes.
    bool inside(const Rect& o) const
    {
        return left >= o.left - 1 && right <= o.right + 1 && bottom >= o.bottom - 1 && top <= o.top + 1;
    }
};

std::string describe(const Rect& r)
{
    std::ostringstream text;
    text << "[" << r.left << ".." << r.right << " x " << r.bottom << ".." << r.top << "]";
    return text.str();
}

// The rectangle a layout covers in window coordinates (y grows downwards:
// "bottom" is the upper edge on the screen).
Rect rectOf(KaLayout* layout)
{
    const KaVector3f32 half = layout->size() / 2.0f;
    const KaMatrix4x4 matrix = layout->worldTransformationMatrix();
    const KaVector3f32 a = matrix * KaVector3f32(-half.x, -half.y, 0);
    const KaVector3f32 b = matrix * KaVector3f32(half.x, half.y, 0);
    Rect r;
    r.left = std::min(a.x, b.x);
    r.right = std::max(a.x, b.x);
    r.bottom = std::min(a.y, b.y);
    r.top = std::max(a.y, b.y);
    return r;
}

// The layers the application and the game hang the screens' roots in.
bool isLayer(KaI3DObject2* node)
{
    static const char* const names[]
        = { "layoutBack", "layoutFront", "orientationLayoutFront", "noScaleLayout", "noScaleLayout2" };
    for (const char* name : names)
        if (node->name() == name)
            return true;
    return false;
}

struct Element {
    enum Kind { Picture, Text, Clickable };
    Kind kind;
    KaLayout* layout;
    Rect rect; // clipped by the clip layouts above it
    Rect whole; // before clipping
    KaI3DObject2* root; // the screen's root in its layer
    std::string path;
    bool clipped; // under a clip layout
    Rect glyphs = {}; // a text's drawn glyphs, empty when it draws none
    std::string frame = {}; // the name of the innermost clip layout above it
};

// What a text layout really draws: the union of its glyph quads, read from
// the mesh it draws, through the matrix it draws them with. The layout's own
// rectangle says where the text should be; this says where it is.
Rect glyphsOf(KaLayout* layout)
{
    Rect r;
    KaTextLayout* text = dynamic_cast<KaTextLayout*>(layout);
    if (!text)
        return r;
    text->textSize();
    KaTextBase2& block = text->textBase();
    if (block.isDirty())
        block.build();
    const KaMesh& mesh = block.mesh();
    const KaMatrix4x4 matrix = text->textMatrix();
    bool any = false;
    const unsigned long n = std::min<unsigned long>(block.text().length(), mesh.vertexCount() / 4);
    for (unsigned long c = 0; c < n; ++c) {
        const KaVector3f32 a = mesh.vertex(4 * c);
        const KaVector3f32 b = mesh.vertex(4 * c + 2);
        if (a.x == b.x || a.y == b.y)
            continue; // a space or an empty glyph
        const KaVector3f32 p = matrix * a;
        const KaVector3f32 q = matrix * b;
        const Rect quad { std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y) };
        if (!any) {
            r = quad;
            any = true;
            continue;
        }
        r.left = std::min(r.left, quad.left);
        r.bottom = std::min(r.bottom, quad.bottom);
        r.right = std::max(r.right, quad.right);
        r.top = std::max(r.top, quad.top);
    }
    return r;
}

// What glyphs may reach past the line's box (accents, descenders, a pixel
// of rounding): 2 pixels of a print written at 800 x 600, more as the print
// grows with the window.
float glyphSlack() { return 2.0f * std::max(1.0f, mainWindow.get()->textScale()); }

bool glyphsInside(const Rect& glyphs, const Rect& box, float slack = glyphSlack())
{
    return glyphs.left >= box.left - slack && glyphs.right <= box.right + slack && glyphs.bottom >= box.bottom - slack
        && glyphs.top <= box.top + slack;
}

// The shape of the picture a layout shows (width / height), 0 for none.
float pictureShape(KaLayout* layout)
{
    KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(layout);
    if (!sprite || sprite->surface().path().length() == 0)
        return 0.0f;
    const KaVector2s32 pixels = sprite->surface().pictureSize();
    return pixels.x > 0 && pixels.y > 0 ? static_cast<float>(pixels.x) / pixels.y : 0.0f;
}

// Drawn at that shape, to a pixel of rounding either way.
bool atShape(const Rect& r, float shape)
{
    return shape > 0.0f && r.height() > 0.0f && std::fabs(r.width() - shape * r.height()) <= 1.5f;
}

bool isAncestor(KaI3DObject2* ancestor, KaI3DObject2* node)
{
    for (KaI3DObject2* up = node ? node->parent() : nullptr; up; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

// What a player sees and clicks on the screen, in drawing order.
class Screen {
public:
    Screen(KaLayout& window, KaLayout* cursor)
        : mCursor(cursor)
    {
        mWindow = rectOf(&window);
        walk(&window, mWindow, nullptr, "");
    }

    const Rect& window() const { return mWindow; }
    const std::vector<Element>& elements() const { return mElements; }
    const std::vector<std::pair<KaButtonLayout*, std::string>>& buttons() const { return mButtons; }
    const Element* find(const std::string& name, Element::Kind kind) const
    {
        for (const Element& e : mElements)
            if (e.kind == kind && e.layout->name().c_str() == name)
                return &e;
        return nullptr;
    }
    // A full-window veil or click catcher: it covers everything on purpose.
    bool coversWindow(const Rect& r) const { return r.area() >= 0.9f * mWindow.area(); }

private:
    void walk(KaI3DObject2* node, Rect clip, KaI3DObject2* root, const std::string& path)
    {
        KaLayout* layout = dynamic_cast<KaLayout*>(node);
        if (!layout || layout == mCursor || !layout->visible() || layout->worldColor().a == 0)
            return;
        const std::string here = path + "/" + layout->name().c_str();
        Rect whole = rectOf(layout);
        if (KaITextLayout* text = dynamic_cast<KaITextLayout*>(layout)) {
            const KaVector2s32 drawn = text->textSize();
            if (text->text().length() > 0 && drawn.y > 0) {
                // The layout is as high as its lines; their width is the
                // widest line's, placed as the markup aligns it.
                whole = rectOf(layout);
                KaTextLayout* lines = dynamic_cast<KaTextLayout*>(layout);
                const KaTextBase2::AlignStyle align = lines ? lines->textBase().alignStyle() : KaTextBase2::Left;
                const float width = std::min(whole.width(), static_cast<float>(drawn.x));
                if (align == KaTextBase2::Center) {
                    const float middle = (whole.left + whole.right) / 2;
                    whole.left = middle - width / 2;
                    whole.right = middle + width / 2;
                } else if (align == KaTextBase2::Right) {
                    whole.left = whole.right - width;
                } else {
                    whole.right = whole.left + width;
                }
                add(Element::Text, layout, whole.intersect(clip), whole, root, here);
                if (!mElements.empty() && mElements.back().layout == layout)
                    mElements.back().glyphs = glyphsOf(layout);
            }
        } else if (dynamic_cast<KaButtonLayout*>(layout) || dynamic_cast<KaCheckboxLayout*>(layout)) {
            // A disabled button still holds its place on the screen.
            add(Element::Clickable, layout, whole.intersect(clip), whole, root, here);
            if (KaButtonLayout* button = dynamic_cast<KaButtonLayout*>(layout))
                mButtons.push_back(std::make_pair(button, here));
        } else if (KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(layout)) {
            if (sprite->surface().path().length() > 0)
                add(Element::Picture, layout, whole.intersect(clip), whole, root, here);
        }
        const bool clips = dynamic_cast<KaClipLayout*>(layout) != nullptr;
        if (clips)
            clip = clip.intersect(whole);
        mClipDepth += clips ? 1 : 0;
        const std::string frameAbove = mFrame;
        if (clips)
            mFrame = layout->name().c_str();
        for (unsigned long i = 0; i < node->childCount(); ++i) {
            KaI3DObject2* child = node->child(i);
            walk(child, clip, isLayer(node) || !root ? child : root, here);
        }
        mFrame = frameAbove;
        mClipDepth -= clips ? 1 : 0;
    }
    void add(Element::Kind kind, KaLayout* layout, const Rect& rect, const Rect& whole, KaI3DObject2* root,
        const std::string& path)
    {
        if (!rect.empty()) {
            mElements.push_back(Element { kind, layout, rect, whole, root, path, mClipDepth > 0 });
            mElements.back().frame = mFrame;
        }
    }
    int mClipDepth = 0;
    std::string mFrame;

    KaLayout* mCursor;
    Rect mWindow;
    std::vector<Element> mElements;
    std::vector<std::pair<KaButtonLayout*, std::string>> mButtons;
};

// The word a wrapped paragraph of that block ends on alone, empty when
// every paragraph of several lines ends on two words or more.
std::string loneLastWord(KaTextBase2& block)
{
    const std::string text = block.text().c_str();
    const KaArray<unsigned int>& starts = block.lineStarts();
    for (unsigned long j = 1; j < starts.size(); ++j) {
        const unsigned int end = j + 1 < starts.size() ? starts[j + 1] : static_cast<unsigned int>(text.size());
        if (block.newLines(starts[j]) > 0 || (j + 1 < starts.size() && block.newLines(end) == 0))
            continue;
        const std::string line = text.substr(starts[j], end - starts[j]);
        const size_t last = line.find_last_not_of(" \t\r\n");
        if (last != std::string::npos && line.substr(0, last + 1).find_first_of(" \t\r\n") == std::string::npos)
            return line.substr(0, last + 1);
    }
    return std::string();
}

// The first words of a text, to name it in a failure.
std::string quote(KaLayout* layout)
{
    KaITextLayout* text = dynamic_cast<KaITextLayout*>(layout);
    std::string words = text ? text->text().c_str() : "";
    if (words.size() > 40)
        words = words.substr(0, 37) + "...";
    return "\"" + words + "\"";
}

// Every text layout a button shows in one of its states, visible or not.
void stateTexts(KaI3DObject2* node, std::vector<KaTextLayout*>& found)
{
    if (KaTextLayout* text = dynamic_cast<KaTextLayout*>(node)) {
        if (text->text().length() > 0)
            found.push_back(text);
    }
    for (unsigned long i = 0; i < node->childCount(); ++i)
        stateTexts(node->child(i), found);
}

// A screen of the table: how to open it from the main menu (or from the
// game in progress), the texts that must lie inside a given panel, and the
// pairs of buttons that overlap on purpose (a drag catcher over the strip
// it slides).
struct ScreenCase {
    const char* name;
    std::function<void()> open;
    std::vector<std::pair<std::string, std::string>> textInPanel;
    std::vector<std::pair<std::string, std::string>> overlapsOnPurpose;
    // Texts that scroll through the window, in and out of it.
    std::vector<std::string> scrolling = {};
    // The root of a panel that takes every click while it is open: what is
    // drawn before it is out of play.
    std::string modal = {};
    // Texts written for one line: they never wrap.
    std::vector<std::string> oneLine = {};
    // Panels (pictures) that nothing of another screen is drawn over.
    std::vector<std::string> uncovered = {};
    // Clip layouts whose pictures show whole or not at all: a strip whose
    // edges never cut a picture.
    std::vector<std::string> wholeInFrame = {};
};

struct WindowSize {
    int width;
    int height;
    const char* language;
};

std::ostream& operator<<(std::ostream& out, const WindowSize& size)
{
    return out << size.width << "x" << size.height << " " << size.language;
}

class ScreenLayoutsTest : public ApplicationTest, public ::testing::WithParamInterface<WindowSize> {
protected:
    void SetUp() override
    {
        // The player's language, as the program reads it from the locale
        // when the core starts.
        const char* language = std::getenv("LANGUAGE");
        mLanguage = language ? language : "";
        mHadLanguage = language != nullptr;
        setenv("LANGUAGE", GetParam().language, 1);
        ApplicationTest::SetUp();
        // The checks measure the layouts' rectangles and glyph quads, never
        // pixels: the frames are drawn into a small corner of the window, so
        // that the software renderer's fill, which is most of the time these
        // cases take, stays the same at every size and is small.
        gl.reset(new KaGLTestContext(std::min(GetParam().width, 160), std::min(GetParam().height, 120)));
        ASSERT_TRUE(gl->isValid());
        std::ostringstream options;
        options << "<?xml version=\"1.0\" ?>\n<DebugResolution x=\"" << GetParam().width << "\" y=\""
                << GetParam().height << "\" />\n<DebugFullScreen value=\"0\" />\n";

        saves.write("Tidewater/options.xml", options.str());
        // A saved game in every slot, so that the loading menu shows pages
        // with their names.
        for (const char* slot : { "0.xml", "1.xml", "2.xml", "3.xml" })
            saves.write(std::string("Tidewater/") + slot, "<Save />\n");
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    }

    void TearDown() override
    {
        ApplicationTest::TearDown();
        if (mHadLanguage)
            setenv("LANGUAGE", mLanguage.c_str(), 1);
        else
            unsetenv("LANGUAGE");
    }

    void start()
    {
        KaCaptureStdout console;
        application.get();
        mainWindow.get()->create();
        mainWindow.get()->setSize(KaVector3f32(GetParam().width, GetParam().height, 100));
        renderer.get()->init();
        application.get()->create();
        log += console.text();
    }
    void frames(int count)
    {
        KaCaptureStdout console;
        for (int i = 0; i < count; ++i) {
            advance(17);
            application.get()->run();
        }
        log += console.text();
    }
    template <class F> void captured(F action)
    {
        KaCaptureStdout console;
        action();
        log += console.text();
    }
    Application* app() { return application.get(); }

    // Every rule on the screen as it stands; the failures name the screen.
    void check(const ScreenCase& screen)
    {
        std::ostringstream where;
        where << screen.name << " at " << GetParam();
        SCOPED_TRACE(where.str());
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        const std::vector<Element>& all = seen.elements();
        // A full-window veil or click catcher ends what is under it: a
        // modal dialog's screen below is out of play.
        size_t first = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].kind != Element::Text && seen.coversWindow(all[i].whole))
                first = i;
        if (!screen.modal.empty()) {
            size_t modal = 0;
            while (modal < all.size() && all[modal].root->name().c_str() != screen.modal)
                ++modal;
            ASSERT_LT(modal, all.size()) << screen.modal << " is not on the screen";
            first = std::max(first, modal);
        }
        int texts = 0;
        for (size_t i = first; i < all.size(); ++i) {
            const Element& e = all[i];
            if (e.kind == Element::Text
                && std::find(screen.scrolling.begin(), screen.scrolling.end(), e.layout->name().c_str())
                    != screen.scrolling.end())
                continue;
            if (e.kind == Element::Text) {
                ++texts;
                EXPECT_TRUE(e.whole.inside(seen.window()))
                    << e.path << " " << describe(e.whole) << " leaves the window " << describe(seen.window());
                // Inside the clip layouts above it: a text is never cut.
                EXPECT_FALSE(e.rect.width() + 1 < e.whole.width() || e.rect.height() + 1 < e.whole.height())
                    << e.path << " is cut by its frame";
            }
            // A frame shows a picture whole, or enough of it to read as
            // cut by the frame: not a sliver along its edge.
            if (e.kind == Element::Picture && e.clipped && e.rect.width() < 0.1f * e.whole.width())
                ADD_FAILURE() << "a sliver of " << e.path << " " << describe(e.rect) << " of "
                              << describe(e.whole) << " shows";
            // What is not clipped by a frame of its own shows whole; a
            // picture too, but for the backdrops laid across the window.
            if (e.kind != Element::Picture) {
                EXPECT_TRUE((e.clipped ? e.rect : e.whole).inside(seen.window()))
                    << e.path << " " << describe(e.whole) << " leaves the window";
            } else if (isBackdrop(e)) {
                // Cropped at the sides of a narrower window or framed on a
                // wider one, never stretched to the window's shape.
                EXPECT_TRUE(atShape(e.whole, pictureShape(e.layout)))
                    << "the backdrop " << e.path << " " << describe(e.whole) << " is not at its picture's shape "
                    << pictureShape(e.layout);
                EXPECT_GE(e.whole.height(), seen.window().height() - 1)
                    << "the backdrop " << e.path << " " << describe(e.whole) << " leaves bands above or under it";
            } else if (!e.clipped) {
                EXPECT_TRUE(e.whole.inside(seen.window()))
                    << "the picture " << e.path << " " << describe(e.whole) << " is cut by the window's edges "
                    << describe(seen.window());
            }
            if (e.kind == Element::Picture || seen.coversWindow(e.whole))
                continue;
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Element& over = all[j];
                if (isAncestor(e.layout, over.layout) || isAncestor(over.layout, e.layout))
                    continue;
                if (over.rect.intersect(e.rect).empty())
                    continue;
                if (e.kind == Element::Clickable && over.kind == Element::Clickable && !seen.coversWindow(over.whole)
                    && !onPurpose(screen, e, over))
                    ADD_FAILURE() << "the buttons " << e.path << " " << describe(e.rect) << " and " << over.path
                                  << " " << describe(over.rect) << " overlap";
                if (over.root != e.root && over.kind != Element::Clickable && !seen.coversWindow(over.whole))
                    ADD_FAILURE() << over.path << " " << describe(over.rect) << " covers " << e.path << " "
                                  << describe(e.rect);
            }
        }
        EXPECT_TRUE(texts > 0 || !screen.scrolling.empty()) << "no text on the screen: it did not open";
        for (const std::string& name : screen.uncovered) {
            size_t panel = 0;
            while (panel < all.size() && !(all[panel].kind == Element::Picture && all[panel].layout->name().c_str() == name))
                ++panel;
            ASSERT_LT(panel, all.size()) << "the panel " << name << " is not on the screen";
            const Element& p = all[panel];
            for (size_t j = panel + 1; j < all.size(); ++j) {
                const Element& over = all[j];
                if (over.root == p.root || seen.coversWindow(over.whole) || over.rect.intersect(p.rect).empty())
                    continue;
                ADD_FAILURE() << over.path << " " << describe(over.rect) << " is drawn over the panel " << p.path << " "
                              << describe(p.rect);
            }
        }
        for (const Element& e : all) {
            if (e.kind != Element::Picture
                || std::find(screen.wholeInFrame.begin(), screen.wholeInFrame.end(), e.frame) == screen.wholeInFrame.end())
                continue;
            EXPECT_TRUE(e.rect.width() + 1 >= e.whole.width() && e.rect.height() + 1 >= e.whole.height())
                << e.path << " " << describe(e.whole) << " is cut by the edges of " << e.frame << " to "
                << describe(e.rect);
        }
        checkGlyphs(screen, seen, first);
        checkCaptions(seen);
        checkButtonShapes(seen);
        for (const std::string& name : screen.oneLine) {
            const Element* text = seen.find(name, Element::Text);
            ASSERT_NE(text, nullptr) << name;
            KaTextLayout* lines = dynamic_cast<KaTextLayout*>(text->layout);
            ASSERT_NE(lines, nullptr) << name;
            EXPECT_EQ(lines->textBase().lineCount(), 0u)
                << text->path << " " << quote(text->layout) << " wraps out of its line " << describe(text->whole);
        }
        for (const auto& pair : screen.textInPanel) {
            const Element* text = seen.find(pair.first, Element::Text);
            const Element* panel = seen.find(pair.second, Element::Picture);
            ASSERT_NE(text, nullptr) << pair.first;
            ASSERT_NE(panel, nullptr) << pair.second;
            if (!text->glyphs.empty()) {
                EXPECT_TRUE(glyphsInside(text->glyphs, panel->rect, 0))
                    << "the glyphs of " << pair.first << " " << quote(text->layout) << " " << describe(text->glyphs)
                    << " leave " << pair.second << " " << describe(panel->rect);
            }
            EXPECT_TRUE(text->whole.inside(panel->rect)) << pair.first << " " << describe(text->whole)
                                                         << " is not inside " << pair.second << " "
                                                         << describe(panel->rect);
        }
        checkTextsGrow(screen.name);
    }
    // The print of every text the screen shows, by its layout: the pixel
    // size of its font.
    struct Print {
        KaTextLayout* layout;
        std::string text;
        std::string path;
        unsigned long size;
    };
    std::vector<Print> prints(const std::function<bool(const std::string&)>& measured)
    {
        std::vector<Print> found;
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        for (const Element& e : seen.elements()) {
            KaTextLayout* text = dynamic_cast<KaTextLayout*>(e.layout);
            if (e.kind != Element::Text || !text || e.glyphs.empty() || !measured(text->name().c_str()))
                continue;
            text->textSize();
            found.push_back(Print { text, text->text().c_str(), e.path, text->textBase().fontSize() });
        }
        return found;
    }
    // The window resized as the host does when the player toggles full
    // screen, and a frame drawn at the new size.
    void resize(int width, int height)
    {
        captured([&] { mainWindow.get()->setSize(KaVector3f32(width, height, 100)); });
        frames(1);
    }

    // The window switched between shapes as F11 and Alt+Enter do, twice
    // round, and back to its own size: at every shape each picture drawn at
    // its own shape at the start stays at it, and what must be round (the
    // satchel, the notepad's button) stays square; back at the first size,
    // every button and picture is as large as it was.
    void checkShapesKept(const std::string& where, const std::vector<KaLayout*>& round = {})
    {
        SCOPED_TRACE(::testing::Message() << where << ", the window's shape switched from " << GetParam());
        struct Kept {
            KaLayout* layout;
            std::string path;
            Rect rect;
            float shape; // the picture's, when drawn at it
        };
        std::vector<Kept> kept;
        {
            Screen seen(*mainWindow.get(), &app()->mouseCursor());
            for (const Element& e : seen.elements()) {
                if (e.kind == Element::Text)
                    continue;
                const float shape = pictureShape(e.layout);
                kept.push_back(Kept { e.layout, e.path, e.whole, atShape(e.whole, shape) ? shape : 0.0f });
            }
        }
        ASSERT_FALSE(kept.empty());
        for (KaLayout* layout : round) {
            ASSERT_NE(layout, nullptr);
            EXPECT_NEAR(rectOf(layout).width(), rectOf(layout).height(), 1.5f)
                << layout->name().c_str() << " " << describe(rectOf(layout)) << " is not round at the start";
        }
        const int shapes[][2] = { { 2560, 1080 }, { 1024, 768 }, { 1920, 1080 }, { 1280, 1024 } };
        for (int turn = 0; turn < 2; ++turn) {
            for (const auto& shape : shapes) {
                resize(shape[0], shape[1]);
                const std::string at = std::to_string(shape[0]) + "x" + std::to_string(shape[1]);
                for (const Kept& k : kept) {
                    if (k.shape <= 0.0f || !k.layout->worldVisible())
                        continue;
                    EXPECT_TRUE(atShape(rectOf(k.layout), k.shape)) << k.path << " " << describe(rectOf(k.layout))
                                                                    << " at " << at
                                                                    << " is not at its picture's shape " << k.shape;
                }
                for (KaLayout* layout : round)
                    EXPECT_NEAR(rectOf(layout).width(), rectOf(layout).height(), 1.5f)
                        << layout->name().c_str() << " " << describe(rectOf(layout)) << " is not round at " << at;
            }
        }
        resize(GetParam().width, GetParam().height);
        for (const Kept& k : kept) {
            const Rect back = rectOf(k.layout);
            EXPECT_TRUE(std::fabs(back.width() - k.rect.width()) <= 1.0f
                && std::fabs(back.height() - k.rect.height()) <= 1.0f)
                << k.path << " " << describe(back) << " was " << describe(k.rect) << " before the switches";
        }
    }

    // Every text grows with the window by the window's scale, the smaller of
    // its width's and its height's growth from the smallest size (a text
    // sized by its box's width may grow more): measured on the screen as it
    // stands, then with the window brought to the smallest size and back,
    // each text's print is at least its print at the smallest size times
    // that scale, less a pixel for the prints' rounding down, and it is back
    // to its print once the window is. The smallest scale checked is 1.2
    // (1280 x 720): a print of more than 5 pixels that did not grow fails at
    // every size. Only the texts whose names pass the filter, when one is
    // given.
    void checkTextsGrow(const std::string& screen, std::function<bool(const std::string&)> measured = nullptr)
    {
        const WindowSize size = GetParam();
        if (size.width == gameSmallestWindowWidth && size.height == gameSmallestWindowHeight)
            return;
        if (!measured)
            measured = [](const std::string&) { return true; };
        const std::vector<Print> large = prints(measured);
        resize(gameSmallestWindowWidth, gameSmallestWindowHeight);
        const std::vector<Print> small = prints(measured);
        resize(size.width, size.height);
        const std::vector<Print> again = prints(measured);
        const float scale = std::min(static_cast<float>(size.width) / static_cast<float>(gameSmallestWindowWidth),
            static_cast<float>(size.height) / static_cast<float>(gameSmallestWindowHeight));
        int compared = 0;
        for (const Print& big : large) {
            for (const Print& reference : small) {
                if (reference.layout != big.layout || reference.text != big.text || reference.size == 0)
                    continue;
                ++compared;
                const float least = static_cast<float>(reference.size) * scale - 1.0f;
                EXPECT_GE(static_cast<float>(big.size), least)
                    << screen << ": " << big.path << " \"" << big.text.substr(0, 40) << "\" is " << big.size
                    << " pixels high at " << size << ", " << reference.size << " at " << gameSmallestWindowWidth << "x"
                    << gameSmallestWindowHeight << ": not grown by the window's scale " << scale;
            }
            for (const Print& back : again) {
                if (back.layout != big.layout || back.text != big.text)
                    continue;
                EXPECT_EQ(back.size, big.size) << screen << ": " << big.path << " after the window came back";
            }
        }
        EXPECT_GT(compared, 0) << screen << ": no text measured at both sizes";
    }

    // Pictures laid across the window behind a screen, that may run past
    // its edges (the splashes', the menus' video and the loading menu's keep
    // the middle of the picture in view, the credits' drift): nothing on
    // them is to be read.
    static bool isBackdrop(const Element& e)
    {
        if (e.layout == &application.get()->backgroundVideoSprite())
            return true;
        static const char* const backdrops[] = { "picture", "background", "backgroundSprite", "dawn", "quay",
            "lighthouse" };
        const std::string name = e.layout->name().c_str();
        KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(e.layout);
        const std::string file = sprite ? sprite->surface().path().c_str() : "";
        for (const char* backdrop : backdrops)
            if (name == backdrop
                && (file.rfind("menus/splashes/", 0) == 0 || file.rfind("menus/credits/", 0) == 0
                    || file.rfind("menus/loadingMenu/", 0) == 0))
                return true;
        return false;
    }
    bool isScrolling(const ScreenCase& screen, const Element& e) const
    {
        return std::find(screen.scrolling.begin(), screen.scrolling.end(), e.layout->name().c_str())
            != screen.scrolling.end();
    }

    // Where the glyphs really are: inside the box the text is written in
    // (its parent) and, when it wraps, inside its own width; clear of every
    // other shown text and of the rules drawn on its screen; not showing
    // through a see-through picture drawn over it.
    void checkGlyphs(const ScreenCase& screen, const Screen& seen, size_t first)
    {
        const std::vector<Element>& all = seen.elements();
        for (size_t i = 0; i < all.size(); ++i) {
            const Element& e = all[i];
            if (e.kind != Element::Text || e.glyphs.empty() || isScrolling(screen, e))
                continue;
            const std::string name = e.path + " " + quote(e.layout);
            if (i >= first) {
                if (KaLayout* box = dynamic_cast<KaLayout*>(e.layout->parent())) {
                    const Rect boxRect = box == mainWindow.get() ? seen.window() : rectOf(box);
                    EXPECT_TRUE(glyphsInside(e.glyphs, boxRect)) << "the glyphs of " << name << " "
                                                                 << describe(e.glyphs) << " leave their box "
                                                                 << describe(boxRect);
                }
                KaTextLayout* text = dynamic_cast<KaTextLayout*>(e.layout);
                // The width it wraps in: the layout's own, not the measured
                // width of its lines that "whole" holds.
                const Rect own = rectOf(e.layout);
                if (text && text->wrapMode() == KaITextLayout::MultiLine) {
                    EXPECT_TRUE(e.glyphs.left >= own.left - glyphSlack() && e.glyphs.right <= own.right + glyphSlack())
                        << "the glyphs of " << name << " " << describe(e.glyphs) << " run past its width "
                        << describe(own);
                    // A paragraph of several lines never ends on a word
                    // alone.
                    const std::string lone = loneLastWord(text->textBase());
                    EXPECT_TRUE(lone.empty()) << name << " ends a paragraph on \"" << lone << "\" alone";
                }
                for (size_t k = first; k < all.size(); ++k) {
                    const Element& rule = all[k];
                    const bool thin = rule.rect.width() <= 4 || rule.rect.height() <= 4;
                    if (rule.kind == Element::Picture && thin && !rule.rect.intersect(e.glyphs).empty())
                        ADD_FAILURE() << "the glyphs of " << name << " " << describe(e.glyphs) << " cross the rule "
                                      << rule.path << " " << describe(rule.rect);
                }
            }
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Element& over = all[j];
                if (isAncestor(e.layout, over.layout) || isAncestor(over.layout, e.layout))
                    continue;
                const Rect both = over.kind == Element::Text ? over.glyphs.intersect(e.glyphs)
                                                             : over.rect.intersect(e.glyphs);
                if (both.empty() || seen.coversWindow(over.whole))
                    continue;
                if (over.kind == Element::Text && !isScrolling(screen, over) && !hidden(all, i, j, both))
                    ADD_FAILURE() << "the texts " << name << " " << describe(e.glyphs) << " and " << over.path
                                  << " " << quote(over.layout) << " " << describe(over.glyphs) << " overlap";
                if (over.kind == Element::Picture && over.root != e.root && i < first
                    && over.layout->worldColor().a < 255)
                    ADD_FAILURE() << name << " " << describe(e.glyphs) << " shows through " << over.path << " "
                                  << describe(over.rect);
            }
        }
    }
    // An opaque picture drawn between two texts hides where they meet.
    static bool hidden(const std::vector<Element>& all, size_t under, size_t over, const Rect& where)
    {
        for (size_t k = under + 1; k < over; ++k) {
            const Element& p = all[k];
            if (p.kind == Element::Picture && p.layout->worldColor().a == 255 && glyphsInside(where, p.rect, 0))
                return true;
        }
        return false;
    }

    // A centred caption sits in the middle of its button, in every state of
    // the button, hovered or not.
    void checkCaptions(const Screen& seen)
    {
        for (const auto& entry : seen.buttons()) {
            KaButtonLayout* button = entry.first;
            const Rect box = rectOf(button);
            for (KaLayout* state :
                { button->upLayout(), button->downLayout(), button->rollOverLayout(), button->disabledLayout() }) {
                if (!state)
                    continue;
                std::vector<KaTextLayout*> captions;
                stateTexts(state, captions);
                for (KaTextLayout* caption : captions) {
                    if (caption->textBase().alignStyle() != KaTextBase2::Center)
                        continue;
                    const Rect glyphs = glyphsOf(caption);
                    if (glyphs.empty())
                        continue;
                    const float offset = (glyphs.left + glyphs.right) / 2 - (box.left + box.right) / 2;
                    // The ink of the first and last letters sits unevenly in
                    // their cells, by an amount that grows with the print.
                    EXPECT_LE(std::abs(offset), glyphSlack())
                        << "the caption " << entry.second << "/" << caption->name().c_str() << " " << quote(caption)
                        << " " << describe(glyphs) << " is " << offset << " pixels off the centre of its button "
                        << describe(box);
                    EXPECT_TRUE(glyphsInside(glyphs, box)) << "the caption " << entry.second << "/"
                                                           << caption->name().c_str() << " " << quote(caption)
                                                           << " " << describe(glyphs) << " leaves its button "
                                                           << describe(box);
                }
            }
        }
    }

    // A flat fill (the white or black picture tinted) has no shape of its
    // own to keep.
    static bool isFlatFill(KaSpriteLayout* sprite)
    {
        const std::string file = sprite->surface().path().c_str();
        return file == "pictures/white64x64.png" || file == "pictures/black64x64.png";
    }

    // Every button keeps the shape of what it shows, in every state it can
    // be in (hovered, pressed, disabled), whatever the window's shape: each
    // picture of a state is drawn at its picture's shape, and a button whose
    // state is a picture alone (no plate, no caption) is clicked over that
    // picture, so the button itself is at the picture's shape too. A
    // checkbox's states are its children.
    void checkButtonShapes(const Screen& seen)
    {
        for (const Element& clickable : seen.elements()) {
            if (clickable.kind != Element::Clickable || seen.coversWindow(clickable.whole))
                continue;
            std::vector<KaLayout*> states;
            if (KaButtonLayout* button = dynamic_cast<KaButtonLayout*>(clickable.layout)) {
                states = { button->upLayout(), button->downLayout(), button->rollOverLayout(),
                    button->disabledLayout() };
            } else {
                for (unsigned long i = 0; i < clickable.layout->childCount(); ++i)
                    states.push_back(dynamic_cast<KaLayout*>(clickable.layout->child(i)));
            }
            const Rect box = rectOf(clickable.layout);
            for (KaLayout* state : states) {
                if (!state)
                    continue;
                std::vector<KaSpriteLayout*> pictures;
                bool plain = false; // a flat plate or a caption beside the pictures
                // The state's own visibility is the button's doing; below it,
                // a layout hidden by its description is never drawn.
                std::function<void(KaI3DObject2*, bool)> walk = [&](KaI3DObject2* node, bool top) {
                    KaLayout* layout = dynamic_cast<KaLayout*>(node);
                    if (!layout || (!top && !layout->visible()))
                        return;
                    if (KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(layout)) {
                        if (isFlatFill(sprite))
                            plain = true;
                        else if (sprite->surface().path().length() > 0)
                            pictures.push_back(sprite);
                    } else if (KaITextLayout* text = dynamic_cast<KaITextLayout*>(layout)) {
                        plain = plain || text->text().length() > 0;
                    }
                    for (unsigned long i = 0; i < node->childCount(); ++i)
                        walk(node->child(i), false);
                };
                walk(state, true);
                for (KaSpriteLayout* sprite : pictures) {
                    const float shape = pictureShape(sprite);
                    const Rect drawn = rectOf(sprite);
                    EXPECT_TRUE(atShape(drawn, shape))
                        << "the picture " << sprite->surface().path().c_str() << " of the button " << clickable.path
                        << " is drawn " << describe(drawn) << ", " << drawn.width() / std::max(drawn.height(), 1.0f)
                        << " wide for 1 high, not at its picture's shape " << shape;
                    if (!plain && pictures.size() == 1) {
                        EXPECT_TRUE(atShape(box, shape))
                            << "the button " << clickable.path << " " << describe(box) << " showing "
                            << sprite->surface().path().c_str() << " alone is not at its picture's shape " << shape;
                    }
                }
            }
        }
    }

    // The task's title over its tasks, larger than them, and every line of
    // them written on a rule of the notepad's picture (a rule every 30 of
    // its 640 rows from row 128: tools/content/KaNoticePictures.cpp).
    void checkObjectives(Game& game)
    {
        SCOPED_TRACE(::testing::Message() << "objectives at " << GetParam());
        KaLayout* tasks = game.objectif().gui().layout("tasks");
        KaLayout* calepin = game.objectif().gui().layout("Calepin");
        ASSERT_NE(tasks, nullptr);
        ASSERT_NE(calepin, nullptr);
        const Rect sheet = rectOf(calepin);
        const float pitch = sheet.height() * 30.0f / 640.0f;
        // Window y grows downwards: a rectangle's "bottom" is its upper edge.
        const float firstRule = sheet.bottom + sheet.height() * 128.0f / 640.0f;
        unsigned long titleSize = 0;
        int labels = 0;
        for (unsigned long i = 0; i < tasks->childCount(); ++i) {
            KaTextLayout* label = dynamic_cast<KaTextLayout*>(tasks->child(i));
            if (!label || label->text().length() == 0)
                continue;
            ++labels;
            label->textSize();
            KaTextBase2& block = label->textBase();
            const unsigned long size = block.fontSize();
            if (i == 0)
                titleSize = size;
            else
                EXPECT_GT(titleSize, size) << "the title is not larger than " << label->text().c_str();
            EXPECT_GE(size, 12u) << label->text().c_str();
            KaIntrusivePtr<KaFont3> font = block.font(0);
            ASSERT_TRUE(font);
            // Where each glyph's baseline is drawn: the top of its quad
            // (rounded down to a pixel) and its bearing above the baseline,
            // through the matrix the text is drawn with.
            const std::string text = block.text().c_str();
            const KaMatrix4x4 matrix = label->textMatrix();
            const KaMesh& mesh = block.mesh();
            std::vector<float> baselines;
            for (size_t c = 0; c < text.size() && 4 * c + 3 < mesh.vertexCount(); ++c) {
                const KaVector3f32 upper = mesh.vertex(4 * c + 3);
                if (upper.y == mesh.vertex(4 * c).y)
                    continue; // a space
                const KaFont3::GlyphData glyph = font->glyph(size, static_cast<unsigned char>(text[c]));
                const float y = (matrix * KaVector3f32(upper.x, upper.y + glyph.bearingY, 0)).y;
                if (baselines.empty() || std::fabs(baselines.back() - y) > pitch / 2)
                    baselines.push_back(y);
            }
            EXPECT_EQ(baselines.size(), block.lineCount() + 1u) << label->text().c_str();
            for (size_t line = 0; line < baselines.size(); ++line) {
                const float rules = (baselines[line] - firstRule) / pitch;
                EXPECT_NEAR(rules, std::round(rules), 2.0f / pitch)
                    << "line " << line << " of " << label->text().c_str() << " is drawn "
                    << (rules - std::round(rules)) * pitch << " pixels off the rules";
                EXPECT_GE(std::round(rules), 1.0f) << label->text().c_str() << " is above the first rule";
            }
        }
        EXPECT_GT(labels, 0) << "no task on the notepad";
    }

    // A document shown across the screen: around its page, nothing of the
    // screens under it (the satchel's tab bar, the scene) shows through.
    void checkZoomedDocument()
    {
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        const std::vector<Element>& all = seen.elements();
        size_t veil = 0;
        while (veil < all.size() && std::string(all[veil].layout->name().c_str()) != "zoomedVeil")
            ++veil;
        ASSERT_LT(veil, all.size()) << "no veil under the document";
        for (size_t i = 0; i < veil; ++i) {
            const Element& under = all[i];
            const Rect where = under.rect.intersect(all[veil].rect);
            if (where.empty())
                continue;
            // The veil, or an opaque picture of the document over it.
            bool hiddenFromView = all[veil].layout->worldColor().a == 255;
            for (size_t k = veil + 1; k < all.size() && !hiddenFromView; ++k) {
                const Element& p = all[k];
                hiddenFromView = p.kind == Element::Picture && p.layout->worldColor().a == 255
                    && glyphsInside(where, p.rect, 0);
            }
            EXPECT_TRUE(hiddenFromView) << under.path << " " << describe(where) << " shows through the veil "
                                        << describe(all[veil].rect);
        }
    }

    // The credits' backdrop and their views, shown one after the other as
    // the credits run, under the click catcher that ends them: each at its
    // picture's shape, as high as the window at least.
    void checkCreditsViews(Credits& credits)
    {
        SCOPED_TRACE(::testing::Message() << "the credits' views at " << GetParam());
        KaLayout* views = credits.gui().layout("Backgrounds");
        ASSERT_NE(views, nullptr);
        ASSERT_GT(views->childCount(), 0u);
        std::vector<KaLayout*> pictures { credits.gui().layout("backgroundSprite") };
        for (unsigned long i = 0; i < views->childCount(); ++i)
            pictures.push_back(dynamic_cast<KaLayout*>(views->child(i)));
        for (KaLayout* view : pictures) {
            ASSERT_NE(view, nullptr);
            const Rect r = rectOf(view);
            EXPECT_TRUE(atShape(r, pictureShape(view)))
                << view->name().c_str() << " " << describe(r) << " is not at its picture's shape " << pictureShape(view);
            EXPECT_GE(r.height(), rectOf(mainWindow.get()).height() - 1) << view->name().c_str() << " " << describe(r);
        }
        // Larger than the frame and drifting, they are cut at its edges:
        // on a window wider than the backdrop's 16:9, nothing of them shows
        // in the black beside it.
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        const Rect window = seen.window();
        Rect frame = window;
        const float wide = window.height() * 16.0f / 9.0f;
        if (window.width() > wide + 1) {
            frame.left = (window.left + window.right - wide) / 2;
            frame.right = frame.left + wide;
        }
        KaLayout* root = credits.gui().layout("menu");
        int measured = 0;
        for (const Element& e : seen.elements()) {
            if (e.kind != Element::Picture || !isAncestor(root, e.layout) || e.layout->name() == "backdropFrame")
                continue;
            ++measured;
            EXPECT_TRUE(e.rect.inside(frame)) << "the credits' " << e.path << " shows " << describe(e.rect)
                                              << ", past their frame " << describe(frame);
        }
        EXPECT_GT(measured, 0) << "no picture in the credits";
    }

    // The loading menu's backdrop shows a lighthouse on the right: its
    // tower stands at x 1168..1232 and y 140..470 of the 1280 x 720 picture
    // (tools/content/KaLoadingMenuPictures.cpp). Wherever the window shows
    // it, no page of the strip, nor its number, is drawn over it.
    void checkLighthouseInView(LoadingMenu& menu)
    {
        SCOPED_TRACE(::testing::Message() << "the loading menu's lighthouse at " << GetParam());
        KaLayout* backdrop = menu.gui().layout("background");
        ASSERT_NE(backdrop, nullptr);
        const Rect picture = rectOf(backdrop);
        Rect tower;
        tower.left = picture.left + picture.width() * 1168.0f / 1280.0f;
        tower.right = picture.left + picture.width() * 1232.0f / 1280.0f;
        tower.bottom = picture.bottom + picture.height() * 140.0f / 720.0f;
        tower.top = picture.bottom + picture.height() * 470.0f / 720.0f;
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        const Rect shown = tower.intersect(seen.window());
        if (shown.empty())
            return; // cropped away on a narrow window
        KaLayout* strip = menu.gui().layout("slots");
        ASSERT_NE(strip, nullptr);
        int pages = 0;
        for (const Element& e : seen.elements()) {
            if (!isAncestor(strip, e.layout) || e.kind == Element::Clickable)
                continue;
            ++pages;
            const Rect drawn = e.kind == Element::Text ? e.glyphs.intersect(e.rect) : e.rect;
            EXPECT_TRUE(drawn.intersect(shown).empty())
                << e.path << " " << quote(e.layout) << " " << describe(drawn) << " hides the lighthouse "
                << describe(shown);
        }
        EXPECT_GT(pages, 0) << "no page on the strip";
    }

    // What belongs to the scene lies on its picture, not in the bars
    // beside it on a window of another shape.
    void checkOnTheScene(Game& game, const Screen& seen, const std::vector<std::string>& names)
    {
        SCOPED_TRACE(::testing::Message() << "on the scene at " << GetParam());
        ASSERT_NE(game.scene3D().background(), nullptr);
        const Rect scene = rectOf(game.scene3D().background());
        for (const std::string& name : names) {
            const Element* e = seen.find(name, Element::Picture);
            if (!e)
                e = seen.find(name, Element::Text);
            ASSERT_NE(e, nullptr) << name << " is not on the screen";
            const Rect drawn = e->kind == Element::Text ? e->glyphs : e->whole;
            EXPECT_TRUE(drawn.inside(scene)) << e->path << " " << describe(drawn) << " leaves the scene's picture "
                                             << describe(scene);
        }
    }

    // The menus hung over the film lie on it, not in the black beside it on
    // a window wider than the film.
    void checkOnTheFilm()
    {
        SCOPED_TRACE(::testing::Message() << "on the menus' film at " << GetParam());
        KaSpriteLayout& video = app()->backgroundVideoSprite();
        ASSERT_TRUE(video.worldVisible());
        Screen seen(*mainWindow.get(), &app()->mouseCursor());
        const Rect film = rectOf(&video).intersect(seen.window());
        int measured = 0;
        for (const Element& e : seen.elements()) {
            if (e.path.find("/overVideo/") == std::string::npos)
                continue;
            ++measured;
            const Rect drawn = e.kind == Element::Text && e.glyphs.area() > 0 ? e.glyphs : e.whole;
            EXPECT_TRUE(drawn.inside(film)) << e.path << " " << describe(drawn) << " leaves the film "
                                            << describe(film);
        }
        EXPECT_GT(measured, 0) << "nothing over the film";
    }

    // A picture laid across the window: whole in it, at the picture's own
    // shape, as large as a frame of that share of the window holds it.
    void checkWholeAtItsShape(KaSpriteLayout* picture, float frame)
    {
        const KaVector2s32 pixels = picture->surface().pictureSize();
        ASSERT_GT(pixels.x, 0);
        ASSERT_GT(pixels.y, 0);
        const Rect window = rectOf(mainWindow.get());
        const Rect shown = rectOf(picture);
        EXPECT_TRUE(shown.inside(window)) << describe(shown) << " leaves the window " << describe(window);
        EXPECT_NEAR(shown.width() / shown.height(), static_cast<float>(pixels.x) / pixels.y, 0.01f);
        EXPECT_TRUE(shown.width() >= frame * window.width() - 2 || shown.height() >= frame * window.height() - 2)
            << describe(shown) << " is smaller than the window holds it";
    }

    // The gallery's picture opened full size: whole in the window, at its
    // own shape, as large as its frame (0.94 of the window) holds it.
    void checkPictureFullSize(BonusMenu& gallery)
    {
        SCOPED_TRACE(::testing::Message() << "the gallery's picture full size at " << GetParam());
        ASSERT_LT(gallery.current(), gallery.buttons().size());
        captured([&] { gallery.buttons()[gallery.current()]->onLoadSave(); });
        frames(5);
        KaSpriteLayout* picture = gallery.spriteLayout("fullScreenPicture");
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(picture->worldVisible());
        checkWholeAtItsShape(picture, 0.94f);
        captured([&] { gallery.onPictureButton(); });
        frames(2);
    }

    // Every page of every document the game has, each shown in turn: the
    // page whole on the screen at once (no drag to find its foot), at its
    // picture's shape and as large as the window holds it above the hint
    // band, with everything its file lays on it on the page, clear of the
    // band, and written large enough to read; the band saying what a click
    // does on it.
    void checkEveryDocumentPage(DocumentsBrowser& documents)
    {
        TiXmlDocument database;
        ASSERT_TRUE(database.LoadFile("DocumentsBrowser/Documents/Documents.xml"));
        std::vector<std::pair<std::string, unsigned long>> pages;
        for (TiXmlElement* record = database.FirstChildElement("Document"); record;
             record = record->NextSiblingElement("Document")) {
            const char* id = record->Attribute("id");
            ASSERT_NE(id, nullptr);
            unsigned long count = 0;
            for (;; ++count) {
                const std::string picture
                    = std::string("DocumentsBrowser/Documents/Documents/") + id + "_zoomed_" + std::to_string(count);
                if (!KaBaseFile::fileExist(KaPath((picture + ".png").c_str()))
                    && !KaBaseFile::fileExist(KaPath((picture + ".jpg").c_str())))
                    break;
                pages.push_back(std::make_pair(std::string(id), count));
            }
            EXPECT_GT(count, 0u) << id << " has no page";
        }
        ASSERT_GE(pages.size(), 3u) << "the logbook's two pages and the tide table";
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string& id = pages[i].first;
            const unsigned long page = pages[i].second;
            const bool last = i + 1 == pages.size() || pages[i + 1].first != id;
            SCOPED_TRACE(::testing::Message() << id << " page " << page + 1 << " at " << GetParam());
            captured([&] { documents.showDocument(id.c_str(), page); });
            frames(3);
            KaSpriteLayout* sprite = documents.gui().spriteLayout("zoomedSprite");
            KaLayout* band = documents.gui().layout("hintBand");
            KaLayout* root = documents.zoomedGui().layout("root");
            ASSERT_NE(sprite, nullptr);
            ASSERT_NE(band, nullptr);
            const Rect window = rectOf(mainWindow.get());
            const Rect hints = rectOf(band);
            const Rect paper = rectOf(sprite);
            EXPECT_TRUE(paper.inside(window)) << "the page " << describe(paper) << " leaves the window "
                                              << describe(window);
            EXPECT_TRUE(paper.intersect(hints).empty())
                << "the hint band " << describe(hints) << " lies on the page " << describe(paper);
            const KaVector2s32 pixels = sprite->surface().pictureSize();
            ASSERT_GT(pixels.x, 0);
            ASSERT_GT(pixels.y, 0);
            EXPECT_NEAR(paper.width() / paper.height(), static_cast<float>(pixels.x) / pixels.y, 0.01f)
                << "the page is not at its picture's shape";
            // Window y grows downwards: the band's "bottom" is its upper edge.
            EXPECT_TRUE(paper.width() >= window.width() - 2 || paper.height() >= hints.bottom - window.bottom - 2)
                << "the page " << describe(paper) << " is smaller than the window holds it";
            ASSERT_NE(root, nullptr) << "no page file";
            EXPECT_TRUE(rectOf(root).inside(paper));
            int texts = 0;
            std::function<void(KaI3DObject2*)> walk = [&](KaI3DObject2* node) {
                KaLayout* layout = dynamic_cast<KaLayout*>(node);
                if (!layout || !layout->worldVisible())
                    return;
                const std::string name = layout->name().c_str();
                Rect part = rectOf(layout);
                if (KaTextLayout* text = dynamic_cast<KaTextLayout*>(layout)) {
                    part = glyphsOf(layout);
                    if (part.empty())
                        return;
                    ++texts;
                    EXPECT_GE(text->textBase().fontSize(), 12u) << name << " " << quote(layout) << " is too small";
                }
                EXPECT_TRUE(part.inside(paper)) << name << " " << describe(part) << " leaves the page "
                                                << describe(paper);
                EXPECT_TRUE(part.inside(window)) << name << " " << describe(part) << " leaves the window "
                                                 << describe(window);
                EXPECT_TRUE(part.intersect(hints).empty())
                    << name << " " << describe(part) << " is under the hint band " << describe(hints);
                for (unsigned long k = 0; k < node->childCount(); ++k)
                    walk(node->child(k));
            };
            walk(root);
            EXPECT_GT(texts, 0) << "nothing written on the page";
            // Seen at once, and it stays: nothing scrolls it away.
            advance(3000);
            frames(2);
            const Rect later = rectOf(sprite);
            EXPECT_NEAR(later.bottom, paper.bottom, 0.5f);
            EXPECT_NEAR(later.left, paper.left, 0.5f);
            // What a click does here: on the last page, once, that a click
            // and a double click put it away.
            for (const char* name : { "hint", "hintSeparator", "hintClose" }) {
                KaLayout* part = documents.gui().layout(name);
                ASSERT_NE(part, nullptr) << name;
                EXPECT_EQ(part->worldVisible(), !last) << name;
            }
            KaLayout* alone = documents.gui().layout("hintLast");
            ASSERT_NE(alone, nullptr);
            EXPECT_EQ(alone->worldVisible(), last);
        }
    }

    static bool onPurpose(const ScreenCase& screen, const Element& a, const Element& b)
    {
        for (const auto& pair : screen.overlapsOnPurpose) {
            const std::string an = a.layout->name().c_str();
            const std::string bn = b.layout->name().c_str();
            if ((an == pair.first || bn == pair.first) && (pair.second == "*" || an == pair.second || bn == pair.second))
                return true;
        }
        return false;
    }

    std::unique_ptr<KaGLTestContext> gl;
    std::string log;
    std::string mLanguage;
    bool mHadLanguage = false;
};

// Confirmation dialogs over the main menu, each with its message inside its
// panel.
std::vector<ScreenCase> confirmations(Application* app)
{
    std::vector<ScreenCase> cases;
    for (const char* key :
        { "confirmNewGame", "confirmTuto", "confirmQuit", "confirmSaveCorrupt", "confirmSaveCorruptProgress",
            "confirmNotSound", "confirmLoadGame" }) {
        const KaString file = KaString("menus/confirm/") + key + ".lua";
        cases.push_back(ScreenCase { key, [app, file]() { app->mainMenu().notice().enter(file, KaString()); },
            { { key, "panel" }, { "yesUpLayout", "panel" } }, {} });
    }
    return cases;
}

}

TEST_P(ScreenLayoutsTest, EveryScreenFitsTheWindowAndKeepsItsButtonsClear)
{
    start();
    Application* a = app();

    // The splashes, each as it stands once its fade is over.
    for (int splash = 0; splash < 2; ++splash) {
        frames(30);
        check(ScreenCase { splash == 0 ? "splash 0" : "splash 1", nullptr, {}, {} });
        frames(70);
    }
    captured([a] { a->splashScreens().onQuitSplash(); });
    frames(40);
    check(ScreenCase { "main menu", nullptr, {}, {} });
    checkOnTheFilm();
    checkShapesKept("the main menu");

    for (const ScreenCase& confirm : confirmations(a)) {
        captured(confirm.open);
        frames(3);
        check(confirm);
        captured([a] { a->mainMenu().notice().leave(); });
    }

    // The menus reached from the main one, each left for the next.
    const std::vector<ScreenCase> menus = {
        { "options", [a]() { a->mainMenu().leave(); a->optionsMenu().enter(); }, {}, {} },
        { "credits", [a]() { a->optionsMenu().leave(); a->credits().enter(false); }, {}, {}, { "text" } },
        // The credits end on the main menu.
        { "bonus hub",
            [a]() {
                a->credits().leave();
                a->mainMenu().leave();
                a->globalBonusMenu().enter();
            },
            {}, {} },
        { "harbour gallery",
            [a]() {
                a->globalBonusMenu().leave();
                a->bonusMenu().enter("menus/bonusmenu/Pim.lua");
            },
            {}, { { "slideButton", "*" } }, {}, {}, {}, {}, { "window" } },
        { "harbour gallery, slid", [a]() { a->bonusMenu().onRightButton(); }, {}, { { "slideButton", "*" } }, {}, {},
            {}, {}, { "window" } },
        { "loading menu", [a]() { a->bonusMenu().leave(); a->loadingMenu().enter(); },
            { { "text", "captionPlate" } }, {}, {}, {}, { "text", "hint" } },
        { "help options", [a]() { a->loadingMenu().leave(); a->helpOptionMenu().enter(); }, {}, {} },
    };
    for (const ScreenCase& menu : menus) {
        captured(menu.open);
        // Past the gallery's slide (350 ms).
        frames(30);
        check(menu);
        if (std::string(menu.name) == "harbour gallery, slid")
            checkPictureFullSize(a->bonusMenu());
        if (std::string(menu.name) == "credits")
            checkCreditsViews(a->credits());
        if (std::string(menu.name) == "loading menu") {
            checkLighthouseInView(a->loadingMenu());
            checkShapesKept("the loading menu");
        }
        if (std::string(menu.name) == "help options")
            checkShapesKept("the help options");
    }
    captured([a] { a->helpOptionMenu().leave(); });
    {
        GalleryMenu gallery;
        captured([&] { gallery.enter(); });
        frames(5);
        check(ScreenCase { "movie gallery", nullptr, {}, {} });
        // A film played from it: whole in the window, at its own shape, as
        // large as the window holds it.
        ASSERT_FALSE(gallery.buttons().isEmpty());
        captured([&] { gallery.buttons()[0]->OnValidated(); });
        frames(10);
        {
            SCOPED_TRACE(::testing::Message() << "the gallery's film at " << GetParam());
            KaSpriteLayout* video = gallery.spriteLayout("video");
            ASSERT_NE(video, nullptr);
            checkWholeAtItsShape(video, 1.0f);
        }
        captured([&] { gallery.onSkipVideoButtonValidated(); });
        frames(2);
        captured([&] { gallery.leave(); });
    }
    {
        HowTo howto;
        captured([&] { howto.enter(); });
        frames(5);
        check(ScreenCase { "how to play", nullptr, {}, {} });
        captured([&] { howto.leave(); });
    }

    // The game in progress: the clerk's greeting (a subtitle, while the
    // autosave icon blinks), his question, a notification, the notepad, the
    // satchel, its inventory, the phone and the documents.
    Game& game = a->game();
    captured([a] { a->startGame(true, EApplicationDifficultyDefault); });
    for (int i = 0; i < 600 && !game.dialog().isDialogPlaying(); ++i)
        frames(1);
    ASSERT_TRUE(game.dialog().isDialogPlaying()) << log;
    frames(30);
    captured([a] { a->showLoadingIcon(true); });
    // With an object in hand: its icon sits where the subtitles run.
    captured([&] { game.setCurrentObjectSprite(KaPath("Inventory/Objects/VPapierCrayon.png")); });
    frames(2);
    check(ScreenCase { "subtitle", nullptr, { { "text", "dialogStrip" } }, {} });
    {
        Screen seen(*mainWindow.get(), &a->mouseCursor());
        const Element* strip = seen.find("dialogStrip", Element::Picture);
        const Element* held = seen.find("currentObjectSprite", Element::Picture);
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(!held || held->rect.intersect(strip->rect).empty())
            << "the object in hand " << describe(held->rect) << " shows through the subtitles "
            << describe(strip->rect) << " at " << GetParam();
        // The satchel stays in view while a hint names it: beside the
        // subtitles, not under them.
        KaLayout* satchel = game.inGameGui().layout("inventoryButton");
        ASSERT_NE(satchel, nullptr);
        EXPECT_TRUE(rectOf(satchel).intersect(strip->rect).empty())
            << "the satchel " << describe(rectOf(satchel)) << " lies under the subtitles " << describe(strip->rect)
            << " at " << GetParam();
        checkOnTheScene(game, seen, { "dialogStrip", "dialogStripEdge", "text", "placeTab", "placeName" });
    }
    captured([a] { a->showLoadingIcon(false); });
    // The greeting's lines skipped, one click each once in.
    for (int i = 0; i < 300 && game.question().answers().size() < 3; ++i) {
        frames(10);
        captured([&] { game.dialog().onSkipButton(); });
    }
    ASSERT_EQ(game.question().answers().size(), 3u) << log;
    frames(30);
    check(ScreenCase { "answers", nullptr, {}, {} });
    {
        // The notepad lies in the scene's picture, and its print grows with
        // it as the rest of the in-game screen does.
        SCOPED_TRACE(::testing::Message() << "answers at " << GetParam());
        KaLayout* page = game.question().gui().layout("answerPage");
        ASSERT_NE(page, nullptr);
        ASSERT_NE(game.scene3D().background(), nullptr);
        const Rect scene = rectOf(game.scene3D().background());
        EXPECT_TRUE(rectOf(page).inside(scene)) << describe(rectOf(page)) << " is not inside the scene " << describe(scene);
        for (Question2::Answer* answer : game.question().answers()) {
            KaTextLayout* caption = dynamic_cast<KaTextLayout*>(answer->gui().layout("answerUp"));
            ASSERT_NE(caption, nullptr);
            caption->textSize();
            EXPECT_NEAR(static_cast<float>(caption->textBase().fontSize()), 20.0f * scene.width() / 800.0f, 1.5f)
                << caption->text().c_str();
        }
    }
    captured([&] { game.notifier().push(game.artworkNotice("ArtworkTideTable"), "Inventory/Objects/VPapierCrayon.png"); });
    frames(40);
    check(ScreenCase { "answers and a notification", nullptr, {}, {} });
    // Notifications come and go over whatever is open; this one has been
    // seen over the answers.
    captured([&] {
        game.question().leave();
        game.notifier().unload();
        game.notifier().load();
        game.setCurrentObjectSprite(KaPath());
    });
    // The longest notice the game gives.
    captured([&] { game.notifier().push(KaTextLayout::substitute("$(saveFailed)"), KaString()); });
    frames(40);
    // Over the scene's hot spots for a moment: it is the notice's own text
    // that is looked at.
    check(ScreenCase { "save-failed notice", nullptr, { { "text", "sprite" } }, {}, {}, "notifier" });
    captured([&] {
        game.notifier().unload();
        game.notifier().load();
    });
    frames(20);
    check(ScreenCase { "the scene", nullptr, {}, {} });
    // The painting and the 3D scene keep the scene's aspect, one over the
    // other, in the middle of the window.
    {
        KaLayout* painting = game.scene3D().background();
        const KaIntrusivePtr<KaCamera> camera = game.scene3D().currentCamera();
        ASSERT_NE(painting, nullptr);
        ASSERT_TRUE(camera);
        const Rect drawn = rectOf(painting);
        EXPECT_NEAR(drawn.width() / drawn.height(), camera->aspect(), 0.01f);
        EXPECT_NEAR(drawn.width(), static_cast<float>(camera->viewportWidth()), 1.0f);
        EXPECT_NEAR(drawn.height(), static_cast<float>(camera->viewportHeight()), 1.0f);
        EXPECT_NEAR(drawn.left + drawn.right, 0.0f, 2.0f);
        EXPECT_NEAR(static_cast<float>(camera->viewportX()) * 2 + camera->viewportWidth(), GetParam().width, 1.0f);
    }
    checkShapesKept("the scene",
        { game.inGameGui().layout("inventoryButton"), game.objectif().helpGui().layout("helpButton") });

    const std::vector<ScreenCase> panels = {
        { "objectives", [&]() { game.objectif().onHelpButtonValidated(); }, {}, {} },
        // The satchel's bar lies on a strip that closes it when clicked
        // between its tabs.
        { "satchel", [&]() { game.objectif().onHelpButtonValidated(); game.onInventoryButtonValidated(); }, {},
            { { "quitBackground", "*" } } },
        // Continue saves as the game resumes: the saving indicator may blink
        // while the inventory is open.
        { "inventory", [&]() { game.inventoryMenu().onInventoryButton(); }, {}, { { "quitBackground", "*" } }, {}, {},
            {}, { "panelPlate" } },
        // The logbook chosen, the longest description of the satchel,
        // beside the slots.
        { "inventory, the logbook chosen",
            [&]() {
                if (game.inventory().objectCount("Logbook") == 0)
                    game.inventory().addObject("Logbook");
                game.inventory().selectedObject(KaString("Logbook"));
            },
            {}, { { "quitBackground", "*" } } },
        { "phone",
            [&]() {
                game.inventory().onVisibleCellphone();
            },
            {}, {} },
        { "documents",
            [&]() {
                if (Cellphone* phone = game.inventory().cellphone())
                    phone->leave();
                game.onInventoryButtonValidated();
                game.inventoryMenu().onDocumentsButton();
            },
            {}, {}, {}, "documentsBrowser", {}, { "panel" } },
    };
    for (const ScreenCase& panel : panels) {
        captured(panel.open);
        frames(15);
        check(panel);
        if (std::string(panel.name) == "objectives")
            checkObjectives(game);
        if (std::string(panel.name) == "satchel" || std::string(panel.name) == "inventory") {
            // The notepad's button and the eye stand in the corner the tab
            // bar covers: hidden while the satchel is open, rather than
            // peeking out from under the bar.
            KaLayout* notepad = game.objectif().helpGui().layout("helpButton");
            KaLayout* eye = game.inGameGui().layout("markersVisibleButton");
            ASSERT_TRUE(notepad && eye);
            EXPECT_FALSE(notepad->worldVisible()) << "the notepad's button under the satchel at " << GetParam();
            EXPECT_FALSE(eye->worldVisible()) << "the eye under the satchel at " << GetParam();
        }
        // The saving indicator blinks (it may be see-through at this very
        // frame): where it stands is measured, whatever its colour.
        for (const std::string& name : panel.uncovered) {
            Screen seen(*mainWindow.get(), &a->mouseCursor());
            const Element* plate = seen.find(name, Element::Picture);
            ASSERT_NE(plate, nullptr) << name;
            const Rect icon = rectOf(&a->autosaveIcon());
            EXPECT_TRUE(icon.intersect(plate->rect).empty())
                << "the saving indicator " << describe(icon) << " lies on the panel " << name << " "
                << describe(plate->rect) << " of " << panel.name << " at " << GetParam();
        }
        if (std::string(panel.name) == "documents") {
            // The satchel and the object in hand are drawn over the panel or
            // under it as the scene loaded them: neither may touch it.
            Screen seen(*mainWindow.get(), &a->mouseCursor());
            const Element* plate = seen.find("panel", Element::Picture);
            ASSERT_NE(plate, nullptr);
            for (const char* kept : { "inventoryButton", "currentObjectSprite" }) {
                KaLayout* layout = game.inGameGui().layout(kept);
                ASSERT_NE(layout, nullptr) << kept;
                EXPECT_TRUE(rectOf(layout).intersect(plate->rect).empty())
                    << kept << " " << describe(rectOf(layout)) << " lies on the documents' panel "
                    << describe(plate->rect) << " at " << GetParam();
            }
        }
        if (std::string(panel.name) == "inventory, the logbook chosen") {
            // The description's print grows with the window as the name's
            // does: as written at 800 x 600, in proportion above.
            KaTextLayout* description = dynamic_cast<KaTextLayout*>(game.inventory().gui().layout("text"));
            KaTextLayout* name = nullptr;
            if (KaLayout* labels = game.inventory().gui().layout("textObject"))
                for (unsigned long k = 0; k < labels->childCount(); ++k)
                    if (std::string(labels->child(k)->name().c_str()) == "Logbook")
                        name = dynamic_cast<KaTextLayout*>(labels->child(k));
            ASSERT_NE(description, nullptr);
            ASSERT_NE(name, nullptr);
            description->textSize();
            name->textSize();
            // By the window's height on a wide window: by its width, the
            // name would leave its line under the slots.
            const float scale = std::min(GetParam().width / 800.0f, GetParam().height / 600.0f);
            EXPECT_NEAR(static_cast<float>(description->textBase().fontSize()), 17.0f * scale, 1.5f) << GetParam();
            EXPECT_NEAR(static_cast<float>(name->textBase().fontSize()) / description->textBase().fontSize(),
                18.0f / 17.0f, 0.15f)
                << GetParam();
        }
    }

    // One document: one page of them, and nothing to turn to.
    DocumentsBrowser& documents = game.documentsBrowser();
    if (documents.documents().isEmpty())
        captured([&] { documents.addDocument("Logbook"); });
    if (documents.documents().size() == 1) {
        frames(2);
        KaButtonLayout* next = documents.gui().buttonLayout("nextPage");
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(next->worldVisible()) << "the documents offer a page after the only one";
        KaButtonLayout* diode = documents.gui().buttonLayout("diode1");
        EXPECT_TRUE(!diode || !diode->worldVisible()) << "the documents mark a second page";
    }

    // The logbook's pages stay where they open; the second shows its
    // heading at once.
    for (unsigned long page = 0; page < 2; ++page) {
        SCOPED_TRACE(::testing::Message() << "logbook page " << page + 1 << " at " << GetParam());
        captured([&] { documents.showDocument("Logbook", page); });
        KaLayout* sprite = documents.gui().layout("zoomedSprite");
        KaLayout* view = documents.gui().layout("scroll");
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(view, nullptr);
        frames(2);
        const Rect opened = rectOf(sprite);
        // A frame a second: the automatic scrolling would have moved it.
        for (int second = 1; second < 12; ++second) {
            advance(1000);
            frames(2);
            // The upper edges (window y grows downwards).
            EXPECT_NEAR(rectOf(sprite).bottom, opened.bottom, 1.0f) << "after " << second << " s";
        }
        KaLayout* heading = documents.zoomedGui().layout("heading");
        ASSERT_NE(heading, nullptr);
        const Rect glyphs = glyphsOf(heading);
        EXPECT_FALSE(glyphs.empty());
        EXPECT_TRUE(glyphsInside(glyphs, rectOf(view), 0)) << describe(glyphs);
        checkZoomedDocument();
        // The band's instructions, each whole inside its part of the band:
        // what a click and a double click do, or on the last page, once,
        // that both put it away.
        KaLayout* band = documents.gui().layout("hintBand");
        ASSERT_NE(band, nullptr);
        std::vector<std::string> shown;
        for (const char* name : { "hint", "hintLast", "hintClose" }) {
            KaLayout* hint = documents.gui().layout(name);
            ASSERT_NE(hint, nullptr) << name;
            if (!hint->worldVisible())
                continue;
            shown.push_back(name);
            const Rect said = glyphsOf(hint);
            EXPECT_FALSE(said.empty()) << name;
            EXPECT_TRUE(glyphsInside(said, rectOf(band))) << name << " " << describe(said) << " outside "
                                                          << describe(rectOf(band));
            EXPECT_TRUE(glyphsInside(said, rectOf(hint))) << name << " " << describe(said) << " outside "
                                                          << describe(rectOf(hint));
        }
        const std::vector<std::string> expected
            = page == 0 ? std::vector<std::string> { "hint", "hintClose" } : std::vector<std::string> { "hintLast" };
        EXPECT_EQ(shown, expected);
        KaLayout* separator = documents.gui().layout("hintSeparator");
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(separator->worldVisible(), page == 0) << "a dot between the band's instructions";
        // The band's print grows with the window; the page's own grows with
        // the page.
        checkTextsGrow("the documents' hint band", [](const std::string& name) { return name.compare(0, 4, "hint") == 0; });
    }
    captured([&] { documents.showDocument("TideTable", 0); });
    frames(2);
    {
        SCOPED_TRACE(::testing::Message() << "the tide table at " << GetParam());
        checkZoomedDocument();
        checkShapesKept("the tide table shown");
        checkZoomedDocument();
    }
    captured([&] { documents.hideDocument(); });
}

// What a picture really draws across its layout: the x extent of its
// surface's quads (a unit square about the layout's centre, less what is
// cropped) laid over the layout's rectangle. Empty when it draws nothing.
std::pair<float, float> drawnAcross(KaSpriteLayout* sprite)
{
    KaTiledSurface& surface = sprite->surface();
    const Rect whole = rectOf(sprite);
    float left = 0, right = 0;
    bool any = false;
    for (unsigned long m = 0; m < surface.meshCount(); ++m) {
        const KaMesh& mesh = surface.mesh(m);
        for (unsigned long v = 0; v < mesh.vertexCount(); ++v) {
            const float x = whole.left + (mesh.vertex(v).x + 0.5f) * whole.width();
            left = any ? std::min(left, x) : x;
            right = any ? std::max(right, x) : x;
            any = true;
        }
    }
    return std::make_pair(left, right);
}

// What the options, the documents and the notices show a player, measured:
// the volume as far as each bar is lit, the step it is on under the bar; on
// every page of the logbook what its file lays on it, and where the page
// stands among the others; a notice up long enough to be read.
TEST_P(ScreenLayoutsTest, TheVolumesTheLogbooksPagesAndTheNoticesReadAsTheyAre)
{
    start();
    Application* a = app();
    frames(30);
    captured([a] { a->splashScreens().onQuitSplash(); });
    frames(40);
    captured([a] { a->mainMenu().leave(); a->optionsMenu().enter(); });
    frames(15);
    OptionsMenu& options = a->optionsMenu();
    struct Channel {
        const char* name;
        void (OptionsMenu::*refresh)();
    } channels[] = { { "sfx", &OptionsMenu::updateSFXVolumeJauge }, { "music", &OptionsMenu::updateMusicVolumeJauge },
        { "dialog", &OptionsMenu::updateDialogVolumeJauge }, { "video", &OptionsMenu::updateVideoVolumeJauge } };
    for (const Channel& channel : channels) {
        const std::string prefix = std::string(channel.name) + "VolumeSprite";
        KaSpriteLayout* groove = options.gui().spriteLayout(prefix.c_str());
        KaLayout* track = options.gui().layout((std::string(channel.name) + "VolumeTrack").c_str());
        ASSERT_NE(groove, nullptr) << prefix;
        ASSERT_NE(track, nullptr) << channel.name;
        unsigned long marks = 0;
        while (options.gui().layout((prefix + std::to_string(marks)).c_str()))
            ++marks;
        ASSERT_GT(marks, 0u);
        for (float volume : { 0.0f, 0.3f, 0.5f, 0.95f, 1.0f }) {
            SCOPED_TRACE(::testing::Message() << channel.name << " at " << volume << ", " << GetParam());
            captured([&] {
                soundManager.get()->setChannelVolume(channel.name, volume);
                (options.*channel.refresh)();
            });
            frames(1);
            // The groove lies over the lit inside of the bar and is drawn
            // from the volume on: the light shows from 0 to the volume.
            const Rect inside = rectOf(groove);
            EXPECT_TRUE(inside.inside(rectOf(track))) << describe(inside) << " " << describe(rectOf(track));
            const std::pair<float, float> drawn = drawnAcross(groove);
            EXPECT_NEAR(drawn.second, inside.right, 1.0f);
            EXPECT_NEAR(drawn.first - inside.left, volume * inside.width(), 1.0f)
                << "the bar is lit over " << drawn.first - inside.left << " of " << inside.width();
            // Under the bar, the mark of the step the volume is on: one
            // below full volume, where its step starts; none at full volume.
            int lit = 0;
            for (unsigned long i = 0; i < marks; ++i) {
                KaLayout* mark = options.gui().layout((prefix + std::to_string(i)).c_str());
                const Rect at = rectOf(mark);
                EXPECT_GE(at.bottom, rectOf(track).top - 1) << "mark " << i << " covers the bar";
                if (!mark->worldVisible())
                    continue;
                ++lit;
                const float middle = (at.left + at.right) / 2;
                const float level = inside.left + volume * inside.width();
                EXPECT_LE(middle, level + 1) << "mark " << i;
                EXPECT_GT(middle + inside.width() / marks, level + 1) << "mark " << i;
            }
            EXPECT_EQ(lit, volume < 1.0f ? 1 : 0);
        }
    }
    captured([a] { a->optionsMenu().leave(); a->mainMenu().enter(); });
    frames(5);

    Game& game = a->game();
    captured([a] { a->startGame(true, EApplicationDifficultyDefault); });
    for (int i = 0; i < 600 && !game.dialog().isDialogPlaying(); ++i)
        frames(1);
    ASSERT_TRUE(game.dialog().isDialogPlaying()) << log;

    // The logbook's pages: as many as it has pictures.
    DocumentsBrowser& documents = game.documentsBrowser();
    unsigned long pages = 0;
    for (;; ++pages) {
        const std::string picture = "DocumentsBrowser/Documents/Documents/Logbook_zoomed_" + std::to_string(pages);
        if (!KaBaseFile::fileExist(KaPath((picture + ".png").c_str()))
            && !KaBaseFile::fileExist(KaPath((picture + ".jpg").c_str())))
            break;
    }
    ASSERT_EQ(pages, 2u);
    for (unsigned long page = 0; page < pages; ++page) {
        SCOPED_TRACE(::testing::Message() << "logbook page " << page + 1 << " at " << GetParam());
        captured([&] { documents.showDocument("Logbook", page); });
        frames(30);
        const Rect view = rectOf(documents.gui().layout("scroll"));
        KaLayout* root = documents.zoomedGui().layout("root");
        ASSERT_NE(root, nullptr);
        // Where the page stands: a dot per page, its own lit.
        for (unsigned long dot = 0; dot < pages; ++dot) {
            KaLayout* folio = documents.zoomedGui().layout(("folio" + std::to_string(dot)).c_str());
            ASSERT_NE(folio, nullptr) << dot;
            EXPECT_TRUE(folio->worldVisible());
            EXPECT_TRUE(rectOf(folio).inside(view));
            EXPECT_EQ(folio->worldColor().r == 242, dot == page) << "dot " << dot;
        }
        EXPECT_EQ(documents.zoomedGui().layout(("folio" + std::to_string(pages)).c_str()), nullptr);
        // What the page's file lays on it, beside its heading and its dots,
        // is drawn where the page opens.
        Screen seen(*mainWindow.get(), &a->mouseCursor());
        int drawn = 0;
        for (const Element& e : seen.elements()) {
            const std::string name = e.layout->name().c_str();
            if (!isAncestor(root, e.layout) || name == "heading" || name.compare(0, 4, "head") == 0
                || name.compare(0, 5, "folio") == 0)
                continue;
            const bool shows = e.kind == Element::Text ? !e.glyphs.empty() : e.kind == Element::Picture;
            if (shows && e.whole.inside(view))
                ++drawn;
        }
        EXPECT_GT(drawn, 0) << "the page shows nothing but its heading";
        if (page == 1) {
            for (const char* ring : { "coffeeRing1", "coffeeRing2" }) {
                const Element* picture = seen.find(ring, Element::Picture);
                ASSERT_NE(picture, nullptr) << ring;
                EXPECT_GT(dynamic_cast<KaSpriteLayout*>(picture->layout)->surface().pictureSize().x, 0) << ring;
            }
        }
    }
    checkEveryDocumentPage(documents);
    captured([&] { documents.hideDocument(); });

    // The case opened: the tide table taken, its picture unlocked; the
    // second notice follows the first, and is up long enough to be read.
    const KaString notice = game.artworkNotice("ArtworkTideTable");
    captured([&] {
        game.addToBag("TideTable");
        game.addArtworkUnlocked("ArtworkTideTable", true);
    });
    int readable = 0;
    bool seenIt = false;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        frames(1);
        KaLayout* notifier = game.notifier().gui().layout("notifier");
        KaLayout* card = game.notifier().gui().layout("sprite");
        KaITextLayout* text = game.notifier().gui().textLayout("text");
        ASSERT_TRUE(notifier && card && text);
        const bool shown = notifier->worldVisible()
            && std::string(text->text().c_str()).find(notice.c_str()) != std::string::npos;
        if (!shown && seenIt)
            break;
        seenIt = seenIt || shown;
        if (shown && card->worldColor().a >= 200)
            ++readable;
    }
    EXPECT_TRUE(seenIt) << "the notice never showed";
    // Frames of 17 ms: the notice is up and opaque for five seconds at least.
    EXPECT_GE(readable * 17, 5000) << readable << " frames";
}

// The smallest window the program opens comes first, in both languages;
// then the shapes players' displays have: 4:3, 16:9, 5:4, 21:9 and 4K.
const WindowSize windowSizes[] = { { 800, 600, "en" }, { 1024, 768, "en" }, { 1280, 720, "en" }, { 1280, 1024, "en" },
    { 1920, 1080, "en" }, { 2560, 1080, "en" }, { 3840, 2160, "en" }, { 800, 600, "fr" }, { 1024, 768, "fr" },
    { 1280, 720, "fr" }, { 1280, 1024, "fr" }, { 1920, 1080, "fr" }, { 2560, 1080, "fr" }, { 3840, 2160, "fr" } };

TEST(ScreenLayoutsSizesTest, TheSmallestWindowIsCheckedInBothLanguages)
{
    for (const char* language : { "en", "fr" }) {
        bool found = false;
        for (const WindowSize& size : windowSizes) {
            found = found
                || (size.width == gameSmallestWindowWidth && size.height == gameSmallestWindowHeight
                    && std::string(size.language) == language);
            EXPECT_GE(size.width, gameSmallestWindowWidth) << size;
            EXPECT_GE(size.height, gameSmallestWindowHeight) << size;
        }
        EXPECT_TRUE(found) << "the smallest window in " << language;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenLayoutsTest, ::testing::ValuesIn(windowSizes),
    [](const ::testing::TestParamInfo<WindowSize>& size) {
        return std::to_string(size.param.width) + "x" + std::to_string(size.param.height) + "_" + size.param.language;
    });

#endif
