/*
 * Checks the bonus, gallery and help screens against the sample game's own content. The fixture
 * moves into KA_RESOURCES_DIR and reads the save folder's name from texts/Part.lua. Each test then
 * starts the application with startWithArtworks, given the unlocked-artwork entries and that
 * folder. The gallery tests go from the hub's place buttons into a BonusMenu, then check each
 * slot's state, captions and the picture it draws. One test measures slots in window pixels with
 * acrossOf and shownPicture, proving the visible frame never shows an empty place.
 */
#include "tests/game/menus/MenuScreenTestFixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/gui/KaClipLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "game/menus/BonusMenu.h"
#include "game/menus/GalleryMenu.h"
#include "game/menus/GlobalBonusMenu.h"
#include "game/menus/HelpOptionMenu.h"
#include "game/menus/HowTo.h"

#ifdef KA_RESOURCES_DIR

namespace {

// The bonus and help screens on the sample game's own descriptions,
// pictures and texts.
class MenusContentTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // Relative content paths such as "texts/Part.lua" resolve from here.
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
        // The sample game names its own save folder.
        const std::string part = readFile("texts/Part.lua");
        // For a line applicationTitle = "X", begin lands just past the opening quote and the
        // substring runs up to the next quote, giving X. Without a closing quote, find returns
        // npos and the rest of the file is taken.
        const size_t title = part.find("applicationTitle = \"");
        ASSERT_NE(title, std::string::npos);
        const size_t begin = title + std::string("applicationTitle = \"").size();
        saveFolder = part.substr(begin, part.find('"', begin) - begin);
    }
    std::string saveFolder;
    std::string textOf(KaLuaGUI& gui, const char* name)
    {
        KaITextLayout* text = gui.textLayout(name);
        // "(none)" marks a missing text layout.
        return text ? text->text().c_str() : "(none)";
    }
};

}

TEST_F(MenusContentTest, TheHarboursGalleryOffersItsUnlockedArtworks)
{
    // A save in slot 0 makes the loading menu's page 0 exist, so the caption check can tell the
    // two sources apart.
    saves.write(saveFolder + "/0.xml", "<Save />\n");
    startWithArtworks("<Movie0 artworkPath=\"ArtworkHarbourAtDusk\" unlocked=\"1\" />\n"
                      "<Movie1 artworkPath=\"ArtworkTideTable\" unlocked=\"1\" />\n",
        saveFolder);
    GlobalBonusMenu& hub = app()->globalBonusMenu();
    app()->captureFade();
    hub.enter();
    app()->fade();
    settle();
    // Every place has its plate; only the harbour is open.
    for (const char* place : { "Pim", "Dov", "Rok", "Ust", "Orn2", "Orn3" }) {
        ASSERT_NE(hub.buttonLayout(place), nullptr) << place;
        if (std::string(place) != "Pim") {
            EXPECT_EQ(hub.buttonLayout(place)->state(), KaButtonLayout::Disabled) << place;
        }
    }
    EXPECT_NE(hub.buttonLayout("Pim")->state(), KaButtonLayout::Disabled);
    EXPECT_EQ(hub.buttonLayout("Dov")->state(), KaButtonLayout::Disabled);

    click(hub.buttonLayout("Pim"));
    BonusMenu& gallery = app()->bonusMenu();
    ASSERT_TRUE(gallery.isLoaded());
    settle();
    // The content's order, not the unlock order. Only the two unlocked movies are offered.
    ASSERT_EQ(gallery.buttons().size(), 4u);
    const char* const artworks[4]
        = { "ArtworkTideTable", "ArtworkHarbourAtDusk", "ArtworkHarbourOffice", "ArtworkFishQuay" };
    const bool offered[4] = { true, true, false, false };
    for (unsigned long i = 0; i < 4; ++i) {
        SCOPED_TRACE(artworks[i]);
        EXPECT_EQ(std::string(gallery.buttons()[i]->artwork().c_str()), artworks[i]);
        EXPECT_EQ(gallery.buttons()[i]->button->state() != KaButtonLayout::Disabled, offered[i]);
    }
    // The picture is captioned by its own name, not by the loading menu's
    // page of the same number (whose save is there).
    EXPECT_EQ(textOf(gallery, "text"), "The tide table");

    click(gallery.buttonLayout("0"));
    KaSpriteLayout* picture = gallery.spriteLayout("fullScreenPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::string(picture->surface().path().c_str()), "menus/bonusmenu/Pim/TideTable.png");
    // A positive picture width shows the file actually loaded.
    EXPECT_GT(picture->surface().pictureSize().x, 0);
    settle();
    // Closing the full-screen picture shows the gallery's menu again.
    click(gallery.buttonLayout("fullScreenPictureButton"));
    EXPECT_TRUE(gallery.layout("menu")->visible());

    settle();
    // One press moves the strip from picture 0 to picture 1.
    click(gallery.buttonLayout("rightButton"));
    EXPECT_EQ(gallery.current(), 1u);
    settle();
    click(gallery.buttonLayout("quitButton"));
    EXPECT_TRUE(hub.entered());
}

namespace {

// The x extent of a layout in window pixels.
std::pair<float, float> acrossOf(KaLayout* layout)
{
    // Both ends of the layout are mapped to the window, and min and max order them. Example: an
    // xSize of 200 under a plain translation of 500 gives (400, 600).
    const float half = layout->xSize() / 2;
    const KaMatrix4x4 matrix = layout->worldTransformationMatrix();
    const float a = (matrix * KaVector3f32(-half, 0, 0)).x;
    const float b = (matrix * KaVector3f32(half, 0, 0)).x;
    return std::make_pair(std::min(a, b), std::max(a, b));
}

// What a picture slot shows: the path of the first picture drawn in its
// button's present state, empty when it draws none.
std::string shownPicture(KaI3DObject2* node)
{
    // Non-layout nodes, hidden layouts and fully transparent ones draw nothing. The white 64x64
    // fill is not counted as a picture. Children are searched depth first, in their order, and the
    // first hit wins.
    KaLayout* layout = dynamic_cast<KaLayout*>(node);
    if (!layout || !layout->worldVisible() || layout->worldColor().a == 0)
        return std::string();
    if (KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(layout))
        if (sprite->surface().pictureSize().x > 0 && sprite->surface().path().c_str() != std::string("pictures/white64x64.png"))
            return sprite->surface().path().c_str();
    for (unsigned long i = 0; i < node->childCount(); ++i) {
        const std::string found = shownPicture(node->child(i));
        if (!found.empty())
            return found;
    }
    return std::string();
}

}

// A fresh game, every gallery the hub opens, at every step of its strip:
// each place of the frame that holds a picture whole holds a slot, and the
// slot shows its padlock (none is unlocked yet); no place stays empty
// beside the first or the last picture.
TEST_F(MenusContentTest, EveryPlaceOfAGallerysFrameShowsAPadlockInAFreshGame)
{
    startWithArtworks("", saveFolder);
    GlobalBonusMenu& hub = app()->globalBonusMenu();
    hub.enter();
    settle();
    std::vector<std::string> open;
    for (const char* place : { "Pim", "Dov", "Rok", "Ust", "Orn2", "Orn3" })
        if (hub.buttonLayout(place) && hub.buttonLayout(place)->state() != KaButtonLayout::Disabled)
            open.push_back(place);
    // The hub is left once the open places are known; each gallery is then entered directly.
    hub.leave();
    ASSERT_FALSE(open.empty());
    BonusMenu& gallery = app()->bonusMenu();
    // The slots are a quarter of a large window, a third of a small one.
    const struct {
        float width, height;
    } windows[] = { { 1920, 1200 }, { 320, 240 } };
    for (const auto& window : windows)
    for (const std::string& place : open) {
        SCOPED_TRACE(::testing::Message() << place << " at " << window.width << "x" << window.height);
        mainWindow.get()->setSize(KaVector3f32(window.width, window.height, 100));
        // The resize is announced before the gallery is entered, so the gallery lays itself out at
        // the new size.
        app()->onMainWindowSizeChanged();
        gallery.enter(("menus/bonusmenu/" + place + ".lua").c_str());
        settle();
        const unsigned long count = gallery.buttons().size();
        ASSERT_GT(count, 0u);
        KaLayout* strip = gallery.layout("slots");
        ASSERT_NE(strip, nullptr);
        // The frame: the clip layout the strip is drawn in.
        KaLayout* frame = nullptr;
        // The nearest clip layout above the strip is the visible frame.
        for (KaI3DObject2* up = strip->parent(); up && !frame; up = up->parent())
            frame = dynamic_cast<KaClipLayout*>(up);
        ASSERT_NE(frame, nullptr);
        for (uint32_t at = 0; at < count; ++at) {
            SCOPED_TRACE(::testing::Message() << "at picture " << at);
            // Each step presses right exactly once, so the current picture must equal the step.
            ASSERT_EQ(gallery.current(), at);
            const std::pair<float, float> inside = acrossOf(frame);
            const float width = acrossOf(gallery.buttons()[0]->button).second
                - acrossOf(gallery.buttons()[0]->button).first;
            // The strip moves by slideTranslation of its own width per picture. For example, 0.25
            // of a 1600-pixel strip gives 400 pixels.
            const float step = static_cast<float>(gallery.value("slideTranslation").toFloat64())
                * (acrossOf(strip).second - acrossOf(strip).first);
            ASSERT_GT(step, 0.0f);
            const float middle = (inside.first + inside.second) / 2;
            int places = 0;
            // Candidate centres lie whole steps out from the frame's middle, with 1 pixel of slack
            // at each side. Example: frame 0 to 1200, step 400, slot width 380. k = 0, 1 and -1
            // fit (at k = -1 the slot spans 10 to 390), while k = 2 (1210 to 1590) does not, so 3
            // places.
            for (int k = -8; k <= 8; ++k) {
                const float centre = middle + k * step;
                if (centre - width / 2 < inside.first - 1 || centre + width / 2 > inside.second + 1)
                    continue;
                ++places;
                BonusMenu::SaveButton* slot = nullptr;
                // The slot whose centre lies within 1 pixel of the candidate fills that place.
                for (unsigned long i = 0; i < count && !slot; ++i) {
                    const std::pair<float, float> x = acrossOf(gallery.buttons()[i]->button);
                    if (std::fabs((x.first + x.second) / 2 - centre) <= 1.0f)
                        slot = gallery.buttons()[i];
                }
                ASSERT_NE(slot, nullptr) << "the place " << k << " of the frame from its middle shows no picture";
                EXPECT_EQ(slot->button->state(), KaButtonLayout::Disabled) << "slot " << slot->name.c_str();
                EXPECT_EQ(shownPicture(slot->button), "menus/bonusmenu/sealed.png") << "slot " << slot->name.c_str();
            }
            EXPECT_GT(places, 0) << "the frame holds no picture whole";
            // The last picture has no right press after it.
            if (at + 1 < count) {
                gallery.onRightButton();
                settle();
            }
        }
        gallery.leave();
    }
}

TEST_F(MenusContentTest, TheHowToPagesAndTheHelpOptionsScreenLoad)
{
    startWithArtworks("", saveFolder);
    HowTo howto;
    howto.enter();
    ASSERT_TRUE(howto.isLoaded());
    // The background holds three pages' worth of children.
    EXPECT_EQ(howto.layout("background")->childCount(), 3u);
    EXPECT_EQ(textOf(howto, "howtoWalk"), "Click the ground and Mira walks there.");
    EXPECT_EQ(textOf(howto, "howtoTurn"), "L2 / R2: turn the page");
    // One L2 press lands on page 2.
    howto.onDefaultPadButtonUp(HowTo::BUTTON_L2);
    EXPECT_EQ(howto.currentPage(), 2u);
    // Cancel leaves the how-to pages for the help options screen.
    howto.onDefaultPadButtonUp(HowTo::BUTTON_CANCEL);
    HelpOptionMenu& options = app()->helpOptionMenu();
    ASSERT_TRUE(options.entered());
    EXPECT_NE(options.buttonLayout("howtoButton"), nullptr);
    options.leave();
}

TEST_F(MenusContentTest, TheMovieGalleryListsItsMovieClosed)
{
    startWithArtworks("", saveFolder);
    GalleryMenu gallery;
    gallery.enter();
    // The gallery has a single movie, disabled because nothing is unlocked.
    ASSERT_EQ(gallery.buttons().size(), 1u);
    EXPECT_EQ(gallery.buttons()[0]->button->state(), KaButtonLayout::Disabled);
    gallery.leave();
}

#endif
