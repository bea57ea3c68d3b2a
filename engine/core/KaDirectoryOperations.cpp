// The folder operations of KaDirectory that go through content-path
// resolution: listings of content folders with their variant folders merged,
// flat file lists, and the creation and removal of folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaFileInfos.h"

namespace {

// Every system listing holds these two entries. The callers skip them, so they are never removed,
// recursed into or listed as files.
bool isDotEntry(const KaString& name) { return name == "." || name == ".."; }

// A folder (not a link to one, which could lead back up the tree) whose
// "-"-separated name holds an active tag value.
bool isActiveVariantFolder(const KaPath& folder, const KaString& name)
{
    KaCore* theCore = core.get();
    // One dash-separated part that is an active flag is enough: "hd-fr" qualifies if either "hd"
    // or "fr" is set.
    const KaArray<KaString> parts = name.split("-");
    bool active = false;
    for (unsigned long i = 0; i < parts.size() && !active; ++i)
        active = theCore->fileFlagSystemFlagsContains(parts[i]);
    if (!active)
        return false;
    KaPath entry(folder);
    entry += KaPath::mSeparator;
    entry += name;
    struct stat status;
    // Uses lstat, so a link to a folder fails S_ISDIR and read returns it as an ordinary entry
    // instead of queuing it.
    return lstat(entry.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

KaPath joined(const KaString& folder, const KaString& name)
{
    KaPath path(folder);
    path += KaPath::mSeparator;
    path += name;
    return path;
}

} // namespace

bool KaDirectory::open(const KaPath& path)
{
    // Folders queued by an earlier listing belong to that listing.
    mPendingDirs.clear();
    // mPath therefore holds the resolved folder, and read(KaString&) builds the paths it queues
    // from it.
    return nativeOpen(KaBaseFile::getRealPath(path, KaPath()));
}

bool KaDirectory::read(KaString& name)
{
    KaString entry;
    for (;;) {
        // When one listing ends, the queued folder at index 0 is opened in its place, so its
        // entries come next. nativeOpen replaces mPath, so variant folders inside that folder are
        // queued in turn.
        if (!nativeRead(entry)) {
            if (mPendingDirs.size() == 0)
                return false;
            const KaString next = mPendingDirs.elementOrDefault(0);
            mPendingDirs.removeFastAt(0);
            // A folder that vanished since it was queued only loses its own
            // entries, not the rest of the listing.
            nativeOpen(KaBaseFile::getRealPath(next, KaPath()));
            continue;
        }
        // The variant folder itself is never returned as a name. Only its entries appear, as if
        // they were in this folder.
        if (isActiveVariantFolder(mPath, entry)) {
            mPendingDirs.pushBack(joined(mPath, entry));
            continue;
        }
        name = entry;
        return true;
    }
}

bool KaDirectory::removeDir(const KaPath& path)
{
    const KaPath realPath = KaBaseFile::getRealPathForWrite(path, KaPath());
    KaDirectory listing;
    if (!listing.nativeOpen(realPath))
        return false;

    bool removed = true;
    KaFileInfo info;
    // Children are removed first, and the loop stops at the first failure. rmdir is then skipped
    // and the folder stays, holding whatever is left.
    while (removed && listing.read(info)) {
        const KaString name = info.name();
        if (isDotEntry(name))
            continue;
        // The child keeps its content path, so each recursive call and deleteFile resolve it again
        // for writing.
        const KaPath child = joined(path, name);
        // flags() does not follow links: a link to a folder is removed as a
        // file, and what it points to is left alone.
        if (info.flags() & KaFileInfo::FlagFolder)
            removed = removeDir(child);
        else
            removed = KaBaseFile::deleteFile(child);
    }
    listing.close();
    if (!removed)
        return false;

    // rmdir fails if anything is left in the folder, such as a file made after the listing was
    // read.
    if (rmdir(realPath.c_str()) != 0) {
        KaPrintf("[KaDirectory::RemoveDir] Deletation of folder : %s failed.\n", realPath.c_str());
        return false;
    }
    return true;
}

void KaDirectory::getFilesList(const KaPath& path, KaList<KaFileInfos>& list, bool recursive, const KaString& prefix)
{
    // Only files are added to the list. Folder entries serve only to recurse, and the dot entries
    // are neither followed nor added.
    const KaPath realFolder = KaBaseFile::getRealPath(path, KaPath());
    KaDirectory listing;
    if (!listing.nativeOpen(realFolder))
        return;

    KaFileInfo info;
    while (listing.read(info)) {
        const KaString name = info.name();
        const unsigned int flags = info.flags();
        KaFileInfos file;
        const KaPath relativeName = prefix.length() != 0 ? joined(prefix, name) : KaPath(name);

        // Folders are checked first. Otherwise flags of 0, normal or read-only mean a file, and
        // any other flags are reported and the entry is left out.
        if (flags & KaFileInfo::FlagFolder) {
            file.type = KaFileInfos::TypeFolder;
            file.fullPath = path.length() != 0 ? joined(path, name) : KaPath(name);
            file.relativeName = relativeName;
            if (recursive && !isDotEntry(name)) {
                KaList<KaFileInfos> below;
                // With an empty prefix at the top, a file in "sub/deeper" gets the relative name
                // "sub/deeper/file".
                getFilesList(file.fullPath, below, true, prefix + name + "/");
                list += below;
            }
        } else if (flags == 0 || (flags & KaFileInfo::FlagNormal) || (flags & KaFileInfo::FlagReadOnly)) {
            file.type = KaFileInfos::TypeFile;
            file.fullPath = path.length() != 0 ? joined(realFolder, name) : KaPath(name);
            file.relativeName = relativeName;
        } else {
            KaPrintf("[KaDirectory::getFilesList] File : %s Unrecognized attributs : %d\n", name.c_str(),
                static_cast<int>(flags));
        }

        if (file.type == KaFileInfos::TypeFile && !isDotEntry(name))
            list.pushBack(file);
    }
    listing.close();
}

bool KaDirectory::createDir(const KaPath& path)
{
    // Makes one level only: mkdir fails when the parent is missing or the folder already exists,
    // and the process umask narrows the 0777 mode.
    return mkdir(KaBaseFile::getRealPathForWrite(path, KaPath()).c_str(), 0777) == 0;
}

bool KaDirectory::createDirRecursively(const KaPath& path)
{
    KaPath normalised(path);
    normalised.convertInPathFormat();
    // "a/b/c/" splits into "a", "b", "c" and a trailing "" that is dropped. A leading "/" gives an
    // empty first piece, so the first prefix is "/".
    KaArray<KaString> pieces = normalised.split(KaPath::mSeparator);
    const KaArray<KaString>& constPieces = pieces;
    if (pieces.size() != 0 && constPieces[pieces.size() - 1].length() == 0)
        pieces.removeEnd();

    bool created = false;
    KaPath prefix;
    for (unsigned long i = 0; i < pieces.size(); ++i) {
        prefix += constPieces[i];
        prefix += KaPath::mSeparator;
        // Each prefix ("a/", "a/b/", "a/b/c/") is tried in turn, and ones that already exist
        // simply fail. The result is that of the deepest piece.
        created = createDir(prefix);
    }
    return created;
}

int KaDirectory::openFolderBelow(const KaPath& base, const KaPath& below, bool create, KaString* reached)
{
    const int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    KaString walked(base);
    // With an empty base, the walk starts at the root when below is absolute and at the current
    // folder otherwise.
    const char* start = base.length() ? base.c_str() : (below.c_str()[0] == '/' ? "/" : ".");
    if (!base.length() && below.c_str()[0] == '/')
        walked = "/";
    int folder = ::open(start, folderFlags);
    if (folder < 0) {
        const int error = errno;
        if (reached)
            *reached = walked;
        errno = error;
        return -1;
    }
    const KaArray<KaString> pieces = below.split(KaPath::mSeparator);
    for (unsigned long i = 0; i < pieces.size(); ++i) {
        const KaString& piece = pieces[i];
        // Empty pieces, from leading, trailing or doubled slashes, and "." leave the walk in the
        // same folder.
        if (piece.length() == 0 || piece == ".")
            continue;
        if (walked.length() && walked.c_str()[walked.length() - 1] != '/')
            walked += KaPath::mSeparator;
        walked += piece;
        int error = 0;
        int next = -1;
        if (piece == "..") {
            error = EACCES;
        } else {
            // Each step opens relative to the folder reached so far, so no step resolves a path
            // from the top again.
            next = openat(folder, piece.c_str(), folderFlags | O_NOFOLLOW);
            if (next < 0 && errno == ENOENT && create) {
                // Made by another process meanwhile is as good as made here.
                if (mkdirat(folder, piece.c_str(), 0777) == 0 || errno == EEXIST)
                    next = openat(folder, piece.c_str(), folderFlags | O_NOFOLLOW);
            }
            if (next < 0) {
                error = errno;
                // O_NOFOLLOW on a link gives ELOOP, O_DIRECTORY on a link
                // may give ENOTDIR first: tell the two apart.
                struct stat status;
                if (fstatat(folder, piece.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                    error = ELOOP;
            }
        }
        ::close(folder);
        if (next < 0) {
            if (reached)
                *reached = walked;
            errno = error;
            return -1;
        }
        folder = next;
    }
    return folder;
}
