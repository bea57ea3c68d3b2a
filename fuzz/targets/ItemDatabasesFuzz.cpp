// The two databases of the things the player carries, damaged or forged, in
// the sample game's own screens: the inventory's objects
// "Inventory/Objects/Objects_<lang>.xml" (Inventory::load) and the
// documents "DocumentsBrowser/Documents/Documents_<lang>.xml"
// (DocumentsBrowser::load), both given the same bytes. A file that does not
// load leaves every identifier without a name; one that loads gives each
// identifier the name and description of its first top-level record ("Object"
// or "Document") that has them, as the file does. The first identifier the
// file names is taken into each screen, which then lets it go again.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <tinyxml.h>

#include "engine/core/KaCore.h"
#include "engine/core/KaObject.h"
#include "engine/core/KaXMLLoad.h"
#include "fuzz/support/KaFuzzGLContext.h"
#include "fuzz/support/KaFuzzSupport.h"
#include "game/application/Application.h"
#include "game/documents/DocumentsBrowser.h"
#include "game/inventory/Inventory.h"

namespace {

const char* const kObjects = "Inventory/Objects/Objects_en.xml";
const char* const kDocuments = "DocumentsBrowser/Documents/Documents_en.xml";
std::string gContent;

// What the file itself says of the identifier: the first record of that
// kind with it and the attribute.
KaString recorded(const TiXmlDocument& document, const char* kind, const char* id, const char* attribute)
{
    for (const TiXmlElement* element = document.FirstChildElement(kind); element;
         element = element->NextSiblingElement(kind)) {
        const char* key = element->Attribute("id");
        const char* value = element->Attribute(attribute);
        if (key && value && KaString(id) == key)
            return KaString(value);
    }
    return KaString();
}

// Checks the screen's names against the file's for a few identifiers of
// the file; the first identifier, or null.
template <class Name, class Description>
const char* checkNames(const TiXmlDocument& expected, bool loads, const char* kind, Name name, Description description)
{
    const char* first = nullptr;
    unsigned int checked = 0;
    for (const TiXmlElement* element = loads ? expected.FirstChildElement(kind) : nullptr; element && checked < 16;
         element = element->NextSiblingElement(kind), ++checked) {
        const char* id = element->Attribute("id");
        if (!id)
            continue;
        if (!first)
            first = id;
        KaFuzzCheck(name(id) == recorded(expected, kind, id, "name"), "the name is the file's");
        KaFuzzCheck(description(id) == recorded(expected, kind, id, "description"), "the description is the file's");
    }
    if (!loads)
        KaFuzzCheck(name("Logbook").length() == 0, "a file that does not load names nothing");
    return first;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    setenv("ALSOFT_DRIVERS", "null", 1);
    KaFuzzCheck(KaFuzzMakeGLContext(), "an offscreen GL context");
    const KaPath content = KaFuzzContentWith(KA_SOURCE_DIR "/content", { kObjects, kDocuments });
    KaFuzzCheck(chdir(content.c_str()) == 0, "the sample game's content");
    gContent = content.c_str();
    application.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* database : { kObjects, kDocuments }) {
        std::ofstream file(gContent + "/" + database, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    core.get()->language("en");
    TiXmlDocument expected;
    const bool loads = KaXMLLoad(KaPath((gContent + "/" + kObjects).c_str()), expected, "[fuzz]");
    KaXMLFreeBuffer();

    {
        Inventory inventory;
        inventory.load();
        const char* first = checkNames(
            expected, loads, "Object", [&](const char* id) { return inventory.objectName(id); },
            [&](const char* id) { return inventory.objectDescription(id); });
        if (first && inventory.addObject(KaString(first)))
            inventory.removeObject(KaString(first));
        inventory.unload();
    }
    KaObject::deleteNow();
    {
        DocumentsBrowser browser;
        browser.load();
        const char* first = checkNames(
            expected, loads, "Document", [&](const char* id) { return browser.documentName(id); },
            [&](const char* id) { return browser.documentDescription(id); });
        if (first)
            browser.addDocument(KaString(first));
        TiXmlElement saved("Save");
        browser.saveToBackup(saved);
        browser.unload();
    }
    KaObject::deleteNow();
    return 0;
}
