// The activity log the core reads back when tracking starts
// (KaCore::loadActivityDocument), damaged or forged: only a document whose
// root is "Activities" is taken, anything else leaves the fresh log; either
// way the log takes new records and writes itself to a file that reads back
// to the same records.

#include <fstream>
#include <string>

#include <tinyxml.h>

#include "engine/core/KaBackup.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaXMLLoadPlain.h"
#include "fuzz/support/KaFuzzSupport.h"

namespace {

unsigned long records(const TiXmlDocument& document)
{
    unsigned long count = 0;
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* files = root ? root->FirstChildElement("KaFileActivity") : nullptr;
    for (const TiXmlElement* record = files ? files->FirstChildElement("File") : nullptr; record;
         record = record->NextSiblingElement("File"))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In the save folder, where the game keeps its log.
    const KaPath path = KaGetBackupPath(KaPath("activity.xml"));
    {
        std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    KaCore* theCore = core.get();
    theCore->resetActivityDocument();
    // Walked from the save folder as the game walks it.
    theCore->loadActivityDocument(path, KaGetBackupPath(KaPath()));
    TiXmlDocument& log = theCore->activityDocument();
    const TiXmlElement* root = log.RootElement();
    KaFuzzCheck(root != nullptr && root->ValueStr() == "Activities", "the log's root is \"Activities\"");
    KaFuzzCheck(!log.Error(), "the log carries no error");
    KaFuzzCheck(std::string(log.Value()) == path.c_str(), "the log is named after its file");

    const unsigned long before = records(log);
    KaBaseFile::recordActivity(KaPath("a.xml"), KaPath("/a.xml"), KaString("binary read"), false);
    KaFuzzCheck(records(log) == before, "nothing is recorded while tracking is off");
    theCore->enableActivityTracking(true);
    KaBaseFile::recordActivity(KaPath("a.xml"), KaPath("/a.xml"), KaString("binary read"), true);
    KaFuzzCheck(records(log) == before + 1, "a record is appended to the log's own list");
    if (theCore->saveActivityDocument()) {
        TiXmlDocument again;
        KaFuzzCheck(KaXMLLoadPlain(path.c_str(), again), "the written log reads back");
        KaFuzzCheck(records(again) == before + 1, "the written log holds the same records");
    }
    theCore->enableActivityTracking(false);
    theCore->resetActivityDocument();
    return 0;
}
