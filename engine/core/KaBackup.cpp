#include "engine/core/KaBackup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaGetApplicationSupportDirectory.h"
#include "engine/core/KaXMLLoad.h"

KaSingleton<KaBackup> backupManager;

namespace {

const char* const kDefaultTemplate = "$(NSApplicationSupportDirectory)/$(APPNAME)";
const char* const kSupportToken = "$(NSApplicationSupportDirectory)";
const char* const kAppNameToken = "$(APPNAME)";

KaPath withoutMountPrefix(KaPath path)
{
    path.replace(KaBaseFile::mBackupMountPath, "", 999);
    return path;
}

} // namespace

KaPath KaGetBackupPath(const KaPath& relativePath)
{
    KaCore* theCore = core.get();
    KaString folder = theCore->backupPathTemplate();
    if (folder.length() == 0)
        folder = kDefaultTemplate;

    if (folder.contains(kSupportToken)) {
        const KaPath support = KaGetApplicationSupportDirectory();
        if (support.length() == 0) {
            KaPrintf("KaGetBackupPath: Unable to find or create application support directory for path %s\n",
                relativePath.c_str());
            return KaPath();
        }
        folder.replace(kSupportToken, support, 100000);
    }

    if (theCore->applicationName().length() == 0) {
        KaPrintf("KaGetBackupPath: no appName set\n");
        return KaPath();
    }
    folder.replace(kAppNameToken, theCore->applicationName(), 100000);

    KaDirectory::createDirRecursively(KaPath(folder));

    KaPath result(folder);
    result += "/";
    result += relativePath;
    return result;
}

KaBackup::KaBackup() = default;

KaBackup::~KaBackup() { unlock(); }

bool KaBackup::lock()
{
    if (mLockFile >= 0)
        return true;
    const KaPath path = KaGetBackupPath("lock");
    if (path.length() == 0)
        return true;
    // Never through a link: a "lock" planted as one would have the start
    // create or lock whatever file it points to. Such a link is not the
    // game's: it gives way to a lock file of the game's own.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int file = open(path.c_str(), flags, 0644);
    if (file < 0 && errno == ELOOP) {
        KaPrintf("[KaBackup::lock] \"%s\" is a link: it is replaced by a lock file\n", path.c_str());
        if (unlink(path.c_str()) == 0 || errno == ENOENT)
            file = open(path.c_str(), flags, 0644);
        else
            errno = ELOOP;
    }
    if (file < 0) {
        KaPrintf("[KaBackup::lock] no lock in \"%s\": %s\n", path.c_str(), strerror(errno));
        return true;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held)
            KaPrintf("[KaBackup::lock] no lock in \"%s\": %s\n", path.c_str(), strerror(errno));
        close(file);
        return !held;
    }
    mLockFile = file;
    return true;
}

void KaBackup::unlock()
{
    if (mLockFile < 0)
        return;
    flock(mLockFile, LOCK_UN);
    close(mLockFile);
    mLockFile = -1;
}

bool KaBackup::exist(KaPath path)
{
    const KaPath full = KaGetBackupPath(withoutMountPrefix(path));
    if (KaBaseFile::fileExist(full))
        return true;
    // Whatever else bears the name (a folder, a pipe) is there too: its load
    // is refused like any damaged file's, so that the player hears of it.
    struct stat status;
    return full.length() != 0 && stat(full.c_str(), &status) == 0;
}

bool KaBackup::load(KaPath path, TiXmlDocument& document)
{
    const KaPath full = KaGetBackupPath(withoutMountPrefix(path));
    KaPrintf("Loading %s\n", full.c_str());
    return KaXMLLoad(full, document, "[KaBackup::load]", nullptr, kMaxFileSize);
}

bool KaBackup::load(KaPath path, TiXmlDocument& document, KaString& text)
{
    text = KaString();
    if (!load(path, document))
        return false;
    FILE* file = KaBaseFile::fopenRegularFile(KaGetBackupPath(withoutMountPrefix(path)));
    if (!file)
        return false;
    // Bounded again: the file may have grown since it was parsed.
    std::string bytes;
    char chunk[4096];
    size_t count;
    while (bytes.size() <= kMaxFileSize && (count = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, count);
    const bool read = ferror(file) == 0 && bytes.size() <= kMaxFileSize;
    fclose(file);
    if (read)
        text = KaString(bytes.data(), bytes.size());
    return read;
}

bool KaBackup::save(KaPath path, TiXmlDocument& document, const KaXMLCheck& check)
{
    const KaPath full = KaGetBackupPath(withoutMountPrefix(path));
    // A document that failed to parse may be missing half its content: it
    // must not take the place of a good save.
    if (document.Error()) {
        KaPrintf("[KaBackup::save] error %s\n", document.ErrorDesc());
        return false;
    }
    KaString refusal;
    if (!KaXMLSave(full, document, check, &refusal)) {
        int error = errno;
        KaString reason;
        if (error == EILSEQ && refusal.length())
            reason.format("\"%s\" would not load again: %s", full.c_str(), refusal.c_str());
        else
            reason.format("can't write \"%s\" : %s", full.c_str(), strerror(error));
        KaPrintf("[KaBackup::save] error %s\n", reason.c_str());
        return false;
    }
    return true;
}

bool KaBackup::del(KaPath path) { return KaBaseFile::deleteFile(KaGetBackupPath(withoutMountPrefix(path))); }

void KaBackup::init(const KaPath&) { }

void KaBackup::freeBuffer() { }
