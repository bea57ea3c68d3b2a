/*
 * Shows the bonus gallery picker. enter makes the background video visible, loads the description,
 * hangs its menu under the front layout and connects the six place buttons and "Back". Each place
 * handler passes its gallery path to openGallery, which leaves this menu and enters the bonus menu
 * with that path; Back leaves and enters the main menu. mEntered ties each unload to one enter.
 */
#include "game/menus/GlobalBonusMenu.h"

#include "engine/base/KaStd.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaLayout.h"
#include "game/application/Application.h"

namespace {

// Each handler opens the gallery at its own fixed index in places, so the rows must keep this
// order for buttons and galleries to match.
struct Place {
    const char* button;
    const char* gallery;
    bool (GlobalBonusMenu::*handler)();
};

const Place places[] = {
    { "Pim", "menus/bonusmenu/Pim.lua", &GlobalBonusMenu::onPimButtonValidated },
    { "Dov", "menus/bonusmenu/Dov.lua", &GlobalBonusMenu::onDovButtonValidated },
    { "Rok", "menus/bonusmenu/Rok.lua", &GlobalBonusMenu::onRokButtonValidated },
    { "Ust", "menus/bonusmenu/Ust.lua", &GlobalBonusMenu::onUstButtonValidated },
    { "Orn2", "menus/bonusmenu/Orn2.lua", &GlobalBonusMenu::onOrn2ButtonValidated },
    { "Orn3", "menus/bonusmenu/Orn3.lua", &GlobalBonusMenu::onOrn3ButtonValidated },
};

}

GlobalBonusMenu::GlobalBonusMenu()
    : mEntered(false)
{
}

void GlobalBonusMenu::enter()
{
    Application* app = application.get();
    app->backgroundVideoSprite().setVisible(true);
    app->captureFade();
    mEntered = true;
    KaPrintf("[GlobalBonusMenu] bonus menu\n");
    load(descriptionPath());
    if (KaLayout* menu = layout("menu"))
        app->layoutFront().addChild(menu);
    // Buttons the description lacks are skipped.
    for (const Place& place : places)
        if (KaButtonLayout* button = buttonLayout(place.button))
            button->onMouseClickValidated.add(this, place.handler, 0.0f);
    if (KaButtonLayout* back = buttonLayout("Back"))
        back->onMouseClickValidated.add(this, &GlobalBonusMenu::onQuitButton, 0.0f);
}

void GlobalBonusMenu::leave()
{
    // Only a menu that was entered is unloaded, so a second leave does nothing.
    if (!mEntered)
        return;
    Application* app = application.get();
    app->captureFade();
    unload();
    app->fade();
    mEntered = false;
}

// leave brings its own captureFade and fade, nested within this pair, which also covers entering
// the gallery.
void GlobalBonusMenu::openGallery(const char* path)
{
    Application* app = application.get();
    app->captureFade();
    leave();
    app->bonusMenu().enter(path);
    app->fade();
}

bool GlobalBonusMenu::onPimButtonValidated()
{
    openGallery(places[0].gallery);
    return false;
}

bool GlobalBonusMenu::onDovButtonValidated()
{
    openGallery(places[1].gallery);
    return false;
}

bool GlobalBonusMenu::onRokButtonValidated()
{
    openGallery(places[2].gallery);
    return false;
}

bool GlobalBonusMenu::onUstButtonValidated()
{
    openGallery(places[3].gallery);
    return false;
}

bool GlobalBonusMenu::onOrn2ButtonValidated()
{
    openGallery(places[4].gallery);
    return false;
}

bool GlobalBonusMenu::onOrn3ButtonValidated()
{
    openGallery(places[5].gallery);
    return false;
}

bool GlobalBonusMenu::onQuitButton()
{
    Application* app = application.get();
    app->captureFade();
    leave();
    app->enterMainMenu();
    app->fade();
    return true;
}
