/*
 * Drives the sample game's main menu end to end through the MenuTest fixture. Each test reaches
 * the menu with toMainMenu(), or with start() and the splash's quit. It then clicks buttons at
 * window fractions and checks which dialog loads, which save files remain, whether the game is
 * entered and what the menu shows. The helpers in MainMenuTest read the menu's current GUI, so
 * their answers only mean something while that menu is loaded. The tests call settle() between a
 * click that opens a dialog and the click on its answer. They call frame() where the scene, or the
 * return to the menu, only takes effect on the next update.
 */
#include "engine/core/KaBackup.h"
#include "tests/game/menus/MenuTestFixture.h"

#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "game/menus/MainMenu.h"
#include "tests/engine/sound/KaSoundTestDevice.h"

#ifdef KA_RESOURCES_DIR

namespace {

// Where the sample content places the main menu's buttons and the
// confirmation dialogs' answers (fractions of the window).
struct Spot {
    // Passed unchanged to MenuTest::click as its x and y.
    float x, y;
};
// The four menu buttons share x = 0.18 and differ only in y.
const Spot newGame { 0.18f, 0.32f };
const Spot continueGame { 0.18f, 0.41f };
const Spot options { 0.18f, 0.59f };
const Spot quit { 0.18f, 0.77f };
// The answers are mirrored about the middle: 0.38 and 0.62 are each 0.12 from 0.5. A one-button
// notice is clicked at 0.5 instead.
const Spot yes { 0.38f, 0.62f };
const Spot no { 0.62f, 0.62f };

// The set enabledCount counts over. With only Continue off the count is 5; while a question is
// pending it must be 0.
const char* const menuButtons[6]
    = { "newGameButton", "continueGameButton", "loadGameButton", "optionsButton", "galleryButton", "quitButton" };

// The running game's save and the four slots. A new game confirmed with "yes" must delete all
// five, while options.xml in the same folder stays.
const char* const saveNames[5] = { "save.xml", "0.xml", "1.xml", "2.xml", "3.xml" };

// A save the game would load: a place that exists (the checks "Continue"
// runs before anything starts are those of loading).
const char* const aSave = "<?xml version=\"1.0\" ?>\n<Save>\n  <WarpName zone=\"01\" scene=\"01010\" />\n</Save>\n";

}

// The helpers fetch the menu through application.get() on every call, so they follow an
// application that a test destroys and starts again.
class MainMenuTest : public MenuTest {
protected:
    MainMenu& menu() { return application.get()->mainMenu(); }
    void click(KaLuaGUI& gui, const char* name, const Spot& spot) { MenuTest::click(gui, name, spot.x, spot.y); }
    // Only for the main menu's own buttons; a dialog's answers go through click() with that
    // dialog's GUI.
    void clickMenu(const char* name, const Spot& spot) { click(menu().gui(), name, spot); }
    bool enabled(const char* name)
    {
        // A missing button counts as disabled, so a renamed button lowers enabledCount rather than
        // crashing the test.
        KaButtonLayout* button = menu().gui().buttonLayout(name);
        return button && button->state() != KaButtonLayout::Disabled;
    }
    unsigned int enabledCount()
    {
        unsigned int count = 0;
        for (const char* name : menuButtons)
            count += enabled(name) ? 1 : 0;
        return count;
    }
    std::string text(const char* name)
    {
        KaITextLayout* layout = menu().gui().textLayout(name);
        // "(none)" stands for a missing layout, so a failed comparison prints a readable value.
        return layout ? std::string(layout->text().c_str()) : "(none)";
    }
};

TEST_F(MainMenuTest, TheSplashesEndOnTheMainMenuOverItsVideoAndMusic)
{
    toMainMenu();
    Application* app = application.get();
    EXPECT_TRUE(seen("[MainMenu] main menu\n")) << log;
    EXPECT_TRUE(menu().loaded());
    EXPECT_FALSE(app->game().entered()) << "the splashes no longer start a game";
    // The menu draws over the looping video, beside it in the front layer.
    KaSpriteLayout& video = app->backgroundVideoSprite();
    EXPECT_TRUE(video.visible());
    KaLayout& front = app->layoutFront();
    EXPECT_EQ(&app->overVideoLayout(), menu().gui().layout("menu")->parent());
    // A higher child index in the front layer means the over-video layout comes after the video
    // among its children.
    EXPECT_GT(front.childIndex(&app->overVideoLayout()), front.childIndex(&video));
    EXPECT_NE(nullptr, video.surface().codec()) << "menus/menu.ogv did not load";
    EXPECT_TRUE(video.surface().frameAnim().isRunning());
    // An endless repeat count keeps the menu video looping.
    EXPECT_EQ(KaAnimation::mEndless, video.surface().frameAnim().repeatCount());
    EXPECT_TRUE(app->menuMusic().isPlaying());
    EXPECT_EQ(KaPath("menus/music/menu.ogg"), app->menuMusic().getAccessName());
    // The panel's captions come from the localisation table, the version
    // from "texts/Part.lua".
    EXPECT_EQ("The tide turns at dusk.", text("menuPanelTitle"));
    EXPECT_EQ("0.1", text("versionNumber"));
    // Nothing saved: nothing to continue.
    EXPECT_FALSE(enabled("continueGameButton"));
    // Five of the six, because only Continue is off.
    EXPECT_EQ(5u, enabledCount());
}

TEST_F(MainMenuTest, WithoutASoundDeviceTheFirstEntryTellsSo)
{
    start();
    // The device goes before the splash is quit, so the menu's first entry finds no sound.
    soundManager.get()->destroy();
    ASSERT_FALSE(soundManager.get()->isValid());
    {
        // The block bounds the capture; its text is appended to log, which the failure messages
        // print.
        KaCaptureStdout console;
        application.get()->splashScreens().onQuitSplash();
        log += console.text();
    }
    ASSERT_TRUE(menu().notice().gui().isLoaded());
    EXPECT_EQ(nullptr, menu().notice().gui().buttonLayout("no")) << "a notice has one button";
    // Once the notice is up, the first entry is over.
    EXPECT_FALSE(application.get()->firstMainMenuEntry());
    settle();
    click(menu().notice().gui(), "yes", Spot { 0.5f, 0.62f });
    EXPECT_FALSE(menu().notice().gui().isLoaded());
    EXPECT_TRUE(menu().loaded());
    // Told once only.
    menu().leave();
    menu().enter();
    EXPECT_FALSE(menu().notice().gui().isLoaded());
}

// Once seen, the notice waits for a change: starts without a device stay
// quiet (the options remember it at once, a crash does not forget it); a
// start that finds one forgets it, and the next loss is told again.
TEST_F(MainMenuTest, TheNoSoundNoticeIsToldOncePerLossOfTheDevice)
{
    // device says whether this start has sound; told says whether the notice should show. Trace:
    // start 0 has no device and is told. Starts 1 and 2 stay quiet, since options.xml remembers.
    // Start 3 finds a device, so the flag is dropped. Start 4 loses it and is told again. Start 5
    // is quiet again.
    struct Start {
        bool device;
        bool told;
    } starts[] = { { false, true }, { false, false }, { false, false }, { true, false }, { false, true },
        { false, false } };
    const std::string options = saves.path() + "/Tidewater/options.xml";
    int index = 0;
    // Each pass is a separate program start, torn down at its end. Only the saves folder carries
    // over between passes.
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::Message() << "start " << index++);
        start();
        if (!s.device)
            soundManager.get()->destroy();
        else if (!soundManager.get()->isValid())
            soundManager.get()->create();
        ASSERT_EQ(s.device, soundManager.get()->isValid());
        {
            KaCaptureStdout console;
            application.get()->splashScreens().onQuitSplash();
            log += console.text();
        }
        EXPECT_EQ(s.told, menu().notice().gui().isLoaded());
        // The flag must be in the options file exactly on the starts without a device. Start 3 is
        // the check that it is forgotten.
        const bool remembered = readFile(options).find("<SoundNoticeShown value=\"1\" />") != std::string::npos;
        EXPECT_EQ(!s.device, remembered) << readFile(options);
        {
            KaCaptureStdout console;
            // Tears down the application, then the pending deletions, then the window, so that the
            // next start() builds them fresh; their output is captured and dropped.
            application.destroy();
            KaObject::deleteNow();
            mainWindow.destroy();
        }
    }
}

TEST_F(MainMenuTest, ContinueIsEnabledExactlyWhenTheRunningGameIsSaved)
{
    // A slot save alone is no running game.
    writeSave("2.xml", aSave);
    toMainMenu();
    EXPECT_FALSE(enabled("continueGameButton"));
    writeSave("save.xml", aSave);
    // refresh() reads the saves again without leaving the menu.
    menu().refresh();
    EXPECT_TRUE(enabled("continueGameButton"));
}

TEST_F(MainMenuTest, ANewGameWithoutSavesGoesStraightToTheTutorialQuestion)
{
    // Either answer starts a new game; the answer is the tutorial flag.
    struct Case {
        Spot answer;
        const char* button;
        bool tutorial;
    } cases[] = { { yes, "yes", true }, { no, "no", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The game before saved itself on entering its scene: no save here.
        std::remove(KaGetBackupPath("save.xml").c_str());
        // Only the first case builds the application; the second comes back through
        // setRequestMainMenu.
        if (!application.get()->isCreated())
            toMainMenu();
        menu().refresh();
        clickMenu("newGameButton", newGame);
        // Nothing can be lost, so no confirmation is asked.
        EXPECT_FALSE(menu().newGameConfirm().gui().isLoaded());
        ASSERT_TRUE(menu().tutorialQuestion().gui().isLoaded());
        EXPECT_TRUE(menu().newGamePending());
        EXPECT_EQ(0u, enabledCount()) << "no second click starts anything meanwhile";
        settle();
        click(menu().tutorialQuestion().gui(), c.button, c.answer);
        EXPECT_FALSE(menu().loaded());
        Game& game = application.get()->game();
        EXPECT_TRUE(game.entered());
        EXPECT_EQ(c.tutorial, application.get()->tutorialActive());
        EXPECT_FALSE(application.get()->backgroundVideoSprite().visible());
        EXPECT_FALSE(application.get()->backgroundVideoSprite().surface().frameAnim().isRunning());
        // The scene is set only after one frame.
        frame();
        EXPECT_EQ(KaString("01010"), game.scene());
        // Back to the menu for the next answer.
        game.setRequestMainMenu(true);
        frame();
        ASSERT_TRUE(menu().loaded());
        settle();
    }
}

TEST_F(MainMenuTest, ANewGameAsksBeforeAnySaveIsLostAndDeletesOnlyOnYes)
{
    // The running game or any one slot is enough to ask; "no" keeps every
    // file and the menu as it was.
    for (const char* present : { "save.xml", "0.xml", "3.xml" }) {
        SCOPED_TRACE(present);
        writeSave(present, aSave);
        if (!application.get()->isCreated())
            toMainMenu();
        clickMenu("newGameButton", newGame);
        ASSERT_TRUE(menu().newGameConfirm().gui().isLoaded());
        EXPECT_FALSE(menu().tutorialQuestion().gui().isLoaded());
        EXPECT_TRUE(saveExists(present));
        settle();
        click(menu().newGameConfirm().gui(), "no", no);
        EXPECT_TRUE(saveExists(present));
        EXPECT_FALSE(menu().tutorialQuestion().gui().isLoaded());
        EXPECT_FALSE(menu().newGamePending());
        EXPECT_TRUE(enabled("newGameButton"));
        settle();
        // The file is removed directly, so the next pass starts with only its own save. An unlink
        // result of 0 also proves "no" kept it.
        ASSERT_EQ(0, unlink((saves.path() + "/Tidewater/" + present).c_str()));
    }

    // All five at once, this time answered "yes".
    for (const char* name : saveNames)
        writeSave(name, aSave);
    clickMenu("newGameButton", newGame);
    settle();
    click(menu().newGameConfirm().gui(), "yes", yes);
    for (const char* name : saveNames)
        EXPECT_FALSE(saveExists(name)) << name;
    EXPECT_TRUE(saveExists("options.xml"));
    ASSERT_TRUE(menu().tutorialQuestion().gui().isLoaded());
    EXPECT_EQ(0u, enabledCount());
    EXPECT_FALSE(application.get()->game().entered()) << "the tutorial answer starts the game";
}

TEST_F(MainMenuTest, ContinueEntersTheSavedGame)
{
    writeSave("save.xml", aSave);
    toMainMenu();
    ASSERT_TRUE(enabled("continueGameButton"));
    clickMenu("continueGameButton", continueGame);
    Game& game = application.get()->game();
    EXPECT_FALSE(menu().loaded());
    EXPECT_TRUE(game.entered());
    EXPECT_EQ(KaString("save.xml"), game.backupName());
    EXPECT_TRUE(saveExists("save.xml")) << "continuing deletes nothing";
    EXPECT_FALSE(application.get()->backgroundVideoSprite().visible());
}

TEST_F(MainMenuTest, ACorruptSaveIsReportedAndNothingStarts)
{
    // Cut-off XML: the file exists, so Continue is enabled, but loading it fails.
    writeSave("save.xml", "<Save><Scene value=\"01010\"");
    toMainMenu();
    ASSERT_TRUE(enabled("continueGameButton")) << "the file exists";
    clickMenu("continueGameButton", continueGame);
    Confirm& corrupt = application.get()->saveCorruptConfirm();
    ASSERT_TRUE(corrupt.gui().isLoaded());
    EXPECT_EQ(KaString("menus/confirm/confirmSaveCorrupt.lua"), KaString(corrupt.gui().path().c_str()));
    EXPECT_FALSE(application.get()->game().entered());
    EXPECT_TRUE(menu().loaded());
    // All six are enabled, because a running-game save exists.
    EXPECT_EQ(6u, enabledCount()) << "the menu stays usable";
    EXPECT_TRUE(saveExists("save.xml"));
}

TEST_F(MainMenuTest, YesOnACorruptSaveAsksTheTutorialQuestionBeforeTheNewGame)
{
    struct Case {
        Spot answer;
        const char* button;
        bool tutorial;
    } cases[] = { { yes, "yes", true }, { no, "no", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        writeSave("save.xml", "<Save><Scene value=\"01010\"");
        if (!application.get()->isCreated())
            toMainMenu();
        menu().refresh();
        // Whatever the last game left: the answer must set it.
        application.get()->setTutorialActive(!c.tutorial);
        clickMenu("continueGameButton", continueGame);
        Confirm& corrupt = application.get()->saveCorruptConfirm();
        ASSERT_TRUE(corrupt.gui().isLoaded());
        settle();
        click(corrupt.gui(), "yes", yes);
        EXPECT_TRUE(seen("[Application] a new game instead of the unreadable save\n")) << log;
        ASSERT_TRUE(menu().tutorialQuestion().gui().isLoaded());
        Game& game = application.get()->game();
        EXPECT_FALSE(game.entered()) << "the answer starts the game";
        EXPECT_EQ(0u, enabledCount()) << "no second click starts anything meanwhile";
        settle();
        click(menu().tutorialQuestion().gui(), c.button, c.answer);
        EXPECT_FALSE(menu().loaded());
        ASSERT_TRUE(game.entered());
        EXPECT_EQ(c.tutorial, application.get()->tutorialActive());
        frame();
        EXPECT_EQ(KaString("01010"), game.scene());
        game.setRequestMainMenu(true);
        frame();
        ASSERT_TRUE(menu().loaded());
        settle();
        // Cleared so the next case's seen() matches only its own log line.
        log.clear();
    }
}

TEST_F(MainMenuTest, QuitAsksThenClosesTheWindowAndTheOptionsAreSaved)
{
    toMainMenu();
    // Written to the options file as "0.300000", the six-decimal form checked at the end.
    soundManager.get()->setChannelVolume("music", 0.3f);
    clickMenu("quitButton", quit);
    ASSERT_TRUE(menu().quitConfirm().gui().isLoaded());
    settle();
    // "No" leaves the window open and the menu loaded.
    click(menu().quitConfirm().gui(), "no", no);
    EXPECT_FALSE(mainWindow.get()->closeRequested());
    EXPECT_TRUE(menu().loaded());
    settle();

    clickMenu("quitButton", quit);
    settle();
    click(menu().quitConfirm().gui(), "yes", yes);
    EXPECT_TRUE(mainWindow.get()->closeRequested());
    EXPECT_FALSE(menu().loaded());
    // The host ends the program after the frame; its destroy hook saves the
    // options.
    frame();
    // Destroying the application runs the hook that writes options.xml.
    application.get()->destroy();
    const std::string saved = readFile(saves.path() + "/Tidewater/options.xml");
    EXPECT_NE(std::string::npos, saved.find("<MusicVolume value=\"0.300000\" />")) << saved;
}

TEST_F(MainMenuTest, ComingBackKeepsTheMusicAndTheVideoRunning)
{
    toMainMenu();
    Application* app = application.get();
    app->menuMusic().onStopped().add(&stops, &KaCallCounter::onEvent, 0.0f);
    // Kept to prove that coming back reuses the same source rather than a new one.
    const unsigned int source = app->menuMusic().alSource();
    ASSERT_NE(0u, source);
    clickMenu("optionsButton", options);
    ASSERT_TRUE(app->optionsMenu().entered());
    EXPECT_FALSE(menu().loaded());
    settle();
    // The options screen's own quit button, clicked at its own place.
    MenuTest::click(app->optionsMenu().gui(), "quitButton", 0.75f, 0.82f);
    EXPECT_TRUE(menu().loaded());
    EXPECT_TRUE(app->menuMusic().isPlaying());
    EXPECT_EQ(0, stops.count) << "the music was restarted";
    EXPECT_EQ(source, app->menuMusic().alSource());
    EXPECT_TRUE(app->backgroundVideoSprite().surface().frameAnim().isRunning());
}

TEST_F(MainMenuTest, AGameLeftReturnsToTheMainMenu)
{
    toMainMenu();
    clickMenu("newGameButton", newGame);
    settle();
    click(menu().tutorialQuestion().gui(), "no", no);
    frame();
    Game& game = application.get()->game();
    ASSERT_TRUE(game.entered());
    log.clear();
    game.setRequestMainMenu(true);
    frame();
    EXPECT_FALSE(game.entered());
    EXPECT_TRUE(seen("[Application] main menu\n")) << log;
    EXPECT_TRUE(menu().loaded());
    EXPECT_TRUE(application.get()->backgroundVideoSprite().visible());
    // The menu must still be fading in right after the return.
    EXPECT_TRUE(application.get()->isFading()) << "the menu fades in";
}

TEST_F(MainMenuTest, TheEndOfAGameLeavesTheCreditsAboveTheMainMenu)
{
    toMainMenu();
    clickMenu("newGameButton", newGame);
    settle();
    click(menu().tutorialQuestion().gui(), "yes", yes);
    frame();
    Application* app = application.get();
    Game& game = app->game();
    ASSERT_TRUE(game.entered());
    // What the end of the game does during the game's update.
    app->credits().enter(false);
    game.finishGame();
    frame();
    EXPECT_FALSE(game.entered());
    ASSERT_TRUE(app->credits().entered());
    ASSERT_TRUE(menu().loaded()) << "loaded in the same frame";
    KaLayout& front = app->layoutFront();
    EXPECT_GT(front.childIndex(app->credits().gui().layout("menu")), front.childIndex(&app->backgroundVideoSprite()));
    // Loaded in the same frame as the credits, the main menu sits below them in the front layer.
    EXPECT_GT(front.childIndex(app->credits().gui().layout("menu")), front.childIndex(&app->overVideoLayout()))
        << "the main menu, loaded under the credits, draws over them";
    // A click ends the credits on the main menu.
    settle();
    // Any click on the credits' background ends them.
    MenuTest::click(app->credits().gui(), "background", 0.5f, 0.5f);
    EXPECT_FALSE(app->credits().entered());
    EXPECT_TRUE(menu().loaded());
    EXPECT_EQ(KaPath("menus/music/menu.ogg"), app->menuMusic().getAccessName());
    EXPECT_TRUE(app->menuMusic().isPlaying());
}

#endif
