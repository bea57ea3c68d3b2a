/*
 * Builds the inventory test fixture. Inline generators produce small Lua descriptions for the
 * inventory, an object, the inventory menu and the phone, plus an objects database of XML records
 * without a root. `SetUp` writes these into the content folder before it starts the application,
 * then hangs the inventory on the front layer and subscribes `onHanded` to it. `TearDown` undoes
 * both in reverse order before the base teardown. Helpers then load and reload the inventory, move
 * the clock, find slots and objects, and record the ids handed to the scene.
 */
#ifndef INVENTORY_TEST_FIXTURE_H
#define INVENTORY_TEST_FIXTURE_H

#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "game/inventory/Cellphone.h"
#include "game/inventory/Inventory.h"
#include "game/inventory/InventoryObject.h"
#include "game/menus/InventoryMenu.h"
#include "tests/game/ApplicationTestFixture.h"

// The inventory's description with pages of the given slot counts (page 0
// shown, the others hidden) and every other name the inventory looks up.
inline std::string inventoryGui(const std::vector<int>& slotsPerPage)
{
    // Each page is a layout named "pageN" holding slots "pageNSlotM", placed 0.1 apart from x =
    // 0.1. With { 3, 2 }, page 0 gets slots at 0.1, 0.2 and 0.3, and the hidden page 1 gets two at
    // 0.1 and 0.2.
    std::string pages;
    for (size_t page = 0; page < slotsPerPage.size(); ++page) {
        std::string slots;
        for (int slot = 0; slot < slotsPerPage[page]; ++slot) {
            slots += "KaLayout{ name = \"page" + std::to_string(page) + "Slot" + std::to_string(slot)
                + "\", sizeType = Percent, size = {0.1, 0.1, 1}, position = {" + std::to_string(0.1 + 0.1 * slot)
                + ", 0.5, 0.5} },\n";
        }
        pages += "KaLayout{ name = \"page" + std::to_string(page) + "\", sizeType = Percent, size = {1, 1, 1}"
            + (page == 0 ? "" : ", visible = false") + ",\n" + slots + "},\n";
    }
    // `textAttributs` is the markup the inventory's text starts from. The other names are every
    // layout the inventory looks up.
    return "textAttributs = '<section style=\"left\" />'\n"
           "KaLayout{ name = \"inventory\", sizeType = Percent, size = {1, 1, 1},\n"
        + pages
        + "KaSpriteLayout{ name = \"selectionSprite\", sizeType = Percent, size = {0.1, 0.1, 1} },\n"
          "KaTextLayout{ name = \"text\", sizeType = Percent, size = {0.3, 0.3, 1} },\n"
          "KaLayout{ name = \"textObject\", sizeType = Percent, size = {0.3, 0.1, 1} },\n"
          "KaButtonLayout{ name = \"prendre\" }, KaButtonLayout{ name = \"lire\" },\n"
          "KaButtonLayout{ name = \"cellphone\" }, KaButtonLayout{ name = \"quitButton\" },\n"
          "KaButtonLayout{ name = \"quitBackground\" }, KaButtonLayout{ name = \"mainMenuButton\" },\n"
          "KaButtonLayout{ name = \"Aide\" },\n"
          "}\n";
}

inline const char* inventoryObjectGui()
{
    return "KaButtonLayout{ name = \"object\", sizeType = Percent, size = {1, 1, 1},\n"
           "  upLayout = KaSpriteLayout{ name = \"upLayout\", sizeType = Percent, size = {1, 1, 1} } }\n";
}

inline const char* objectsDatabase()
{
    // Has no root element, and its records cover the lookup rules: a lower-case id with
    // `isDocument="0"`, an id given twice, a first record without a name, an empty `isDocument`,
    // and an element that is not an "Object".
    return "<?xml version=\"1.0\" ?>\n"
           "<!-- no root element -->\n"
           "<Object id=\"logbook\" name=\"Logbook\" description=\"Ships in and out.\" isDocument=\"0\" />\n"
           "<Object id=\"BrassKey\" name=\"Brass key\" description=\"Pier 4.\" />\n"
           "<Object id=\"BrassKey\" name=\"Second key\" description=\"Never read.\" />\n"
           "<Object id=\"TideTable\" description=\"A nameless first record.\" />\n"
           "<Object id=\"TideTable\" name=\"Tide table\" isDocument=\"\" />\n"
           "<Other id=\"Lantern\" name=\"Not an object\" isDocument=\"1\" />\n";
}

inline const char* inventoryMenuGui()
{
    return "KaLayout{ name = \"inventoryMenu\", sizeType = Percent, size = {1, 1, 1},\n"
           "  KaButtonLayout{ name = \"quitButton\" }, KaButtonLayout{ name = \"quitBackground\" },\n"
           "  KaButtonLayout{ name = \"mainMenuButton\" }, KaButtonLayout{ name = \"documentsButton\" },\n"
           "  KaButtonLayout{ name = \"inventoryButton\" } }\n";
}

inline const char* cellphoneGui()
{
    return "textAttributs = '<section style=\"left\" />'\n"
           "KaButtonLayout{ name = \"background\", sizeType = Percent, size = {1, 1, 1},\n"
           "  KaLayout{ name = \"cellphone\", sizeType = Percent, size = {0.3, 0.8, 1},\n"
           "    KaSpriteLayout{ name = \"numRepertoire\", sizeType = Percent, size = {1, 0.2, 1} },\n"
           "    KaButtonLayout{ name = \"haut\" }, KaButtonLayout{ name = \"bas\" },\n"
           "    KaButtonLayout{ name = \"appeler\" }, KaButtonLayout{ name = \"fermer\" } } }\n";
}

// The application with a GL context and the game's own inventory, menu
// and phone on small descriptions of the test's content folder. The
// inventory hangs on the front layer, so that its pages are seen.
class InventoryTest : public ApplicationFrameTest {
protected:
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        // Empty splash scripts, so starting the application finds them.
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        // Names for the phone numbers the tests add.
        content.write("texts/en.xml",
            "<value name=\"5550142\" value=\"Harbour master\" />\n"
            "<value name=\"5550113\" value=\"Coastguard\" />\n");
        // Two pages of 3 and 2 slots, five in all, which is the tests' `capacity`.
        content.write("Inventory/Inventory.lua", inventoryGui({ 3, 2 }));
        content.write("Inventory/InventoryObject.lua", inventoryObjectGui());
        content.write("Inventory/Objects/Objects_en.xml", objectsDatabase());
        content.write("InventoryMenu/InventoryMenu.lua", inventoryMenuGui());
        content.write("menus/cellphone.lua", cellphoneGui());
        // Started only after every file is written, so the application reads these descriptions.
        start();
        app()->layoutFront().addChild(&inventory());
        // The fixture's listener, at priority 0, records every hand-over into `handed`.
        inventory().onHandedToScene.add(this, &InventoryTest::onHanded, 0.0f);
    }
    void TearDown() override
    {
        // Unsubscribed before the inventory leaves the front layer and before the application is
        // torn down.
        inventory().onHandedToScene.remove(this, &InventoryTest::onHanded, 0.0f);
        app()->layoutFront().removeChild(&inventory());
        ApplicationFrameTest::TearDown();
    }

    Application* app() { return application.get(); }
    Inventory& inventory() { return app()->game().inventory(); }
    InventoryMenu& menu() { return app()->game().inventoryMenu(); }

    void loadInventory()
    {
        // Output printed during the load is appended to `log`, where tests look for
        // "[Inventory::Load]".
        KaCaptureStdout console;
        inventory().load();
        log += console.text();
    }
    bool onHanded(const KaString& id)
    {
        // Records each handed id in order. Tests clear the list themselves when they need to.
        handed.push_back(id.c_str());
        return false;
    }
    // Moves the shared clock on by that much, sampled on both sides.
    void wait(unsigned long long milliseconds)
    {
        // Timers are updated before the clock moves and again after it, so they see exactly
        // `milliseconds` pass.
        KaTimer::updateAll();
        advance(milliseconds);
        KaTimer::updateAll();
    }
    KaLayout* slot(int page, int index)
    {
        // Builds names such as "page1Slot0" and looks them up in the inventory's own GUI.
        return inventory().gui().layout(KaString("page") + KaString(page) + "Slot" + KaString(index));
    }
    // The objects held by one slot.
    // What "Continue" does with the save's inventory: the screen unloaded
    // (nothing held after it), loaded again, and the element read back.
    void reloadFrom(TiXmlNode& save)
    {
        // `save` must hold an "Inventory" element as its first child element.
        inventory().unload();
        EXPECT_TRUE(inventory().objects().isEmpty());
        EXPECT_EQ(inventory().selectedInventoryObject(), nullptr);
        // Releases the objects the unload gave up before the next load creates new ones.
        KaObject::deleteNow();
        loadInventory();
        inventory().loadFromBackup(*save.FirstChildElement("Inventory"));
    }

    std::vector<InventoryObject*> heldBy(KaLayout* layout)
    {
        std::vector<InventoryObject*> held;
        for (unsigned long k = 0; k < layout->childCount(); ++k) {
            // Only `InventoryObject` children count, so other children of the slot are skipped.
            if (InventoryObject* object = dynamic_cast<InventoryObject*>(layout->child(k)))
                held.push_back(object);
        }
        return held;
    }
    InventoryObject* object(const char* id)
    {
        // Returns the first held object with that id, or null when none is held.
        for (InventoryObject* candidate : inventory().objects()) {
            if (candidate->id() == id)
                return candidate;
        }
        return nullptr;
    }
    bool enabled(KaLuaGUI& gui, const char* button)
    {
        // Any state other than `Disabled` counts as enabled. The button must exist in that GUI.
        return gui.buttonLayout(button)->state() != KaButtonLayout::Disabled;
    }

    // Ids handed to the scene, in the order they were handed.
    std::vector<std::string> handed;
};

#endif
