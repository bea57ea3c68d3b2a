/*
 * Tests the game's inventory screen on small descriptions that the fixture writes: the order
 * objects keep through a save and reload, objects beyond the slot count, object icons and their
 * save elements, lookups in the objects database, what a selection shows, double clicks that hand
 * an object to the scene, the menu buttons, the help shown on first entry, and unloading. Each
 * test loads the inventory through the fixture, whose first page has three slots and whose second,
 * hidden page has two. Ids handed to the scene pile up in the fixture's `handed`. The last block
 * runs only when `KA_RESOURCES_DIR` is defined, and it checks the sample game's own files.
 */
#include "tests/game/inventory/InventoryTestFixture.h"

#include <algorithm>
#include <random>

#include <tinyxml.h>

#include "engine/core/KaBaseFile.h"
#include "engine/gui/KaITextLayout.h"

namespace {

// Matches the fixture's slots, 3 on page 0 plus 2 on page 1. The model test uses it to predict
// when `addObject` must refuse.
const int capacity = 5;

}

// Every page and slot is written, empty ones included, the objects oldest
// first, so that the reader, which puts each object in front, brings back
// the order the player saw: the newest in the first slot. A save written
// newest first (as saves were before) still loads, in its reverse order.
TEST_F(InventoryTest, ASaveWritesOldestFirstAndAReloadKeepsTheOrder)
{
    loadInventory();
    ASSERT_TRUE(inventory().addObject("Rope"));
    ASSERT_TRUE(inventory().addObject("Gull"));
    // A fatal assertion in this lambda only returns from the lambda, so a wrong size skips the
    // slot checks and the test carries on.
    const auto expectFirstTwo = [&](const char* first, const char* second) {
        ASSERT_EQ(inventory().objects().size(), 2ul);
        EXPECT_EQ(heldBy(slot(0, 0)), std::vector<InventoryObject*> { object(first) });
        EXPECT_EQ(heldBy(slot(0, 1)), std::vector<InventoryObject*> { object(second) });
    };
    // "Rope" went in first, so "Gull", the newest, is at the front of the array and in slot (0,
    // 0).
    expectFirstTwo("Gull", "Rope");

    TiXmlDocument save;
    inventory().saveToBackup(save);
    TiXmlPrinter printer;
    // Stream printing leaves out indents and newlines, so the whole document can be compared as
    // one string.
    printer.SetStreamPrinting();
    save.Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()),
        "<Inventory><Page><Slot><Object id=\"Rope\" /></Slot><Slot><Object id=\"Gull\" /></Slot><Slot />"
        "</Page><Page><Slot /><Slot /></Page></Inventory>");

    // The same two objects, written newest first, with the same empty slots.
    TiXmlDocument stored;
    stored.Parse("<Inventory><Page><Slot><Object id=\"Gull\" /></Slot><Slot><Object id=\"Rope\" /></Slot><Slot />"
                 "</Page><Page><Slot /><Slot /></Page></Inventory>");
    // The reader puts each object in front. The oldest-first save therefore comes back as "Gull",
    // "Rope", and the newest-first one comes back reversed.
    for (TiXmlDocument* document : { &save, &stored }) {
        SCOPED_TRACE(document == &save ? "written now" : "written newest first");
        reloadFrom(*document);
        if (document == &save)
            expectFirstTwo("Gull", "Rope");
        else
            expectFirstTwo("Rope", "Gull");
    }
}

// A save from a screen with more slots than this one: every object is kept,
// the oldest in the array without a slot; a removal makes room for one of
// them, and a save and reload brings them all back in their order.
TEST_F(InventoryTest, ASaveWithMoreObjectsThanSlotsKeepsTheSurplus)
{
    loadInventory();
    // Seven objects for five slots. Two of them must be held without a slot.
    const std::vector<std::string> ids { "O1", "O2", "O3", "O4", "O5", "O6", "O7" }; // oldest first
    std::string text = "<Inventory><Page>";
    for (const std::string& id : ids)
        text += "<Slot><Object id=\"" + id + "\" /></Slot>";
    text += "</Page></Inventory>";
    TiXmlDocument stored;
    stored.Parse(text.c_str());
    // Read straight into the freshly loaded, empty inventory, without the unload that `reloadFrom`
    // does.
    inventory().loadFromBackup(*stored.FirstChildElement("Inventory"));

    auto expectOrder = [&](const std::vector<std::string>& newestFirst) {
        const KaArray<InventoryObject*>& objects = inventory().objects();
        ASSERT_EQ(objects.size(), newestFirst.size());
        // The slots in fill order: the three on page 0, then the two on page 1.
        const std::vector<KaLayout*> slots { slot(0, 0), slot(0, 1), slot(0, 2), slot(1, 0), slot(1, 1) };
        for (size_t k = 0; k < newestFirst.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(std::string(objects[k]->id().c_str()), newestFirst[k]);
            if (k < slots.size())
                EXPECT_EQ(heldBy(slots[k]), std::vector<InventoryObject*> { objects[k] });
            else
                EXPECT_EQ(objects[k]->parent(), nullptr) << "kept without a slot";
            // Each id is counted once, whether or not its object has a slot.
            EXPECT_EQ(inventory().objectCount(newestFirst[k].c_str()), 1ul);
        }
    };
    // "O7", read last, ends up in front. "O2" and "O1" are the two without a slot.
    expectOrder({ "O7", "O6", "O5", "O4", "O3", "O2", "O1" });
    // Refused because seven objects are already held, which is more than the five slots.
    EXPECT_FALSE(inventory().addObject("New")) << "still full";

    // Removing "O6" shifts the objects behind it forward: "O2" takes the last slot, (1, 1), and
    // only "O1" stays without one.
    inventory().removeObject("O6");
    // Runs the deferred deletions, so the removed object is really released before the order is
    // checked.
    KaObject::deleteNow();
    expectOrder({ "O7", "O5", "O4", "O3", "O2", "O1" });

    TiXmlDocument save;
    inventory().saveToBackup(save);
    reloadFrom(save);
    expectOrder({ "O7", "O5", "O4", "O3", "O2", "O1" });
    // Unloads and runs the deferred deletions before teardown, so the slotless objects are
    // released while the application still exists.
    inventory().unload();
    KaObject::deleteNow();
}

TEST_F(InventoryTest, ObjectShowsTheIconOfItsIdentifier)
{
    InventoryObject object;
    object.load("BrassKey");
    // The icon path is built from the identifier: "Inventory/Objects/" + id + ".png".
    EXPECT_EQ(object.spritePath(), KaString("Inventory/Objects/BrassKey.png"));
    // The button comes from the fixture's `InventoryObject.lua` description and hangs directly
    // under the object.
    KaButtonLayout* button = object.gui().buttonLayout("object");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent(), &object);
    // Two quick clicks must both reach the inventory's double-click test.
    EXPECT_FALSE(button->doubleValidationProtectionEnabled());

    TiXmlElement slotElement("Slot");
    // Writing into a "Slot" element adds an "Object" child whose "id" attribute holds the
    // identifier.
    object.saveToBackup(slotElement);
    ASSERT_NE(slotElement.FirstChildElement("Object"), nullptr);
    EXPECT_STREQ(slotElement.FirstChildElement("Object")->Attribute("id"), "BrassKey");
}

TEST_F(InventoryTest, DeletedObjectLeavesItsSlot)
{
    KaLayout holder;
    // The object is on the heap so that `delete` can run its destructor while it is still a child
    // of `holder`.
    InventoryObject* object = new InventoryObject;
    object->load("Gull");
    holder.addChild(object);
    // Deleting the object must detach it from its parent; otherwise `holder` would keep a dangling
    // child.
    delete object;
    EXPECT_EQ(holder.childCount(), 0ul);
}

// Random adds, removals, selections and save-and-reload round trips against
// a plain list: after every step the array is the list, object k sits in the
// k-th slot and alone there, a full inventory refuses without a change, and
// the objects released on the way are really gone (the sanitizers watch).
TEST_F(InventoryTest, AgreesWithASimpleModelUnderRandomOperations)
{
    loadInventory();
    // Seven ids for a capacity of five, so adds keep filling the inventory up.
    const std::vector<std::string> pool { "Logbook", "BrassKey", "TideTable", "Lantern", "Rope", "Gull", "Net" };
    std::vector<std::string> model;
    // The model's selected index into `model`, or -1 when nothing is selected.
    int selected = -1;
    // A fixed seed makes the same 600 operations run every time, so a failing step can be
    // reproduced.
    std::mt19937 random(24);

    auto check = [&](int step) {
        SCOPED_TRACE(step);
        const KaArray<InventoryObject*>& objects = inventory().objects();
        // Stops the check at the first mismatch, so later steps report against a consistent state.
        ASSERT_EQ(objects.size(), model.size());
        for (size_t k = 0; k < model.size(); ++k)
            ASSERT_EQ(std::string(objects[k]->id().c_str()), model[k]);
        const std::vector<KaLayout*> slots { slot(0, 0), slot(0, 1), slot(0, 2), slot(1, 0), slot(1, 1) };
        for (size_t k = 0; k < slots.size(); ++k) {
            if (k < model.size())
                ASSERT_EQ(heldBy(slots[k]), std::vector<InventoryObject*> { objects[k] });
            else
                ASSERT_TRUE(heldBy(slots[k]).empty());
        }
        // An empty name and a null object are what no selection must give.
        EXPECT_EQ(std::string(inventory().selectedObject().c_str()), selected < 0 ? "" : model[selected]);
        EXPECT_EQ(inventory().selectedInventoryObject(), selected < 0 ? nullptr : objects[selected]);
        for (const std::string& id : pool) {
            const bool held = std::find(model.begin(), model.end(), id) != model.end();
            ASSERT_EQ(inventory().objectCount(id.c_str()), held ? 1ul : 0ul);
        }
    };

    int fullRefusals = 0;
    for (int step = 0; step < 600; ++step) {
        const std::string id = pool[random() % pool.size()];
        // Six equally likely choices: 0 and 1 add, so adds come twice as often; 2 removes by id; 3
        // selects; 4 removes the selection; anything else saves and reloads.
        switch (random() % 6) {
        case 0:
        case 1: {
            // With `capacity` 5, the sixth add in a row must return false and leave the array as
            // it was.
            const bool fits = model.size() < static_cast<size_t>(capacity);
            ASSERT_EQ(inventory().addObject(id.c_str()), fits) << step;
            if (fits) {
                // A new object goes in front, so a selected object moves one index further back
                // and `selected` follows it.
                model.insert(model.begin(), id);
                if (selected >= 0)
                    ++selected;
            } else {
                ++fullRefusals;
            }
            break;
        }
        case 2: {
            // The id may not be held at all. In that case the model changes nothing, and neither
            // may the inventory.
            inventory().removeObject(id.c_str());
            const auto found = std::find(model.begin(), model.end(), id);
            if (found != model.end()) {
                const int index = static_cast<int>(found - model.begin());
                model.erase(found);
                // Removing the selected object clears the selection. Removing one in front of it
                // shifts its index down by one, for example from 3 to 2.
                if (index == selected)
                    selected = -1;
                else if (index < selected)
                    --selected;
            }
            break;
        }
        case 3: {
            // Selecting an id that is not held leaves the previous selection in place, so
            // `selected` is only updated when the id is found.
            inventory().selectedObject(KaString(id.c_str()));
            const auto found = std::find(model.begin(), model.end(), id);
            if (found != model.end())
                selected = static_cast<int>(found - model.begin());
            break;
        }
        case 4:
            if (selected >= 0) {
                // The first object of that identifier goes, which need not
                // be the selected one when two share it.
                const std::string selectedId = model[selected];
                model.erase(std::find(model.begin(), model.end(), selectedId));
                selected = -1;
            }
            // Called even when nothing is selected, which must then change nothing.
            inventory().removeSelectedObject();
            break;
        default: {
            TiXmlDocument save;
            inventory().saveToBackup(save);
            reloadFrom(save);
            // A reload comes back with no selection, as `reloadFrom` also asserts.
            selected = -1;
            break;
        }
        }
        check(step);
        // Deletions are flushed only every seventh step, so released objects sometimes wait across
        // several operations before they go.
        if (step % 7 == 0)
            KaObject::deleteNow();
    }
    // Makes sure the run reached a full inventory at least once, so the refusal path was really
    // tested.
    EXPECT_GT(fullRefusals, 0);
}

TEST_F(InventoryTest, LooksObjectsUpInItsDatabase)
{
    loadInventory();
    // The ids are checked against the fixture's `objectsDatabase`. A field that is not found must
    // come back as an empty string, and the flag as false.
    const struct {
        const char* id;
        const char* name;
        const char* description;
        bool document;
    } cases[] = {
        // The document flag ignores case and the attribute's value.
        { "logbook", "Logbook", "Ships in and out.", true },
        { "LOGBOOK", "", "", true },
        { "Logbook", "", "", true },
        // The first record that has the attribute answers.
        { "BrassKey", "Brass key", "Pier 4.", false },
        { "TideTable", "Tide table", "A nameless first record.", true },
        // Only top-level "Object" elements count.
        { "Lantern", "", "", false },
        { "Unknown", "", "", false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(inventory().objectName(entry.id), KaString(entry.name));
        EXPECT_EQ(inventory().objectDescription(entry.id), KaString(entry.description));
        EXPECT_EQ(inventory().isDocument(entry.id), entry.document);
    }
}

TEST_F(InventoryTest, StartsHiddenEvenWithoutItsDatabase)
{
    // No database file at all, and a file that breaks off after one valid record.
    const struct {
        const char* label;
        const char* database;
    } cases[] = {
        { "missing", nullptr },
        { "malformed", "<Object id=\"logbook\" name=\"Logbook\" isDocument=\"1\" />\n<Object id=" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        ::unlink(content.file("Inventory/Objects/Objects_en.xml").c_str());
        if (entry.database)
            content.write("Inventory/Objects/Objects_en.xml", entry.database);
        // The log is cleared so that the search below sees only this load's output.
        log.clear();
        loadInventory();
        // A failed read of the database must be reported under the "[Inventory::Load]" tag.
        EXPECT_NE(log.find("[Inventory::Load]"), std::string::npos) << log;
        // The screen must not stay over the game.
        EXPECT_FALSE(inventory().visible());
        EXPECT_FALSE(inventory().gui().layout("selectionSprite")->visible());
        EXPECT_FALSE(enabled(inventory().gui(), "lire"));
        EXPECT_EQ(inventory().objectName("logbook"), KaString());
        EXPECT_FALSE(inventory().isDocument("logbook"));
        // Objects are still carried, without names.
        EXPECT_TRUE(inventory().addObject("logbook"));
        // Unloaded so the next case starts without the object added here.
        inventory().unload();
    }
}

TEST_F(InventoryTest, SelectionFillsTheTextsAndTheReadButton)
{
    loadInventory();
    // "BrassKey" first, then "logbook", so "logbook" sits in slot (0, 0) and "BrassKey" in slot
    // (0, 1). The frame positions below rely on this.
    inventory().addObject("BrassKey");
    inventory().addObject("logbook");
    inventory().setVisible(true);
    KaLuaGUI& gui = inventory().gui();
    KaLayout* frame = gui.layout("selectionSprite");

    // The in-game GUI has no "selectedObject" sprite here: no harm done.
    KaCaptureStdout console;
    inventory().selectedObject(KaString("logbook"));
    EXPECT_NE(console.text().find("Document"), std::string::npos);
    EXPECT_TRUE(enabled(gui, "lire"));
    EXPECT_TRUE(frame->visible());
    // The selection frame is moved to the selected object's slot.
    EXPECT_EQ(frame->userPosition().x, slot(0, 0)->userPosition().x);
    // The markup is XML: an open "<br>" would not parse and lose the description.
    EXPECT_NE(gui.textLayout("text")->text().find("Logbook<br/>Ships in and out."), std::string::npos);
    EXPECT_EQ(console.text().find("Can't parse"), std::string::npos) << console.text();
    // Only the selected object's label shows.
    KaLayout* labels = gui.layout("textObject");
    // `textObject` holds one label per held object, named by its id. Only the selected one is
    // shown.
    ASSERT_EQ(labels->childCount(), 2ul);
    for (unsigned long k = 0; k < labels->childCount(); ++k)
        EXPECT_EQ(labels->child(k)->visible(), labels->child(k)->name() == "logbook");

    inventory().selectedObject(KaString("BrassKey"));
    // "BrassKey" is not a document in the database, so the read button is disabled again.
    EXPECT_FALSE(enabled(gui, "lire"));
    EXPECT_EQ(frame->userPosition().x, slot(0, 1)->userPosition().x);

    // The cast picks the pointer overload. A null pointer clears the selection, the frame and the
    // text.
    inventory().selectedObject(static_cast<InventoryObject*>(nullptr));
    EXPECT_FALSE(frame->visible());
    EXPECT_EQ(gui.textLayout("text")->text(), KaString());
    EXPECT_EQ(inventory().selectedObject(), KaString());
}

TEST_F(InventoryTest, SelectionOnAHiddenPageLeavesTheFrameHidden)
{
    loadInventory();
    // Each add goes in front, so "D", "C" and "B" fill page 0 and "A" falls to page 1, slot 0.
    for (const char* id : { "A", "B", "C", "D" })
        inventory().addObject(id);
    inventory().setVisible(true);
    // "A", the oldest, is on page 1, which is not shown.
    inventory().selectedObject(KaString("A"));
    EXPECT_EQ(object("A")->parent(), slot(1, 0));
    EXPECT_FALSE(inventory().gui().layout("selectionSprite")->visible());
    EXPECT_EQ(inventory().selectedObject(), KaString("A"));
}

TEST_F(InventoryTest, TwoQuickSelectionsOfAnyObjectsCloseTheMenu)
{
    loadInventory();
    inventory().addObject("A");
    inventory().addObject("B");
    InventoryObject* a = object("A");
    InventoryObject* b = object("B");

    // The very first selection only starts the measure.
    a->onButtonDown();
    EXPECT_TRUE(handed.empty());
    // Each gap is measured from the previous click, whichever object got it and whether or not it
    // handed anything. A gap of 299 ms still hands the object, and 301 ms does not, as the 100 and
    // 400 rows also show.
    const struct {
        unsigned long long gap;
        InventoryObject* object;
        std::vector<std::string> handed;
    } steps[] = {
        { 100, b, { "B" } },
        { 400, a, { "B" } },
        { 250, a, { "B", "A" } },
        { 299, b, { "B", "A", "B" } },
        { 301, a, { "B", "A", "B" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.gap);
        // Moves the shared clock on before the click, so the inventory sees exactly this gap.
        wait(step.gap);
        step.object->onButtonDown();
        // Every click selects its object, whether or not it also hands it.
        EXPECT_EQ(inventory().selectedInventoryObject(), step.object);
        EXPECT_EQ(handed, step.handed);
    }
}

TEST_F(InventoryTest, LeavingHandsTheSelectionToTheSceneEvenWhenHidden)
{
    loadInventory();
    // With no selection, leaving hands nothing to the scene.
    inventory().leave();
    EXPECT_TRUE(handed.empty());
    inventory().addObject("Rope");
    inventory().selectedObject(KaString("Rope"));
    // The inventory was never entered, and each leave still hands the selection. Leaving does not
    // clear it, so the second leave hands "Rope" again.
    inventory().leave();
    inventory().leave();
    EXPECT_EQ(handed, (std::vector<std::string> { "Rope", "Rope" }));
}

TEST_F(InventoryTest, ButtonsCloseTheMenuAsManyTimesAsTheyLeave)
{
    loadInventory();
    // The menu is loaded so that `enter` below has its layouts.
    menu().load();
    inventory().addObject("Rope");
    inventory().selectedObject(KaString("Rope"));
    // Each handler is called after the menu is entered again. `raised` is how many times the
    // selection is handed to the scene before both screens are hidden; the phone button hands it
    // twice.
    const struct {
        const char* label;
        bool (Inventory::*handler)();
        bool result;
        size_t raised;
    } cases[] = {
        { "take", &Inventory::onTakeObjectSelected, false, 1 },
        { "phone", &Inventory::onVisibleCellphone, false, 2 },
        { "quit", &Inventory::onQuitButton, true, 1 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        handed.clear();
        menu().enter();
        // Calls the handler through its pointer to member on the fixture's inventory.
        EXPECT_EQ((inventory().*entry.handler)(), entry.result);
        EXPECT_EQ(handed.size(), entry.raised);
        EXPECT_FALSE(inventory().visible());
        EXPECT_FALSE(menu().isVisible());
    }
    Cellphone* phone = inventory().cellphone();
    ASSERT_NE(phone, nullptr);
    // After the phone button, the phone's background is shown.
    EXPECT_TRUE(phone->gui().layout("background")->visible());
}

TEST_F(InventoryTest, MainMenuButtonAsksTheApplicationToLeaveTheGame)
{
    loadInventory();
    EXPECT_TRUE(inventory().onMainMenuButton());
    EXPECT_TRUE(app()->game().requestMainMenu());
    // The request is cleared again, so the game flag does not stay set.
    app()->game().setRequestMainMenu(false);
}

TEST_F(InventoryTest, EnteringShowsHelpOnlyOnTheFirstEntryOfAGame)
{
    loadInventory();
    KaLayout* help = inventory().gui().layout("Aide");
    // The flag marks the game's first entry. `enter` shows the help and clears the flag, so the
    // second `enter` hides it.
    app()->game().setFirstInInventory(true);
    inventory().enter();
    EXPECT_TRUE(inventory().visible());
    EXPECT_TRUE(help->visible());
    EXPECT_FALSE(app()->game().firstInInventory());
    inventory().leave();
    inventory().enter();
    EXPECT_FALSE(help->visible());
}

TEST_F(InventoryTest, UnloadForgetsObjectsAndSelectionAndKeepsOnePhone)
{
    loadInventory();
    Cellphone* phone = inventory().cellphone();
    ASSERT_NE(phone, nullptr);
    // A number the fixture's `texts/en.xml` names. The next load must forget it.
    phone->addNumber("5550142");
    inventory().addObject("Rope");
    inventory().selectedObject(KaString("Rope"));
    inventory().unload();
    EXPECT_TRUE(inventory().objects().isEmpty());
    EXPECT_EQ(inventory().selectedInventoryObject(), nullptr);
    EXPECT_EQ(inventory().selectedObject(), KaString());
    // After the unload there is no selection left, so leaving hands nothing.
    inventory().leave();
    EXPECT_TRUE(handed.empty());
    // Releases the unloaded objects before the next load.
    KaObject::deleteNow();

    // The next game: the same phone, which starts without numbers.
    loadInventory();
    // The phone object survives the unload and is reused, but it starts over without numbers.
    EXPECT_EQ(inventory().cellphone(), phone);
    EXPECT_TRUE(phone->numbers().isEmpty());
    EXPECT_NE(phone->gui().layout("background"), nullptr);
    EXPECT_TRUE(inventory().objects().isEmpty());
}

TEST_F(InventoryTest, RemovingTheObjectInHandDuringItsOwnClickIsSafe)
{
    loadInventory();
    inventory().addObject("Rope");
    inventory().addObject("Gull");
    // A listener that removes the handed object while that object's own button click is still
    // running.
    struct Taker {
        Inventory* inventory;
        bool take(const KaString& id)
        {
            inventory->removeObject(id);
            return false;
        }
    } taker { &inventory() };
    // Added next to the fixture's listener, so both hear the hand-over.
    inventory().onHandedToScene.add(&taker, &Taker::take, -1.0f);
    InventoryObject* rope = object("Rope");
    rope->onButtonDown();
    // 50 ms is well under the double-click gap, so the second click hands "Rope".
    wait(50);
    // The double click hands "Rope" to a scene that takes it away while its
    // button is still being handled.
    rope->onButtonDown();
    // Removed before the checks, because the listener lives on this test's stack.
    inventory().onHandedToScene.remove(&taker, &Taker::take, -1.0f);
    EXPECT_EQ(inventory().objects().size(), 1ul);
    EXPECT_EQ(heldBy(slot(0, 0)), std::vector<InventoryObject*> { object("Gull") });
    // The removed "Rope" is released only once its click has returned.
    KaObject::deleteNow();
}

#ifdef KA_RESOURCES_DIR

// The sample game's inventory, menu and phone as the build lays them out.
class SampleInventoryTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        // Relative paths then resolve against the sample game's resource folder, not the test's
        // content folder.
        ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    }
};

TEST_F(SampleInventoryTest, DescriptionsProvideEveryNameTheScreensUse)
{
    loadInventory();
    // The sample database must load without any "[Inventory::Load]" report.
    EXPECT_EQ(log.find("[Inventory::Load]"), std::string::npos) << log;
    KaLuaGUI& gui = inventory().gui();
    for (const char* name : { "inventory", "page0", "page0Slot0", "selectionSprite", "text", "textObject", "prendre",
             "lire", "cellphone", "quitButton", "quitBackground", "mainMenuButton", "Aide" })
        EXPECT_NE(gui.layout(name), nullptr) << name;
    EXPECT_NE(gui.textLayout("text"), nullptr);
    EXPECT_NE(gui.spriteLayout("selectionSprite"), nullptr);

    menu().load();
    for (const char* name :
        { "inventoryMenu", "quitButton", "quitBackground", "mainMenuButton", "documentsButton", "inventoryButton" })
        EXPECT_NE(menu().gui().layout(name), nullptr) << name;

    KaLuaGUI& phone = inventory().cellphone()->gui();
    for (const char* name : { "background", "numRepertoire", "haut", "bas", "appeler", "fermer", "cellphone" })
        EXPECT_NE(phone.layout(name), nullptr) << name;
    EXPECT_NE(phone.buttonLayout("background"), nullptr);
    EXPECT_NE(phone.spriteLayout("numRepertoire"), nullptr);
}

TEST_F(SampleInventoryTest, ObjectsOfTheHarbourOfficeHaveNamesIconsAndDocuments)
{
    loadInventory();
    const struct {
        const char* id;
        bool document;
    } objects[] = { { "Logbook", true }, { "BrassKey", false }, { "TideTable", true }, { "Lantern", false } };
    for (const auto& entry : objects) {
        SCOPED_TRACE(entry.id);
        EXPECT_GT(inventory().objectName(entry.id).length(), 0ul);
        EXPECT_GT(inventory().objectDescription(entry.id).length(), 0ul);
        EXPECT_EQ(inventory().isDocument(entry.id), entry.document);
        InventoryObject icon;
        icon.load(entry.id);
        // Each object's icon, built from its id, must exist among the sample files.
        EXPECT_TRUE(KaBaseFile::fileExist(icon.spritePath()));
        EXPECT_TRUE(inventory().addObject(entry.id));
    }
    // Files the sample game needs that no id here leads to.
    EXPECT_TRUE(KaBaseFile::fileExist("Inventory/Objects/VPapierCrayon.png"));
    EXPECT_TRUE(KaBaseFile::fileExist("Inventory/Objects/Objects_fr.xml"));
}

#endif
