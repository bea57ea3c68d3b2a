#include "tests/game/menus/MenuTestFixture.h"

#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaAnimation.h"
#include "engine/script/LocFile.h"
#include "game/menus/Credits.h"

#ifdef KA_RESOURCES_DIR

// The sample credits: three harbour views in "Backgrounds", the text
// scrolling for 40 s.
class CreditsTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        toMainMenu();
        KaCaptureStdout console;
        credits().enter(false);
        log += console.text();
    }
    Credits& credits() { return application.get()->credits(); }
    KaI3DObject2* picture(unsigned long index) { return credits().gui().layout("Backgrounds")->child(index); }
    // The game's clock moves on by that many milliseconds, in frames of
    // 100 ms: the slideshow does not need every sixtieth of a second.
    void runFor(unsigned long long milliseconds)
    {
        KaCaptureStdout console;
        for (unsigned long long spent = 0; spent < milliseconds; spent += 100) {
            advance(100);
            application.get()->run();
        }
        log += console.text();
    }
    std::string visiblePictures()
    {
        std::string shown;
        for (unsigned long i = 0; i < 3; ++i)
            shown += picture(i)->visible() ? "1" : "0";
        return shown;
    }
};

TEST_F(CreditsTest, ThePicturesFadeInTwelveSecondsApartAndTheLastOneStays)
{
    ASSERT_TRUE(credits().entered());
    ASSERT_EQ(3u, credits().gui().layout("Backgrounds")->childCount());
    EXPECT_EQ("100", visiblePictures());
    EXPECT_EQ(0, picture(0)->color().a) << "transparent for the first three quarters";
    runFor(8500);
    EXPECT_EQ(0, picture(0)->color().a);
    runFor(2500);
    EXPECT_GT(picture(0)->color().a, 100) << "fading in over the last quarter";
    EXPECT_EQ("100", visiblePictures());
    runFor(1200);
    EXPECT_EQ(1, credits().backgroundIndex());
    EXPECT_EQ(255, picture(0)->color().a);
    EXPECT_EQ("110", visiblePictures()) << "earlier pictures stay under the later ones";
    runFor(12000);
    EXPECT_EQ(2, credits().backgroundIndex());
    EXPECT_EQ("111", visiblePictures());
    // Each fade restarts on the frame after the previous one ended: a
    // frame of 100 ms late at most.
    runFor(12400);
    EXPECT_EQ(3, credits().backgroundIndex());
    EXPECT_EQ(255, picture(2)->color().a);
    EXPECT_FALSE(credits().backgroundFade().isRunning()) << "no fourth picture";
    EXPECT_TRUE(credits().entered()) << "the text still scrolls";
}

TEST_F(CreditsTest, EnteredTwiceTheyStillMoveOnePicturePerFade)
{
    {
        KaCaptureStdout console;
        credits().enter(false);
    }
    EXPECT_EQ(0, credits().backgroundIndex());
    runFor(12200);
    EXPECT_EQ(1, credits().backgroundIndex());
    EXPECT_EQ("110", visiblePictures());
}

TEST_F(CreditsTest, TheEndOfTheTextReturnsWhereTheCreditsCameFrom)
{
    KaLayout* text = credits().gui().layout("text");
    const float start = text->userPosition().y;
    runFor(20000);
    EXPECT_LT(text->userPosition().y, start) << "the text scrolls up";
    EXPECT_TRUE(credits().entered());
    runFor(20500);
    EXPECT_FALSE(credits().entered());
    EXPECT_TRUE(application.get()->mainMenu().loaded());
    EXPECT_FALSE(application.get()->optionsMenu().entered());
}

TEST_F(CreditsTest, LeavingTwiceChangesScreenOnce)
{
    log.clear();
    {
        KaCaptureStdout console;
        credits().leave();
        credits().leave();
        log += console.text();
    }
    size_t entries = 0;
    for (size_t at = log.find("[MainMenu] main menu"); at != std::string::npos;
         at = log.find("[MainMenu] main menu", at + 1))
        ++entries;
    EXPECT_EQ(1u, entries) << log;
    EXPECT_FALSE(credits().backgroundFade().isRunning());
    // Entered again, the slideshow starts over from its first picture.
    credits().enter(true);
    EXPECT_EQ(0, credits().backgroundIndex());
    runFor(12100);
    EXPECT_EQ(1, credits().backgroundIndex()) << "one step a fade, not two";
}

// Every line of the credits but the people's names comes from the texts:
// the French credits read French to the last thanks.
TEST_F(CreditsTest, TheTextsAreInTheGamesLanguage)
{
    struct Case {
        const char* file;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    } cases[] = {
        // Every voice of the lines is credited after its part.
        { "texts/en.xml",
            { "Thanks", "The harbour of Kerlouan", "Everyone who played along", "Maren Holt", "Mira: Anna Sorel",
                "Ansel, the clerk: Pieter Voss", "The harbour master: Hugo Marchal" },
            { "Remerciements", "Le port de Kerlouan" } },
        { "texts/fr.xml",
            { "Remerciements", "Le port de Kerlouan", "Tous ceux qui ont jou\xe9 le jeu", "Maren Holt",
                "Mira\xa0: Anna Sorel", "Ansel, le commis\xa0: Pieter Voss", "Le capitaine du port\xa0: Hugo Marchal" },
            { "Thanks", "The harbour", "Everyone" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LocFile texts;
        texts.load(c.file);
        core.get()->addLoc(texts);
        {
            KaCaptureStdout console;
            credits().enter(false);
        }
        const std::string shown = credits().gui().textLayout("text")->text().c_str();
        core.get()->addLoc(application.get()->locFile());
        EXPECT_EQ(shown.find("$("), std::string::npos) << "a key without its text: " << shown;
        for (const char* line : c.shown)
            EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
        for (const char* line : c.absent)
            EXPECT_EQ(shown.find(line), std::string::npos) << line << " in " << shown;
    }
}

// The credits full screen on a 21:9 display: the backdrop's 16:9 frame in
// the middle, black bars beside it. Drawn at its full size, as a player's
// display shows it.
class CreditsWideTest : public ApplicationTest {
protected:
    static constexpr int width = 2560;
    static constexpr int height = 1080;

    void SetUp() override
    {
        ApplicationTest::SetUp();
        ASSERT_TRUE(gl.isValid());
        saves.write("Tidewater/options.xml",
            "<?xml version=\"1.0\" ?>\n<DebugResolution x=\"2560\" y=\"1080\" />\n<DebugFullScreen value=\"0\" />\n");
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    }
    template <class F> void captured(F action)
    {
        KaCaptureStdout console;
        action();
        log += console.text();
    }
    void run(int frames, unsigned long long milliseconds)
    {
        for (int i = 0; i < frames; ++i)
            captured([&] {
                advance(milliseconds);
                application.get()->run();
            });
    }

    KaGLTestContext gl { width, height };
    std::string log;
};

TEST_F(CreditsWideTest, NothingOfThePicturesShowsInTheBarsBesideTheirFrame)
{
    captured([] {
        application.get();
        mainWindow.get()->create();
        mainWindow.get()->setSize(KaVector3f32(width, height, 100));
        renderer.get()->init();
        application.get()->create();
        application.get()->splashScreens().onQuitSplash();
    });
    // Through the splash's fade to the main menu: a few frames, each a full
    // draw at this size.
    run(4, 170);
    Credits& credits = application.get()->credits();
    captured([&] {
        application.get()->mainMenu().leave();
        credits.enter(false);
    });
    // The pointer, drawn as a picture too, on the frame.
    inputMgr.get()->setMouseRawPosition(KaVector2s32(width / 2, height / 2), 0);
    // The frame is window-high at 16:9; a pixel of rounding at its edges.
    const int bar = (width - height * 16 / 9) / 2 - 1;
    ASSERT_GT(bar, 0);
    // Every picture is larger than the frame (backdrop and views 1.1 times
    // it) and drifts inside it: whenever one is drawn at all it reaches past
    // the frame's edges, so that any instant it shows at, however faint,
    // shows it in the bars unless cut. The game's clock moves on by half
    // seconds, its timers and animations told at each (the credits have no
    // other update), as a frame would: the slideshow keeps the pace it has
    // at the frame rate. A full draw at this size costs more than a tenth of
    // a second of software rendering: one every two seconds, to the end of
    // the text's scroll, sees each view at several instants as it fades in
    // (its last 3 s of 12) and once opaque.
    const std::vector<std::string> views = { "dawn", "quay", "lighthouse" };
    std::vector<int> seen(views.size(), 0);
    int looked = 0;
    for (int step = 0; step < 30 && credits.entered(); ++step) {
        for (int tick = 0; tick < 3; ++tick)
            captured([&] {
                advance(500);
                KaTimer::updateAll();
                KaAnimation::updateAll();
            });
        run(1, 500);
        if (!credits.entered())
            break;
        const std::vector<unsigned char> pixels = gl.readPixels();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
        ++looked;
        for (size_t i = 0; i < views.size(); ++i) {
            const KaSpriteLayout* view = credits.gui().spriteLayout(views[i].c_str());
            ASSERT_NE(view, nullptr) << views[i];
            seen[i] += view->visible() && view->color().a > 0 ? 1 : 0;
        }
        int shown = 0;
        int column = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x = x + 1 == bar ? width - bar : x + 1) {
                const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                if (p[0] > 2 || p[1] > 2 || p[2] > 2) {
                    ++shown;
                    column = column < 0 ? x : column;
                }
            }
        EXPECT_EQ(shown, 0) << shown << " pixels drawn in the black bars " << (step + 1) * 2
                            << " s in, the first at column " << column;
        if (shown > 0)
            break;
    }
    EXPECT_GE(looked, 19) << "the credits ended before the text's scroll: " << log;
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_GE(seen[i], 2) << "the " << views[i] << " view drawn at only " << seen[i]
                              << " of the instants looked at";
}

TEST_F(CreditsTest, ThePictureIndexCountsOnEightBits)
{
    for (int i = 0; i < 255; ++i)
        credits().onBackgroundAnimFinished();
    EXPECT_EQ(255, credits().backgroundIndex());
    credits().onBackgroundAnimFinished();
    EXPECT_EQ(0, credits().backgroundIndex());
}

#endif
