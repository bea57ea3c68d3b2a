/*
 * Checks how KaCore keeps its activity log: with tracking on, each native open attempt becomes a
 * File element under KaFileActivity below an Activities root, with the attributes relativePath,
 * realPath, mode and opened. The fixture puts KaManualClock into KaTimer, so timed saves happen
 * only when a test calls frame. forget turns tracking off and empties and unnames the log around
 * each test. setActivityTrackingFolder comes first: it creates the folder, names the log
 * <folder>/.xml, and reads, sets aside or replaces what is already there; enabling then starts
 * recording and disabling writes the log. records and recordsOnDisk turn the log in memory or on
 * disk into one string per record for comparison.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/core/KaBackup.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaIClock.h"
#include "engine/core/KaTimer.h"
#include "tests/engine/core/KaFileLayerFixture.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Test clock whose time moves only through advance; it starts at 1000000 microseconds, one second.
class KaManualClock : public KaIClock {
public:
    unsigned long long microseconds() override { return mNow; }
    void advance(unsigned long long microseconds) { mNow += microseconds; }

private:
    unsigned long long mNow = 1000000;
};

// Tracking is off and the log empty and nameless before and after each test.
class KaActivityTest : public KaFileLayerTest {
protected:
    void SetUp() override
    {
        KaFileLayerTest::SetUp();
        // The clock goes in before updateAll, so the timers take their starting time from mClock
        // and only the frames a test runs count toward a timed save.
        KaTimer::setClock(&mClock);
        KaTimer::updateAll();
        // Each test starts with tracking off and an empty, nameless log, whatever an earlier test
        // left behind.
        forget();
    }

    void TearDown() override
    {
        forget();
        // Detaches mClock before the fixture, and the clock with it, goes away, so no later timer
        // update reads it.
        KaTimer::setClock(nullptr);
        KaFileLayerTest::TearDown();
    }

    void forget()
    {
        KaCore* theCore = core.get();
        // Switching off writes a tracked log to its file (see the folder test below), so it comes
        // before the log is emptied.
        theCore->enableActivityTracking(false);
        theCore->resetActivityDocument();
        // The document's value holds the log's file name, for example logs/deep/.xml, so the empty
        // value leaves the log nameless until a folder is set again.
        theCore->activityDocument().SetValue("");
    }

    void frame(unsigned long long microseconds)
    {
        // One simulated frame: time moves by the given microseconds, then every timer is updated,
        // which is when a due save of the log takes place.
        mClock.advance(microseconds);
        KaTimer::updateAll();
    }

    static void open(const char* path, KaFileSystem::OpenMode mode)
    {
        // Silences the message printed for an open that fails; the KaFile is made and dropped at
        // once, since only the attempt, which the core records, matters.
        KaCaptureStdout quiet;
        KaFile file(path, mode);
    }

    // "relativePath realPath mode opened" of each record, attributes in order.
    static std::vector<std::string> records(const TiXmlDocument& document)
    {
        std::vector<std::string> result;
        const TiXmlElement* root = document.RootElement();
        // A missing or differently named root yields a single marker entry, so the comparison
        // fails with a readable reason instead of reporting no records.
        if (!root || root->ValueStr() != "Activities")
            return { "no Activities root" };
        const TiXmlElement* files = root->FirstChildElement("KaFileActivity");
        if (!files)
            return result;
        // At most one KaFileActivity element may exist; records are looked for only in the first
        // one.
        EXPECT_EQ(nullptr, files->NextSiblingElement("KaFileActivity"));
        for (const TiXmlElement* record = files->FirstChildElement(); record; record = record->NextSiblingElement()) {
            EXPECT_STREQ("File", record->Value());
            std::string line;
            // Attributes are joined in document order with single spaces, giving for example
            // relativePath=a realPath=a mode=binary read opened=0; the mode value holds a space of
            // its own.
            for (const TiXmlAttribute* a = record->FirstAttribute(); a; a = a->Next())
                line += std::string(line.empty() ? "" : " ") + a->Name() + "=" + a->Value();
            result.push_back(line);
        }
        return result;
    }

    static std::vector<std::string> recordsOnDisk(const std::string& path)
    {
        TiXmlDocument document;
        // A missing or unreadable file gives the entry unreadable, which differs from the empty
        // vector returned for a log with no records.
        if (!document.LoadFile(path.c_str()))
            return { "unreadable" };
        return records(document);
    }

    // The names in a folder, "." and ".." left out, sorted.
    static std::vector<std::string> names(const std::string& folder)
    {
        std::vector<std::string> result;
        if (DIR* listing = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(listing))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    result.push_back(entry->d_name);
            closedir(listing);
        }
        // Sorted because readdir returns entries in no set order.
        std::sort(result.begin(), result.end());
        return result;
    }

    KaManualClock mClock;
};

TEST_F(KaActivityTest, EveryNativeOpenAttemptIsRecordedInOrder)
{
    write("data/present.bin", "x");
    core.get()->setActivityTrackingFolder("logs");
    // Opened while tracking is off, so nothing is recorded yet, even though a folder is set.
    open("data/present.bin", KaFileSystem::Read);
    EXPECT_EQ(std::vector<std::string> {}, records(core.get()->activityDocument())) << "tracking is off";

    core.get()->enableActivityTracking(true);
    open("data/missing.bin", KaFileSystem::Read);
    // A write into a folder that does not exist fails, so it is recorded with opened=0 like the
    // missing read.
    open("nowhere/new.bin", KaFileSystem::Write);
    open("data/present.bin", KaFileSystem::Read);
    // Records keep call order; the mode reads binary read or binary write, and opened is 1 only
    // for the file written at the start.
    EXPECT_EQ((std::vector<std::string> {
                  "relativePath=data/missing.bin realPath=data/missing.bin mode=binary read opened=0",
                  "relativePath=nowhere/new.bin realPath=nowhere/new.bin mode=binary write opened=0",
                  "relativePath=data/present.bin realPath=data/present.bin mode=binary read opened=1",
              }),
        records(core.get()->activityDocument()));
}

TEST_F(KaActivityTest, ALogEmptiedBehindTheCoresBackGetsItsRootBack)
{
    core.get()->enableActivityTracking(true);
    // Clear removes the Activities root itself; the next record has to rebuild it rather than land
    // at the top level.
    core.get()->activityDocument().Clear();
    open("missing", KaFileSystem::Read);
    EXPECT_EQ(std::vector<std::string> { "relativePath=missing realPath=missing mode=binary read opened=0" },
        records(core.get()->activityDocument()));
}

TEST_F(KaActivityTest, AFolderWithoutALogGivesAnEmptyLogNamedAfterIt)
{
    // Setting the folder alone creates it, even two levels deep, and names the log, but writes no
    // file.
    core.get()->setActivityTrackingFolder("logs/deep");
    EXPECT_TRUE(exists(mRoot.file("logs/deep")));
    EXPECT_STREQ("logs/deep/.xml", core.get()->activityDocument().Value());
    EXPECT_EQ(KaPath("logs/deep"), core.get()->activityTrackingFolder());
    EXPECT_EQ(std::vector<std::string> {}, records(core.get()->activityDocument()));
    EXPECT_FALSE(exists(mRoot.file("logs/deep/.xml")));

    // Switching tracking on writes nothing; only switching it off saves the log, here an empty
    // one, and pauses the activity timer.
    core.get()->enableActivityTracking(true);
    EXPECT_FALSE(exists(mRoot.file("logs/deep/.xml")));
    core.get()->enableActivityTracking(false);
    EXPECT_TRUE(core.get()->activityTimer().isPaused());
    EXPECT_EQ(std::vector<std::string> {}, recordsOnDisk(mRoot.file("logs/deep/.xml")));

    // Switching off what is already off writes nothing.
    ASSERT_EQ(0, unlink(mRoot.file("logs/deep/.xml").c_str()));
    core.get()->enableActivityTracking(false);
    EXPECT_FALSE(exists(mRoot.file("logs/deep/.xml")));
}

TEST_F(KaActivityTest, AnExistingLogIsContinuedAndAnythingElseReplaced)
{
    const std::string oldRecord = "relativePath=old realPath=old mode=binary read opened=1";
    const std::string newRecord = "relativePath=missing realPath=missing mode=binary read opened=0";
    struct Case {
        const char* name;
        const char* content;
        std::vector<std::string> expected;
    };
    // Each case plants a file as the log before the folder is set; only a proper log, with plain
    // or carriage-return line ends, keeps its old record, and every other content gives way to a
    // new log holding only the missing open.
    const std::vector<Case> cases = {
        { "log",
            "<?xml version=\"1.0\" ?><Activities><KaFileActivity>"
            "<File relativePath=\"old\" realPath=\"old\" mode=\"binary read\" opened=\"1\" />"
            "</KaFileActivity></Activities>",
            { oldRecord, newRecord } },
        { "empty", "", { newRecord } },
        { "broken", "<Activities><KaFileActivity>", { newRecord } },
        { "other root", "<Options volume=\"1\"/>", { newRecord } },
        { "no records yet", "<Activities/>", { newRecord } },
        // Line ends as another system writes them read as newlines.
        { "carriage returns",
            "<?xml version=\"1.0\" ?>\r\n<Activities>\r<KaFileActivity>\r\n"
            "<File relativePath=\"old\" realPath=\"old\" mode=\"binary read\" opened=\"1\" />\r\n"
            "</KaFileActivity></Activities>\r\n",
            { oldRecord, newRecord } },
        // A text cut inside a UTF-8 sequence must not be read past its end.
        { "cut in a character", "<Activities><KaFileActivity>\xC3", { newRecord } },
        { "cut after the root", "<Activities/>\xF0", { newRecord } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the log, so records from the previous case do not carry over.
        forget();
        const std::string folder = std::string("logs/") + c.name;
        // The file must exist before setActivityTrackingFolder, since that call is where an
        // existing log is read.
        write(folder + "/.xml", c.content);
        core.get()->setActivityTrackingFolder(folder.c_str());
        core.get()->enableActivityTracking(true);
        open("missing", KaFileSystem::Read);
        EXPECT_EQ(c.expected, records(core.get()->activityDocument()));
        core.get()->enableActivityTracking(false);
        // Switching off writes the log, so the file then holds exactly what memory holds.
        EXPECT_EQ(c.expected, recordsOnDisk(mRoot.file(folder + "/.xml")));
    }
}

TEST_F(KaActivityTest, ALogThatCannotBeWrittenKeepsTheRecordsInMemory)
{
    // The log's name is taken by a folder.
    makeFolder("logs/.xml");
    core.get()->setActivityTrackingFolder("logs");
    core.get()->enableActivityTracking(true);
    open("missing", KaFileSystem::Read);
    core.get()->enableActivityTracking(false);
    // Writing fails because a folder holds the log's name, yet the record is still kept in memory.
    EXPECT_EQ(1u, records(core.get()->activityDocument()).size());
    // The folder in the log's way is not removed: its content is still in place.
    EXPECT_TRUE(exists(mRoot.file("logs/.xml/.keep")));
}

TEST_F(KaActivityTest, TheLogIsSavedEveryFiveSecondsOfFrameTime)
{
    core.get()->setActivityTrackingFolder("logs");
    const std::string log = mRoot.file("logs/.xml");
    core.get()->enableActivityTracking(true);
    // Updates the timers at the current time right after tracking starts, so the seconds counted
    // below begin here.
    frame(0);
    const std::vector<std::string> none;

    // Four one-second frames reach 4 s, and no save is due yet.
    for (int second = 1; second <= 4; ++second)
        frame(1000000);
    EXPECT_FALSE(exists(log));
    // The fifth frame reaches 5 s, the first save, of a log that has no records.
    frame(1000000);
    EXPECT_EQ(none, recordsOnDisk(log)) << "first save at 5 s";

    // Seven more frames reach 12 s; the save at 10 s again wrote no records.
    for (int second = 6; second <= 12; ++second)
        frame(1000000);
    open("at-12s", KaFileSystem::Read);
    frame(1000000);
    frame(1000000);
    // Frames to 13 s, 14 s and then 14.999999 s: the next save is not yet due, so the disk still
    // holds the save from 10 s.
    frame(999999);
    EXPECT_EQ(none, recordsOnDisk(log));
    // The last microsecond reaches exactly 15 s; a period met exactly is enough, and the record
    // opened at 12 s is saved.
    frame(1);
    const std::vector<std::string> saved = recordsOnDisk(log);
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ(0u, saved[0].find("relativePath=at-12s "));
}

// The options name the log's folder below the save folder: links planted on
// the way, or as the log itself, lead nowhere outside.
TEST_F(KaActivityTest, ALinkOnTheWayToTheLogIsRefusedAndNothingIsWrittenOutside)
{
    // link is the path made into a link, target is what it points to, and refused is the path the
    // message names; an empty target points the link at the outside folder itself.
    struct Case {
        const char* name;
        const char* link;   // below the save folder
        const char* target; // below the outside folder
        const char* refused;
    };
    const std::vector<Case> cases = {
        { "first folder", "act", "", "act" },
        { "deeper folder", "act/Full", "", "act/Full" },
        { "log itself", "act/Full/.xml", "victim", "act/Full/.xml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        const std::string save = saveFolder();
        // Each case has its own outside folder holding one file, victim, whose text and sole
        // presence are checked at the end.
        const std::string outside = mRoot.file(std::string("outside-") + c.name);
        write(std::string("outside-") + c.name + "/victim", "outside");
        {
            KaCaptureStdout quiet;
            // Resolving an empty path creates the save folder, so the links can be planted inside
            // it.
            KaGetBackupPath(KaPath());
        }
        // Removes the previous case's act tree, its link included.
        ASSERT_EQ(0, std::system(("rm -rf '" + save + "/act'").c_str()));
        const std::string link = save + "/" + c.link;
        // Creates the folders above the link, so only the named part of the path is a link.
        ASSERT_EQ(0, std::system(("mkdir -p \"$(dirname '" + link + "')\"").c_str()));
        ASSERT_EQ(0, symlink((outside + "/" + c.target).c_str(), link.c_str()));

        KaCaptureStdout capture;
        // The log's folder is act/Full inside the save folder, and the save folder itself is given
        // as the second argument.
        core.get()->setActivityTrackingFolder(KaPath((save + "/act/Full").c_str()), KaPath((save + "/").c_str()));
        core.get()->enableActivityTracking(true);
        open("missing", KaFileSystem::Read);
        // Fifteen one-second frames give three timed saves, each of which meets the link.
        for (int second = 1; second <= 15; ++second)
            frame(1000000);
        core.get()->enableActivityTracking(false);

        EXPECT_EQ(1u, records(core.get()->activityDocument()).size()) << "the records stay in memory";
        EXPECT_EQ("outside", readWhole(outside + "/victim"));
        EXPECT_EQ((std::vector<std::string> { "victim" }), names(outside)) << "nothing is made outside";
        const std::string refused = save + "/" + c.refused;
        const std::string text = capture.text();
        // Only a link in the log's own place is replaced; a link in place of a folder on the path
        // stops every write.
        if (std::string(c.name) == "log itself") {
            EXPECT_EQ("[KaCore::setActivityTrackingFolder] \"" + refused
                    + "\" is a link: it is not followed; a new activity log takes its place\n",
                text);
            // The link itself gave way to the log; what it pointed to is
            // untouched.
            struct stat status;
            // lstat examines the path itself rather than where a link leads, so a regular file
            // here means the link was removed.
            ASSERT_EQ(0, lstat(link.c_str(), &status));
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(1u, recordsOnDisk(link).size());
        } else {
            // Once, however often the save is refused.
            EXPECT_EQ("[KaCore::setActivityTrackingFolder] \"" + refused
                    + "\" is a link: the activity log is not written through it\n",
                text);
        }
    }
}

// Writes a log of exactly size bytes: records, then a comment filling up.
static std::string logOfSize(unsigned long size, unsigned long recordCount)
{
    // The x padding inside the comment fills the rest: for size 1000, everything before the
    // comment, plus <!--, --> and </Activities> (4, 3 and 13 bytes), is taken from 1000 to give
    // the count of x.
    std::string text = "<?xml version=\"1.0\" ?><Activities><KaFileActivity>";
    for (unsigned long i = 0; i < recordCount; ++i)
        text += "<File relativePath=\"r" + std::to_string(i) + "\" realPath=\"r\" mode=\"binary read\" opened=\"1\" />";
    text += "</KaFileActivity>";
    const std::string end = "</Activities>";
    const std::string open = "<!--", close = "-->";
    // Checked first because the sizes are unsigned: a size too small for the records would make
    // the subtraction below wrap round to a huge count.
    EXPECT_LE(text.size() + end.size() + open.size() + close.size(), size);
    text += open + std::string(size - text.size() - end.size() - open.size() - close.size(), 'x') + close + end;
    EXPECT_EQ(size, text.size());
    return text;
}

TEST_F(KaActivityTest, ALogAboveTheBoundIsKeptAsideNeverOverAnEarlierOneAndANewLogStarts)
{
    // kMaxActivityFileSize is the largest log that is read in place.
    const unsigned long bound = KaCore::kMaxActivityFileSize;
    const std::string log = mRoot.file("logs/.xml");
    struct Case {
        unsigned long size;
        bool read;
        const char* aside;
    };
    // A log of exactly the bound is read; each log a byte or more over it is renamed to the first
    // free name among .xml.large, .xml.large.1 and .xml.large.2, so the second bound + 1 log finds
    // .xml.large taken.
    const std::vector<Case> cases = {
        { 1000, true, nullptr },
        { bound, true, nullptr },
        { bound + 1, false, ".xml.large" },
        { bound + 1, false, ".xml.large.1" },
        { 3 * bound, false, ".xml.large.2" },
    };
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        forget();
        // Three records, so a log that is read shows r0 to r2.
        const std::string text = logOfSize(c.size, 3);
        write("logs/.xml", text);
        KaCaptureStdout capture;
        core.get()->setActivityTrackingFolder("logs");
        std::vector<std::string> expected;
        // A log that is read prints nothing and stays where it is, untouched.
        if (c.read) {
            EXPECT_EQ("", capture.text());
            EXPECT_EQ(text, readWhole(log)) << "read where it is";
            expected = { "relativePath=r0 realPath=r mode=binary read opened=1",
                "relativePath=r1 realPath=r mode=binary read opened=1",
                "relativePath=r2 realPath=r mode=binary read opened=1" };
        } else {
            const std::string aside = mRoot.file(std::string("logs/") + c.aside);
            EXPECT_EQ("[KaCore::setActivityTrackingFolder] the activity log \"logs/.xml\" is too large ("
                    + std::to_string(c.size) + " bytes, at most " + std::to_string(bound) + "): it is kept as \"logs/"
                    + c.aside + "\" and a new log is started\n",
                capture.text());
            // The oversized log is gone from its name, and its whole text, byte for byte, is in
            // the file set aside.
            EXPECT_FALSE(exists(log));
            EXPECT_EQ(text, readWhole(aside));
            kept.push_back(aside);
        }
        // A log set aside leaves the memory log empty; a log that is read holds its three records.
        EXPECT_EQ(expected, records(core.get()->activityDocument()));
        core.get()->enableActivityTracking(true);
        open("missing", KaFileSystem::Read);
        core.get()->enableActivityTracking(false);
        expected.push_back("relativePath=missing realPath=missing mode=binary read opened=0");
        // Switching off writes logs/.xml: the three old records plus the new one, or the new one
        // alone after a log was set aside.
        EXPECT_EQ(expected, recordsOnDisk(log));
    }
    // Every log put aside is still there, byte for byte.
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ(bound + 1, readWhole(kept[0]).size());
    EXPECT_EQ(bound + 1, readWhole(kept[1]).size());
    EXPECT_EQ(3 * bound, readWhole(kept[2]).size());
}

TEST_F(KaActivityTest, TheRecordsStayUnderTheirBudgetTheOldestGoingFirst)
{
    core.get()->setActivityTrackingFolder("logs");
    core.get()->enableActivityTracking(true);
    // Long paths, with characters the writer escapes: records weigh what
    // they weigh as written.
    const std::string padding(300, '&');
    // The check below that fewer records are kept than were made confirms these opens went past
    // the budget and some were dropped.
    const int opens = 6000;
    for (int i = 0; i < opens; ++i) {
        const std::string name = "r" + std::to_string(i) + "-" + padding;
        // Records are added straight through KaBaseFile::recordActivity, without any file being
        // opened.
        KaBaseFile::recordActivity(KaPath(name.c_str()), KaPath(name.c_str()), KaString("binary read"), false);
    }
    core.get()->enableActivityTracking(false);
    const std::string written = readWhole(mRoot.file("logs/.xml"));
    // The file may exceed the budget by up to 1024 bytes, room for what surrounds the records, and
    // must come within 4096 bytes of it, so trimming drops no more than needed.
    EXPECT_LE(written.size(), KaCore::kActivityRecordsBudget + 1024);
    EXPECT_GT(written.size(), KaCore::kActivityRecordsBudget - 4096) << "the budget is used";
    const std::vector<std::string> kept = recordsOnDisk(mRoot.file("logs/.xml"));
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), size_t(opens));
    EXPECT_EQ(0u, kept.back().find("relativePath=r5999-")) << "the newest is kept";
    // If k records are kept, the oldest left is r(6000 - k); with 1500 kept it would be r4500,
    // which shows exactly the earliest opens were dropped.
    EXPECT_EQ(0u, kept.front().find("relativePath=r" + std::to_string(opens - kept.size()) + "-"))
        << "the oldest went, in order";

    // A log written before the bound is brought under it when read back.
    forget();
    // A log exactly at the file bound is read in place rather than set aside, yet its 9000 records
    // are more than the loader keeps: loading trims it, with r8999 still last.
    const std::string big = logOfSize(KaCore::kMaxActivityFileSize, 9000);
    write("big/.xml", big);
    core.get()->setActivityTrackingFolder("big");
    const std::vector<std::string> loaded = records(core.get()->activityDocument());
    ASSERT_FALSE(loaded.empty());
    EXPECT_LT(loaded.size(), 9000u);
    EXPECT_EQ("relativePath=r8999 realPath=r mode=binary read opened=1", loaded.back());
}

} // namespace
