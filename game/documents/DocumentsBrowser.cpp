/*
 * Keeps the documents the player has collected as icons in the slot layouts ("page<i>Slot<j>") of
 * a Lua GUI, turns between its pages, and shows one document zoomed, a picture file per page. The
 * GUI's layout tree is the only record of what is held: slots(), documents(), pageCount() and the
 * backup all walk "page<i>" layouts and their slots until a name is missing, so load() must come
 * before anything that adds, counts or saves. A click on the zoomed view starts a timer whose
 * alarm or a second click decides between turning the page and closing. A close goes out through
 * onDocumentClosed and then to the game, and so does a button of a page's own GUI.
 */
#include "game/documents/DocumentsBrowser.h"

#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaScrollingLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "game/application/Application.h"
#include "game/documents/Document.h"

namespace {

const char* const kGuiPath = "DocumentsBrowser/DocumentsBrowser.lua";
const char* const kDatabasePath = "DocumentsBrowser/Documents/Documents.xml";
// Holds the localised databases ("Documents_<language>.xml") and each page's optional GUI script
// "<stem>.lua".
const char* const kDocumentsFolder = "DocumentsBrowser/Documents/";
// The zoomed pictures sit one folder below the pages' GUI files.
const char* const kPicturesFolder = "DocumentsBrowser/Documents/Documents/";

// Two clicks on the zoomed document closer than this are a double click.
const unsigned long long kDoubleClickMicroseconds = 200000;
// The size of kButtonHandlers: a page GUI's buttons numbered from this one up get no handler.
const unsigned int kPageButtons = 20;

// numbered("page", 3) gives "page3"; it names pages, diodes and a page's buttons.
KaString numbered(const char* prefix, unsigned long number)
{
    KaString name;
    name.format("%s%lu", prefix, number);
    return name;
}

// slotName(1, 2) gives "page1Slot2", the third slot of the second page.
KaString slotName(unsigned long page, unsigned long slot)
{
    KaString name;
    name.format("page%luSlot%lu", page, slot);
    return name;
}

// "<id>_zoomed_<page>", the stem of a page's picture and GUI files.
KaString pageStem(const KaString& id, unsigned long page)
{
    KaString stem;
    stem.format("_zoomed_%lu", page);
    return id + stem;
}

// A page's picture (PNG first, then JPEG), or nothing past the last page.
KaString pagePicture(const KaString& id, unsigned long page)
{
    const KaString stem = KaString(kPicturesFolder) + pageStem(id, page);
    for (const char* extension : { ".png", ".jpg" }) {
        const KaString picture = stem + extension;
        if (KaBaseFile::fileExist(picture))
            return picture;
    }
    // The empty result is how showDocument tells that a page does not exist: it closes on it and
    // uses it to spot the last page.
    return KaString();
}

// A plain member pointer carries no argument, so each button index needs a member of its own, and
// this table maps the index to it.
typedef bool (DocumentsBrowser::*ButtonHandler)();

// Entry i answers "button<i>": the order must follow the numbers.
const ButtonHandler kButtonHandlers[kPageButtons] = {
    &DocumentsBrowser::onShowedDocumentButton0,
    &DocumentsBrowser::onShowedDocumentButton1,
    &DocumentsBrowser::onShowedDocumentButton2,
    &DocumentsBrowser::onShowedDocumentButton3,
    &DocumentsBrowser::onShowedDocumentButton4,
    &DocumentsBrowser::onShowedDocumentButton5,
    &DocumentsBrowser::onShowedDocumentButton6,
    &DocumentsBrowser::onShowedDocumentButton7,
    &DocumentsBrowser::onShowedDocumentButton8,
    &DocumentsBrowser::onShowedDocumentButton9,
    &DocumentsBrowser::onShowedDocumentButton10,
    &DocumentsBrowser::onShowedDocumentButton11,
    &DocumentsBrowser::onShowedDocumentButton12,
    &DocumentsBrowser::onShowedDocumentButton13,
    &DocumentsBrowser::onShowedDocumentButton14,
    &DocumentsBrowser::onShowedDocumentButton15,
    &DocumentsBrowser::onShowedDocumentButton16,
    &DocumentsBrowser::onShowedDocumentButton17,
    &DocumentsBrowser::onShowedDocumentButton18,
    &DocumentsBrowser::onShowedDocumentButton19,
};

}

DocumentsBrowser::DocumentsBrowser()
    : mCurrentPage(0)
    , mShownPage(0)
    , mClickCount(0)
{
    // The alarm that onZoomedButton sets decides a lone click once the double-click delay has
    // passed.
    mDoubleClickTimer.onAlarm.add(this, &DocumentsBrowser::onQuitDocumentDoubleClickTimer, 0.0f);
}

DocumentsBrowser::~DocumentsBrowser()
{
    // The game goes with the application: nothing is reported from here.
    KaArray<Document*> held = documents();
    for (unsigned long i = 0; i < held.size(); ++i)
        delete held[i];
    mZoomedGui.unload();
    mGui.unload();
}

void DocumentsBrowser::load()
{
    setVisible(false);
    setName("documentsBrowser");
    setSizeType(Percent);
    // Fills its parent and keeps its own depth.
    setSize(KaVector3f32(1.0f, 1.0f, userSize().z));
    mGui.load(kGuiPath);
    if (KaLayout* root = mGui.layout("documentBrowser"))
        addChild(root);
    if (KaButtonLayout* previous = mGui.buttonLayout("previousPage"))
        previous->onMouseClickValidated.add(this, &DocumentsBrowser::onPreviousPage, 0.0f);
    if (KaButtonLayout* next = mGui.buttonLayout("nextPage"))
        next->onMouseClickValidated.add(this, &DocumentsBrowser::onNextPage, 0.0f);
    if (KaButtonLayout* zoomed = mGui.buttonLayout("zoomed")) {
        zoomed->onMouseClickValidated.add(this, &DocumentsBrowser::onZoomedButton, 0.0f);
        // The buttons' shared guard refuses a second validation within half
        // a second, which would make a double click impossible here.
        zoomed->setDoubleValidationProtectionEnabled(false);
        zoomed->setVisible(false);
    }
    mCurrentPage = 0;
    mDocumentsDatabase.Clear();
    // The names and descriptions in the player's language when the content
    // has them ("Documents_fr.xml"), as the inventory's objects are.
    KaPath database = KaString(kDocumentsFolder) + "Documents_" + core.get()->language() + ".xml";
    if (!KaBaseFile::fileExist(database))
        database = kDatabasePath;
    // Whichever file was chosen, the parse buffer is freed afterwards. A failed parse leaves an
    // empty database, and every name and description then comes back empty.
    const bool loaded = KaXMLLoad(database, mDocumentsDatabase, "[Inventory::Load]");
    KaXMLFreeBuffer();
    if (!loaded)
        mDocumentsDatabase.Clear();
    // Started once here; onZoomedButton restarts it from zero at each first click.
    mDoubleClickTimer.start();
}

void DocumentsBrowser::loadZoomed()
{
    // Moves mGui's "zoomed" layout under a layer of its own, so it can sit apart from the
    // browser's pages. It needs mGui, so it runs after load().
    mZoomedLayout.setSizeType(Percent);
    mZoomedLayout.setSize(KaVector3f32(1.0f, 1.0f, userSize().z));
    if (KaLayout* zoomed = mGui.layout("zoomed"))
        mZoomedLayout.addChild(zoomed);
}

void DocumentsBrowser::unload()
{
    // The shown document is closed and reported while its GUI still exists. Documents are taken
    // out of their slots before mGui goes away, and deletion waits for the end of the frame.
    hideDocument();
    KaArray<Document*> held = documents();
    for (unsigned long i = 0; i < held.size(); ++i) {
        Document* document = held[i];
        if (KaI3DObject2* slot = document->parent())
            slot->removeChild(document);
        document->unload();
        // A click on the document may still be on its way through the
        // input manager's signals.
        document->deleteLater();
    }
    mGui.unload();
}

void DocumentsBrowser::enter()
{
    setVisible(true);
    // Reapplies the page's layouts, arrows and diodes; a page beyond pageCount() is refused and
    // nothing changes.
    currentPage(mCurrentPage);
}

void DocumentsBrowser::leave()
{
    // A shown document stays shown; only the timer stops.
    mDoubleClickTimer.stop();
    setVisible(false);
}

unsigned long DocumentsBrowser::pageCount() const
{
    // Example: pages 0 to 2 where only page1 holds a document gives 2. With no "page0" it gives 0,
    // and currentPage then refuses every page.
    unsigned long count = mGui.layout(numbered("page", 0)) ? 1 : 0;
    for (unsigned long i = 0; mGui.layout(numbered("page", i)); ++i) {
        for (unsigned long j = 0;; ++j) {
            KaLayout* slot = mGui.layout(slotName(i, j));
            if (!slot)
                break;
            if (slot->childCount() > 0)
                count = i + 1;
        }
    }
    return count;
}

void DocumentsBrowser::currentPage(unsigned long page)
{
    const unsigned long count = pageCount();
    // Also refuses the wrap from onPreviousPage on page 0, where 0 - 1 becomes the largest
    // unsigned long.
    if (page >= count)
        return;
    mCurrentPage = page;
    for (unsigned long i = 0;; ++i) {
        KaLayout* layout = mGui.layout(numbered("page", i));
        if (!layout)
            break;
        // Every page layout is visited, even those past count, so only the chosen one stays
        // visible. The current page's diode is disabled and the others are enabled.
        layout->setVisible(i == page);
        if (KaButtonLayout* diode = mGui.buttonLayout(numbered("diode", i))) {
            diode->setEnable(i != page);
            // One page alone needs no indicator.
            diode->setVisible(i < count && count > 1);
        }
    }
    if (KaButtonLayout* previous = mGui.buttonLayout("previousPage"))
        previous->setVisible(page > 0);
    if (KaButtonLayout* next = mGui.buttonLayout("nextPage"))
        next->setVisible(page + 1 < count);
}

bool DocumentsBrowser::onPreviousPage()
{
    currentPage(mCurrentPage - 1);
    return false;
}

bool DocumentsBrowser::onNextPage()
{
    currentPage(mCurrentPage + 1);
    return false;
}

bool DocumentsBrowser::addDocument(const KaString& id)
{
    // Built with the browser as owner. When no slot is free the document is deleted and false is
    // returned.
    Document* document = new Document(*this);
    document->load(id);
    if (addDocument(*document))
        return true;
    delete document;
    return false;
}

bool DocumentsBrowser::addDocument(Document& document)
{
    KaArray<KaLayout*> all = slots();
    // The first empty slot, taken page by page and then slot by slot.
    for (unsigned long i = 0; i < all.size(); ++i) {
        if (all[i]->childCount() == 0) {
            all[i]->addChild(&document);
            document.onSelected.add(this, &DocumentsBrowser::onDocumentSelected, 0.0f);
            // A document on a new page offers that page.
            currentPage(mCurrentPage);
            return true;
        }
    }
    return false;
}

bool DocumentsBrowser::onDocumentSelected(Document& document)
{
    // A selected document always opens at its first page.
    showDocument(document.id(), 0);
    return false;
}

KaString DocumentsBrowser::documentName(const KaString& id) { return databaseAttribute(id, "name"); }

KaString DocumentsBrowser::documentDescription(const KaString& id) { return databaseAttribute(id, "description"); }

// Returns 1 whatever the id.
unsigned long DocumentsBrowser::documentCount(const KaString&) { return 1; }

void DocumentsBrowser::showDocument(const KaString& id, unsigned long page)
{
    // The id is set before anything else, so the hideDocument call below has something to close
    // and report. That is how turning past the last page closes the document.
    mShownDocument = id;
    mShownPage = page;
    mCurrentPage = page;
    // The previous page's GUI, and its buttons with it, goes before the next one loads.
    mZoomedGui.unload();
    // A click on the previous page must not turn this one.
    cancelPendingClick();

    const KaString stem = pageStem(id, page);
    const KaString picture = pagePicture(id, page);
    if (picture.length() == 0) {
        hideDocument();
        return;
    }
    // On the last page a click and a double click both put the document
    // away: the band says it once, in place of its two instructions.
    const bool last = pagePicture(id, page + 1).length() == 0;
    for (const char* name : { "hint", "hintSeparator", "hintClose" })
        if (KaLayout* hint = mGui.layout(name))
            hint->setVisible(!last);
    if (KaLayout* hint = mGui.layout("hintLast"))
        hint->setVisible(last);

    Application* app = application.get();
    // The frame is captured here and faded from at the end, so the change of page appears as one
    // fade; a missing picture returns before any capture.
    app->captureFade();
    if (KaSpriteLayout* sprite = mGui.spriteLayout("zoomedSprite")) {
        sprite->setSizeType(Pixel);
        sprite->load(picture);
        const KaVector2s32 pixels = sprite->surface().pictureSize();
        // The whole page at its own shape, as large as the view holds it:
        // a page as wide as a wide window is taller than the window, and
        // what is written at its foot would be out of sight. A picture that
        // could not be read leaves a square rather than a division by zero.
        float ratio = 1.0f;
        if (pixels.x > 0 && pixels.y > 0)
            ratio = static_cast<float>(pixels.x) / static_cast<float>(pixels.y);
        sprite->setSizeType(Percent);
        sprite->setSize(KaVector3f32(1.0f, 1.0f, 0.0f));
        sprite->setRatio(ratio);
        sprite->setRatioMode(LetterBox);
    }
    if (KaScrollingLayout* scroll = mGui.scrollingLayout("scroll")) {
        // The page lies whole in its view, in the middle: nothing scrolls it.
        scroll->resetScrollPosition();
        scroll->playAutoScroll();
    }
    // A page GUI is optional. Its "root" goes under the sprite so that it follows the letterboxed
    // picture.
    const KaString pageGui = KaString(kDocumentsFolder) + stem + ".lua";
    if (KaBaseFile::fileExist(pageGui)) {
        mZoomedGui.load(pageGui);
        KaSpriteLayout* sprite = mGui.spriteLayout("zoomedSprite");
        KaLayout* root = mZoomedGui.layout("root");
        if (sprite && root)
            sprite->addChild(root);
        for (unsigned int i = 0; i < kPageButtons; ++i) {
            if (KaButtonLayout* button = mZoomedGui.buttonLayout(numbered("button", i)))
                button->onMouseClickValidated.add(this, kButtonHandlers[i], 0.0f);
        }
    }
    if (KaLayout* zoomed = mGui.layout("zoomed"))
        zoomed->setVisible(true);
    // Each page starts with no click counted.
    mClickCount = 0;
    app->fade();
}

void DocumentsBrowser::hideDocument()
{
    // Nothing shown, nothing closed: no one waits for an empty id.
    if (mShownDocument.length() == 0)
        return;
    // The id is cleared before the close is reported. A handler that opens another document keeps
    // its new id, and a nested hideDocument returns at once.
    const KaString id = mShownDocument;
    mShownDocument.clear();
    cancelPendingClick();
    // A GUI without the picture's sprite showed none, but what was opened is
    // still closed and reported: a script may be waiting for that close.
    KaSpriteLayout* sprite = mGui.spriteLayout("zoomedSprite");
    Application* app = application.get();
    if (sprite) {
        // The fade is captured only when a picture was there to remove, and it runs after the
        // report so the handler's changes share the fade.
        app->captureFade();
        sprite->unload();
    }
    if (KaLayout* zoomed = mGui.layout("zoomed"))
        zoomed->setVisible(false);
    mZoomedGui.unload();
    reportClosed(id);
    if (sprite)
        app->fade();
}

bool DocumentsBrowser::onZoomedButton()
{
    ++mClickCount;
    // The first click arms the alarm 200 ms ahead; the second decides at once. The count goes back
    // to zero only in showDocument.
    if (mClickCount == 1) {
        // The double click is timed from this click, not from whenever the
        // timer last ran.
        mDoubleClickTimer.stop();
        mDoubleClickTimer.start();
        mDoubleClickTimer.setAlarmIn(kDoubleClickMicroseconds);
    } else if (mClickCount == 2) {
        onQuitDocumentDoubleClickTimer();
    }
    return false;
}

bool DocumentsBrowser::onQuitDocumentDoubleClickTimer()
{
    // Read before cancelPendingClick stops the timer. A second click 150 ms after the first reads
    // 150000, below 200000, and closes. The alarm itself reads at least 200000 and turns the page.
    const double elapsed = mDoubleClickTimer.getTimeFromStart();
    cancelPendingClick();
    // Covers an alarm or click that comes after the document was closed.
    if (mShownDocument.length() == 0)
        return false;
    if (elapsed < static_cast<double>(kDoubleClickMicroseconds))
        hideDocument();
    else
        showDocument(mShownDocument, mShownPage + 1);
    return false;
}

void DocumentsBrowser::saveToBackup(TiXmlNode& parent)
{
    // Writes one Page per page layout and one Slot per slot, empty ones included, and each
    // document writes itself into its slot. TinyXML takes ownership of each linked element.
    TiXmlElement* browser = new TiXmlElement("DocumentsBrowser");
    for (unsigned long i = 0; mGui.layout(numbered("page", i)); ++i) {
        TiXmlElement* page = new TiXmlElement("Page");
        for (unsigned long j = 0;; ++j) {
            KaLayout* slotLayout = mGui.layout(slotName(i, j));
            if (!slotLayout)
                break;
            TiXmlElement* slot = new TiXmlElement("Slot");
            for (unsigned long k = 0; k < slotLayout->childCount(); ++k) {
                if (Document* document = dynamic_cast<Document*>(slotLayout->child(k)))
                    document->saveToBackup(*slot);
            }
            page->LinkEndChild(slot);
        }
        browser->LinkEndChild(page);
    }
    parent.LinkEndChild(browser);
}

void DocumentsBrowser::loadFromBackup(TiXmlNode& element)
{
    // Saved positions are not restored: each document goes to the first empty slot in order,
    // beside whatever the slots already hold. One that finds no room is deleted.
    for (TiXmlElement* page = element.FirstChildElement("Page"); page; page = page->NextSiblingElement("Page")) {
        for (TiXmlElement* slot = page->FirstChildElement("Slot"); slot; slot = slot->NextSiblingElement("Slot")) {
            for (TiXmlElement* saved = slot->FirstChildElement("Document"); saved;
                 saved = saved->NextSiblingElement("Document")) {
                Document* document = new Document(*this);
                document->loadFromBackup(*saved);
                if (!addDocument(*document))
                    delete document;
            }
        }
    }
}

bool DocumentsBrowser::onShowedDocumentButton0() { return showedDocumentButton(0); }
bool DocumentsBrowser::onShowedDocumentButton1() { return showedDocumentButton(1); }
bool DocumentsBrowser::onShowedDocumentButton2() { return showedDocumentButton(2); }
bool DocumentsBrowser::onShowedDocumentButton3() { return showedDocumentButton(3); }
bool DocumentsBrowser::onShowedDocumentButton4() { return showedDocumentButton(4); }
bool DocumentsBrowser::onShowedDocumentButton5() { return showedDocumentButton(5); }
bool DocumentsBrowser::onShowedDocumentButton6() { return showedDocumentButton(6); }
bool DocumentsBrowser::onShowedDocumentButton7() { return showedDocumentButton(7); }
bool DocumentsBrowser::onShowedDocumentButton8() { return showedDocumentButton(8); }
bool DocumentsBrowser::onShowedDocumentButton9() { return showedDocumentButton(9); }
bool DocumentsBrowser::onShowedDocumentButton10() { return showedDocumentButton(10); }
bool DocumentsBrowser::onShowedDocumentButton11() { return showedDocumentButton(11); }
bool DocumentsBrowser::onShowedDocumentButton12() { return showedDocumentButton(12); }
bool DocumentsBrowser::onShowedDocumentButton13() { return showedDocumentButton(13); }
bool DocumentsBrowser::onShowedDocumentButton14() { return showedDocumentButton(14); }
bool DocumentsBrowser::onShowedDocumentButton15() { return showedDocumentButton(15); }
bool DocumentsBrowser::onShowedDocumentButton16() { return showedDocumentButton(16); }
bool DocumentsBrowser::onShowedDocumentButton17() { return showedDocumentButton(17); }
bool DocumentsBrowser::onShowedDocumentButton18() { return showedDocumentButton(18); }
bool DocumentsBrowser::onShowedDocumentButton19() { return showedDocumentButton(19); }

KaArray<Document*> DocumentsBrowser::documents() const
{
    KaArray<Document*> held;
    KaArray<KaLayout*> all = slots();
    for (unsigned long i = 0; i < all.size(); ++i) {
        for (unsigned long k = 0; k < all[i]->childCount(); ++k) {
            // The cast skips children of a slot that are not documents.
            if (Document* document = dynamic_cast<Document*>(all[i]->child(k)))
                held.pushBack(document);
        }
    }
    return held;
}

KaArray<KaLayout*> DocumentsBrowser::slots() const
{
    KaArray<KaLayout*> all;
    // A page ends at its first missing slot number, and the walk ends at the first missing page
    // number: with page0Slot0 and page0Slot2, only the first is found.
    for (unsigned long i = 0; mGui.layout(numbered("page", i)); ++i) {
        for (unsigned long j = 0;; ++j) {
            KaLayout* slot = mGui.layout(slotName(i, j));
            if (!slot)
                break;
            all.pushBack(slot);
        }
    }
    return all;
}

KaString DocumentsBrowser::databaseAttribute(const KaString& id, const char* attribute) const
{
    // Only the database's top-level elements named "Document" are searched. One lacking the asked
    // attribute is skipped, so a later element with the same id can supply it. An empty string
    // means none matched.
    for (const TiXmlElement* element = mDocumentsDatabase.FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        if (element->ValueStr() != "Document")
            continue;
        const char* elementId = element->Attribute("id");
        const char* value = element->Attribute(attribute);
        if (elementId && value && id == elementId)
            return KaString(value);
    }
    return KaString();
}

bool DocumentsBrowser::showedDocumentButton(unsigned int button)
{
    // With document "letter" on page 1 and button 3, the reports carry "letter_zoomed_1" and
    // "button3".
    const KaString page = pageStem(mShownDocument, mShownPage);
    const KaString name = numbered("button", button);
    onDocumentButtonValidated.call(page, name);
    application.get()->game().raiseShowedDocumentButton(page, name);
    return false;
}

void DocumentsBrowser::cancelPendingClick()
{
    // Both are needed: stopping alone would leave the alarm set to go off once the timer runs
    // again.
    mDoubleClickTimer.stop();
    mDoubleClickTimer.unsetAlarm();
}

void DocumentsBrowser::reportClosed(const KaString& id)
{
    // The signal is emitted first, then the game resumes a waiting script or calls the scene's
    // handler.
    onDocumentClosed.call(id);
    application.get()->game().raiseDocumentClosed(id);
}
