/*
 * Keeps the carried objects in an array, newest first, and mirrors that array onto the GUI's slot
 * layouts, which are found by name ("page<i>" and "page<i>Slot<j>") up to the first missing one.
 * Inserting an object re-places every object and rebuilds one hidden label per object. Selecting
 * an object updates the selection frame, the text, the "lire" button, the game's current sprite
 * and the in-game "selectedObject" sprite. load must run before anything else, because the slots,
 * the buttons and the XML objects database that supplies names and descriptions all come from it.
 * A save writes the objects oldest first into page and slot elements, and a load inserts them back
 * one by one at the front.
 */
#include "game/inventory/Inventory.h"

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/gui/KaTextLayout.h"
#include "engine/scene/KaModelAnimation.h"
#include "game/application/Application.h"
#include "game/characters/Character.h"
#include "game/inventory/Cellphone.h"
#include "game/inventory/InventoryObject.h"

namespace {

// Every use goes through the application singleton, so the application and its game must exist
// before any method below that calls this.
Game& game() { return application.get()->game(); }

// Two selections closer than this take the object in hand.
const double doubleClickMicroseconds = 300000.0;

// Page names use the index with no padding: page 0 is "page0" and page 12 is "page12".
KaString pageName(unsigned long page)
{
    KaString name;
    name.format("page%lu", page);
    return name;
}

}

Inventory::Inventory()
    : mSelectedObject(nullptr)
    , mCellphone(nullptr)
{
}

Inventory::~Inventory()
{
    // Nothing is being clicked any more: each object leaves its slot as it
    // goes, while the slots still exist.
    for (InventoryObject* object : mObjects)
        delete object;
    if (KaLayout* labels = mGui.layout("textObject")) {
        while (labels->childCount() > 0)
            delete labels->child(labels->childCount() - 1);
    }
    delete mCellphone;
}

// Null for a missing name; that null is what ends the page loops in slots and saveToBackup.
KaLayout* Inventory::page(unsigned long index) const { return mGui.layout(pageName(index)); }

// Slot numbering starts again at 0 on each page, so page 1, slot 3 is "page1Slot3".
KaLayout* Inventory::slot(unsigned long page, unsigned long index) const
{
    KaString name;
    name.format("page%luSlot%lu", page, index);
    return mGui.layout(name);
}

// The scan stops at the first missing page or slot, so a gap in the numbering hides everything
// after it. For example, two pages of four slots give eight layouts, with page 0's slots first.
KaArray<KaLayout*> Inventory::slots() const
{
    KaArray<KaLayout*> all;
    for (unsigned long i = 0; page(i); ++i) {
        for (unsigned long j = 0; KaLayout* layout = slot(i, j); ++j)
            all.pushBack(layout);
    }
    return all;
}

// Only the children of slot layouts are searched, so an object kept in the array without a slot
// cannot be found by removeObject or by selectedObject(id).
InventoryObject* Inventory::slottedObject(const KaString& id) const
{
    for (KaLayout* layout : slots()) {
        for (unsigned long k = 0; k < layout->childCount(); ++k) {
            // Slots may also hold children of other types; those are skipped.
            InventoryObject* object = dynamic_cast<InventoryObject*>(layout->child(k));
            if (object && object->id() == id)
                return object;
        }
    }
    return nullptr;
}

// A missing layout is ignored, so the description may leave out any of the named parts.
void Inventory::showLayout(const char* name, bool visible)
{
    if (KaLayout* layout = mGui.layout(name))
        layout->setVisible(visible);
}

void Inventory::load()
{
    setName("inventory");
    setSizeType(Percent);
    // Fills the parent in both directions, in percent, and keeps the depth it already had.
    setSize(KaVector3f32(1.0f, 1.0f, userSize().z));

    // A second load without an unload starts from an empty inventory too.
    releaseObjects();
    // Every layout and button lookup below uses names that this description defines.
    mGui.load("Inventory/Inventory.lua");
    // The description's root becomes this layout's child, so setVisible on the inventory also
    // shows or hides it.
    if (KaLayout* root = mGui.layout("inventory"))
        addChild(root);

    // A handler is connected only when the description defines its button.
    if (KaButtonLayout* button = mGui.buttonLayout("cellphone"))
        button->onMouseClickValidated.add(this, &Inventory::onVisibleCellphone, 0.0f);
    if (KaButtonLayout* button = mGui.buttonLayout("prendre"))
        button->onMouseClickValidated.add(this, &Inventory::onTakeObjectSelected, 0.0f);
    if (KaButtonLayout* button = mGui.buttonLayout("lire"))
        button->onMouseClickValidated.add(this, &Inventory::onZoomed, 0.0f);
    if (KaButtonLayout* button = mGui.buttonLayout("quitButton")) {
        button->setVisible(true);
        button->onMouseClickValidated.add(this, &Inventory::onQuitButton, 0.0f);
    }
    if (KaButtonLayout* button = mGui.buttonLayout("quitBackground"))
        button->onMouseClickValidated.add(this, &Inventory::onQuitButton, 0.0f);
    showLayout("prendre", false);
    if (KaButtonLayout* button = mGui.buttonLayout("mainMenuButton")) {
        button->setVisible(true);
        button->onMouseClickValidated.add(this, &Inventory::onMainMenuButton, 0.0f);
    }

    // No selection after a load, so the next enter reselects nothing.
    mSelectedObject = nullptr;
    loadCellphone();

    // Language fallback: with language "fr", Objects_fr.xml is tried first, then Objects.xml, then
    // Objects_en.xml, which is used even when it is missing as well.
    KaPath file("Inventory/Objects/Objects_" + core.get()->language() + ".xml");
    if (!KaBaseFile::fileExist(file)) {
        file = "Inventory/Objects/Objects.xml";
        if (!KaBaseFile::fileExist(file))
            file = "Inventory/Objects/Objects_en.xml";
    }
    mObjectsDatabase.Clear();
    // A failed parse leaves the database empty rather than half filled, so every name and
    // description lookup then returns an empty string.
    if (!KaXMLLoad(KaBaseFile::getRealPath(file, KaPath()), mObjectsDatabase, "[Inventory::Load]"))
        mObjectsDatabase.Clear();
    KaXMLFreeBuffer();

    // Without its database the screen still starts hidden: objects then
    // have no names, but the game stays playable.
    showLayout("selectionSprite", false);
    showLayout("prendre", false);
    // "lire" stays disabled until a document is selected.
    if (KaButtonLayout* read = mGui.buttonLayout("lire"))
        read->setEnable(false);
    setVisible(false);
}

void Inventory::unload()
{
    // The objects go first, and the labels are then rebuilt from the empty array, which only
    // clears them, before the GUI itself is unloaded.
    releaseObjects();
    rebuildLabels();
    mGui.unload();
}

void Inventory::enter()
{
    setVisible(true);
    if (Character* player = game().scene3D().player()) {
        // A walk cut short here still ends as a walk: a script waiting for
        // its end hears of it instead of waiting for ever.
        if (player->isRunning() && player->curve())
            player->endMove();
        // The player is stopped where it stands and given its walk animation again.
        player->stop();
        player->setAnimation(KaString(player->settings().walk.animationFileName.c_str()), true, false, false, -1, 9999);
    }
    // All labels stay hidden until a selection shows its own label.
    showLayout("textObject", false);
    // The help layout is shown only on the game's first entry; that entry clears the flag, so
    // every later entry hides the help.
    if (!game().firstInInventory())
        showLayout("Aide", false);
    else
        game().setFirstInInventory(false);
    // Selecting again refreshes the frame, the text and both sprites, which may have changed while
    // the screen was closed.
    if (mSelectedObject)
        selectedObject(mSelectedObject);
}

void Inventory::leave()
{
    setVisible(false);
    // The selection is handed to the scene only when the game is not being left. The selection
    // itself is kept for the next enter.
    if (mSelectedObject && !game().left())
        raiseSelectedObject(mSelectedObject->id());
}

void Inventory::raiseSelectedObject(const KaString& id)
{
    // A copy: a handler may drop the selection, and the id with it.
    const KaString handed(id);
    // Listeners hear of the id before the game passes it on to the scene.
    onHandedToScene.call(handed);
    game().raiseSelectedObject(handed);
}

bool Inventory::addObject(const KaString& id)
{
    // The object is loaded before the capacity check, so a refused object has already been loaded
    // when it is deleted.
    InventoryObject* object = new InventoryObject;
    object->load(id);
    if (addObject(*object))
        return true;
    delete object;
    return false;
}

bool Inventory::addObject(InventoryObject& object)
{
    // Full: the new object would push the oldest one out of every slot.
    if (mObjects.size() >= slots().size())
        return false;
    insertObject(object);
    return true;
}

void Inventory::insertObject(InventoryObject& object)
{
    // The newest object goes to index 0, which moves every other object one slot later.
    mObjects.pushFront(&object);
    // The selection handler is connected once for each insertion and removed again in
    // releaseObject.
    object.onSelected().add(this, &Inventory::onObjectSelected, 0.0f);
    layOutObjects();
    rebuildLabels();
}

void Inventory::layOutObjects()
{
    const KaArray<KaLayout*> all = slots();
    for (KaLayout* layout : all) {
        // The loop walks backwards, so removing a child does not shift the children it has still
        // to visit.
        for (unsigned long k = layout->childCount(); k-- > 0;) {
            if (InventoryObject* object = dynamic_cast<InventoryObject*>(layout->child(k)))
                layout->removeChild(object);
        }
    }
    // Objects beyond the slot count stay only in the array. For example, ten objects and eight
    // slots leave indices 8 and 9, the two oldest, without a slot.
    for (unsigned long k = 0; k < mObjects.size() && k < all.size(); ++k)
        all[k]->addChild(mObjects[k]);
}

void Inventory::rebuildLabels()
{
    KaLayout* parent = mGui.layout("textObject");
    if (!parent)
        return;
    // The labels are ours, not the GUI's.
    while (parent->childCount() > 0) {
        KaI3DObject2* label = parent->child(parent->childCount() - 1);
        parent->removeChild(label);
        // Labels go through deleteLater, like released objects, so one still in use during this
        // frame is not freed in the middle of it.
        if (KaObject* object = dynamic_cast<KaObject*>(label))
            object->deleteLater();
    }
    // Each label is the "textAttributs" markup followed by the object's name. It is named by the
    // object's id so that selection can find it, and duplicate ids give duplicate labels that are
    // shown together.
    const KaString markup = mGui.value("textAttributs").toString();
    for (InventoryObject* object : mObjects) {
        KaTextLayout* label = new KaTextLayout;
        label->setSizeType(Percent);
        label->setPosition(KaVector3f32(0.5f, 0.5f, 0.0f));
        label->setSize(KaVector3f32(1.0f, 1.0f, 0.0f));
        label->setText(markup + objectName(object->id()));
        label->setName(object->id());
        label->setVisible(false);
        parent->addChild(label);
    }
}

void Inventory::removeObject(const KaString& id)
{
    InventoryObject* object = slottedObject(id);
    if (!object)
        return;
    // The selection is dropped first, which clears the frame, the text and the sprites before the
    // object goes.
    if (object == mSelectedObject)
        selectedObject(static_cast<InventoryObject*>(nullptr));
    mObjects.remove(object);
    releaseObject(object);
    layOutObjects();
}

void Inventory::removeSelectedObject()
{
    if (!mSelectedObject)
        return;
    // The id is copied because removing the object releases the object that holds it.
    removeObject(KaString(mSelectedObject->id()));
    selectedObject(static_cast<InventoryObject*>(nullptr));
}

void Inventory::releaseObject(InventoryObject* object)
{
    // The handler is disconnected first, so a released object can no longer reach this inventory.
    object->onSelected().remove(this, &Inventory::onObjectSelected, 0.0f);
    // The object is detached from its slot, or from any other parent, before it is unloaded.
    if (KaI3DObject2* holder = object->parent())
        holder->removeChild(object);
    object->unload();
    // The object may be the very one whose click is being handled (a script
    // taking it away on "OnSelectedObject"): it goes at the end of the frame.
    object->deleteLater();
}

void Inventory::releaseObjects()
{
    if (mSelectedObject) {
        mSelectedObject = nullptr;
        // The in-hand sprite is unloaded only when there was a selection.
        if (KaSpriteLayout* sprite = game().inGameGui().spriteLayout("selectedObject"))
            sprite->unload();
    }
    for (InventoryObject* object : mObjects)
        releaseObject(object);
    // The array is cleared only after the loop above has released every object it holds.
    mObjects.clear();
}

void Inventory::selectedObject(InventoryObject* object)
{
    Game& owner = game();
    // The current sprite is reset and both "prendre" and the labels are hidden first, so a null
    // selection ends with everything cleared.
    owner.setCurrentObjectSprite(KaPath());
    showLayout("prendre", false);
    showLayout("textObject", false);
    mSelectedObject = object;

    KaITextLayout* text = mGui.textLayout("text");
    KaSpriteLayout* frame = mGui.spriteLayout("selectionSprite");
    KaSpriteLayout* inHand = owner.inGameGui().spriteLayout("selectedObject");
    if (!object) {
        if (frame)
            frame->setVisible(false);
        if (text)
            text->setText(KaString());
        if (inHand)
            inHand->unload();
        return;
    }

    const KaString id = object->id();
    if (frame) {
        // The frame follows the object's visibility and moves to its slot's x and y, keeping its
        // own depth.
        frame->setVisible(object->worldVisible());
        if (KaILayout* holder = dynamic_cast<KaILayout*>(object->parent())) {
            const KaVector3f32 at = holder->userPosition();
            frame->setPosition(KaVector3f32(at.x, at.y, frame->userPosition().z));
        }
    }
    // Fixed markup, then the name, a line break and the description; an id missing from the
    // database leaves only the markup and the break.
    if (text)
        text->setText("<section style=\"center\" /><color r=\"200\" g=\"200\" b=\"200\"/>"
                      "<font file=\"Common/Fonts/Colaborate-Regular.otf\" size=\"17\" />"
            + objectName(id) + "<br/>" + objectDescription(id));
    if (KaButtonLayout* read = mGui.buttonLayout("lire")) {
        read->setEnable(false);
        // Only objects the database marks as documents enable "lire".
        if (isDocument(id)) {
            read->setEnable(true);
            KaPrintf("Document\n");
        }
    }
    owner.setCurrentObjectSprite(object->spritePath());
    // Only labels named by the id are shown, along with their parent layout, which enter had
    // hidden.
    if (KaLayout* labels = mGui.layout("textObject")) {
        for (unsigned long k = 0; k < labels->childCount(); ++k) {
            KaI3DObject2* label = labels->child(k);
            if (label->name() == id) {
                labels->setVisible(true);
                label->setVisible(true);
            } else {
                label->setVisible(false);
            }
        }
    }
    if (inHand)
        inHand->load(object->spritePath());
}

void Inventory::selectedObject(const KaString& id)
{
    // An unknown or unslotted id leaves the selection unchanged.
    if (InventoryObject* object = slottedObject(id))
        selectedObject(object);
}

// Empty when nothing is selected.
KaString Inventory::selectedObject() { return mSelectedObject ? mSelectedObject->id() : KaString(); }

unsigned long Inventory::objectCount(const KaString& id)
{
    // Returns 1 at the first match, so duplicate ids still count as 1. Unlike slottedObject, this
    // also sees objects that have no slot.
    for (InventoryObject* object : mObjects) {
        if (object->id() == id)
            return 1;
    }
    return 0;
}

KaString Inventory::databaseAttribute(const KaString& id, const char* attribute) const
{
    // Entries without the requested attribute are skipped, so a later entry with the same id that
    // does have it can still answer.
    for (const TiXmlElement* element = mObjectsDatabase.FirstChildElement("Object"); element;
         element = element->NextSiblingElement("Object")) {
        const char* key = element->Attribute("id");
        const char* value = element->Attribute(attribute);
        if (key && value && id == key)
            return KaString(value);
    }
    return KaString();
}

KaString Inventory::objectName(const KaString& id) { return databaseAttribute(id, "name"); }

KaString Inventory::objectDescription(const KaString& id) { return databaseAttribute(id, "description"); }

bool Inventory::isDocument(const KaString& id)
{
    // Unlike the name lookup, this comparison ignores case, so id "Letter" matches an entry
    // "LETTER". Only the presence of "isDocument" counts, whatever its value.
    const KaString wanted = id.toUpperCase();
    for (const TiXmlElement* element = mObjectsDatabase.FirstChildElement("Object"); element;
         element = element->NextSiblingElement("Object")) {
        const char* key = element->Attribute("id");
        if (key && element->Attribute("isDocument") && KaString(key).toUpperCase() == wanted)
            return true;
    }
    return false;
}

void Inventory::saveToBackup(TiXmlNode& parent)
{
    // The reader puts each object it reads in front of the others: written
    // oldest first, they come back in the order the player left them. The
    // objects held without a slot (a save from a larger screen) share the
    // first slot with the oldest placed one, so that none is lost.
    const unsigned long slotCount = slots().size();
    // Example: ten objects and eight slots give a surplus of 2. The first slot writes indices 9, 8
    // and 7, and the seven other slots write 6 down to 0.
    const unsigned long count = mObjects.size();
    const unsigned long surplus = count > slotCount ? count - slotCount : 0;
    unsigned long next = count; // objects left to write, newest first
    TiXmlElement* inventory = new TiXmlElement("Inventory");
    for (unsigned long i = 0; page(i); ++i) {
        TiXmlElement* pageElement = new TiXmlElement("Page");
        for (unsigned long j = 0; slot(i, j); ++j) {
            TiXmlElement* slotElement = new TiXmlElement("Slot");
            const bool first = i == 0 && j == 0;
            // The first slot takes surplus + 1 objects and every other slot takes one. With fewer
            // objects than slots, the later slots are written empty.
            for (unsigned long k = first ? surplus + 1 : 1; k > 0 && next > 0; --k)
                mObjects[--next]->saveToBackup(*slotElement);
            // Empty slots are written too, so the page and slot structure always matches the
            // screen.
            pageElement->LinkEndChild(slotElement);
        }
        inventory->LinkEndChild(pageElement);
    }
    parent.LinkEndChild(inventory);
}

void Inventory::loadFromBackup(TiXmlNode& inventoryElement)
{
    // Pages and slots serve only as containers here. Objects already held are kept, and each
    // object read is inserted without the capacity check of addObject.
    for (TiXmlElement* pageElement = inventoryElement.FirstChildElement("Page"); pageElement;
         pageElement = pageElement->NextSiblingElement("Page")) {
        for (TiXmlElement* slotElement = pageElement->FirstChildElement("Slot"); slotElement;
             slotElement = slotElement->NextSiblingElement("Slot")) {
            for (TiXmlElement* objectElement = slotElement->FirstChildElement("Object"); objectElement;
                 objectElement = objectElement->NextSiblingElement("Object")) {
                InventoryObject* object = new InventoryObject;
                object->loadFromBackup(*objectElement);
                // More objects than this screen has slots: the oldest wait
                // in the array without a slot until one frees up.
                insertObject(*object);
            }
        }
    }
}

void Inventory::pauseAnims() { setCharactersPaused(true); }

void Inventory::unPauseAnims() { setCharactersPaused(false); }

void Inventory::setCharactersPaused(bool paused)
{
    InGameScene& scene = game().scene3D();
    KaArray<Character*> characters;
    // The player comes first, then the scene's characters.
    if (scene.player())
        characters.pushBack(scene.player());
    for (Character* character : scene.characters())
        characters.pushBack(character);
    for (Character* character : characters) {
        // A character without a model is paused or resumed on its own, with no model animation to
        // match.
        KaAnimation* model = character->model() ? character->model()->anim().get() : nullptr;
        if (paused) {
            character->pause();
            if (model)
                model->pause();
        } else {
            character->play();
            if (model)
                model->play();
        }
    }
}

void Inventory::loadCellphone()
{
    // One phone for the inventory's whole life: the game keeps its
    // connection to the phone's calls across games.
    if (!mCellphone)
        mCellphone = new Cellphone;
    // The phone is reloaded on every inventory load, whether it was just created or not.
    mCellphone->load();
}

bool Inventory::onVisibleCellphone()
{
    // Opens the phone, then closes the inventory menu and this screen; leaving here can hand the
    // selection to the scene as any other exit does.
    if (mCellphone)
        mCellphone->enter();
    game().inventoryMenu().leave();
    leave();
    return false;
}

bool Inventory::onTakeObjectSelected()
{
    // Only closes the inventory menu; the current selection is kept.
    game().inventoryMenu().leave();
    return false;
}

bool Inventory::onZoomed()
{
    // Does nothing when nothing is selected.
    if (mSelectedObject)
        game().documentsBrowser().showDocument(mSelectedObject->id(), 0);
    return false;
}

bool Inventory::onQuitButton()
{
    game().inventoryMenu().leave();
    return true;
}

bool Inventory::onMainMenuButton()
{
    // The application leaves the game at the end of the frame, out of this
    // button's click.
    Application* app = application.get();
    // The fade is captured before the request and played after it.
    app->captureFade();
    game().setRequestMainMenu(true);
    app->fade();
    return true;
}

bool Inventory::onObjectSelected(InventoryObject& object)
{
    // Selection happens on every click; only the timing check below decides whether the menu also
    // closes.
    selectedObject(&object);
    KaPrintf("OnObjectSelected\n");
    // The first selection starts the timer. A later selection while it runs closes the menu when
    // fewer than doubleClickMicroseconds have passed since it started; for example, 250000 µs
    // closes it and 400000 µs does not.
    if (!mDoubleClickTimer.isRunning()) {
        mDoubleClickTimer.start();
    } else if (mDoubleClickTimer.timeElapsed() < doubleClickMicroseconds) {
        game().inventoryMenu().leave();
    }
    return false;
}
