/*
 * Tests KaDirectory against a folder tree under the fixture's mRoot: flat and recursive file
 * lists, merged listings that add active variant folders, tree removal, folder creation, and
 * opening a folder below a base without passing through links. Each test builds files with write,
 * sometimes adds links or changes permissions, and turns variants on through the fixture or the
 * core. It then calls a static KaDirectory operation or opens a listing and reads it to the end.
 * Results are checked against the returned strings, the captured standard output and what is left
 * on disk. Permission checks run in a forked child through runUnprivileged, so the test process
 * itself never gives up its ids.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/containers/KaList.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaFileInfos.h"
#include "tests/engine/core/KaFileLayerFixture.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Adds helpers that turn a file list or a merged listing into plain strings, so that whole results
// compare as one std::vector and print in full on failure.
class KaDirectoryOperationsTest : public KaFileLayerTest {
protected:
    // "relative name -> full path" of every element, in list order.
    static std::vector<std::string> describe(const KaList<KaFileInfos>& list)
    {
        std::vector<std::string> result;
        for (KaList<KaFileInfos>::KaIterator it = list.firstElement(); it != list.end(); ++it) {
            // Each element is expected to be of the file type, links to folders included; EXPECT
            // rather than ASSERT lets the remaining elements still be described.
            EXPECT_EQ(unsigned(KaFileInfos::TypeFile), (*it).type);
            // relativeName carries the caller's prefix and the subfolder path, while fullPath is
            // the path that was found, variant folder included, as the cases below show.
            result.push_back(std::string((*it).relativeName.c_str()) + " -> " + (*it).fullPath.c_str());
        }
        return result;
    }

    static std::vector<std::string> readMerged(KaDirectory& listing)
    {
        // Reads until read() returns false and keeps every name in the order given, including the
        // '.' and '..' of each merged part.
        std::vector<std::string> names;
        KaString name;
        while (listing.read(name))
            names.push_back(name.c_str());
        return names;
    }

    // Runs the check in a child process that gives up root when it has it,
    // since permission bits bind only an unprivileged user. The child's
    // output goes to the test's standard output; its exit code comes back.
    int runUnprivileged(const std::function<int()>& check)
    {
        // The root is opened to every user so that the child can still reach the files below it
        // once it is unprivileged.
        EXPECT_EQ(0, chmod(mRoot.path().c_str(), 0777));
        // Flushed before fork, so that output still buffered is not written twice, once by each
        // process.
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            // Only a root process switches ids; exit code 100 marks a failed switch and is
            // rejected by the parent below.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            // The check's result becomes the exit status, which only carries its low 8 bits, so a
            // check must return a small non-negative number.
            int result = check();
            fflush(stdout);
            // _exit ends the child at once, without running the test framework's teardown a second
            // time.
            _exit(result);
        }
        int status = 0;
        EXPECT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(100, WEXITSTATUS(status)) << "could not drop privileges";
        return WEXITSTATUS(status);
    }
};

// A non-recursive listing skips the subfolder and drops the hidden file with a notice. The entries
// come back as a.png then b.png, although b.png was written first.
TEST_F(KaDirectoryOperationsTest, FlatListOfTheFilesOfAFolder)
{
    write("pics/b.png");
    write("pics/a.png");
    write("pics/.hidden");
    write("pics/sub/c.png");

    KaList<KaFileInfos> list;
    KaCaptureStdout capture;
    KaDirectory::getFilesList("pics", list, false, "");
    EXPECT_EQ("[KaDirectory::getFilesList] File : .hidden Unrecognized attributs : 2\n", capture.text());
    EXPECT_EQ((std::vector<std::string> { "a.png -> pics/a.png", "b.png -> pics/b.png" }), describe(list));
}

// Each subfolder's files appear where the subfolder's name sorts among its siblings, so sub/...
// lies between a.png and z.png. The prefix goes before every relative name but never before the
// full path.
TEST_F(KaDirectoryOperationsTest, RecursiveListKeepsEachSubfolderAtItsPlace)
{
    write("pics/a.png");
    write("pics/sub/d.png");
    write("pics/sub/c.png");
    write("pics/sub/deeper/e.png");
    write("pics/z.png");
    // A link to a folder is a file of the list, never walked into.
    ASSERT_EQ(0, symlink(".", mRoot.file("pics/sub/loop").c_str()));

    struct Case {
        const char* prefix;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "",
            { "a.png -> pics/a.png", "sub/c.png -> pics/sub/c.png", "sub/d.png -> pics/sub/d.png",
                "sub/deeper/e.png -> pics/sub/deeper/e.png", "sub/loop -> pics/sub/loop", "z.png -> pics/z.png" } },
        { "p/",
            { "p/a.png -> pics/a.png", "p/sub/c.png -> pics/sub/c.png", "p/sub/d.png -> pics/sub/d.png",
                "p/sub/deeper/e.png -> pics/sub/deeper/e.png", "p/sub/loop -> pics/sub/loop",
                "p/z.png -> pics/z.png" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        KaList<KaFileInfos> list;
        KaDirectory::getFilesList("pics", list, true, c.prefix);
        EXPECT_EQ(c.expected, describe(list));
    }
}

// The listed folder exists only as the active fr variant, yet it is listed, and the full paths
// point into scenes/fr.
TEST_F(KaDirectoryOperationsTest, AListedFolderIsResolvedLikeAnyContentPath)
{
    write("scenes/fr/anim/2.png");
    write("scenes/fr/anim/1.png");
    variants("fr");
    KaList<KaFileInfos> list;
    KaDirectory::getFilesList("scenes/anim", list, false, "");
    EXPECT_EQ((std::vector<std::string> { "1.png -> scenes/fr/anim/1.png", "2.png -> scenes/fr/anim/2.png" }),
        describe(list));
}

// An empty path, a missing path and a regular file each list nothing and print nothing; open and
// removeDir also fail quietly on them.
TEST_F(KaDirectoryOperationsTest, WhatCannotBeListedLeavesTheListAlone)
{
    write("file.txt");
    KaList<KaFileInfos> list;
    KaFileInfos kept;
    kept.type = KaFileInfos::TypeFile;
    kept.relativeName = "kept";
    // A pre-existing element shows that a failed listing neither appends nor clears.
    list.pushBack(kept);
    for (const char* path : { "", "missing", "file.txt" }) {
        SCOPED_TRACE(path);
        KaCaptureStdout capture;
        KaDirectory::getFilesList(path, list, true, "");
        EXPECT_EQ("", capture.text());
        EXPECT_EQ(1u, list.size());
        KaDirectory listing;
        EXPECT_FALSE(listing.open(path));
        EXPECT_FALSE(KaDirectory::removeDir(path));
        EXPECT_EQ("", capture.text());
    }
}

// Expects exactly one entry: the 0444 hidden file, listed by a process that is not root.
TEST_F(KaDirectoryOperationsTest, AHiddenReadOnlyFileIsListed)
{
    write("pics/.locked");
    ASSERT_EQ(0, chmod(mRoot.file("pics/.locked").c_str(), 0444));
    // The folder is made readable and searchable by other users, so the unprivileged child can
    // list it.
    ASSERT_EQ(0, chmod(mRoot.file("pics").c_str(), 0755));
    const int listed = runUnprivileged([] {
        KaList<KaFileInfos> list;
        KaDirectory::getFilesList("pics", list, false, "");
        // The count comes back as the child's exit code.
        return static_cast<int>(list.size());
    });
    EXPECT_EQ(1, listed);
}

// The plain folder's own entries come first, without the active fr folder, and fr's entries
// follow. HD stays a plain name, since it is a link. de is not active. fr-x is a file, not a
// folder.
TEST_F(KaDirectoryOperationsTest, MergedListingAddsActiveVariantFoldersAfterwards)
{
    write("list/x");
    write("list/y");
    write("list/fr-x"); // a file with a variant name is only a name
    write("list/fr/inner2");
    write("list/fr/inner1");
    write("list/de/z");
    ASSERT_EQ(0, symlink(".", mRoot.file("list/HD").c_str()));
    {
        KaCaptureStdout quiet;
        core.get()->language("fr");
        core.get()->fileFlagSystemSetFlag("definition", "HD");
    }
    // The merge does not depend on the flags-on switch.
    ASSERT_FALSE(core.get()->flagsOn());

    KaDirectory listing;
    ASSERT_TRUE(listing.open("list"));
    EXPECT_EQ((std::vector<std::string> { ".", "..", "HD", "de", "fr-x", "x", "y", ".", "..", "inner1", "inner2" }),
        readMerged(listing));

    // Reopening forgets what the previous listing had queued.
    write("other/o");
    // Stopping part-way leaves fr's entries still to come; opening other must not return them.
    ASSERT_TRUE(listing.open("list"));
    KaString name;
    while (listing.read(name) && name != "y") { }
    ASSERT_TRUE(listing.open("other"));
    EXPECT_EQ((std::vector<std::string> { ".", "..", "o" }), readMerged(listing));
}

// fr's own active HD subfolder is merged after fr's entries, and each part brings its own '.' and
// '..'.
TEST_F(KaDirectoryOperationsTest, NestedVariantFoldersAreMergedInTurn)
{
    write("list/a");
    write("list/fr/b");
    write("list/fr/HD/c");
    {
        KaCaptureStdout quiet;
        core.get()->language("fr");
        core.get()->fileFlagSystemSetFlag("definition", "HD");
    }
    KaDirectory listing;
    ASSERT_TRUE(listing.open("list"));
    EXPECT_EQ((std::vector<std::string> { ".", "..", "a", ".", "..", "b", ".", "..", "c" }), readMerged(listing));
}

TEST_F(KaDirectoryOperationsTest, RemoveDirRemovesTheWholeTreeButNotWhatLinksPointTo)
{
    write("outside/keep.txt");
    write("victim/a.txt");
    write("victim/sub/b.txt");
    write("victim/sub/deeper/c.txt");
    write("victim/.hidden");
    ASSERT_EQ(0, symlink(mRoot.file("outside").c_str(), mRoot.file("victim/sub/link").c_str()));

    KaCaptureStdout capture;
    // Hidden files, nested folders and the link itself go; outside/keep.txt, which the link points
    // to, stays.
    EXPECT_TRUE(KaDirectory::removeDir("victim"));
    EXPECT_EQ("", capture.text());
    EXPECT_FALSE(exists(mRoot.file("victim")));
    EXPECT_TRUE(exists(mRoot.file("outside/keep.txt")));
}

// Entries are removed in name order, so a.txt goes, b.txt inside the read-only locked fails, and
// removal stops before z.txt. parent is read-only, so inner's content goes but inner cannot be
// unlinked from parent.
TEST_F(KaDirectoryOperationsTest, RemoveDirStopsAtTheFirstFailure)
{
    write("victim/a.txt");
    write("victim/locked/b.txt");
    write("victim/z.txt");
    write("parent/inner/c.txt");
    // victim is opened to all users so that the child can delete a.txt; locked, at 0555, refuses
    // deletions inside it.
    ASSERT_EQ(0, chmod(mRoot.file("victim").c_str(), 0777));
    ASSERT_EQ(0, chmod(mRoot.file("victim/locked").c_str(), 0555));
    ASSERT_EQ(0, chmod(mRoot.file("parent/inner").c_str(), 0777));
    ASSERT_EQ(0, chmod(mRoot.file("parent").c_str(), 0555));

    KaCaptureStdout capture;
    const int results = runUnprivileged(
        [] { return (KaDirectory::removeDir("victim") ? 1 : 0) + (KaDirectory::removeDir("parent/inner") ? 2 : 0); });
    EXPECT_EQ(0, results);
    EXPECT_EQ("KaBaseFile::deleteFile: Deletion of file : victim/locked/b.txt failed.\n"
              "[KaDirectory::RemoveDir] Deletation of folder : parent/inner failed.\n",
        capture.text());
    EXPECT_FALSE(exists(mRoot.file("victim/a.txt")));
    EXPECT_TRUE(exists(mRoot.file("victim/locked/b.txt")));
    EXPECT_TRUE(exists(mRoot.file("victim/z.txt"))) << "entries after the failure are not reached";
    EXPECT_FALSE(exists(mRoot.file("parent/inner/c.txt")));
    EXPECT_TRUE(exists(mRoot.file("parent/inner")));

    // Gives write access back to the two read-only folders, since without it their entries could
    // not be deleted.
    chmod(mRoot.file("victim/locked").c_str(), 0755);
    chmod(mRoot.file("parent").c_str(), 0755);
}

// The steps depend on their order. The second "one" fails because the first made it, and "a/b/c"
// fails when repeated, even with a trailing slash. A doubled slash is accepted, an empty path is
// refused, and a path under a regular file fails at any depth.
TEST_F(KaDirectoryOperationsTest, FolderCreation)
{
    write("plain");
    struct Step {
        const char* path;
        bool recursive;
        bool result;
    };
    const Step steps[] = {
        { "one", false, true },
        { "one", false, false },
        { "missing/child", false, false },
        { "plain/child", false, false },
        { "a/b/c", true, true },
        { "a/b/c", true, false },
        { "a/b/c/", true, false },
        { "a//b/d/", true, true },
        { "", true, false },
        { "plain/x/y", true, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        bool result = step.recursive ? KaDirectory::createDirRecursively(step.path) : KaDirectory::createDir(step.path);
        EXPECT_EQ(step.result, result);
    }
    EXPECT_TRUE(exists(mRoot.file("a/b/c")));
    EXPECT_TRUE(exists(mRoot.file("a/b/d")));

    const std::string absolute = mRoot.file("abs/deep/er");
    EXPECT_TRUE(KaDirectory::createDirRecursively(absolute.c_str()));
    EXPECT_TRUE(exists(absolute));

    // The Backup prefix is mapped to the save folder here, as it is for file paths.
    EXPECT_TRUE(KaDirectory::createDirRecursively("Backup/slots/x"));
    EXPECT_TRUE(exists(saveFolder() + "/slots/x"));
}

// Creation and removal act on the path as named, never on a variant. scenes/new is made beside
// fr/new, and removing scenes/old fails, leaving the only copy, which lies under fr.
TEST_F(KaDirectoryOperationsTest, FoldersAreCreatedAndRemovedAtTheirOwnPath)
{
    write("scenes/fr/new/file");
    write("scenes/fr/old/file");
    variants("fr");

    EXPECT_TRUE(KaDirectory::createDir("scenes/new"));
    EXPECT_TRUE(exists(mRoot.file("scenes/new")));

    KaCaptureStdout quiet;
    EXPECT_FALSE(KaDirectory::removeDir("scenes/old"));
    EXPECT_TRUE(exists(mRoot.file("scenes/fr/old/file")));
}

} // namespace

// The base is opened as given, then each component below it is opened in turn. On failure the call
// returns -1, sets errno and puts in reached the path up to the component that was refused. Empty
// and '.' components are skipped, and create makes the components that are missing.
TEST_F(KaDirectoryOperationsTest, AFolderBelowIsOpenedWithoutFollowingALinkAnywhereOnTheWay)
{
    // base/ holds real folders a/b, a file, and links planted at each depth;
    // outside/ is where the links lead.
    write("base/a/b/in-b");
    write("base/file");
    write("outside/x/y/in-y");
    ASSERT_EQ(0, symlink(mRoot.file("outside").c_str(), mRoot.file("base/first").c_str()));
    ASSERT_EQ(0, symlink(mRoot.file("outside/x").c_str(), mRoot.file("base/a/deeper").c_str()));
    ASSERT_EQ(0, symlink(mRoot.file("outside/x/y").c_str(), mRoot.file("base/a/b/last").c_str()));
    ASSERT_EQ(0, symlink("b", mRoot.file("base/a/inside").c_str()));
    // The base itself is taken as it stands, a link included.
    ASSERT_EQ(0, symlink(mRoot.file("base").c_str(), mRoot.file("base-link").c_str()));

    struct Case {
        const char* base;
        const char* below;
        bool create;
        int error; // 0: opened
        const char* reached;
        const char* marker; // a file the opened folder holds
    };
    // A '..' component is refused with EACCES where it appears, so a path can never climb back
    // above the base. A link below the base is refused with ELOOP even when an empty base puts it
    // first.
    const std::vector<Case> cases = {
        { "base", "a/b", false, 0, "", "in-b" },
        { "base", "", false, 0, "", "a" },
        { "base", "./a//b/", false, 0, "", "in-b" },
        { "base-link", "a/b", false, 0, "", "in-b" },
        { "", "base/a/b", false, 0, "", "in-b" },
        { "base", "first", true, ELOOP, "base/first", nullptr },
        { "base", "first/x/y", true, ELOOP, "base/first", nullptr },
        { "base", "a/deeper/y", true, ELOOP, "base/a/deeper", nullptr },
        { "base", "a/b/last", true, ELOOP, "base/a/b/last", nullptr },
        // Even a link that stays inside is refused: only real folders.
        { "base", "a/inside", false, ELOOP, "base/a/inside", nullptr },
        { "", "base-link/a", false, ELOOP, "base-link", nullptr },
        { "base", "file/c", true, ENOTDIR, "base/file", nullptr },
        { "base", "a/../first", false, EACCES, "base/a/..", nullptr },
        { "base", "new/deeper", false, ENOENT, "base/new", nullptr },
        { "base", "missing/one", true, 0, "", nullptr },
        { "nowhere", "a", true, ENOENT, "nowhere", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.below);
        KaString reached;
        // errno is cleared so that a value left over from an earlier call cannot satisfy the
        // check.
        errno = 0;
        const int folder = KaDirectory::openFolderBelow(KaPath(c.base), KaPath(c.below), c.create, &reached);
        if (c.error) {
            EXPECT_EQ(-1, folder);
            EXPECT_EQ(c.error, errno);
            EXPECT_STREQ(c.reached, reached.c_str());
            continue;
        }
        ASSERT_GE(folder, 0);
        struct stat status;
        if (c.marker) {
            // The marker, looked up without following links inside the opened descriptor, shows
            // which folder was actually opened.
            EXPECT_EQ(0, fstatat(folder, c.marker, &status, AT_SYMLINK_NOFOLLOW));
        }
        close(folder);
    }
    // Only the case with create made a folder; the ENOENT case without create left base/new
    // absent.
    EXPECT_TRUE(exists(mRoot.file("base/missing/one")));
    EXPECT_FALSE(exists(mRoot.file("base/new")));
    // Nothing was made outside through the links.
    for (const char* made : { "outside/x/y/y", "outside/y", "outside/x/x", "outside/x/y/c" })
        EXPECT_FALSE(exists(mRoot.file(made))) << made;
}
