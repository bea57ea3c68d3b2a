/*
 * Runs the satchel overlay during the game. load sizes the menu to its parent in percent, hangs
 * the "inventoryMenu" root under it, connects the buttons and hides the root. enter shows the root
 * and opens the inventory tab. The documents and inventory buttons switch between the game's
 * inventory and documents browser, and leave closes both and hides the root. The root's visibility
 * is the menu's open state, as isVisible reads it, and unload also unloads the GUI.
 */
#include "game/menus/InventoryMenu.h"

#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "game/application/Application.h"

namespace {

Game& game() { return application.get()->game(); }

}

InventoryMenu::InventoryMenu() { }

InventoryMenu::~InventoryMenu() { }

void InventoryMenu::load()
{
    setName("inventoryMenu");
    setSizeType(Percent);
    // Fills its parent in width and height, keeping its current depth.
    setSize(KaVector3f32(1.0f, 1.0f, userSize().z));
    mGui.load("InventoryMenu/InventoryMenu.lua");
    KaLayout* root = mGui.layout("inventoryMenu");
    if (root)
        addChild(root);
    connect("quitButton", &InventoryMenu::onQuitButton);
    connect("quitBackground", &InventoryMenu::onQuitButton);
    connect("mainMenuButton", &InventoryMenu::onMainMenuButton);
    connect("documentsButton", &InventoryMenu::onDocumentsButton);
    connect("inventoryButton", &InventoryMenu::onInventoryButton);
    // The satchel is built hidden: only enter shows it.
    if (root)
        root->setVisible(false);
}

void InventoryMenu::connect(const char* button, bool (InventoryMenu::*handler)())
{
    if (KaButtonLayout* layout = mGui.buttonLayout(button))
        layout->onMouseClickValidated.add(this, handler, 0.0f);
}

void InventoryMenu::enable(const char* button, bool enabled)
{
    if (KaButtonLayout* layout = mGui.buttonLayout(button))
        layout->setEnable(enabled);
}

bool InventoryMenu::enter()
{
    application.get()->mouseCursor().load("pictures/cursor.png");
    if (KaLayout* root = mGui.layout("inventoryMenu"))
        root->setVisible(true);
    KaPrintf("[InventoryMenu] the satchel is opened\n");
    // Opening always starts on the inventory tab.
    return onInventoryButton();
}

void InventoryMenu::leave()
{
    game().inventory().leave();
    game().documentsBrowser().leave();
    if (KaLayout* root = mGui.layout("inventoryMenu"))
        root->setVisible(false);
}

void InventoryMenu::unload()
{
    leave();
    mGui.unload();
}

bool InventoryMenu::isVisible()
{
    KaLayout* root = mGui.layout("inventoryMenu");
    // A menu that was never loaded, or that has no root, counts as closed.
    return root && root->visible();
}

bool InventoryMenu::onQuitButton()
{
    leave();
    KaPrintf("[InventoryMenu] back to the scene\n");
    return false;
}

bool InventoryMenu::onMainMenuButton()
{
    // The application leaves the game at the end of the frame.
    Application* app = application.get();
    app->captureFade();
    game().setRequestMainMenu(true);
    app->fade();
    return false;
}

bool InventoryMenu::onDocumentsButton()
{
    // The button of the tab now shown is disabled and the other two are enabled, so each click
    // switches tab.
    enable("mainMenuButton", true);
    enable("documentsButton", false);
    enable("inventoryButton", true);
    game().inventory().leave();
    game().documentsBrowser().enter();
    return false;
}

bool InventoryMenu::onInventoryButton()
{
    enable("mainMenuButton", true);
    enable("documentsButton", true);
    enable("inventoryButton", false);
    game().inventory().enter();
    game().documentsBrowser().leave();
    return false;
}
