// Switching the core's activity tracking, choosing the log's file, reading
// and writing it. The records themselves are appended by
// KaBaseFile::recordActivity.
//
// The log sits in a folder the options name below the save folder, where
// anything may have been planted: every folder on the way and the log itself
// are opened one name at a time without following a link, and the log is
// read under a bound and kept under a smaller one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/KaStd.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/core/KaXMLLoadPlain.h"

namespace {

const unsigned long long kSavePeriod = 5000000ull;
const char* const kActivitiesRoot = "Activities";
// Kept-aside names tried before the log is given up as unwritable.
const int kAsideAttempts = 1000;

// What a record weighs in the written file: its printed text and the
// indentation of its depth.
unsigned long recordBytes(const TiXmlElement& record)
{
    TiXmlPrinter printer;
    record.Accept(&printer);
    return static_cast<unsigned long>(printer.Size()) + 16;
}

// Renames leaf to a name of its own in the folder, never over anything: the
// name given back in *aside. False with errno when no name could be taken.
bool putAside(int folder, const KaString& leaf, KaString& aside)
{
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
        aside = leaf;
        aside += ".large";
        if (attempt > 0) {
            KaString number;
            number.format(".%d", attempt);
            aside += number;
        }
        if (renameat2(folder, leaf.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // A file system without the no-replace rename: a second name
            // never replaces anything either.
            if (linkat(folder, leaf.c_str(), folder, aside.c_str(), 0) == 0) {
                if (unlinkat(folder, leaf.c_str(), 0) == 0)
                    return true;
                const int error = errno;
                unlinkat(folder, aside.c_str(), 0);
                errno = error;
                return false;
            }
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

void KaCore::enableActivityTracking(bool enable)
{
    if (mActivityTracking)
        saveActivityDocument();
    mActivityTracking = enable;
    if (!enable) {
        mActivityTimer.stop();
        return;
    }
    mActivityTimer.start();
    mActivityTimer.setAlarmIn(kSavePeriod);
}

void KaCore::setActivityTrackingFolder(const KaPath& folder, const KaPath& root)
{
    mActivityFolder = folder;
    KaString name;
    name.format("%s/%s.xml", folder.c_str(), osLoggedUserName().c_str());
    loadActivityDocument(KaPath(name), root);
}

bool KaCore::onActivityTrackingAlarm()
{
    saveActivityDocument();
    mActivityTimer.setAlarmIn(kSavePeriod);
    return false;
}

void KaCore::refuseActivity(const char* operation, const KaString& refusal)
{
    if (refusal == mActivityRefusal)
        return;
    mActivityRefusal = refusal;
    KaPrintf("[KaCore::%s] %s\n", operation, refusal.c_str());
}

int KaCore::openActivityFolder(const char* operation, KaString& leaf)
{
    const KaPath file(mActivityDocument->Value());
    KaString root(mActivityRoot);
    while (root.length() > 1 && root.c_str()[root.length() - 1] == '/')
        root = KaString(root.c_str(), root.length() - 1);
    KaString below(file.c_str());
    const bool inside = root.length() != 0 && below.length() > root.length() + 1
        && std::strncmp(below.c_str(), root.c_str(), root.length()) == 0 && below.c_str()[root.length()] == '/';
    if (inside)
        below = KaString(below.c_str() + root.length() + 1);
    else
        root = KaString();
    const char* slash = std::strrchr(below.c_str(), '/');
    leaf = KaString(slash ? slash + 1 : below.c_str());
    const KaString folder = slash ? KaString(below.c_str(), static_cast<unsigned long>(slash - below.c_str())) : KaString();

    KaString reached;
    const int descriptor = KaDirectory::openFolderBelow(KaPath(root), KaPath(folder), true, &reached);
    if (descriptor < 0 && errno == ELOOP) {
        KaString refusal;
        refusal.format("\"%s\" is a link: the activity log is not written through it", reached.c_str());
        refuseActivity(operation, refusal);
    }
    return descriptor;
}

// Through the same replace-in-one-step save as the save folder: a crash in
// the middle of a periodic save never leaves a half-written log. The file is
// reached through its folder's descriptor alone, so that a link planted after
// the walk cannot redirect it.
bool KaCore::saveActivityDocument()
{
    if (mActivityBlocked || KaString(mActivityDocument->Value()).length() == 0)
        return false;
    KaString leaf;
    const int folder = openActivityFolder("saveActivityDocument", leaf);
    if (folder < 0)
        return false;
    const bool saved = KaXMLSaveAt(folder, leaf.c_str(), *mActivityDocument);
    close(folder);
    if (saved) {
        // A link planted again after being removed is named again.
        mActivityRefusal = KaString();
    }
    return saved;
}

void KaCore::loadActivityDocument(const KaPath& fileName, const KaPath& root)
{
    mActivityRoot = root;
    mActivityDocument->SetValue(fileName.c_str());
    mActivityDocument->ClearError();
    mActivityRefusal = KaString();
    mActivityBlocked = false;
    mActivityList = nullptr;

    KaString leaf;
    const int folder = openActivityFolder("setActivityTrackingFolder", leaf);
    if (folder < 0)
        return;
    const int file = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        if (errno == ELOOP) {
            // The save renames a new file over the link itself; what it
            // points to is never read nor written.
            KaString refusal;
            refusal.format("\"%s\" is a link: it is not followed; a new activity "
                           "log takes its place",
                fileName.c_str());
            refuseActivity("setActivityTrackingFolder", refusal);
        }
        close(folder);
        return;
    }
    // Only a regular file can be a log; a folder of that name, for one,
    // would give TinyXML nothing sensible to read.
    struct stat status = {};
    std::string bytes;
    bool regular = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && static_cast<unsigned long long>(status.st_size) <= kMaxActivityFileSize) {
        // Bounded again: the file may grow while it is read.
        char chunk[4096];
        ssize_t count = 0;
        while (bytes.size() <= kMaxActivityFileSize && (count = read(file, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<size_t>(count));
        regular = count == 0 || bytes.size() > kMaxActivityFileSize;
    }
    close(file);
    const unsigned long long size = bytes.size() > kMaxActivityFileSize
        ? static_cast<unsigned long long>(bytes.size())
        : static_cast<unsigned long long>(status.st_size);
    if (regular && size > kMaxActivityFileSize) {
        KaString aside;
        KaString refusal;
        if (putAside(folder, leaf, aside)) {
            const char* slash = std::strrchr(fileName.c_str(), '/');
            if (slash) {
                KaString path(fileName.c_str(), static_cast<unsigned long>(slash + 1 - fileName.c_str()));
                path += aside;
                aside = path;
            }
            refusal.format("the activity log \"%s\" is too large (%llu bytes, at "
                           "most %lu): it is kept as \"%s\" and a new log is started",
                fileName.c_str(), size, kMaxActivityFileSize, aside.c_str());
        } else {
            mActivityBlocked = true;
            refusal.format("the activity log \"%s\" is too large (%llu bytes, at "
                           "most %lu) and cannot be put aside (%s): the activity log is not written",
                fileName.c_str(), size, kMaxActivityFileSize, strerror(errno));
        }
        refuseActivity("setActivityTrackingFolder", refusal);
        close(folder);
        return;
    }
    close(folder);
    if (!regular)
        return;

    TiXmlDocument loaded;
    const TiXmlElement* loadedRoot
        = KaXMLParsePlain(bytes.data(), bytes.size(), loaded) ? loaded.RootElement() : nullptr;
    // Anything else keeps the document in memory, whose root the file
    // layer appends its records to; the next save replaces the file.
    if (!loadedRoot || loadedRoot->ValueStr() != kActivitiesRoot)
        return;
    *mActivityDocument = loaded;
    mActivityDocument->SetValue(fileName.c_str());
    mActivityDocument->ClearError();
    // A log written before the records were bounded is brought under the
    // bound at once.
    if (TiXmlElement* list = mActivityDocument->RootElement()->FirstChildElement("KaFileActivity"))
        boundActivityLog(*list);
}

void KaCore::resetActivityDocument()
{
    mActivityDocument->Clear();
    mActivityDocument->ClearError();
    mActivityDocument->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    mActivityDocument->LinkEndChild(new TiXmlElement(kActivitiesRoot));
    mActivityList = nullptr;
    mActivityBytes = 0;
}

void KaCore::activityRecordAdded(TiXmlElement& list, const TiXmlElement& record)
{
    if (&list == mActivityList)
        mActivityBytes += recordBytes(record);
    boundActivityLog(list);
}

void KaCore::boundActivityLog(TiXmlElement& list)
{
    if (&list != mActivityList) {
        mActivityList = &list;
        mActivityBytes = 0;
        for (const TiXmlElement* record = list.FirstChildElement("File"); record;
             record = record->NextSiblingElement("File"))
            mActivityBytes += recordBytes(*record);
    }
    while (mActivityBytes > kActivityRecordsBudget) {
        TiXmlElement* oldest = list.FirstChildElement("File");
        if (!oldest)
            break;
        const unsigned long bytes = recordBytes(*oldest);
        mActivityBytes = bytes < mActivityBytes ? mActivityBytes - bytes : 0;
        list.RemoveChild(oldest);
    }
}
