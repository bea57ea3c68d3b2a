/*
 * Runs the options screen and its tutorial pages, which come from two Lua descriptions. enter()
 * loads both, attaches their layouts to the front layer and wires every button, so it must come
 * before any handler. The volume handlers change one mixer channel in steps derived from how many
 * mark sprites that channel has, then redraw its gauge. Dialog and video changes also play a test
 * sound. The tutorial handlers share mTutoPage to step through pages named "page1", "page2", and
 * so on.
 */
#include "game/menus/OptionsMenu.h"

#include <algorithm>

#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/sound/KaSoundManager.h"
#include "game/application/Application.h"

namespace {

// Pairs a widget name in the options description with the handler its validated click calls.
struct VolumeButton {
    const char* name;
    bool (OptionsMenu::*handler)();
};

const VolumeButton volumeButtons[8] = {
    { "sfxVolumeMinusButton", &OptionsMenu::onSFXVolumeMinusButton },
    { "sfxVolumePlusButton", &OptionsMenu::onSFXVolumePlusButton },
    { "musicVolumeMinusButton", &OptionsMenu::onMusicVolumeMinusButton },
    { "musicVolumePlusButton", &OptionsMenu::onMusicVolumePlusButton },
    { "dialogVolumeMinusButton", &OptionsMenu::onDialogVolumeMinusButton },
    { "dialogVolumePlusButton", &OptionsMenu::onDialogVolumePlusButton },
    { "videoVolumeMinusButton", &OptionsMenu::onVideoVolumeMinusButton },
    { "videoVolumePlusButton", &OptionsMenu::onVideoVolumePlusButton },
};

// Builds a widget name from a prefix, a number and an optional suffix: numbered("sfxVolumeSprite",
// 0, "Off") gives "sfxVolumeSprite0Off".
KaString numbered(const KaString& prefix, unsigned long index, const char* suffix = "")
{
    KaString name;
    name.format("%s%lu%s", prefix.c_str(), index, suffix);
    return name;
}

}

OptionsMenu::OptionsMenu()
    : mTutoPage(1)
{
}

void OptionsMenu::enter()
{
    Application* app = application.get();
    KaSpriteLayout& video = app->backgroundVideoSprite();
    // A menu video already running is left alone, so arriving from another menu does not restart
    // it.
    if (!video.surface().frameAnim().isRunning()) {
        video.load("menus/menu.ogv");
        video.surface().frameAnim().setRepeatCount(KaAnimation::mEndless);
        video.surface().play();
    }
    mGui.load("menus/options/optionsMenu.lua");
    mTutoGui.load("menus/options/tuto.lua");
    KaPrintf("[OptionsMenu] options\n");
    if (KaLayout* menu = mGui.layout("menu2"))
        app->layoutFront().addChild(menu);
    if (KaLayout* tuto = mTutoGui.layout("tuto")) {
        app->layoutFront().addChild(tuto);
        tuto->setVisible(false);
    }

    app->playMenuMusic(mGui.value("musicPath").toString());

    struct Button {
        const char* name;
        bool (OptionsMenu::*handler)();
    } buttons[] = { { "quitButton", &OptionsMenu::onQuitButton }, { "creditsButton", &OptionsMenu::onCreditsButton },
        { "supportButton", &OptionsMenu::onSupportButton }, { "termsButton", &OptionsMenu::onTermsOfServiceButton },
        { "privacyButton", &OptionsMenu::onPrivacyPolicyButton } };
    for (const Button& entry : buttons)
        if (KaButtonLayout* button = mGui.buttonLayout(entry.name))
            button->onMouseClickValidated.add(this, entry.handler, 0.0f);
    // Quick repeated clicks on a volume button each count.
    for (const VolumeButton& entry : volumeButtons)
        if (KaButtonLayout* button = mGui.buttonLayout(entry.name)) {
            button->onMouseClickValidated.add(this, entry.handler, 0.0f);
            button->setDoubleValidationProtectionEnabled(false);
        }

    // Reset so that each entry into the options starts the tutorial at its first page.
    mTutoPage = 1;
    if (KaButtonLayout* tutoButton = mGui.buttonLayout("tutoButton"))
        tutoButton->onMouseClickValidated.add(this, &OptionsMenu::onVisibleTuto, 0.0f);
    // Every page button advances except the last one's, which closes: with 3 pages, page1 and
    // page2 go to the next page and page3 closes. With no pages, nothing is wired.
    const unsigned long pages = pageCount();
    for (unsigned long i = 1; i <= pages; ++i)
        if (KaButtonLayout* page = mTutoGui.buttonLayout(numbered("page", i)))
            page->onMouseClickValidated.add(
                this, i == pages ? &OptionsMenu::onCloseTuto : &OptionsMenu::onVisibleTutoNextPage, 0.0f);

    updateSFXVolumeJauge();
    updateMusicVolumeJauge();
    updateDialogVolumeJauge();
    updateVideoVolumeJauge();
}

void OptionsMenu::leave()
{
    // Makes a second leave(), or one without enter(), do nothing.
    if (!mGui.isLoaded())
        return;
    mTutoGui.unload();
    mGui.unload();
}

bool OptionsMenu::onQuitButton()
{
    Application* app = application.get();
    // The capture comes before leave(), so it holds the options screen that fade() then blends
    // into the main menu.
    app->captureFade();
    leave();
    app->mainMenu().enter();
    app->fade();
    return true;
}

bool OptionsMenu::onCreditsButton()
{
    Application* app = application.get();
    app->game().stopSound("sounds/Ambiances/b_automatebike.ogg");
    app->game().stopSound("sounds/Ambiances/b_engrenagebg.ogg");
    app->captureFade();
    leave();
    app->credits().enter(true);
    // The menu video is stopped only after the credits have been entered, under the captured
    // frame.
    app->backgroundVideoSprite().surface().stop();
    app->fade();
    return false;
}

// Counts the marks prefix0, prefix1, and so on, stopping at the first missing name. Marks 0 to 4
// give 5 and a gap after 1 gives 2.
unsigned long OptionsMenu::markCount(const KaString& channel) const
{
    const KaString prefix = channel + "VolumeSprite";
    unsigned long count = 0;
    while (mGui.layout(numbered(prefix, count)))
        ++count;
    return count;
}

float OptionsMenu::step(const KaString& channel) const
{
    const unsigned long marks = markCount(channel);
    // Five marks give steps of 0.2. A channel with no marks still moves, by 0.1.
    return marks == 0 ? 0.1f : 1.0f / static_cast<float>(marks);
}

void OptionsMenu::changeVolume(const char* channel, bool up)
{
    KaSoundManager* sounds = soundManager.get();
    const float step = this->step(channel);
    const float volume = sounds->channelVolume(channel);
    // Clamped to 0 to 1: at 0.9 with a 0.2 step, up gives 1.0 and down gives 0.7.
    sounds->setChannelVolume(channel, up ? std::min(1.0f, volume + step) : std::max(0.0f, volume - step));
    updateJauge(channel);
}

void OptionsMenu::playTestSound(KaMusic& sound, KaMusic& other, const char* channel, const char* pathValue)
{
    // Only one test sound plays at a time: the other channel's is cut first.
    other.stop();
    // A test sound still playing is not restarted.
    if (sound.isPlaying())
        return;
    sound.setChannelName(channel);
    sound.load(mGui.value(pathValue).toString());
    sound.repeat(false);
    sound.play();
}

bool OptionsMenu::onSFXVolumeMinusButton()
{
    changeVolume("sfx", false);
    return false;
}

bool OptionsMenu::onSFXVolumePlusButton()
{
    changeVolume("sfx", true);
    return false;
}

bool OptionsMenu::onMusicVolumeMinusButton()
{
    changeVolume("music", false);
    return false;
}

bool OptionsMenu::onMusicVolumePlusButton()
{
    changeVolume("music", true);
    return false;
}

bool OptionsMenu::onDialogVolumeMinusButton()
{
    changeVolume("dialog", false);
    playTestSound(mDialogTestSound, mVideoTestSound, "dialog", "dialogTestPath");
    return false;
}

bool OptionsMenu::onDialogVolumePlusButton()
{
    changeVolume("dialog", true);
    playTestSound(mDialogTestSound, mVideoTestSound, "dialog", "dialogTestPath");
    return false;
}

bool OptionsMenu::onVideoVolumeMinusButton()
{
    changeVolume("video", false);
    playTestSound(mVideoTestSound, mDialogTestSound, "video", "videoTestPath");
    return false;
}

bool OptionsMenu::onVideoVolumePlusButton()
{
    changeVolume("video", true);
    playTestSound(mVideoTestSound, mDialogTestSound, "video", "videoTestPath");
    return false;
}

void OptionsMenu::updateJauge(const KaString& channel)
{
    const float volume = soundManager.get()->channelVolume(channel);
    const KaString prefix = channel + "VolumeSprite";
    if (KaSpriteLayout* bar = mGui.spriteLayout(prefix))
        bar->surface().setLeftCropping(volume);
    const float step = this->step(channel);
    // Lets a volume built up from float steps, such as 0.2 + 0.2 landing just under 0.4, still
    // select the mark whose interval starts there.
    const float epsilon = 1.1920929e-7f;
    // One mark for a volume below 1, the one whose interval holds it; none
    // at 1.
    for (unsigned long i = 0;; ++i) {
        KaLayout* mark = mGui.layout(numbered(prefix, i));
        if (!mark)
            break;
        // With step 0.2 and volume 0.4, only i = 2 passes: 0.4 >= 0.4 and 0.6 > 0.4.
        const bool on
            = volume >= static_cast<float>(i) * step - epsilon && static_cast<float>(i + 1) * step - epsilon > volume;
        mark->setVisible(on);
        // An optional "Off" sprite for each mark shows whenever its mark is hidden.
        if (KaLayout* off = mGui.layout(numbered(prefix, i, "Off")))
            off->setVisible(!on);
    }
}

void OptionsMenu::updateSFXVolumeJauge() { updateJauge("sfx"); }

void OptionsMenu::updateMusicVolumeJauge() { updateJauge("music"); }

void OptionsMenu::updateDialogVolumeJauge() { updateJauge("dialog"); }

void OptionsMenu::updateVideoVolumeJauge() { updateJauge("video"); }

unsigned long OptionsMenu::pageCount() const
{
    KaLayout* background = mTutoGui.layout("background");
    // The page count is the number of children of "background" in the tutorial description, or 0
    // when it has none.
    return background ? background->childCount() : 0;
}

// Hides every page before showing the requested one, so exactly one page is visible when that page
// exists. If it does not, only the tutorial frame shows.
void OptionsMenu::showPage(uint32_t page)
{
    if (KaLayout* tuto = mTutoGui.layout("tuto"))
        tuto->setVisible(true);
    const unsigned long pages = pageCount();
    for (unsigned long i = 1; i <= pages; ++i)
        if (KaLayout* layout = mTutoGui.layout(numbered("page", i)))
            layout->setVisible(false);
    if (KaLayout* layout = mTutoGui.layout(numbered("page", page)))
        layout->setVisible(true);
}

bool OptionsMenu::onVisibleTuto()
{
    Application* app = application.get();
    app->captureFade();
    showPage(1);
    app->fade();
    return false;
}

bool OptionsMenu::onVisibleTutoNextPage()
{
    // No bound is checked here: the wiring in enter() gives the last page's button onCloseTuto
    // instead.
    ++mTutoPage;
    showPage(mTutoPage);
    return false;
}

bool OptionsMenu::onCloseTuto()
{
    Application* app = application.get();
    app->captureFade();
    if (KaLayout* tuto = mTutoGui.layout("tuto"))
        tuto->setVisible(false);
    // Keeps mTutoPage in step with onVisibleTuto, which always reopens on page 1.
    mTutoPage = 1;
    app->fade();
    return false;
}
