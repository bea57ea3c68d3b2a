/*
 * Opens game files either from the main package, when one serves, or from the disk, and turns
 * content paths into real ones on the way. Resolving a path happens in steps: a leading "./" is
 * taken against a base, a leading "Backup/" goes to the save folder, other relative names go
 * through KaGetFullPath, and reads with flags on then look for the file in variant folders named
 * after active flags. Disk reads accept only regular files, so that a pipe or device is never
 * opened. Each disk open can be logged into the core's activity document, and readDirs fills a
 * table of file names hashed by CalcHash.
 */
#include "engine/core/KaBaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <tinyxml.h>

#include "engine/base/KaStd.h"
#include "engine/core/KaBackup.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaGetShownPath.h"
#include "engine/core/KaPackage.h"

// The save-folder prefix of content paths; resolveWithoutFlag strips its 7 characters and hands
// the rest to KaGetBackupPath.
const KaString KaBaseFile::mBackupMountPath("Backup/");
// Buckets of full paths keyed by CalcHash of the file name alone, so paths sharing a name always
// land in the same bucket; readDirs fills it and printDirs shows the bucket sizes.
KaArray<KaPath> KaBaseFile::mFilesHashTable[KaBaseFile::mHashTableSize];

namespace {

// Variant folders nest a level or two in practice; the bound only keeps a
// pathological tree (a mount loop) from recursing without end.
const unsigned int kMaxVariantDepth = 32;

// The fopen mode for a write or an append; nullptr for any other mode, which makes nativeOpen fail
// with EINVAL. A read never comes here for its mode, since it goes through fopenRegularFile.
const char* modeString(KaFileSystem::OpenMode mode)
{
    switch (mode) {
    case KaFileSystem::Read:
        return "rb";
    case KaFileSystem::Write:
        return "wb";
    case KaFileSystem::Append:
        return "ab";
    default:
        return nullptr;
    }
}

// The mode as written into the "mode" attribute of an activity record.
const char* modeText(KaFileSystem::OpenMode mode)
{
    switch (mode) {
    case KaFileSystem::Read:
        return "binary read";
    case KaFileSystem::Write:
        return "binary write";
    case KaFileSystem::Append:
        return "binary append";
    default:
        return "";
    }
}

bool isSymbolicLink(const KaPath& path)
{
    struct stat status;
    // lstat looks at the link itself rather than at what it points to, so a link to a folder is
    // still seen as a link.
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// True when any dash-separated part of a folder name is an active flag: "hd-fr" qualifies if
// either "hd" or "fr" is active.
bool hasActiveTagValue(const KaString& name)
{
    KaCore* theCore = core.get();
    const KaArray<KaString> parts = name.split("-");
    for (unsigned long i = 0; i < parts.size(); ++i) {
        if (theCore->fileFlagSystemFlagsContains(parts[i]))
            return true;
    }
    return false;
}

} // namespace

KaBaseFile::KaBaseFile()
    : mPath()
    , mMode(NoMode)
    , mHandle(nullptr)
    , mPackageEntry(nullptr)
{
}

KaBaseFile::KaBaseFile(const KaPath& path, KaFileSystem::OpenMode mode)
    : KaBaseFile()
{
    open(path, mode);
}

KaBaseFile::~KaBaseFile() { close(); }

void KaBaseFile::init()
{
    mPosition = 0;
    mPackageEntry = nullptr;
    mHandle = nullptr;
    mMode = NoMode;
}

bool KaBaseFile::open(const KaPath& path, KaFileSystem::OpenMode mode)
{
    // On a failed open mode is left as NoMode, because close() runs init() before the attempt and
    // only a successful open sets mMode again. A write or an append uses getRealPathForWrite, so
    // it never lands in a variant folder.
    mMode = mode;
    // Package route: while the main package serves, reads come from it alone
    // (no fallback to the disk, no message, no activity record). The route is
    // taken here once and kept by the file through mPackageEntry.
    if (mode == Read) {
        if (KaPackage* package = KaPackage::servingMainPackage())
            return packageOpen(*package, getRealPath(path, KaPath()));
        return nativeOpen(getRealPath(path, KaPath()), mode);
    }
    return nativeOpen(getRealPathForWrite(path, KaPath()), mode);
}

// For a path that is already resolved: no "./", "Backup/" or variant lookup is applied to it
// again.
bool KaBaseFile::openRealPath(const KaPath& realPath)
{
    mMode = Read;
    if (KaPackage* package = KaPackage::servingMainPackage())
        return packageOpen(*package, realPath);
    return nativeOpen(realPath, Read);
}

bool KaBaseFile::nativeOpen(const KaPath& path, KaFileSystem::OpenMode mode)
{
    close();
    mPath = path;
    const char* native = modeString(mode);
    // Reads refuse anything that is not a regular file, and writes and appends are opened with
    // fopen as they are.
    if (mode == Read)
        mHandle = fopenRegularFile(path);
    else if (native)
        mHandle = fopen(path.c_str(), native);
    else
        errno = EINVAL;

    if (isOpened()) {
        recordActivity(path, path, modeText(mode), true);
        mPosition = 0;
        mMode = mode;
        return true;
    }
    // Saved before KaGetShownPath and KaPrintf run, since either of them may change errno.
    int error = errno;
    KaPrintf("KaBaseFile::nativeOpen: Can't open \"%s\", %s\n", KaGetShownPath(path).c_str(), openErrorText(error));
    recordActivity(path, path, modeText(mode), false);
    return false;
}

// The package route prints no message and records no activity; on a missing entry the file stays
// closed with mode NoMode.
bool KaBaseFile::packageOpen(KaPackage& package, const KaPath& realPath)
{
    close();
    KaStream* entry = package.openFile(realPath);
    if (!entry)
        return false;
    mPackageEntry = entry;
    mPosition = 0;
    mMode = Read;
    return true;
}

bool KaBaseFile::isOpened() const { return mPackageEntry != nullptr || mHandle != nullptr; }

// A package entry belongs to this file and is deleted here. init() then clears both handles, so
// calling close twice does no harm.
void KaBaseFile::close()
{
    if (mPackageEntry)
        delete mPackageEntry;
    else if (mHandle)
        fclose(mHandle);
    init();
}

bool KaBaseFile::isAtEnd() const
{
    if (!isOpened())
        return false;
    if (mPackageEntry)
        return mPackageEntry->isAtEnd();
    return feof(mHandle) != 0;
}

// The byte count is narrowed to unsigned int. A read error is reported, but the bytes read before
// it are still counted.
unsigned int KaBaseFile::readData(void* destination, unsigned long count)
{
    if (!isOpened())
        return 0;
    if (mPackageEntry)
        return mPackageEntry->readData(destination, count);
    size_t done = fread(destination, 1, count, mHandle);
    int error = ferror(mHandle);
    if (error)
        KaPrintf("KaBaseFile::readData: Read error %d on file %s.\n", error, mPath.c_str());
    return static_cast<unsigned int>(done);
}

unsigned int KaBaseFile::writeData(const void* bytes, unsigned long count)
{
    if (!mHandle)
        return 0;
    size_t done = fwrite(bytes, 1, count, mHandle);
    int error = ferror(mHandle);
    if (error)
        KaPrintf("KaBaseFile::writeData: Write error %d on file %s.\n", error, mPath.c_str());
    return static_cast<unsigned int>(done);
}

bool KaBaseFile::seek(unsigned long position)
{
    if (!isOpened())
        return false;
    if (mPackageEntry)
        return mPackageEntry->seek(position);
    return fseek(mHandle, static_cast<long>(position), SEEK_SET) == 0;
}

unsigned long KaBaseFile::getPos() const
{
    if (!isOpened())
        return 0;
    if (mPackageEntry)
        return mPackageEntry->getPos();
    long position = ftell(mHandle);
    return position < 0 ? 0 : static_cast<unsigned long>(position);
}

unsigned long KaBaseFile::size() const
{
    if (!isOpened())
        return 0;
    if (mPackageEntry)
        return mPackageEntry->size();
    // The position is remembered and put back afterwards, so measuring does not move the reader.
    // If ftell fails before the seek, the file is left at its end.
    long remembered = ftell(mHandle);
    fseek(mHandle, 0, SEEK_END);
    long end = ftell(mHandle);
    if (remembered >= 0)
        fseek(mHandle, remembered, SEEK_SET);
    if (ferror(mHandle) || end < 0)
        return 0;
    return static_cast<unsigned long>(end);
}

// Example: "./a.xml" with base "data/" becomes "data/a.xml" and then goes through KaGetFullPath.
// "Backup/0.xml" becomes KaGetBackupPath("0.xml"), which is already absolute. Only a prefix at the
// very start is handled here.
KaPath KaBaseFile::resolveWithoutFlag(const KaPath& path, const KaPath& base)
{
    if (path.length() == 0)
        return path;
    KaPath result(path);
    if (result.cmp("./", 2) == 0)
        result = KaPath(base + result.subString(2, result.length() - 2));
    if (result.cmp(mBackupMountPath, mBackupMountPath.length()) == 0)
        result = KaGetBackupPath(KaPath(result.subString(7, result.length() - 7)));
    if (result.c_str()[0] != '/')
        result = KaGetFullPath(result);
    return result;
}

// A variant is used only when one is found; otherwise the plain path is returned even when no file
// exists there.
KaPath KaBaseFile::getRealPath(const KaPath& path, const KaPath& base)
{
    if (path.length() == 0)
        return path;
    KaPath result = resolveWithoutFlag(path, base);
    if (core.get()->flagsOn()) {
        KaPath variant = findRealPathWithFlag(result);
        if (variant.length() != 0)
            result = variant;
    }
    return result;
}

KaPath KaBaseFile::getRealPathForWrite(const KaPath& path, const KaPath& base)
{
    return resolveWithoutFlag(path, base);
}

KaPath KaBaseFile::findRealPathWithFlag(const KaPath& path) { return findRealPathWithFlag(path, 0); }

// Depth-first search in directory listing order. Example: with "hd" active and "data/img.png"
// absent, the search lists "data" and tries "data/hd/img.png", then folders inside "data/hd", and
// the first hit wins. Names with no active flag are skipped without being opened.
KaPath KaBaseFile::findRealPathWithFlag(const KaPath& path, unsigned int depth)
{
    if (fileExistWithRealPath(path))
        return path;
    if (depth >= kMaxVariantDepth)
        return KaPath();

    const KaPath folder = path.directory();
    KaDirectory listing;
    if (!listing.nativeOpen(folder))
        return KaPath();

    const KaPath fileName = path.fileName();
    KaString name;
    while (listing.nativeRead(name)) {
        if (!hasActiveTagValue(name))
            continue;
        KaPath variantFolder(folder);
        variantFolder += KaPath::mSeparator;
        variantFolder += name;
        // A link could lead back up the tree and make the walk endless.
        if (isSymbolicLink(variantFolder))
            continue;
        KaPath candidate(variantFolder);
        candidate += KaPath::mSeparator;
        candidate += fileName;
        KaPath found = findRealPathWithFlag(candidate, depth + 1);
        if (found.length() != 0)
            return found;
    }
    return KaPath();
}

// Reverses the variant layout. With "hd" active, "data/hd/img.png" becomes "data/img.png". A
// component naming a possible flag that is not active makes the whole result empty, because that
// file belongs to a variant that is not in use.
KaPath KaBaseFile::pathWithFlagToPathWithoutFlag(const KaPath& path)
{
    KaCore* theCore = core.get();
    const KaArray<KaString> components = path.split(KaPath::mSeparator);
    KaPath result;
    for (unsigned long i = 0; i < components.size(); ++i) {
        const KaArray<KaString> parts = components[i].split("-");
        bool variant = false;
        bool dropped = false;
        for (unsigned long j = 0; j < parts.size() && !dropped; ++j) {
            if (!theCore->fileFlagSystemPossibleFlagsContains(parts[j]))
                continue;
            variant = true;
            if (theCore->fileFlagSystemFlagsContains(parts[j]))
                dropped = true;
        }
        if (dropped)
            continue;
        if (variant)
            return KaPath();
        result += components[i];
        if (i + 1 < components.size())
            result += KaPath::mSeparator;
    }
    return result;
}

bool KaBaseFile::fileExist(const KaPath& path) { return fileExistWithRealPath(getRealPath(path, KaPath())); }

KaPath KaBaseFile::localizedPath(const KaPath& path) { return localize(path, nullptr); }

KaPath KaBaseFile::localizedRealPath(const KaPath& path)
{
    KaPath realPath;
    localize(path, &realPath);
    return realPath;
}

// With flags on, language folders are not used and the path comes back unchanged. Otherwise, when
// the file is missing, the language folder is tried and then "en" is used: for "ui/title.png" and
// language "fr", that is "ui/fr/title.png", then "ui/en/title.png". The "en" path is returned even
// when it does not exist either.
KaPath KaBaseFile::localize(const KaPath& path, KaPath* realPath)
{
    if (core.get()->flagsOn()) {
        if (realPath)
            *realPath = getRealPath(path, KaPath());
        return path;
    }
    KaPath real = getRealPath(path, KaPath());
    if (!fileExistWithRealPath(real)) {
        // The folder part with its final "/" ("" for a bare file name, "/"
        // for a file at the root), so the language folder lands beside the
        // file and a bare name stays relative.
        const KaPath name = path.fileName();
        const KaString folder = path.subString(0, path.length() - name.length());
        KaPath localized(folder + core.get()->language() + "/" + name);
        real = getRealPath(localized, KaPath());
        if (fileExistWithRealPath(real)) {
            if (realPath)
                *realPath = real;
            return localized;
        }
        localized = KaPath(folder + "en/" + name);
        if (realPath)
            *realPath = getRealPath(localized, KaPath());
        return localized;
    }
    if (realPath)
        *realPath = real;
    return path;
}

bool KaBaseFile::fileExistWithRealPath(const KaPath& realPath)
{
    // Package route: the package's table alone says what exists.
    if (KaPackage* package = KaPackage::servingMainPackage())
        return package->fileExists(realPath);
    // A folder is there as it always was (a sequence of pictures is one,
    // and the variant folders are looked up through this test); a pipe or a
    // device is never there, and never opened to find out.
    struct stat status;
    // A folder needs only read permission to count as present and is never opened.
    if (stat(realPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return access(realPath.c_str(), R_OK) == 0;
    const int file = openRegularFile(realPath);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

namespace {

// EISDIR for a folder, ENODEV for anything else that is not a regular file.
int notRegularError(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : ENODEV;
}

} // namespace

// On success this returns a blocking descriptor that the caller must close; on failure it returns
// -1 with errno set to EISDIR, ENODEV or the system's error. The check before the open and the
// check after it must agree for the file to be accepted.
int KaBaseFile::openRegularFile(const KaPath& path)
{
    // Looked at first, so that a device is never even opened; then checked
    // again on what was opened, which may have been swapped meanwhile.
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && notRegularError(status) != 0) {
        errno = notRegularError(status);
        return -1;
    }
    // Non-blocking only for the open itself: a pipe opened for reading
    // otherwise waits for a writer that may never come.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return -1;
    int error = 0;
    if (fstat(file, &status) != 0)
        error = errno;
    else if (notRegularError(status) != 0)
        error = notRegularError(status);
    else if (fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        return file;
    ::close(file);
    errno = error;
    return -1;
}

// fdopen takes over the descriptor on success. On failure the descriptor is closed here and
// fdopen's errno is put back for the caller.
FILE* KaBaseFile::fopenRegularFile(const KaPath& path)
{
    const int file = openRegularFile(path);
    if (file < 0)
        return nullptr;
    FILE* handle = fdopen(file, "rb");
    if (!handle) {
        const int error = errno;
        ::close(file);
        errno = error;
    }
    return handle;
}

const char* KaBaseFile::openErrorText(int error)
{
    // ENODEV is what openRegularFile sets for a pipe, socket or device, so the system's wording
    // for that code would mislead.
    if (error == ENODEV)
        return "not a regular file";
    return strerror(error);
}

unsigned long KaBaseFile::getFileSize(const KaPath& path)
{
    // Package route: the entry's size, 0 without a message when absent.
    if (KaPackage* package = KaPackage::servingMainPackage())
        return package->getFileSize(path);
    // On disk the size is that of the resolved file, variant included. A folder or pipe gets its
    // own message and a result of 0, as a missing file does.
    const KaPath realPath = getRealPath(path, KaPath());
    const int file = openRegularFile(realPath);
    if (file < 0) {
        const int error = errno;
        if (error == EISDIR || error == ENODEV)
            KaPrintf("KaBaseFile::getFileSize: %s is %s.\n", KaGetShownPath(realPath).c_str(),
                error == EISDIR ? "a folder" : "not a regular file");
        else
            KaPrintf("KaBaseFile::getFileSize: File %s doesn't exist or too many files are opened at the same time.\n",
                KaGetShownPath(realPath).c_str());
        return 0;
    }
    struct stat status;
    const bool measured = fstat(file, &status) == 0 && status.st_size >= 0;
    ::close(file);
    return measured ? static_cast<unsigned long>(status.st_size) : 0;
}

bool KaBaseFile::deleteFile(const KaPath& path)
{
    // Resolved without a variant lookup, so a delete never reaches a file inside a flag folder.
    const KaPath realPath = getRealPathForWrite(path, KaPath());
    if (remove(realPath.c_str()) != 0) {
        KaPrintf("KaBaseFile::deleteFile: Deletion of file : %s failed.\n", realPath.c_str());
        return false;
    }
    return true;
}

bool KaBaseFile::renameFile(const KaPath& from, const KaPath& to)
{
    const KaPath realFrom = getRealPathForWrite(from, KaPath());
    const KaPath realTo = getRealPathForWrite(to, KaPath());
    return rename(realFrom.c_str(), realTo.c_str()) == 0;
}

// The bytes move through operator<<. The result says only that both files opened; a missing source
// leaves the target untouched because the source opens first.
bool KaBaseFile::copyFile(const KaPath& from, const KaPath& to)
{
    KaBaseFile source;
    KaBaseFile target;
    if (!source.open(from, Read) || !target.open(to, Write))
        return false;
    target << source;
    source.close();
    target.close();
    return true;
}

void KaBaseFile::recordActivity(
    const KaPath& relativePath, const KaPath& realPath, const KaString& modeText, bool opened)
{
    // Does nothing unless tracking is on. Every disk open, whether it succeeded or not, adds one
    // "File" element under Activities/KaFileActivity, and the core is then told of that element.
    KaCore* theCore = core.get();
    if (!theCore->activityTracking())
        return;

    TiXmlDocument& document = theCore->activityDocument();
    TiXmlElement* activities = document.FirstChildElement("Activities");
    if (!activities) {
        // A log replaced behind the core's back must not cost the record.
        activities = new TiXmlElement("Activities");
        document.LinkEndChild(activities);
    }
    TiXmlElement* files = activities->FirstChildElement("KaFileActivity");
    if (!files) {
        files = new TiXmlElement("KaFileActivity");
        activities->LinkEndChild(files);
    }

    TiXmlElement* record = new TiXmlElement("File");
    record->SetAttribute("relativePath", relativePath.c_str());
    record->SetAttribute("realPath", realPath.c_str());
    record->SetAttribute("mode", modeText.c_str());
    record->SetAttribute("opened", opened ? 1 : 0);
    files->LinkEndChild(record);
    theCore->activityRecordAdded(*files, *record);
}

// Each byte is sign-extended first, so a byte above 127 adds a value near 2^32, and the unsigned
// arithmetic wraps. Example: "ab" gives 97 % N, then (97*256+98) % N, that is 24930 % N, where N
// is mHashTableSize.
unsigned int KaBaseFile::CalcHash(const KaString& text)
{
    unsigned int hash = 0;
    for (const char* byte = text.c_str(); *byte; ++byte) {
        unsigned int value = static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*byte)));
        hash = (hash * 256u + value) % mHashTableSize;
    }
    return hash;
}

// Returns false only when the folder cannot be listed. Because of that, a plain file is filed when
// its own recursive call fails, while folders are walked and not filed themselves. Links are filed
// as names and never followed.
bool KaBaseFile::readDirs(KaPath folder)
{
    KaDirectory listing;
    if (!listing.nativeOpen(folder))
        return false;
    KaString name;
    while (listing.nativeRead(name)) {
        if (name == "." || name == "..")
            continue;
        KaPath entry(folder);
        entry += KaPath::mSeparator;
        entry += name;
        // A link is filed as a name: following one could loop for ever.
        if (isSymbolicLink(entry) || !readDirs(entry))
            mFilesHashTable[CalcHash(entry.fileName())].pushBack(entry);
    }
    return true;
}

void KaBaseFile::printDirs()
{
    // Prints bucket sizes sixteen to a line, so the spread of the hash can be read off at a
    // glance.
    for (unsigned int i = 0; i < mHashTableSize; ++i) {
        if (i % 16 == 0)
            printf("\n");
        printf("%lu ", mFilesHashTable[i].size());
    }
    printf("\n");
}
