#include "game/application/Application.h"
#include "game/application/Main.h"
#include "game/application/OptionsValues.h"
#include "game/application/VersionFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/KaFreedMemory.h"
#include "engine/base/KaStd.h"
#include "engine/core/KaBackup.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaGetShownPath.h"
#include "engine/core/KaGetDeviceDPI.h"
#include "engine/core/KaObject.h"
#include "engine/core/KaResourceManager.h"
#include "engine/core/KaTimer.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/graphics/KaScreenCache.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaTextBase2.h"
#include "engine/gui/KaVideo.h"
#include "engine/input/KaInputMgr.h"
#include "engine/scene/KaAnimation.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/script/KaLuaGUI.h"
#include "engine/sound/KaSoundManager.h"
#include "game/characters/CharactersShadow.h"

KaSingleton<Application> application;

namespace {

const char* const channels[4] = { "sfx", "music", "dialog", "video" };
const char* const volumeElements[4] = { "SFXVolume", "MusicVolume", "DialogVolume", "VideoVolume" };
const char* const fallbackLanguages[6] = { "en", "fr", "de", "es", "it", "ru" };

const char* const fontFiles[6] = { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/Argh.ttf", "Common/Fonts/arial.ttf",
    "Common/Fonts/CHAUCER.TTF", "Common/Fonts/Colaborate-Regular.otf", "Common/Fonts/ProDisplay.ttf" };

// What a channel's volume is until the player sets it.
const float kDefaultVolume = 0.7f;

// X gives a window's position and size 16 signed bits.
const long long kWindowCoordinateMax = 32767;

// The options' numbers come from a file a hand may have edited: one that
// is not a number in its option's range is named, and the caller keeps the
// option's default, which is then what the file gets back. An absent
// attribute is no error: false, and nothing said.
bool numberAttribute(const TiXmlElement* element, const char* name, double low, double high, double& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    if (OptionsValues::number(text, low, high, value))
        return true;
    KaPrintf("Application::loadOptions: \"%s\" is not a number from %g to %g (%s %s): its default is kept\n", text,
        low, high, element->Value(), name);
    return false;
}

bool intAttribute(const TiXmlElement* element, const char* name, long long low, long long high, int& value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    long long read = 0;
    if (OptionsValues::wholeNumber(text, low, high, read)) {
        value = static_cast<int>(read);
        return true;
    }
    KaPrintf("Application::loadOptions: \"%s\" is not a whole number from %lld to %lld (%s %s): its default is "
             "kept\n",
        text, low, high, element->Value(), name);
    return false;
}

// The flags are written as 0 or 1.
bool flagAttribute(const TiXmlElement* element, const char* name, bool& value)
{
    int read = 0;
    if (!intAttribute(element, name, 0, 1, read))
        return false;
    value = read != 0;
    return true;
}

void setBlink(Application::ColorAnim& blink, KaSpriteLayout& icon, int repeat)
{
    blink.timer().pausable(false);
    blink.mStartValue = KaColor(255, 255, 255, 0);
    blink.mEndValue = KaColor(255, 255, 255, 255);
    KaArray<float> curve;
    curve.pushBack(0.0f);
    curve.pushBack(1.0f);
    curve.pushBack(1.0f);
    curve.pushBack(0.0f);
    blink.setCurve(curve);
    blink.mDuration = 4000.0f;
    blink.setRepeatCount(static_cast<unsigned int>(repeat));
    blink.mTarget = &icon;
    blink.mSetter = &Ka3DObject2::setColor;
}

}

Application::Application()
    : mCreated(false)
    , mCapturedThisFrame(false)
    , mFramesRun(0)
    , mMaximized(false)
    , mHasDebugResolution(false)
    , mDebugResolutionUsable(false)
    , mHasDebugWindowPosition(false)
    , mDebugFullScreen(false)
    , mHasDebugFullScreen(false)
    , mCreatedFullScreen(true)
    , mWindowedSize(0, 0)
    , mHasActivityTracking(false)
    , mFirstMainMenuEntry(true)
    , mTutorialActive(true)
    , mGameFinished(false)
    , mLightOnPlayerCharacter(false)
    , mAlreadyRated(false)
    , mSoundNoticeShown(false)
    , mDifficulty(EApplicationDifficultyDefault)
    , mDestroyed(false)
    , mAlreadyRunning(false)
    , mSaveFailureTold { false, false }
    , mDamagedOptionsInPlace(false)
{
    KaCore* kaCore = core.get();
    setContentTags();
    readPartFile();
    kaCore->fileFlagSystemSetFlag("distributor", "DefaultDistributor");
    // The title names the save folder: without one the options and saves
    // still need a folder of their own.
    const KaString title = mApplicationTitle.length() > 0 ? mApplicationTitle : KaString(defaultTitle());
    kaCore->setApplicationName(title);
    mainWindow.get()->setName(title);
    // The screens' texts are written at the smallest window's size and grow
    // with the window from there, as the boxes they sit in do.
    mainWindow.get()->setTextReferenceSize(KaVector2f32(gameSmallestWindowWidth, gameSmallestWindowHeight));
    for (const char* channel : channels)
        soundManager.get()->setChannelVolume(channel, kDefaultVolume);
    mSaveCorruptConfirm.onButtonYes.add(this, &Application::onSaveCorruptNewGame, 0.0f);
    // Before the options are read: a second copy reads and writes nothing.
    if (!backupManager.get()->lock()) {
        KaPrintf("[Application] %s is already running: this copy closes.\n", title.c_str());
        mAlreadyRunning = true;
        mainWindow.get()->setCloseRequested(true);
        return;
    }
    loadOptions("options.xml");
    if (mHasDebugResolution) {
        if (mDebugResolutionUsable)
            mainWindow.get()->setSize(mDebugResolution);
        mainWindow.get()->setMaximized(mMaximized);
    }
    mainWindow.get()->setFullScreen(mHasDebugFullScreen ? mDebugFullScreen : true);
    mainWindow.get()->onSizeChanged().add(this, &Application::onMainWindowSizeChanged, 0.0f);
    inputMgr.get()->initialize();
}

Application::~Application()
{
    destroy();
    // Only a file the game ships is run: the content may have neither.
    if (!mGameFinished && KaBaseFile::fileExist("quitURL.lua")) {
        KaLuaGUI quit;
        quit.load("quitURL.lua");
        quit.unload();
    }
    mGameFinished = false;
}

void Application::setContentTags()
{
    KaCore* kaCore = core.get();
    kaCore->setFlagsOn(true);
    kaCore->fileFlagSystemSetFlag("platform", "Linux");
    kaCore->fileFlagSystemSetFlag("part", "Full");
}

KaString Application::missingStartupFile(KaString* problem)
{
    setContentTags();
    KaArray<const char*> needed;
    needed.pushBack("texts/Part.lua");
    needed.pushBack("menus/mainMenu/mainMenu.lua");
    for (const char* font : fontFiles)
        needed.pushBack(font);
    for (unsigned long i = 0; i < needed.size(); ++i) {
        const KaPath real = KaBaseFile::getRealPath(KaPath(needed[i]), KaPath());
        // Opened and one byte read: a file without read permission passes
        // an existence test. Only a regular file opens (a pipe would block
        // the start for ever).
        std::FILE* file = real.length() > 0 ? KaBaseFile::fopenRegularFile(real) : nullptr;
        const bool readable = file && (std::fgetc(file) != EOF || !std::ferror(file));
        if (file)
            std::fclose(file);
        if (!readable) {
            if (problem)
                *problem = "is missing or cannot be read";
            return KaGetShownPath(real.length() > 0 ? real : KaPath(needed[i]));
        }
    }
    // Its title names the save folder: a file that stops half-way would
    // have the game read and write another folder than the player's.
    KaLuaGUI part;
    const bool ran = part.load("texts/Part.lua");
    part.unload();
    if (!ran) {
        if (problem)
            *problem = "does not run";
        return KaGetShownPath(KaBaseFile::getRealPath(KaPath("texts/Part.lua"), KaPath()));
    }
    return KaString();
}

void Application::readPartFile()
{
    KaLuaGUI part;
    part.load("texts/Part.lua");
    mApplicationTitle = part.value("applicationTitle").toString();
    mVersionString = part.value("versionString").toString();
    mFirstWarpPath = part.value("firstWarpPath").toString();
    mFirstZone = part.value("firstZone").toString();
    mFirstScene = part.value("firstScene").toString();
    part.unload();
}

KaString Application::findLocalisedFile(const KaString& prefix, const KaString& suffix)
{
    KaCore* kaCore = core.get();
    // Another language is a fallback, not a choice: whoever installed the
    // game must learn which file it lacks, by the path it was looked for at.
    auto shown = [](const KaString& file) { return KaGetShownPath(KaBaseFile::getRealPath(KaPath(file), KaPath())); };
    KaString path = prefix + kaCore->language() + suffix;
    KaString reported;
    unsigned int next = 0;
    bool found = KaBaseFile::fileExist(path);
    while (!found) {
        if (path != reported) {
            KaPrintf("[Application::create] Missing file %s\n", shown(path).c_str());
            reported = path;
        }
        if (next == 6)
            break;
        kaCore->language(fallbackLanguages[next++]);
        path = prefix + kaCore->language() + suffix;
        found = KaBaseFile::fileExist(path);
    }
    if (found && reported.length())
        KaPrintf("[Application::create] Falling back to the \"%s\" texts: %s\n", kaCore->language().c_str(),
            shown(path).c_str());
    return path;
}

void Application::loadFonts()
{
    for (unsigned int slot = 0; slot < 6; ++slot)
        mFonts[slot] = resourceManager.get()->getResource<KaFont3>(fontFiles[slot]);
}

void Application::warmGlyphs()
{
    KaTextBase2 text;
    KaString sample("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/*,?;.:/!");
    const unsigned char latin1[] = { 0xA7, 0x26, 0xE9, 0x22, 0x27, 0x28, 0x2D, 0xE8, 0x5F, 0xE7, 0xE0, 0x29, 0x3D };
    for (unsigned char byte : latin1)
        sample += KaString(reinterpret_cast<const char*>(&byte), 1);
    text.setText(sample);
    text.setRect(KaVector2s32(1, 1));
    struct Pass {
        unsigned int slot;
        unsigned long size;
    } passes[] = { { 0, 12 }, { 0, 14 }, { 0, 16 }, { 0, 20 }, { 0, 30 }, { 4, 18 }, { 5, 22 } };
    // The sample's 84 glyphs and a few more: each size's atlas is made once
    // at the size they need rather than rebuilt as they fill it.
    const unsigned long glyphs = 90;
    for (const Pass& pass : passes) {
        if (!mFonts[pass.slot])
            continue;
        mFonts[pass.slot]->reserve(pass.size, glyphs);
        text.setFont(0, mFonts[pass.slot]);
        text.setFontSize(pass.size);
        text.build();
    }
}

void Application::buildLayers()
{
    KaMainWindow* window = mainWindow.get();
    mLayoutBack.setName("layoutBack");
    mLayoutBack.setSizeType(KaILayout::Percent);
    mLayoutBack.setSize(KaVector3f32(1, 1, 0));
    window->addChild(&mLayoutBack);
    mOrientationLayoutFront.setName("orientationLayoutFront");
    mOrientationLayoutFront.setSizeType(KaILayout::Percent);
    mOrientationLayoutFront.setSize(KaVector3f32(1, 1, 0));
    window->addChild(&mOrientationLayoutFront);
    mLayoutFront.setName("layoutFront");
    mLayoutFront.setSizeType(KaILayout::Percent);
    mLayoutFront.setSize(KaVector3f32(1, 1, 0));
    mOrientationLayoutFront.addChild(&mLayoutFront);

    mVisualFade.init();
    mOrientationLayoutFront.addChild(&mVisualFade.captureSprite());
    mOrientationLayoutFront.addChild(&mVisualFade.blackSprite());
    // Left at its default size and shown, the blocking button would swallow
    // every click on the window's centre pixel for the whole run.
    KaButtonLayout& blocking = mVisualFade.blockingButton();
    blocking.setSizeType(KaILayout::Percent);
    blocking.setSize(KaVector3f32(1, 1, 0));
    blocking.setVisible(false);
    mOrientationLayoutFront.addChild(&blocking);

    // Laid as the menus' other backdrops are (menus/backdrop.lua): as high
    // as the window at the film's shape, cropped at the sides of a narrower
    // window and framed in the window's black on a wider one. The menus shown
    // over it hang in a layer of their own at the window's shape, so that
    // the film's shape does not reshape them; on a window wider than the
    // film that layer is the film's frame (as OnBackdrop in
    // menus/backdrop.lua), so that no panel of theirs runs into the black.
    mLayoutFront.addChild(&mBackgroundVideoSprite);
    mBackgroundVideoSprite.setSizeType(KaILayout::Percent);
    mBackgroundVideoSprite.setSize(KaVector3f32(1, 1, 1));
    mBackgroundVideoSprite.setRatioMode(KaILayout::PanScan);
    mBackgroundVideoSprite.setSafeAreaRatio(1.0f);
    mBackgroundVideoSprite.setVisible(false);
    mOverVideoLayout.setName("overVideo");
    mOverVideoLayout.setSizeType(KaILayout::Percent);
    mOverVideoLayout.setSize(KaVector3f32(1, 1, 1));
    mOverVideoLayout.setRatio(16.0f / 9.0f);
    mOverVideoLayout.setRatioMode(KaILayout::PanScan);
    mOverVideoLayout.setSafeAreaRatio(16.0f / 9.0f);
    mLayoutFront.addChild(&mOverVideoLayout);
}

void Application::create()
{
    if (mAlreadyRunning)
        return;
    const KaString texts = findLocalisedFile("texts/", ".xml");
    mLocFile.load(texts);
    core.get()->addLoc(mLocFile);
    const KaString help = findLocalisedFile("menus/help/help_", ".xml");
    mHelpTexts.load(help);

    buildLayers();

    if (KaBaseFile::fileExist("version.ver")) {
        const KaString text = VersionFile::read("version.ver");
        mVersion.setName("version");
        mVersion.setAnchor(KaVector3f32(0, 0, 0));
        mVersion.setText(KaString("<section style=\"left\" /><color r=\"255\" g=\"0\" b=\"0\"/>"
                                  "<font file=\"Common/Fonts/Colaborate-Regular.otf\" size=\"24\" />")
            + text);
        mVersion.setVisible(true);
        mVersion.setPositionType(KaILayout::Pixel);
        mVersion.setPosition(KaVector3f32(-30, -300, 0));
        mOrientationLayoutFront.addChild(&mVersion);
    }

    mMouseCursor.setName("mouseCursor");
    mainWindow.get()->setNativeCursorVisible(false);
    mMouseCursor.load("pictures/cursor.png");
    mMouseCursor.setAnchor(KaVector3f32(0.3f, 0.1f, 0));
    mOrientationLayoutFront.addChild(&mMouseCursor);

    mLockCursorButton.setName("lockCursorButton");
    mLockCursorButton.setSizeType(KaILayout::Percent);
    mLockCursorButton.setSize(KaVector3f32(2.0f, 0.095f, 0));
    mLockCursorButton.setPositionType(KaILayout::Percent);
    mLockCursorButton.setPosition(KaVector3f32(0.95f, 0.95f, 0));
    mLockCursorButton.setVisible(false);
    mOrientationLayoutFront.addChild(&mLockCursorButton);

    mLockCursorFromActionButton.setName("lockCursorFromActionButton");
    mLockCursorFromActionButton.setSizeType(KaILayout::Percent);
    mLockCursorFromActionButton.setSize(KaVector3f32(2.0f, 2.0f, 0));
    mLockCursorFromActionButton.setVisible(false);
    mOrientationLayoutFront.addChild(&mLockCursorFromActionButton);

    mAutosaveIcon.setName("autosaveIcon");
    // Against the window's right edge, half-way down: above the subtitle
    // strip, clear of the answers' notepad and of the panels the game opens
    // over the scene (the inventory's, the documents', the phone), which a
    // save may follow at once (Continue saves as the game resumes). Small
    // enough to stay in the margin the panels leave at 800 x 600.
    mAutosaveIcon.setAnchor(KaVector3f32(1.0f, 0.5f, 0));
    mAutosaveIcon.setPosition(KaVector3f32(0.995f, 0.5f, 0));
    mAutosaveIcon.setSize(KaVector3f32(60, 30, 0));
    mAutosaveIcon.load("menus/inGame/autosave_icon.png");
    mAutosaveIcon.setVisible(false);
    mOrientationLayoutFront.addChild(&mAutosaveIcon);
    setBlink(mAutosaveBlink, mAutosaveIcon, -1);

    mNoCellIcon.setAnchor(KaVector3f32(0.5f, 0.5f, 0));
    mNoCellIcon.setPosition(KaVector3f32(0.2f, 0.7f, 0));
    mNoCellIcon.setSize(KaVector3f32(64, 86, 0));
    mNoCellIcon.load("menus/inGame/NoCel.png");
    mNoCellIcon.setVisible(false);
    mOrientationLayoutFront.addChild(&mNoCellIcon);
    setBlink(mNoCellBlink, mNoCellIcon, 1);

    mVisualFade.blackAnimation().onFinished.add(this, &Application::onBlackFadeAnimationFinished, 0.0f);
    mVisualFade.captureAnimation().onFinished.add(this, &Application::onCaptureFadeAnimationFinished, 0.0f);
    inputMgr.get()->onAnyMousePositionChanged().add(this, &Application::onMousePositionChanged, 0.0f);
    mCreatedFullScreen = mainWindow.get()->fullScreen();
    mWindowedSize = KaVector2s32(static_cast<int>(mainWindow.get()->xSize()), static_cast<int>(mainWindow.get()->ySize()));
    onMainWindowSizeChanged();
    mSplashScreens.enter();
    mCreated = true;
}

bool Application::run()
{
    if (!mCreated)
        return true;
    // Woken before the update poses the characters, the shadow's worker is
    // running by the time their silhouettes are handed to it: a sleeping
    // thread starts hundreds of microseconds after its wake-up.
    if (mGame.entered())
        CharactersShadow::wakeWorkerPass(&mGame.scene3D());
    KaTimer::updateAll();
    inputMgr.get()->update();
    KaAnimation::updateAll();
    KaVideo::updateAll();
    mCapturedThisFrame = false;
    // Cleared by the frame's first drawing (performRender), as it would be
    // here.
    renderer.get()->resetDeferringClear();
    mGame.update();
    soundManager.get()->update();
    performRender();
    // The fonts the game keeps loaded and the glyphs the menus use are made
    // once the first frame is on screen rather than before it: the splash
    // loads the one face its caption names by itself and needs none of the
    // glyphs, and a player waits for the window to show something.
    if (mFramesRun < 2 && ++mFramesRun == 2) {
        loadFonts();
        warmGlyphs();
    }
    // Acted on once the frame is drawn, so that its last game frame shows.
    if (mGame.requestMainMenu()) {
        mGame.leave(true);
        enterMainMenu();
        mGame.setRequestMainMenu(false);
    }
    if (mGameFinished) {
        mGame.leave(false);
        enterMainMenu();
        if (KaBaseFile::fileExist("finalURL.lua")) {
            KaLuaGUI final;
            final.load("finalURL.lua");
            final.unload();
        }
        mGameFinished = false;
    }
    mGame.scene3D().updateScroll();
    // A capture asked for after the frame was drawn: copied before the swap.
    mVisualFade.finishCapture();
    KaObject::deleteNow();
    KaFreedMemory::releaseIfSettled();
    return true;
}

void Application::drawBack()
{
    drawLayer(mLayoutBack);
}

void Application::drawFront()
{
    drawLayer(mOrientationLayoutFront);
}

void Application::drawLayer(KaLayout& layer)
{
    KaMainWindow* window = mainWindow.get();
    window->camera()->apply();
    layer.draw();
    window->camera()->restore();
    renderer.get()->loadIdentityMatrix();
}

void Application::performRender()
{
    // A capture begun holds the frame buffer as it was drawn: copied before
    // anything is drawn over it.
    mVisualFade.finishCapture();
    KaRenderer* kaRenderer = renderer.get();
    InGameScene& scene = mGame.scene3D();
    const bool inGame = mGame.entered();
    // The characters' silhouettes are filled on the shadow's worker while
    // the frame is cleared and the back layer drawn here (handed over by the
    // scene's update once the characters were posed, or now when the update
    // did not pose them); the texture takes them before the projection
    // reads it.
    if (inGame)
        CharactersShadow::beginTexturePass(&scene);
    kaRenderer->clearFrame();
    drawBack();
    kaRenderer->renderTransparentMeshes();
    kaRenderer->clearBuffer(256);
    if (inGame) {
        CharactersShadow::finishTexturePass(&scene);
        CharactersShadow::renderProjectionPass(&scene);
        mGame.draw();
    }
    kaRenderer->renderTransparentMeshes();
    kaRenderer->clearBuffer(256);
    drawFront();
    kaRenderer->renderTransparentMeshes();
    if (inGame)
        scene.drawPath();
}

void Application::captureFade()
{
    beginCaptureFade();
    finishCaptureFade();
}

void Application::finishCaptureFade() { mVisualFade.finishCapture(); }

void Application::beginCaptureFade()
{
    if (mCapturedThisFrame)
        return;
    mCapturedThisFrame = true;
    performRender();
    mVisualFade.beginCapture();
    // A capture asked for after this frame's clear leaves its drawing (and
    // the front layer's depths) in the buffers: the frame proper starts from
    // a clear buffer as any other, or its background would be depth-tested
    // against that GUI and the GUI blended twice. Cleared when the frame
    // draws, not here: a clear right after the copy into the capture left
    // llvmpipe slower on every later frame (main-loop work 4 ms a frame
    // against 1.7 in the walk that follows).
    renderer.get()->resetDeferringClear();
}

void Application::fade()
{
    mVisualFade.animateFade();
}

void Application::blackFade()
{
    mVisualFade.animateBlackFade();
}

bool Application::isFading()
{
    return mVisualFade.captureAnimation().isRunning() || mVisualFade.blackAnimation().isRunning();
}

bool Application::onBlackFadeAnimationFinished()
{
    mVisualFade.blackSprite().setVisible(false);
    mVisualFade.blockingButton().setVisible(false);
    return false;
}

bool Application::onCaptureFadeAnimationFinished()
{
    // A faded-out capture shows nothing, yet drawn it would still cost a
    // whole screen of blended texels every frame until the next fade.
    KaSpriteLayout& capture = mVisualFade.captureSprite();
    if (capture.color().a == 0) {
        capture.setVisible(false);
        // Nor is a window's worth of texels held for it until the next,
        // where a scene's painting would keep a second one beside it. The
        // menus keep none: there the capture keeps its storage, and the
        // next capture writes into pages already resident.
        if (KaScreenCache::anyAlive())
            mVisualFade.releaseCapture();
    }
    return false;
}

void Application::suspend()
{
    KaPrintf("Suspending application.\n");
    if (!mAlreadyRunning)
        saveOptions("options.xml");
    soundManager.get()->pauseAll();
    KaTimer::pauseAll();
}

void Application::resume()
{
    KaPrintf("Resuming application.\n");
    mainWindow.get()->setVisible(true);
    soundManager.get()->resumeAll();
    KaTimer::resumeAll();
}

void Application::destroy()
{
    if (mDestroyed)
        return;
    mDestroyed = true;
    // The game goes while the GL context and the sound device still exist.
    mGame.leave(false);
    mainWindow.get()->onSizeChanged().remove(this, &Application::onMainWindowSizeChanged, 0.0f);
    mainWindow.get()->setTextReferenceSize(KaVector2f32());
    if (!mAlreadyRunning) {
        saveOptions("options.xml");
        backupManager.get()->unlock();
    }
    for (KaIntrusivePtr<KaFont3>& font : mFonts)
        font = KaIntrusivePtr<KaFont3>();
}

void Application::loadOptions(const KaString& name)
{
    KaBackup* backup = backupManager.get();
    if (!backup->exist(KaString("Backup/") + name))
        return;
    TiXmlDocument document;
    if (!backup->load(name, document)) {
        KaPrintf("Failed to load file \"%s\"\n", KaGetBackupPath(name).c_str());
        keepDamagedOptions(name);
        return;
    }

    const TiXmlElement* resolution = document.FirstChildElement("DebugResolution");
    if (resolution) {
        int x = 0;
        int y = 0;
        mHasDebugResolution = true;
        // A size the window cannot take is no size: the element stays known
        // (and is written back with the real size) but changes nothing.
        const bool readX = intAttribute(resolution, "x", 1, kWindowCoordinateMax, x);
        const bool readY = intAttribute(resolution, "y", 1, kWindowCoordinateMax, y);
        if (readX && readY) {
            mDebugResolution = KaVector3f32(static_cast<float>(x), static_cast<float>(y), 0.0f);
            mDebugResolutionUsable = true;
        }
        flagAttribute(resolution, "maximized", mMaximized);
    }
    if (const TiXmlElement* position = document.FirstChildElement("DebugWindowPosition")) {
        int x = 0;
        int y = 0;
        intAttribute(position, "x", -kWindowCoordinateMax - 1, kWindowCoordinateMax, x);
        intAttribute(position, "y", -kWindowCoordinateMax - 1, kWindowCoordinateMax, y);
        mDebugWindowPosition = KaVector2s32(x, y);
        mHasDebugWindowPosition = true;
    }
    if (const TiXmlElement* fullScreen = document.FirstChildElement("DebugFullScreen")) {
        if (flagAttribute(fullScreen, "value", mDebugFullScreen))
            mHasDebugFullScreen = true;
    }

    for (const TiXmlElement* element = document.FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        const KaString tag(element->Value());
        if (tag == "MusicOn") {
            // No 0-or-1 flag: any whole number has always been taken, 0 for
            // off and any other for full.
            int on = 0;
            const long long widest = 2147483647;
            if (intAttribute(element, "value", -widest - 1, widest, on))
                soundManager.get()->setChannelVolume("music", on == 0 ? 0.0f : 1.0f);
            else if (element->Attribute("value"))
                soundManager.get()->setChannelVolume("music", kDefaultVolume);
            continue;
        }
        for (int channel = 0; channel < 4; ++channel) {
            if (tag != volumeElements[channel])
                continue;
            double volume = 0.0;
            if (numberAttribute(element, "value", 0.0, 1.0, volume))
                soundManager.get()->setChannelVolume(channels[channel], static_cast<float>(volume));
            else if (element->Attribute("value"))
                soundManager.get()->setChannelVolume(channels[channel], kDefaultVolume);
        }
    }

    if (const TiXmlElement* light = document.FirstChildElement("SetLigthPlayerCharacter"))
        flagAttribute(light, "value", mLightOnPlayerCharacter);
    if (const TiXmlElement* artworks = document.FirstChildElement("ArtworksUnlocked")) {
        for (const TiXmlElement* entry = artworks->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            const char* path = entry->Attribute("artworkPath");
            if (KaString(entry->Value()).contains("Movie", 0, nullptr) && path) {
                if (!OptionsValues::artworkPath(KaString(path))) {
                    KaPrintf("Application::loadOptions: \"%s\" is not a path inside the save folder\n", path);
                    continue;
                }
                mArtworksUnlocked.pushBack(KaString(path));
                // The bonus menus offer what the game holds unlocked.
                mGame.addArtworkUnlocked(KaString(path), false);
            }
        }
    }
    if (const TiXmlElement* language = document.FirstChildElement("DebugLanguage")) {
        const char* value = language->Attribute("value");
        if (value && !OptionsValues::languageCode(KaString(value))) {
            KaPrintf("Application::loadOptions: \"%s\" is not a language code\n", value);
        } else if (value) {
            mDebugLanguage = value;
            core.get()->language(mDebugLanguage);
        }
    }
    if (const TiXmlElement* platform = document.FirstChildElement("DebugPlatform")) {
        if (const char* value = platform->Attribute("value")) {
            mDebugPlatform = value;
            core.get()->fileFlagSystemSetFlag("platform", mDebugPlatform);
        }
    }
    if (const TiXmlElement* part = document.FirstChildElement("DebugPart")) {
        if (const char* value = part->Attribute("value")) {
            mDebugPart = value;
            core.get()->fileFlagSystemSetFlag("part", mDebugPart);
        }
    }
    if (const TiXmlElement* tracking = document.FirstChildElement("ActivityTracking")) {
        const char* value = tracking->Attribute("value");
        const char* path = tracking->Attribute("path");
        // The log lives in the save folder: a path that would lead out of it
        // is refused, and not written back either.
        KaString relative(path ? path : "");
        const KaString part = core.get()->fileFlagSystemFlag("part");
        if (part.length() > 0)
            relative.format("%s/%s", path ? path : "", part.c_str());
        if (value && path && !OptionsValues::artworkPath(relative)) {
            KaPrintf("Application::loadOptions: \"%s\" is not a path inside the save folder\n", relative.c_str());
        } else if (value && path) {
            const KaPath folder = KaGetBackupPath(KaPath(relative));
            if (folder.length() > 0) {
                mHasActivityTracking = true;
                mActivityTrackingPath = path;
                bool on = false;
                flagAttribute(tracking, "value", on);
                core.get()->enableActivityTracking(on);
                // Walked from the save folder: a link planted on the way
                // must not carry the log out of it.
                core.get()->setActivityTrackingFolder(folder, KaGetBackupPath(KaPath()));
            }
        }
    }
    if (const TiXmlElement* rated = document.FirstChildElement("AlreadyRated"))
        flagAttribute(rated, "value", mAlreadyRated);
    if (const TiXmlElement* notice = document.FirstChildElement("SoundNoticeShown"))
        flagAttribute(notice, "value", mSoundNoticeShown);
}

KaPath Application::damagedOptionsPath(const KaString& name, unsigned int age)
{
    KaString copy = name + ".damaged";
    if (age > 0) {
        KaString number;
        number.format(".%u", age);
        copy += number;
    }
    return KaGetBackupPath(KaPath(copy));
}

void Application::keepDamagedOptions(const KaString& name)
{
    // The defaults take its place at the next save; what it held is kept
    // beside it for the player (or a mending hand) to find. Every damaged
    // file is kept under a name of its own, the newest as ".damaged", the
    // older ones numbered up to the bound; the oldest beyond it gives way.
    const auto there = [](const KaPath& path) {
        struct stat status;
        return path.length() > 0 && lstat(path.c_str(), &status) == 0;
    };
    const KaPath oldest = damagedOptionsPath(name, kDamagedOptionsKept - 1);
    if (there(oldest)) {
        if (remove(oldest.c_str()) == 0)
            KaPrintf("[Application] the oldest damaged copy \"%s\" gives way\n", oldest.c_str());
        else
            KaPrintf("[Application] the oldest damaged copy \"%s\" cannot give way: %s\n", oldest.c_str(),
                strerror(errno));
    }
    // Never onto a name that is taken: rename would replace what bears it.
    for (unsigned int age = kDamagedOptionsKept - 1; age > 0; --age) {
        const KaPath older = damagedOptionsPath(name, age);
        const KaPath newer = damagedOptionsPath(name, age - 1);
        if (there(newer) && !there(older))
            rename(newer.c_str(), older.c_str());
    }
    const KaPath damaged = damagedOptionsPath(name, 0);
    if (damaged.length() && !there(damaged) && rename(KaGetBackupPath(name).c_str(), damaged.c_str()) == 0) {
        KaPrintf("[Application] the damaged \"%s\" is kept as \"%s\"; the options start from their defaults\n",
            name.c_str(), damaged.c_str());
        return;
    }
    KaPrintf("[Application] the damaged \"%s\" could not be kept aside: %s\n", name.c_str(),
        there(damaged) ? "an older damaged copy is in the way" : strerror(errno));
    mDamagedOptionsInPlace = true;
}

bool Application::saveOptions(const KaString& name)
{
    // What it held would be lost for good.
    if (mDamagedOptionsInPlace && name == "options.xml") {
        KaPrintf("[Application] \"%s\" is not written over: the damaged file there could not be kept aside\n",
            KaGetBackupPath(name).c_str());
        return false;
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* version = new TiXmlElement("GameVersion");
    version->SetAttribute("major", 1);
    version->SetAttribute("minor", 0);
    document.LinkEndChild(version);

    KaMainWindow* window = mainWindow.get();
    // Switched by the player (Alt+Enter, F11) in this run: kept, with the
    // window's size when it ends in a window. The command line's choice is
    // for its run only.
    const bool switched = mCreated && window->fullScreen() != mCreatedFullScreen;
    if (mHasDebugResolution || (switched && !window->fullScreen())) {
        const bool windowed = mCreated && mWindowedSize.x > 0 && mWindowedSize.y > 0;
        TiXmlElement* element = new TiXmlElement("DebugResolution");
        element->SetAttribute("x", windowed ? mWindowedSize.x : static_cast<int>(window->xSize()));
        element->SetAttribute("y", windowed ? mWindowedSize.y : static_cast<int>(window->ySize()));
        element->SetAttribute("maximized", window->maximized() ? 1 : 0);
        document.LinkEndChild(element);
    }
    if (mHasDebugWindowPosition) {
        TiXmlElement* element = new TiXmlElement("DebugWindowPosition");
        element->SetAttribute("x", window->windowPosition().x);
        element->SetAttribute("y", window->windowPosition().y);
        document.LinkEndChild(element);
    }
    if (mHasDebugFullScreen || switched) {
        const bool fullScreen = switched || !mCreated ? window->fullScreen() : mDebugFullScreen;
        TiXmlElement* element = new TiXmlElement("DebugFullScreen");
        element->SetAttribute("value", fullScreen ? 1 : 0);
        document.LinkEndChild(element);
    }
    for (int channel = 0; channel < 4; ++channel) {
        TiXmlElement* element = new TiXmlElement(volumeElements[channel]);
        // Six decimals, as the file has always had them (this TinyXML's
        // SetDoubleAttribute writes the shortest form instead).
        KaString volume;
        volume.format("%f", static_cast<double>(soundManager.get()->channelVolume(channels[channel])));
        element->SetAttribute("value", volume.c_str());
        document.LinkEndChild(element);
    }
    TiXmlElement* light = new TiXmlElement("SetLigthPlayerCharacter");
    light->SetAttribute("value", mLightOnPlayerCharacter ? 1 : 0);
    document.LinkEndChild(light);
    // An artwork unlocked in this run joins those the file listed.
    for (const auto& artwork : mGame.artworks())
        if (artwork.second && mArtworksUnlocked.indexOf(artwork.first) < 0)
            mArtworksUnlocked.pushBack(artwork.first);
    TiXmlElement* artworks = new TiXmlElement("ArtworksUnlocked");
    for (unsigned long i = 0; i < mArtworksUnlocked.size(); ++i) {
        KaString entryName;
        entryName.format("Movie%lu", i);
        TiXmlElement* entry = new TiXmlElement(entryName.c_str());
        entry->SetAttribute("artworkPath", mArtworksUnlocked[i].c_str());
        entry->SetAttribute("unlocked", "1");
        artworks->LinkEndChild(entry);
    }
    document.LinkEndChild(artworks);
    const KaString* debugValues[3] = { &mDebugLanguage, &mDebugPlatform, &mDebugPart };
    const char* debugNames[3] = { "DebugLanguage", "DebugPlatform", "DebugPart" };
    for (int i = 0; i < 3; ++i)
        if (debugValues[i]->length() > 0) {
            TiXmlElement* element = new TiXmlElement(debugNames[i]);
            element->SetAttribute("value", debugValues[i]->c_str());
            document.LinkEndChild(element);
        }
    if (mHasActivityTracking) {
        TiXmlElement* element = new TiXmlElement("ActivityTracking");
        element->SetAttribute("value", core.get()->activityTracking() ? 1 : 0);
        element->SetAttribute("path", mActivityTrackingPath.c_str());
        document.LinkEndChild(element);
    }
    TiXmlElement* rated = new TiXmlElement("AlreadyRated");
    rated->SetAttribute("value", mAlreadyRated ? 1 : 0);
    document.LinkEndChild(rated);
    // Only while it holds: a file without it shows the notice when it is due.
    if (mSoundNoticeShown) {
        TiXmlElement* notice = new TiXmlElement("SoundNoticeShown");
        notice->SetAttribute("value", 1);
        document.LinkEndChild(notice);
    }

    // The save's own line names the file and why it could not be written,
    // and the previous file stays as it was.
    const bool written = backupManager.get()->save(name, document);
    reportSave(SaveKindOptions, written);
    return written;
}

void Application::setSoundNoticeShown(bool shown)
{
    if (shown == mSoundNoticeShown)
        return;
    mSoundNoticeShown = shown;
    if (!mAlreadyRunning)
        saveOptions("options.xml");
}

bool Application::saveCorrupted(const KaString& name)
{
    KaBackup* backup = backupManager.get();
    if (!backup->exist(KaString("Backup/") + name))
        return false;
    // Exactly the checks "Continue" and the loading menu's slots go
    // through: a file that passes here is never refused once loading.
    KaString reason;
    if (mGame.backupLoadable(name, reason))
        return false;
    KaPrintf("[Application] the save \"%s\" cannot be loaded: %s\n", name.c_str(), reason.c_str());
    return true;
}

void Application::offerNewGameInstead(const KaString& unreadable)
{
    const bool progress = unreadable != "save.xml" && backupManager.get()->exist(KaString("Backup/save.xml"));
    mSaveCorruptConfirm.enter(
        progress ? "menus/confirm/confirmSaveCorruptProgress.lua" : "menus/confirm/confirmSaveCorrupt.lua", KaString());
}

bool Application::onSaveCorruptNewGame()
{
    KaPrintf("[Application] a new game instead of the unreadable save\n");
    // A new game as any other: the player says first whether to be guided.
    captureFade();
    mMainMenu.askTutorialQuestion();
    fade();
    return false;
}

void Application::startNewGameFromMenus()
{
    mLoadingMenu.leave();
    mMainMenu.leave();
    if (mGame.entered())
        mGame.leave(true);
    mGame.setRequestMainMenu(false);
    startGame(true, EApplicationDifficultyDefault);
}

void Application::reportSave(SaveKind kind, bool written, const KaString& file)
{
    if (written) {
        if (file == mSaveFailureFile[kind])
            mSaveFailureTold[kind] = false;
        return;
    }
    // The notice shows in the game's overlay: outside a game (or while the
    // program ends) the console line of the failed save is all there is,
    // and the player hears of it at the next failure in a game.
    if (mSaveFailureTold[kind] || mDestroyed || !mGame.entered())
        return;
    mSaveFailureTold[kind] = true;
    mSaveFailureFile[kind] = file;
    const char* key = kind == SaveKindGame ? "saveFailed" : "optionsSaveFailed";
    const KaString* text = mLocFile.value(key);
    KaPrintf("[Application] the player is told: %s\n", key);
    mGame.notifier().push(text ? *text : KaString(key), KaString());
}

KaString* Application::getHelpText(const KaString& key)
{
    return mHelpTexts.value(key);
}

void Application::showLoadingIcon(bool show)
{
    if (show) {
        mAutosaveIcon.setVisible(true);
        mAutosaveIcon.setColor(KaColor(255, 255, 255, 255));
        mAutosaveBlink.setRepeatCount(static_cast<unsigned int>(-1));
        mAutosaveBlink.play();
    } else {
        mAutosaveBlink.setRepeatCount(1);
    }
}

void Application::showNoCellIcon(bool show)
{
    if (show) {
        mNoCellIcon.setVisible(true);
        mNoCellIcon.setColor(KaColor(255, 255, 255, 255));
        mNoCellBlink.setRepeatCount(1);
        mNoCellBlink.play();
    } else {
        mNoCellBlink.setRepeatCount(1);
    }
}

void Application::lockCursor(bool lock)
{
    mLockCursorButton.setVisible(lock);
}

void Application::lockCursorFromAction(bool lock)
{
    mLockCursorFromActionButton.setVisible(lock);
    mGame.showMarkers(lock);
}

bool Application::isLockCursor()
{
    return mLockCursorButton.visible() || mLockCursorFromActionButton.visible();
}

bool Application::isLockPad()
{
    if (isLockCursor() || mGame.dialog().isDialogPlaying() || mGame.isMoviePlaying())
        return true;
    // Its own flag: the choices' layout may be hidden by a hidden parent.
    if (KaLayout* answers = mGame.question().gui().layout("background"))
        if (answers->visible())
            return true;
    return mGame.isDocumentOpened();
}

bool Application::onMainWindowSizeChanged()
{
    if (mCreated && !mainWindow.get()->fullScreen())
        mWindowedSize
            = KaVector2s32(static_cast<int>(mainWindow.get()->xSize()), static_cast<int>(mainWindow.get()->ySize()));
    const float dpi = static_cast<float>(KaGetDeviceDPI());
    const float width = mainWindow.get()->xSize() / dpi;
    const float height = mainWindow.get()->ySize() / dpi;
    core.get()->fileFlagSystemSetFlag("definition", width * width + height * height < 36.0f ? "SD" : "HD");
    return false;
}

bool Application::onMousePositionChanged(unsigned int pointer)
{
    if (pointer != 0)
        return false;
    const KaVector2s32 position = inputMgr.get()->mousePosition(0);
    KaMainWindow* window = mainWindow.get();
    if (window->xSize() <= 0.0f || window->ySize() <= 0.0f)
        return false;
    mMouseCursor.setPosition(KaVector3f32(position.x / window->xSize(), 1.0f - position.y / window->ySize(),
        mMouseCursor.userPosition().z));
    return false;
}

void Application::startGame(bool newGame, EApplicationDifficulty difficulty)
{
    mBackgroundVideoSprite.setVisible(false);
    mBackgroundVideoSprite.surface().stop();
    mBackgroundVideoSprite.unload();
    // The help options hang over the video, not in it: they go with it
    // rather than stay over the scene.
    if (mHelpOptionMenu.entered())
        mHelpOptionMenu.leave();
    if (newGame)
        mDifficulty = difficulty;
    mGame.enter(newGame);
}

void Application::playMenuMusic(const KaString& path)
{
    // A scene's music plays once (PlayMusic): a menu's loops.
    mMenuMusic.repeat(true);
    if (mMenuMusic.isPlaying() && mMenuMusic.getAccessName() == KaPath(path))
        return;
    mMenuMusic.load(path);
    mMenuMusic.play();
    mMenuMusic.volume(1.0f);
}

void Application::enterMainMenu()
{
    KaPrintf("[Application] main menu\n");
    mMainMenu.enter();
    fade();
}
