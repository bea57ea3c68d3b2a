/*
 * Checks KaBackup and KaGetBackupPath, which keep a game's saves in a folder named after the
 * application inside the user's data folder. KaGetBackupPath turns a name into a full path there
 * and creates the folder, and exist, save, load and del each resolve their name through it first,
 * treating any leading Backup/ as the same folder. Saves go through a .tmp file beside the target
 * and are never written through links, loads are bounded by KaBackup::kMaxFileSize and refuse
 * folders and pipes, and lock keeps a second process out of the folder. The fixture's document
 * helper builds a one-element document to save, and TearDown frees the XML loader's buffer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <tinyxml.h>

#include "engine/core/KaBackup.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaXMLLoad.h"
#include "tests/engine/core/KaFileLayerFixture.h"
#include "tests/support/KaTestSupport.h"

namespace {

class KaBackupTest : public KaFileLayerTest {
protected:
    void TearDown() override
    {
        // Frees what KaXMLLoad holds after each test, before the base fixture tears its folders
        // down.
        KaXMLFreeBuffer();
        KaFileLayerTest::TearDown();
    }

    static TiXmlDocument document(const char* root, const char* value)
    {
        TiXmlDocument result;
        // The document takes ownership of the element through LinkEndChild, so no delete is
        // needed; the result is returned by value.
        TiXmlElement* element = new TiXmlElement(root);
        element->SetAttribute("value", value);
        result.LinkEndChild(element);
        return result;
    }

    KaBackup* backup() { return backupManager.get(); }
};

TEST_F(KaBackupTest, TheSaveFolderIsTheApplicationsFolderInTheDataFolder)
{
    // The name is appended to the save folder, and resolving it creates that folder.
    EXPECT_EQ(saveFolder() + "/options.xml", std::string(KaGetBackupPath("options.xml").c_str()));
    EXPECT_TRUE(exists(saveFolder()));
    // A doubled slash in the name comes out as one.
    EXPECT_EQ(saveFolder() + "/sub/x.xml", std::string(KaGetBackupPath("sub//x.xml").c_str()));
}

TEST_F(KaBackupTest, WhereTheDataFolderComesFrom)
{
    KaTempDir home;
    struct Case {
        const char* dataHome; // null: unset
        const char* home; // null: unset
        std::string expected; // empty: no save folder
    };
    // An absolute XDG_DATA_HOME is used as it is; a relative, empty or unset one falls back to
    // HOME/.local/share; without an absolute HOME there is no save folder, and an empty path is
    // returned with a message.
    const Case cases[] = {
        { mData.path().c_str(), home.path().c_str(), mData.path() + "/Game/o.xml" },
        { "relative/data", home.path().c_str(), home.path() + "/.local/share/Game/o.xml" },
        { "", home.path().c_str(), home.path() + "/.local/share/Game/o.xml" },
        { nullptr, home.path().c_str(), home.path() + "/.local/share/Game/o.xml" },
        { nullptr, nullptr, "" },
        { nullptr, "relative/home", "" },
    };
    for (const Case& c : cases) {
        // The trace names both variables, so a failing case can be told apart.
        SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        if (c.dataHome)
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        KaCaptureStdout capture;
        EXPECT_EQ(c.expected, std::string(KaGetBackupPath("o.xml").c_str()));
        if (c.expected.empty())
            EXPECT_EQ("KaGetBackupPath: Unable to find or create application support directory for path o.xml\n",
                capture.text());
        else
            EXPECT_EQ("", capture.text());
    }
    // The relative values were never resolved against the working folder: nothing named relative
    // appears in the test root.
    EXPECT_FALSE(exists(mRoot.file("relative"))) << "a relative data folder is never used";
}

TEST_F(KaBackupTest, ATemplateWithoutTheDataFolderTokenNeedsNoDataFolder)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    // $(APPNAME) becomes Game; because the template names no data folder, neither variable is
    // read, and the folder is created exactly as given.
    core.get()->setBackupPathTemplate((mData.path() + "/$(APPNAME)/saves").c_str());
    KaCaptureStdout capture;
    EXPECT_EQ(mData.path() + "/Game/saves/0.xml", std::string(KaGetBackupPath("0.xml").c_str()));
    EXPECT_EQ("", capture.text());
    EXPECT_TRUE(exists(mData.path() + "/Game/saves"));
}

TEST_F(KaBackupTest, WithoutAnApplicationNameEveryOperationFails)
{
    // An empty application name makes every path resolution fail.
    core.get()->setApplicationName("");
    TiXmlDocument saved = document("Save", "1");
    TiXmlDocument loaded;
    KaCaptureStdout capture;
    EXPECT_EQ(KaString(""), KaGetBackupPath("x.xml"));
    EXPECT_FALSE(backup()->exist("x.xml"));
    EXPECT_FALSE(backup()->save("x.xml", saved));
    EXPECT_FALSE(backup()->load("x.xml", loaded));
    EXPECT_FALSE(backup()->del("x.xml"));
    const std::string printed = capture.text();

    const std::string noName = "KaGetBackupPath: no appName set\n";
    EXPECT_EQ(0u, printed.find(noName));
    // One for the path, and each operation resolves its path first.
    size_t count = 0;
    // Counts every occurrence: one from the direct call and one each from exist, save, load and
    // del, five in all.
    for (size_t at = printed.find(noName); at != std::string::npos; at = printed.find(noName, at + 1))
        ++count;
    EXPECT_EQ(5u, count);
    EXPECT_NE(std::string::npos, printed.find("[KaBackup::load] file : error : could not open file\n"));
    // The delete message carries the empty path, hence the blank file name.
    EXPECT_NE(std::string::npos, printed.find("KaBaseFile::deleteFile: Deletion of file :  failed.\n"));
    // The root is checked for a .tmp file, the suffix saves use for their temporary file.
    EXPECT_FALSE(exists(mRoot.file(".tmp"))) << "nothing is written into the resource folder";
}

TEST_F(KaBackupTest, SaveLoadExistAndDeleteAcrossTheMountPrefix)
{
    TiXmlDocument saved = document("Save", "42");
    // Saving under Backup/slot.xml writes slot.xml directly inside the save folder.
    ASSERT_TRUE(backup()->save("Backup/slot.xml", saved));
    EXPECT_TRUE(exists(saveFolder() + "/slot.xml"));

    // With no prefix, one Backup/ or two, each name reaches the same file.
    const char* const names[] = { "slot.xml", "Backup/slot.xml", "Backup/Backup/slot.xml" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(backup()->exist(name));
        TiXmlDocument loaded;
        KaCaptureStdout capture;
        ASSERT_TRUE(backup()->load(name, loaded));
        // Each load prints the full path it reads.
        EXPECT_EQ("Loading " + saveFolder() + "/slot.xml\n", capture.text());
        EXPECT_STREQ("42", loaded.RootElement()->Attribute("value"));
    }

    EXPECT_TRUE(backup()->del("slot.xml"));
    EXPECT_FALSE(backup()->exist("Backup/slot.xml"));
    KaCaptureStdout capture;
    // Once the file is deleted, a second delete fails and names the full path.
    EXPECT_FALSE(backup()->del("Backup/slot.xml"));
    EXPECT_EQ("KaBaseFile::deleteFile: Deletion of file : " + saveFolder() + "/slot.xml failed.\n", capture.text());
}

TEST_F(KaBackupTest, LoadingAMissingOrBrokenSaveFails)
{
    mData.write("Game/broken.xml", "<Save>\n<a></b>\n</Save>");
    const std::string missing = saveFolder() + "/missing.xml";
    const std::string broken = saveFolder() + "/broken.xml";
    struct Case {
        const char* name;
        std::string printed;
    };
    // A missing file fails at the open with the system's reason; a broken one opens but fails to
    // parse, and the parser's message and position are passed on.
    const Case cases[] = {
        { "missing.xml",
            "Loading " + missing + "\nKaBaseFile::nativeOpen: Can't open \"" + missing
                + "\", No such file or directory\n[KaBackup::load] file :" + missing
                + " error : could not open file\n" },
        { "Backup/broken.xml",
            "Loading " + broken + "\n[KaBackup::load] file :" + broken
                + " error : Error reading end tag. line 2 column 4\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument loaded;
        KaCaptureStdout capture;
        EXPECT_FALSE(backup()->load(c.name, loaded));
        EXPECT_EQ(c.printed, capture.text());
    }
}

// Anything but a regular file under a save's name (a folder, a named pipe)
// is there, so "Continue" and the slots see it, and its load is refused by
// name like a damaged file's, without blocking on the pipe.
TEST_F(KaBackupTest, AFolderOrAPipeInPlaceOfASaveIsThereAndRefused)
{
    // A folder named save.xml, with a file inside it.
    mData.write("Game/save.xml/keep", "x");
    // A named pipe as options.xml; opening a pipe for reading normally waits for a writer, which a
    // load has to avoid.
    ASSERT_EQ(0, mkfifo((saveFolder() + "/options.xml").c_str(), 0600));
    // 0.xml is a link to the pipe, so a followed link would also reach the pipe.
    ASSERT_EQ(0, symlink((saveFolder() + "/options.xml").c_str(), (saveFolder() + "/0.xml").c_str()));
    // Should a load block on the pipe anyway, SIGALRM ends the test process after 60 seconds
    // instead of letting it hang.
    alarm(60);
    for (const char* name : { "save.xml", "options.xml", "0.xml" }) {
        SCOPED_TRACE(name);
        const std::string full = saveFolder() + "/" + name;
        EXPECT_TRUE(backup()->exist(KaString("Backup/") + name));
        TiXmlDocument loaded;
        // text starts non-empty, so the check below shows that a failed load clears it.
        KaString text("before");
        KaCaptureStdout capture;
        EXPECT_FALSE(backup()->load(name, loaded, text));
        EXPECT_EQ(0u, text.length());
        EXPECT_NE(std::string::npos, capture.text().find("KaBaseFile::nativeOpen: Can't open \"" + full + "\", "))
            << capture.text();
        EXPECT_NE(std::string::npos, capture.text().find("[KaBackup::load] file :" + full + " error : could not open file\n"))
            << capture.text();
        EXPECT_STREQ("Failed to open file", loaded.ErrorDesc());
    }
    // Cancels the pending alarm once all three loads have returned.
    alarm(0);
    // A link that leads nowhere is no save.
    ASSERT_EQ(0, symlink((saveFolder() + "/none").c_str(), (saveFolder() + "/1.xml").c_str()));
    EXPECT_FALSE(backup()->exist("Backup/1.xml"));
}

// The game's own saves weigh a few kilobytes: a file past the bound is
// refused before it is parsed, with the loader's message, whatever it holds.
TEST_F(KaBackupTest, ASavePastTheSizeBoundIsRefusedBeforeParsing)
{
    const unsigned long bound = KaBackup::kMaxFileSize;
    const std::string head = "<Save>";
    const std::string tail = "</Save>";
    // Builds a Save document of exactly size bytes, with spaces filling the middle; size 100 gives
    // 6 bytes of head, 87 spaces and 7 bytes of tail.
    auto sized = [&](unsigned long size) { return head + std::string(size - head.size() - tail.size(), ' ') + tail; };
    struct Case {
        unsigned long size;
        bool loads;
    };
    // At the bound the save loads; one byte over, or at 20 MiB, it is refused.
    const Case cases[] = { { bound, true }, { bound + 1, false }, { 20ul * 1024ul * 1024ul, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        mData.write("Game/save.xml", sized(c.size));
        TiXmlDocument loaded;
        KaString text;
        KaCaptureStdout capture;
        EXPECT_EQ(c.loads, backup()->load("save.xml", loaded, text));
        // A refused file leaves text empty; a loaded one returns every byte.
        EXPECT_EQ(c.loads ? c.size : 0ul, text.length());
        const std::string full = saveFolder() + "/save.xml";
        if (c.loads) {
            EXPECT_EQ("Loading " + full + "\n", capture.text());
            continue;
        }
        EXPECT_EQ("Loading " + full + "\n[KaBackup::load] file :" + full + " error : too large (" + std::to_string(c.size)
                + " bytes, at most " + std::to_string(bound) + ") line 0 column 0\n",
            capture.text());
        // Nothing was parsed, so the document has no root.
        EXPECT_EQ(nullptr, loaded.RootElement());
    }
    KaXMLFreeBuffer();
}

// "save.xml.tmp", "options.xml.tmp", "0.xml.tmp" planted as links outside:
// the save writes nothing outside and leaves a regular file in place.
TEST_F(KaBackupTest, SavesNeverWriteThroughALinkPlantedInTheFolder)
{
    KaTempDir outside;
    outside.write("victim", "outside");
    // Creates the save folder, so the links can be planted in it.
    KaGetBackupPath("save.xml");
    for (const char* name : { "save.xml", "options.xml", "0.xml" }) {
        SCOPED_TRACE(name);
        const std::string full = saveFolder() + "/" + name;
        // Each save's temporary name is a link to the outside victim.
        ASSERT_EQ(0, symlink(outside.file("victim").c_str(), (full + ".tmp").c_str()));
        TiXmlDocument saved = document("Save", name);
        EXPECT_TRUE(backup()->save(name, saved));
        struct stat status;
        // lstat examines the path itself: a regular file means the save replaced the name rather
        // than writing through a link.
        ASSERT_EQ(0, lstat(full.c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_NE(std::string::npos, readWhole(full).find(name));
        // The temporary name, link included, is gone after the save.
        EXPECT_FALSE(exists(full + ".tmp"));
    }
    // The outside file kept its text through all three saves.
    EXPECT_EQ("outside", readWhole(outside.file("victim")));
}

TEST_F(KaBackupTest, AFailedWriteIsReported)
{
    // The save folder lies below a plain file: every write meets ENOTDIR.
    mData.write("blocker", "x");
    // The template puts the save folder below the plain file blocker, so the folder cannot be
    // made; the write fails with ENOTDIR, printed as its system text.
    core.get()->setBackupPathTemplate((mData.path() + "/blocker/$(APPNAME)").c_str());
    TiXmlDocument saved = document("Save", "1");
    KaCaptureStdout capture;
    EXPECT_FALSE(backup()->save("save.xml", saved));
    EXPECT_EQ("[KaBackup::save] error can't write \"" + mData.path() + "/blocker/Game/save.xml\" : Not a directory\n",
        capture.text());
}

TEST_F(KaBackupTest, AFailedSaveLeavesThePreviousFileIntact)
{
    TiXmlDocument first = document("Save", "first");
    ASSERT_TRUE(backup()->save("save.xml", first));
    const std::string path = saveFolder() + "/save.xml";
    const std::string before = readWhole(path);

    // The new text cannot be written beside the old file (its temporary name
    // is taken by a folder that cannot be replaced).
    mData.write("Game/save.xml.tmp/keep", "x");
    TiXmlDocument second = document("Save", "second");
    {
        KaCaptureStdout capture;
        EXPECT_FALSE(backup()->save("save.xml", second));
        EXPECT_EQ("[KaBackup::save] error can't write \"" + path + "\" : Is a directory\n", capture.text());
    }
    // The failed save left the old text in place.
    EXPECT_EQ(before, readWhole(path));

    // A document that did not parse is never written over a good save.
    TiXmlDocument broken;
    // The document holds a parse error; save refuses it and prints the parser's description.
    broken.Parse("<Save><a></Save>");
    ASSERT_TRUE(broken.Error());
    {
        KaCaptureStdout capture;
        EXPECT_FALSE(backup()->save("save.xml", broken));
        EXPECT_EQ(std::string("[KaBackup::save] error ") + broken.ErrorDesc() + "\n", capture.text());
    }
    EXPECT_EQ(before, readWhole(path));
}

} // namespace

namespace {

// A check passed to save sees the text that would be written and can refuse it with a reason; a
// refused save keeps the old file and leaves no temporary file behind.
TEST_F(KaBackupTest, ASaveItsOwnCheckRefusesIsNotWrittenOverThePreviousOne)
{
    TiXmlDocument first = document("Save", "first");
    ASSERT_TRUE(backup()->save("save.xml", first));
    const std::string path = saveFolder() + "/save.xml";
    const std::string before = readWhole(path);

    // The check sees the text exactly as the next load reads it.
    std::string seen;
    // Copies the text by its length and always refuses, with a reason that the save message
    // repeats.
    const KaXMLCheck refuse = [&seen](const KaString& text, KaString& reason) {
        seen.assign(text.c_str(), text.length());
        reason = "the scene is gone";
        return false;
    };
    TiXmlDocument second = document("Save", "second");
    {
        KaCaptureStdout capture;
        EXPECT_FALSE(backup()->save("save.xml", second, refuse));
        EXPECT_EQ("[KaBackup::save] error \"" + path + "\" would not load again: the scene is gone\n",
            capture.text());
    }
    // The check saw the new document as written text.
    EXPECT_NE(std::string::npos, seen.find("<Save value=\"second\" />")) << seen;
    EXPECT_EQ(before, readWhole(path));
    EXPECT_FALSE(exists(path + ".tmp"));

    const KaXMLCheck accept = [](const KaString&, KaString&) { return true; };
    // An accepting check lets the save through, and the file changes.
    EXPECT_TRUE(backup()->save("save.xml", second, accept));
    EXPECT_NE(before, readWhole(path));

    // The raw text comes back with the document.
    TiXmlDocument loaded;
    KaString text;
    KaCaptureStdout quiet;
    // The three-argument load also returns the file's text, the same as what is on disk.
    ASSERT_TRUE(backup()->load("save.xml", loaded, text));
    EXPECT_EQ(readWhole(path), std::string(text.c_str(), text.length()));
}

TEST_F(KaBackupTest, OneProcessAtATimeHoldsTheSaveFolder)
{
    // ready carries the child's lock result to the parent; release tells the child when to end.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    // The child takes the lock, reports y or n, then waits for the parent's byte.
    if (child == 0) {
        const char taken = backupManager.get()->lock() ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        // Killed while holding it, as a crash would leave it.
        if (done == 'k')
            raise(SIGKILL);
        // _exit ends the child without running exit handlers or flushing stdio, so the copy of the
        // test runner in the child does nothing more.
        _exit(0);
    }
    char taken = 0;
    // Blocks until the child has tried the lock, so the parent's attempt comes after it.
    ASSERT_EQ(1, ::read(ready[0], &taken, 1));
    EXPECT_EQ('y', taken);
    // While the child holds the lock, the parent's attempt fails.
    EXPECT_FALSE(backup()->lock()) << "another process holds the folder";

    const char kill = 'k';
    // k makes the child kill itself with SIGKILL while still holding the lock.
    ASSERT_EQ(1, ::write(release[1], &kill, 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The child died from a signal and never reached _exit, so it never unlocked.
    EXPECT_TRUE(WIFSIGNALED(status));
    // The lock went with the process that crashed.
    EXPECT_TRUE(backup()->lock());
    EXPECT_TRUE(backup()->lock()) << "taking it again is harmless";
    backup()->unlock();
    // Closes both ends of both pipes in the parent.
    for (int fd : { ready[0], ready[1], release[0], release[1] })
        close(fd);
}

// A "lock" planted as a link never makes the start create, open or lock
// what it points to: the link gives way to a lock file of the game's own,
// which still keeps a second copy out.
TEST_F(KaBackupTest, ALinkNamedLockIsReplacedNeverFollowed)
{
    KaTempDir outside;
    outside.write("victim", "outside");
    // Resolving lock also creates the save folder; the string is the lock file's full path.
    const std::string lock = KaGetBackupPath("lock").c_str();
    struct Case {
        const char* name;
        std::string target;
    };
    // A dangling link, whose target would be created if the link were followed, and a link to an
    // existing outside file, whose text would change.
    const Case cases[] = {
        { "dangling", outside.file("created") },
        { "to a file outside", outside.file("victim") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the lock file the previous case left, so the new link can take its name.
        unlink(lock.c_str());
        ASSERT_EQ(0, symlink(c.target.c_str(), lock.c_str()));
        {
            KaCaptureStdout capture;
            EXPECT_TRUE(backup()->lock());
            // The replacement is reported with the lock's path.
            EXPECT_EQ("[KaBackup::lock] \"" + lock + "\" is a link: it is replaced by a lock file\n", capture.text());
        }
        struct stat status;
        ASSERT_EQ(0, lstat(lock.c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_FALSE(exists(outside.file("created")));
        EXPECT_EQ("outside", readWhole(outside.file("victim")));

        // The lock taken is a real one: a second holder (its own open of
        // the file, as another copy of the game has) is kept out.
        KaBackup second;
        EXPECT_FALSE(second.lock());
        // Once the first holder lets go, the second can take the lock.
        backup()->unlock();
        EXPECT_TRUE(second.lock());
        second.unlock();
    }
}

TEST_F(KaBackupTest, AFolderWhereNoLockCanBeMadeDoesNotStopTheGame)
{
    mData.write("blocker", "x");
    // The save folder lies below a plain file, so no lock file can be created.
    core.get()->setBackupPathTemplate((mData.path() + "/blocker/$(APPNAME)").c_str());
    KaCaptureStdout capture;
    // lock still returns true and prints that there is no lock, so the game goes on.
    EXPECT_TRUE(backup()->lock());
    EXPECT_NE(std::string::npos, capture.text().find("[KaBackup::lock] no lock in")) << capture.text();
    backup()->unlock();
}

} // namespace
