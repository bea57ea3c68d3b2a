/*
 * Builds one place's picture gallery from a Lua GUI description. enter loads the description,
 * wraps each numbered button ("0", "1", and so on) in a SaveButton sized to the window, and puts
 * wrapper i into layout "slot<i>". A button stays enabled only when the game holds its artwork as
 * unlocked, and its caption then comes from the localisation file. Arrows, or a horizontal drag on
 * "slideButton", move the "slots" strip one step through a position animation and shift mCurrent,
 * whose caption is then shown. Clicking a picture hides the menu and shows that picture on the
 * application's front layout until its close button is clicked, and leave deletes the wrappers and
 * unloads the description.
 */
#include "game/menus/BonusMenu.h"

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/input/KaInputMgr.h"
#include "engine/scene/KaTiledSurface.h"
#include "game/application/Application.h"

namespace {

// The state layouts come first among a button's children: the artwork is
// the one after the four of them.
const unsigned long artworkChild = 4;

// The artwork's own text, the one its unlocking notice names it by ("the
// tide table"), begun with a capital as a caption is. Empty for an artwork
// without a text (one named by its picture's file).
KaString captionOf(const KaString& artwork)
{
    // A missing or empty text gives an empty caption.
    const KaString* text = application.get()->locFile().value(artwork);
    if (!text || text->length() == 0)
        return KaString();
    KaString caption = *text;
    // Only an ASCII lowercase first letter is raised; any other first character, accented ones
    // included, stays as it is.
    if (caption[0] >= 'a' && caption[0] <= 'z')
        caption[0] = static_cast<char>(caption[0] - 'a' + 'A');
    return caption;
}

}

BonusMenu::SaveButton::SaveButton(KaButtonLayout* pictureButton, const KaString& slotName)
    : button(pictureButton)
    , name(slotName)
    , menu(nullptr)
{
    // Enabled here; enter disables it again when its artwork is locked.
    button->setEnable(true);
    // The wrapper becomes the button's parent, so sizing and placing the wrapper carries the
    // button along.
    addChild(button);
    button->onMouseClickValidated.add(this, &SaveButton::onLoadSave);
}

BonusMenu::SaveButton::~SaveButton()
{
    // The button belongs to the description, which releases it later.
    button->onMouseClickValidated.remove(this, &SaveButton::onLoadSave);
}

KaString BonusMenu::SaveButton::artwork() const
{
    // Both the child count and a null child are checked, so a button with four children or fewer
    // gives an empty name.
    if (button->childCount() <= artworkChild || !button->child(artworkChild))
        return KaString();
    return button->child(artworkChild)->name();
}

bool BonusMenu::SaveButton::onLoadSave()
{
    const KaString picture = artwork();
    // Does nothing until enter has set menu, or for a button without an artwork.
    if (!menu || picture.length() == 0)
        return false;
    Application* app = application.get();
    if (KaLayout* root = menu->layout("menu"))
        root->setVisible(false);
    if (KaSpriteLayout* full = menu->spriteLayout("fullScreenPicture")) {
        KaPath file(picture);
        // An artwork named by key rather than by file shows the picture
        // its button carries.
        if (!KaBaseFile::fileExist(file))
            if (KaSpriteLayout* thumbnail = dynamic_cast<KaSpriteLayout*>(button->child(artworkChild)))
                file = thumbnail->surface().path();
        full->load(file);
    }
    // The view joins the application's front layout and stays there until onPictureButton or leave
    // removes it.
    if (KaSpriteLayout* view = menu->spriteLayout("fullScreenPictureLayout")) {
        app->layoutFront().addChild(view);
        view->setVisible(true);
    }
    return false;
}

BonusMenu::BonusMenu()
    : mCurrent(0)
    , mMoveConnected(false)
{
}

// Leaving here deletes the wrappers and removes the mouse handler even when the menu is destroyed
// while open.
BonusMenu::~BonusMenu() { leave(); }

bool BonusMenu::artworkUnlocked(const KaString& artwork)
{
    const std::map<KaString, bool>& artworks = application.get()->game().artworks();
    auto found = artworks.find(artwork);
    // An artwork missing from the map and one stored as false both count as locked.
    return found != artworks.end() && found->second;
}

void BonusMenu::enter(const KaString& description)
{
    Application* app = application.get();
    // Leaving first means that entering again, or entering another place, starts with no wrappers
    // and no mouse handler.
    leave();
    KaPrintf("[BonusMenu] %s\n", description.c_str());
    load(description);
    if (KaLayout* root = layout("menu"))
        app->layoutFront().addChild(root);
    if (KaButtonLayout* quit = buttonLayout("quitButton"))
        quit->onMouseClickValidated.add(this, &BonusMenu::onQuitButton, 0.0f);

    KaMainWindow* window = mainWindow.get();
    // Example: in SD a 1024×768 window gives buttons of about 341×256; otherwise a 1920×1080
    // window gives 480×270.
    const bool sd = core.get()->fileFlagSystemFlag("definition") == "SD";
    const KaVector3f32 size = sd ? KaVector3f32(window->xSize() / 3.0f, window->ySize() / 3.0f, 1.0f)
                                 : KaVector3f32(window->xSize() * 0.25f, window->ySize() * 0.25f, 1.0f);
    // The scan stops at the first missing number, so the buttons must be numbered without gaps.
    for (unsigned long i = 0;; ++i) {
        KaButtonLayout* button = buttonLayout(KaString(i));
        if (!button)
            break;
        SaveButton* slot = new SaveButton(button, KaString(i));
        slot->menu = this;
        mButtons.pushBack(slot);
        slot->setSize(size);
        // The wrapper's only child is its button, which gets the same size as the wrapper.
        for (unsigned long k = 0; k < slot->childCount(); ++k)
            slot->child(k)->setSize(size);
        // A button without its artwork child offers nothing to unlock.
        const KaString artwork = slot->artwork();
        if (artwork.length() == 0 || !artworkUnlocked(artwork))
            button->setEnable(false);
        else
            slot->caption = captionOf(artwork);
    }
    for (unsigned long i = 0;; ++i) {
        KaLayout* holder = layout(KaString("slot") + KaString(i));
        if (!holder)
            break;
        // Extra holders stay empty, and wrappers without a holder are never placed.
        if (i < mButtons.size())
            holder->addChild(mButtons[i]);
    }

    if (KaButtonLayout* slide = buttonLayout("slideButton"))
        slide->onButtonChangedToStateDown.add(this, &BonusMenu::onSlideButtonDown, 0.0f);
    inputMgr.get()->onAnyMousePositionChanged().add(this, &BonusMenu::onMouseMove, 0.0f);
    // The flag lets disconnect remove the handler once, and only when it was added.
    mMoveConnected = true;
    mCurrent = 0;
    if (KaButtonLayout* left = buttonLayout("leftButton"))
        left->onMouseClickValidated.add(this, &BonusMenu::onLeftButton, 0.0f);
    if (KaButtonLayout* right = buttonLayout("rightButton"))
        right->onMouseClickValidated.add(this, &BonusMenu::onRightButton, 0.0f);
    showCaption();
    if (KaButtonLayout* close = buttonLayout("fullScreenPictureButton"))
        close->onMouseClickValidated.add(this, &BonusMenu::onPictureButton, 0.0f);
}

// Wrappers are deleted first, so their destructors disconnect from the buttons while the
// description still holds them.
void BonusMenu::leave()
{
    for (unsigned long i = 0; i < mButtons.size(); ++i)
        delete mButtons[i];
    mButtons.clear();
    disconnect();
    // The full-screen view is detached from wherever it was placed before the description is
    // unloaded.
    if (KaSpriteLayout* view = spriteLayout("fullScreenPictureLayout"))
        if (view->parent())
            view->parent()->removeChild(view);
    unload();
}

void BonusMenu::disconnect()
{
    if (!mMoveConnected)
        return;
    inputMgr.get()->onAnyMousePositionChanged().remove(this, &BonusMenu::onMouseMove, 0.0f);
    mMoveConnected = false;
}

bool BonusMenu::onQuitButton()
{
    Application* app = application.get();
    // Captures the fade, switches to the global bonus menu, then fades.
    app->captureFade();
    leave();
    app->globalBonusMenu().enter();
    app->fade();
    return true;
}

void BonusMenu::showCaption()
{
    KaITextLayout* text = textLayout("text");
    if (!text)
        return;
    // A place without pictures, a sealed picture or one without a text of
    // its own has no caption to show.
    if (mCurrent < mButtons.size() && mButtons[mCurrent]->caption.length() > 0)
        text->setText(value("textAttributs").toString() + mButtons[mCurrent]->caption);
    else
        text->setText(KaString());
}

void BonusMenu::slide(float direction)
{
    PositionAnimation* animation = layoutPositionLinearAnimation("slideAnimation");
    KaLayout* strip = layout("slots");
    if (animation && strip) {
        // Direction +1 moves the strip right by slideTranslation and goes back one picture, and -1
        // does the reverse. For example, a strip at x = 0 with a step of 0.25 and direction -1
        // ends at -0.25, and mCurrent goes from 0 to 1.
        const float step = static_cast<float>(value("slideTranslation").toFloat64());
        const KaVector3f32 from = strip->userPosition();
        animation->mStartValue = from;
        animation->mEndValue = KaVector3f32(from.x + direction * step, from.y, from.z);
        animation->mTarget = strip;
        animation->mSetter = &KaI3DObject2::setPosition;
        animation->play();
    }
    // The index changes even when the animation or the strip is missing.
    if (direction > 0.0f)
        --mCurrent;
    else
        ++mCurrent;
    // The button is reset so a drag that has just slid starts again from the up state.
    if (KaButtonLayout* slideButton = buttonLayout("slideButton"))
        slideButton->reset();
    showCaption();
}

bool BonusMenu::onLeftButton()
{
    PositionAnimation* animation = layoutPositionLinearAnimation("slideAnimation");
    // Ignored while a slide is running or at the first picture.
    if ((animation && animation->isRunning()) || mCurrent == 0)
        return false;
    slide(1.0f);
    return false;
}

bool BonusMenu::onRightButton()
{
    PositionAnimation* animation = layoutPositionLinearAnimation("slideAnimation");
    // Counted upwards: a place without pictures has nowhere to go.
    if ((animation && animation->isRunning()) || mCurrent + 1 >= mButtons.size())
        return false;
    slide(-1.0f);
    return false;
}

bool BonusMenu::onSlideButtonDown()
{
    // The press position is the origin that onMouseMove measures the drag from.
    mPressPosition = inputMgr.get()->mousePosition(0);
    // Pass-through stays on until a drag has triggered a slide.
    if (KaButtonLayout* slideButton = buttonLayout("slideButton"))
        slideButton->setClickPassThrough(true);
    return false;
}

bool BonusMenu::onMouseMove(unsigned int pointer)
{
    // Only pointer 0 counts, and only while the slide button is held down and no slide is running.
    if (pointer != 0)
        return false;
    KaButtonLayout* slideButton = buttonLayout("slideButton");
    KaLayout* strip = layout("slots");
    PositionAnimation* animation = layoutPositionLinearAnimation("slideAnimation");
    if (!slideButton || !strip || slideButton->state() != KaButtonLayout::Down || (animation && animation->isRunning()))
        return false;
    const float width = strip->xSize();
    if (!(width > 0.0f))
        return false;
    // The drag is measured in strip widths: with a 1000-wide strip, a move of +150 gives 0.15 and
    // goes to the previous picture, while any move within ±100 does nothing.
    const float f = static_cast<float>(inputMgr.get()->mousePosition(0).x - mPressPosition.x) / width;
    if (f > 0.1f) {
        onLeftButton();
        slideButton->setClickPassThrough(false);
    } else if (f < -0.1f) {
        onRightButton();
        slideButton->setClickPassThrough(false);
    }
    return false;
}

bool BonusMenu::onPictureButton()
{
    // Shows the menu again and takes the view off the front layout, leaving it visible for the
    // next picture.
    if (KaLayout* root = layout("menu"))
        root->setVisible(true);
    if (KaSpriteLayout* view = spriteLayout("fullScreenPictureLayout")) {
        application.get()->layoutFront().removeChild(view);
        view->setVisible(true);
    }
    return true;
}
