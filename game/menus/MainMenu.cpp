/*
 * Runs the title menu over a looping background video, which enter starts only when it is not
 * already running; enter then loads the menu, plays music, connects the buttons and fills the
 * panel texts. Load, options and gallery leave this menu and enter the next one inside a
 * captureFade/fade pair. A new game asks for confirmation whenever the automatic save or any slot
 * exists, deletes all five files and then asks about the tutorial, whose answer starts the game;
 * mNewGamePending holds while that question is open. enter also tells the player when no sound
 * device is found, and a rating panel can be shown over the menu.
 */
#include "game/menus/MainMenu.h"

#include "engine/base/KaStd.h"
#include "engine/core/KaBackup.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/sound/KaSoundManager.h"
#include "game/application/Application.h"

namespace {

// Disabled together when the tutorial question opens or Continue starts a game.
const char* const menuButtons[6]
    = { "newGameButton", "continueGameButton", "loadGameButton", "optionsButton", "galleryButton", "quitButton" };

// The running game and the four slots.
const char* const saveFiles[5] = { "Backup/save.xml", "Backup/0.xml", "Backup/1.xml", "Backup/2.xml", "Backup/3.xml" };

// Shown or hidden together by setRatingPanelVisible.
const char* const ratingLayouts[5]
    = { "rateItScreen", "ratingTextSprite", "rateIt2Button", "quitRatingButton", "starRating" };

bool saveExists(const char* path) { return backupManager.get()->exist(path); }

// Buttons the description lacks are skipped.
void connect(KaLuaGUI& gui, const char* name, MainMenu* menu, bool (MainMenu::*handler)())
{
    if (KaButtonLayout* button = gui.buttonLayout(name))
        button->onMouseClickValidated.add(menu, handler, 0.0f);
}

}

void MainMenu::enterLoadingMenu() { application.get()->loadingMenu().enter(); }

void MainMenu::enterGalleryMenu() { application.get()->globalBonusMenu().enter(); }

MainMenu::MainMenu()
    : mLoaded(false)
    , mNewGamePending(false)
{
    // The answers are connected once here rather than in enter, so entering the menu many times
    // adds no second handler to these dialogs.
    mNewGameConfirm.onButtonYes.add(this, &MainMenu::onNewGameConfirmed, 0.0f);
    mTutorialQuestion.onButtonYes.add(this, &MainMenu::onActivedTuto, 0.0f);
    mTutorialQuestion.onButtonNo.add(this, &MainMenu::onDisabledTuto, 0.0f);
    mQuitConfirm.onButtonYes.add(this, &MainMenu::onQuit, 0.0f);
    mFacebook.onLogged.add(this, &MainMenu::onFacebookLogged, 0.0f);
}

void MainMenu::enter()
{
    Application* app = application.get();
    KaSpriteLayout& video = app->backgroundVideoSprite();
    video.setVisible(true);
    // A video already running goes on: coming back to the menu does not
    // restart it.
    if (!video.surface().frameAnim().isRunning()) {
        video.load("menus/menu.ogv");
        video.surface().frameAnim().setRepeatCount(KaAnimation::mEndless);
        video.surface().play();
    }
    app->captureFade();
    mLoaded = true;
    mGui.load("menus/mainMenu/mainMenu.lua");
    KaPrintf("[MainMenu] main menu\n");
    if (KaLayout* menu = mGui.layout("menu"))
        app->overVideoLayout().addChild(menu);
    app->mouseCursor().setVisible(true);
    app->mouseCursor().load("pictures/cursor.png");

    // At the end of a game the menu is entered beneath the credits, in the
    // frame whose leaving of the game stopped every sound: the music is the
    // credits' until they end and enter the menu again.
    Credits& credits = app->credits();
    app->playMenuMusic((credits.entered() ? credits.gui() : mGui).value("musicPath").toString());

    connect(mGui, "newGameButton", this, &MainMenu::onNewGameButtonValidated);
    connect(mGui, "continueGameButton", this, &MainMenu::onContinueGameButtonValidated);
    // Continue is enabled only while the automatic save Backup/save.xml exists.
    refresh();
    connect(mGui, "loadGameButton", this, &MainMenu::onLoadGameButtonValidated);
    connect(mGui, "optionsButton", this, &MainMenu::onOptionsButtonValidated);
    connect(mGui, "galleryButton", this, &MainMenu::onGalleryButtonValidated);
    connect(mGui, "quitButton", this, &MainMenu::onQuitButtonValidated);

    // Told once, and not at the next starts either while they find no device
    // (the options remember it); a start that finds one forgets it, so a
    // device lost again is told again. With a device the check is made again
    // at the next entry.
    if (app->firstMainMenuEntry() && !soundManager.get()->isValid()) {
        if (!app->soundNoticeShown()) {
            KaPrintf("[MainMenu] the player is told: confirmNotSound\n");
            mNotice.enter("menus/confirm/confirmNotSound.lua", "");
        } else {
            KaPrintf("[MainMenu] no sound device, as the player was told before\n");
        }
        app->setSoundNoticeShown(true);
        app->setFirstMainMenuEntry(false);
    } else if (app->firstMainMenuEntry()) {
        app->setSoundNoticeShown(false);
    }
    // Entering the menu again clears a new game left pending.
    mNewGamePending = false;

    if (KaLayout* panel = mGui.layout("panel")) {
        const KaString typo = mGui.value("panelTypo").toString();
        // Each text child of the panel shows the localised text keyed by its own name after the
        // panelTypo markup; a missing key leaves just the markup, and children that are not text
        // are skipped.
        for (unsigned long i = 0; i < panel->childCount(); ++i) {
            KaI3DObject2* child = panel->child(i);
            KaITextLayout* text = dynamic_cast<KaITextLayout*>(child);
            if (!text)
                continue;
            const KaString* value = app->locFile().value(child->name());
            text->setText(typo + (value ? *value : KaString()));
        }
    }
    // The argument is not used: the rate button shows only while the application records no
    // rating.
    setCenterButtonsVisibility(true);
    // The version text is drawn left-aligned in white at size 12, before the application's version
    // string.
    if (KaITextLayout* version = mGui.textLayout("versionNumber"))
        version->setText(KaString("<section style=\"left\" /><color r=\"255\" g=\"255\" b=\"255\"/>"
                                  "<font file=\"Common/Fonts/arial.ttf\" size=\"12\" />")
            + app->versionString());
}

void MainMenu::leave()
{
    // A leave on a menu that is not loaded does nothing, so the fade and the unload run once per
    // enter.
    if (!mLoaded)
        return;
    Application* app = application.get();
    app->captureFade();
    // The gallery's ambiences may still be playing.
    app->game().stopSound("sounds/Ambiances/b_automatebike.ogg");
    app->game().stopSound("sounds/Ambiances/b_engrenagebg.ogg");
    if (KaLayout* menu = mGui.layout("menu"))
        app->overVideoLayout().removeChild(menu);
    mGui.unload();
    app->fade();
    mLoaded = false;
}

bool MainMenu::onNewGameButtonValidated()
{
    // A new game discards the running game and every slot: the player is
    // asked whenever any of them would be lost.
    bool anySave = false;
    // With only Backup/2.xml present, anySave is true and the question is asked; with none
    // present, the game goes straight to deletion and the tutorial question.
    for (const char* file : saveFiles)
        anySave = anySave || saveExists(file);
    if (!anySave) {
        onNewGameConfirmed();
        return false;
    }
    Application* app = application.get();
    app->captureFade();
    mNewGameConfirm.enter("menus/confirm/confirmNewGame.lua", "");
    app->fade();
    return false;
}

bool MainMenu::onNewGameConfirmed()
{
    // deleteFile skips a file that is not there, so all five names are tried.
    for (const char* file : saveFiles)
        deleteFile(file);
    askTutorialQuestion();
    return false;
}

void MainMenu::askTutorialQuestion()
{
    // Marks the question as open: Continue then only disables the buttons and starts nothing.
    mNewGamePending = true;
    KaPrintf("[MainMenu] the player is asked: confirmTuto\n");
    mTutorialQuestion.enter("menus/confirm/confirmTuto.lua", "");
    // No other button while the question is open; the answer starts the
    // game.
    for (const char* name : menuButtons)
        if (KaButtonLayout* button = mGui.buttonLayout(name))
            button->setEnable(false);
}

void MainMenu::startNewGame(bool tutorial)
{
    Application* app = application.get();
    app->setTutorialActive(tutorial);
    app->captureFade();
    app->startNewGameFromMenus();
    app->fade();
}

bool MainMenu::onActivedTuto()
{
    startNewGame(true);
    return false;
}

bool MainMenu::onDisabledTuto()
{
    startNewGame(false);
    return false;
}

bool MainMenu::onContinueGameButtonValidated()
{
    Application* app = application.get();
    // A corrupt automatic save starts nothing; the player is offered a new game and the buttons
    // stay enabled.
    if (app->saveCorrupted("save.xml")) {
        app->captureFade();
        app->offerNewGameInstead("save.xml");
        app->fade();
        return false;
    }
    // No second click starts anything during the fade.
    for (const char* name : menuButtons)
        if (KaButtonLayout* button = mGui.buttonLayout(name))
            button->setEnable(false);
    // With the tutorial question open, the buttons are disabled but the game is left for the
    // answer to start.
    if (mNewGamePending)
        return false;
    app->captureFade();
    leave();
    // Continue is the automatic save, even after a slot was loaded earlier
    // in this run.
    app->game().setBackupName("save.xml");
    app->startGame(false, EApplicationDifficultyDefault);
    app->fade();
    return false;
}

bool MainMenu::onLoadGameButtonValidated()
{
    Application* app = application.get();
    app->captureFade();
    leave();
    enterLoadingMenu();
    app->fade();
    return false;
}

bool MainMenu::onOptionsButtonValidated()
{
    Application* app = application.get();
    app->captureFade();
    leave();
    app->optionsMenu().enter();
    app->fade();
    return false;
}

bool MainMenu::onGalleryButtonValidated()
{
    Application* app = application.get();
    app->captureFade();
    leave();
    enterGalleryMenu();
    app->fade();
    return false;
}

bool MainMenu::onQuitButtonValidated()
{
    // Only the quit dialog opens; its yes answer reaches onQuit.
    mQuitConfirm.enter("menus/confirm/confirmQuit.lua", "");
    return false;
}

bool MainMenu::onQuit()
{
    KaPrintf("[MainMenu] quit\n");
    // The window is only flagged to close; the menu then unloads as on any leave.
    mainWindow.get()->setCloseRequested(true);
    leave();
    return false;
}

void MainMenu::refresh()
{
    if (KaButtonLayout* button = mGui.buttonLayout("continueGameButton"))
        button->setEnable(saveExists("Backup/save.xml"));
}

// Returns true only when the file existed and del was called on it.
bool MainMenu::deleteFile(KaPath path)
{
    KaBackup* backup = backupManager.get();
    if (!backup->exist(path))
        return false;
    backup->del(path);
    return true;
}

void MainMenu::setCenterButtonsVisibility(bool)
{
    if (KaLayout* rateIt = mGui.layout("rateItButton"))
        rateIt->setVisible(!application.get()->alreadyRated());
}

bool MainMenu::onHowToButtonValidated()
{
    // Acts as Continue, then clears the pending flag that Continue may have seen set.
    onContinueGameButtonValidated();
    mNewGamePending = false;
    return false;
}

bool MainMenu::onEnterGameRotateAnimFinished()
{
    leave();
    return false;
}

void MainMenu::setRatingPanelVisible(bool visible)
{
    for (const char* name : ratingLayouts)
        if (KaLayout* layout = mGui.layout(name))
            layout->setVisible(visible);
    // save50 is disabled while the rating panel shows and enabled when it hides.
    if (KaButtonLayout* save = mGui.buttonLayout("save50"))
        save->setEnable(!visible);
}

bool MainMenu::onZerbRateItButtonValidated()
{
    setRatingPanelVisible(true);
    setCenterButtonsVisibility(false);
    return false;
}

bool MainMenu::onZerbRateIt2ButtonValidated()
{
    setRatingPanelVisible(false);
    // The rating is recorded, so later entries hide the rate button through
    // setCenterButtonsVisibility.
    application.get()->setAlreadyRated(true);
    setCenterButtonsVisibility(true);
    return false;
}

bool MainMenu::onZerbRateItQuitButtonValidated()
{
    setRatingPanelVisible(false);
    setCenterButtonsVisibility(true);
    return false;
}
