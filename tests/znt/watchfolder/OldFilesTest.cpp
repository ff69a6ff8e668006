// The list of failed operations on disk: its bytes, its note, reading back,
// retrying, and the entries that are refused.
#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

#include "WatchFixture.h"
#include "ZNTConstants.h"
#include "ZNTSemaphore.h"
#include "sandbox.h"

namespace {

using Op = ZNTWatchFolder::OldFileOperation;

constexpr const char* kNote =
    "The file \"WatchFolderOldFiles\" contains paths of files that couldn't be moved, copied or deleted.\r\n"
    "Format:\r\nsource path\r\ndestination path\r\noperation\r\nflag\r\n\r\n"
    "It is recommended to check the content of \"WatchFolderOldFiles\" from time to time\r\n"
    "and handle the files manually.\r\n"
    "After treatment the file \"WatchFolderOldFiles\" should be deleted.\r\n"
    "Do not change the content of the file.";

class OldFiles : public wt::Test {
protected:
    void SetUp() override {
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Else"})
            wt::makeFolder(f);
        w.mInFolder.SetPath("C:\\Hot\\In");
        w.mResultFolder.SetPath("C:\\Hot\\Result");
        w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
        w.mErrorFolder.SetPath("C:\\Hot\\Error");
        w.AddStatusCallback(&rec);
    }
    void writeList(const std::string& bytes) {
        wt::makeFolder("C:\\Hot\\In\\$WatchFolderData$");
        wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles", bytes);
    }
    std::string list() { return wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles"); }
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    wt::Recorder rec;
};

TEST_F(OldFiles, TheListAndTheNoteAreWrittenByteForByte) {
    w.WriteOldFiles();
    EXPECT_EQ(list(), "") << "an empty list gives an empty file";
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\OldFiles.txt"), kNote);

    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\a.pdf"), ZNTFileSpec("C:\\Hot\\Processed\\a.pdf"), Op::Move, 1});
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\b.pdf"), ZNTFileSpec("C:\\Hot\\Result\\b.pdf"), Op::Copy, 0});
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\c.pdf"), ZNTFileSpec(), Op::Delete, 0});
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\OldFiles.txt", "edited");
    w.WriteOldFiles();
    EXPECT_EQ(list(), "C:\\Hot\\In\\a.pdf\r\nC:\\Hot\\Processed\\a.pdf\r\nMove\r\n1\r\n"
                      "C:\\Hot\\In\\b.pdf\r\nC:\\Hot\\Result\\b.pdf\r\nCopy\r\n0\r\n"
                      "C:\\Hot\\In\\c.pdf\r\n\r\nDelete\r\n0\r\n");
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\OldFiles.txt"), "edited") << "the note is written once";
    EXPECT_THAT(wt::listing("C:\\Hot\\In\\$WatchFolderData$"),
                ::testing::ElementsAre("OldFiles.txt", "WatchFolderOldFiles", "WatchFolderOldFiles.lock"))
        << "no temporary file left";

    // Read back, the list is the same, and so is its next rewrite, an entry
    // listed twice included.
    ZNTWatchFolder again = w;
    again.mInFolder = w.mInFolder;
    again.ReadOldFiles();
    ASSERT_EQ(again.mOldFiles.size(), 3u);
    EXPECT_EQ(again.mOldFiles.front().mDestination.GetPath(), "C:\\Hot\\Processed\\a.pdf");
    EXPECT_EQ(again.mOldFiles.front().mFlag, 1);
    EXPECT_EQ(again.mOldFiles.back().mOperation, Op::Delete);
    const std::string twice = list() + "C:\\Hot\\In\\c.pdf\r\n\r\nDelete\r\n0\r\n";
    writeList(twice);
    again.ReadOldFiles();
    again.WriteOldFiles();
    EXPECT_EQ(list(), twice);
}

TEST_F(OldFiles, ReadingDropsBadGroupsAndEntriesOutsideTheWatchFolder) {
    writeList("C:\\Hot\\In\\x.pdf\r\nC:\\Hot\\Error\\x.pdf\r\nmove\r\n"   // lower case: dropped
              "C:\\Hot\\In\\y.pdf\r\nC:\\Hot\\Error\\y.pdf\r\nMove\r\n0\r\n" // starts after the bad word
              "C:\\Else\\z.pdf\r\nC:\\Hot\\Error\\z.pdf\r\nMove\r\n0\r\n"    // source outside the in folder
              "C:\\Hot\\In\\z.pdf\r\nC:\\Else\\z.pdf\r\nCopy\r\n0\r\n"       // destination outside
              "C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles\r\n\r\nDelete\r\n0\r\n"
              "C:\\Hot\\In\\Sub\r\n\r\nDelete\r\n0\r\n"                      // a folder
              "C:\\Hot\\In\\..\\Result\\r.pdf\r\n\r\nDelete\r\n0\r\n"        // climbs out
              "C:\\Hot\\In\\b.C:\\Else\\x.pdf\r\nC:\\Hot\\Result\\x.pdf\r\nMove\r\n0\r\n" // a drive inside a name
              "C:\\Hot\\In\\q.pdf\r\nC:\\Hot\\Error\\q?.pdf\r\nMove\r\n0\r\n"   // a wildcard
              "C:\\Hot\\In\\c\x01.pdf\r\nC:\\Hot\\Error\\c.pdf\r\nMove\r\n0\r\n"   // a control character
              "C:\\Hot\\In\\d.pdf\n\nDelete\n7"                              // LF only, no last break
              "\r\nC:\\Hot\\In\\e.pdf\r\nC:\\Hot\\Error\\e.pdf\r\nMove\r\n");  // incomplete
    wt::makeFolder("C:\\Hot\\In\\Sub");
    winsi::ui::expectMessageBox(IDOK);
    w.ReadOldFiles();
    std::vector<std::string> sources;
    for (auto& e : w.mOldFiles)
        sources.push_back(e.mSource.GetPath());
    EXPECT_THAT(sources, ::testing::ElementsAre("C:\\Hot\\In\\y.pdf", "C:\\Hot\\In\\d.pdf"));
    EXPECT_EQ(w.mOldFiles.back().mFlag, 7);
    auto boxes = winsi::ui::records();
    ASSERT_FALSE(boxes.empty()) << "the refused entries are reported";
    EXPECT_NE(boxes.back().text.find("C:\\Else\\z.pdf"), std::string::npos);

    std::filesystem::remove(wt::linuxPath("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles"));
    w.ReadOldFiles();
    EXPECT_TRUE(w.mOldFiles.empty()) << "a deleted list is an empty list";
}

TEST_F(OldFiles, RetryingDropsWhatIsDoneOrGoneAndKeepsTheRest) {
    wt::writeFile("C:\\Hot\\In\\move.pdf", "m");
    wt::writeFile("C:\\Hot\\In\\blocked.pdf", "b");
    wt::writeFile("C:\\Hot\\Error\\blocked.pdf", "there");
    wt::writeFile("C:\\Hot\\In\\del.pdf", "d");
    w.mOldFiles = {
        {ZNTFileSpec("C:\\Hot\\In\\move.pdf"), ZNTFileSpec("C:\\Hot\\Processed\\move.pdf"), Op::Move, 0},
        {ZNTFileSpec("C:\\Hot\\In\\gone.pdf"), ZNTFileSpec("C:\\Hot\\Result\\gone.pdf"), Op::Copy, 0},
        {ZNTFileSpec("C:\\Hot\\In\\blocked.pdf"), ZNTFileSpec("C:\\Hot\\Error\\blocked.pdf"), Op::Move, 0},
        {ZNTFileSpec("C:\\Hot\\In\\del.pdf"), ZNTFileSpec(), Op::Delete, 0},
    };
    w.RetryOldFiles();
    ASSERT_EQ(w.mOldFiles.size(), 1u);
    EXPECT_EQ(w.mOldFiles.front().mSource.GetPath(), "C:\\Hot\\In\\blocked.pdf");
    EXPECT_EQ(wt::readFile("C:\\Hot\\Processed\\move.pdf"), "m");
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\del.pdf"));
    ASSERT_EQ(rec.rows.size(), 4u);
    EXPECT_EQ(rec.rows[1].status, ZNTWatchFolder::StatusFailed);
    EXPECT_EQ(rec.rows[1].texts.back(), wt::osText(2));
    EXPECT_EQ(rec.rows[2].texts.back(), wt::osText(183));
}

TEST_F(OldFiles, AFailedWriteIsReported) {
    winsi::failNext("MoveFileEx", "*\\WatchFolderOldFiles", ERROR_ACCESS_DENIED, 1);
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\c.pdf"), ZNTFileSpec(), Op::Delete, 0});
    winsi::ui::expectMessageBox(IDOK);
    w.WriteOldFiles();
    auto boxes = winsi::ui::records();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("WatchFolderOldFiles"), std::string::npos);
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles"));
    EXPECT_THAT(wt::listing("C:\\Hot\\In\\$WatchFolderData$"),
                ::testing::ElementsAre("OldFiles.txt", "WatchFolderOldFiles.lock"))
        << "no temporary file left";
}

TEST_F(OldFiles, AnotherHostWritingTheListAtTheSameTimeDoesNotStopThisOne) {
    // The other host is in the middle of its own write of the shared list:
    // the file it writes first is open, shared with nobody.
    wt::makeFolder("C:\\Hot\\In\\$WatchFolderData$");
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles.new", "");
    wt::Helper other({"C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles.new"});
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\c.pdf"), ZNTFileSpec(), Op::Delete, 0});
    w.WriteOldFiles();
    EXPECT_TRUE(winsi::ui::records().empty()) << winsi::ui::records().front().text;
    EXPECT_EQ(list(), "C:\\Hot\\In\\c.pdf\r\n\r\nDelete\r\n0\r\n");
}

// Two hosts serve one in folder and share its list: each reads it as its
// finish starts and writes it as the finish ends, the two finishes overlapping.
class SharedOldFiles : public OldFiles {
protected:
    void SetUp() override {
        OldFiles::SetUp();
        w.mWriteOldFiles = true;
    }
    void startFinish() {
        w.ReadOldFiles();
        w.RetryOldFiles();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> sources;
        std::istringstream rows(list());
        std::string row;
        for (int n = 0; std::getline(rows, row); ++n)
            if (n % 4 == 0)
                sources.push_back(row.substr(0, row.size() - 1));
        return sources;
    }
    wt::Helper other{WATCH_PROCESS, {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"}, "ready"};
};

TEST_F(SharedOldFiles, OverlappingFinishesKeepEachOthersEntries) {
    // An entry of a host on a drive this one does not have: not run here, and kept.
    writeList("Q:\\Hot\\In\\q.pdf\r\n\r\nDelete\r\n0\r\n");
    startFinish();
    EXPECT_TRUE(w.mOldFiles.empty());
    ASSERT_EQ(other.say("oldread"), "0");
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\mine.pdf"), ZNTFileSpec(), Op::Delete, 0});
    ASSERT_EQ(other.say("oldadd C:\\Hot\\In\\theirs.pdf"), "1");
    w.WriteOldFiles();
    ASSERT_EQ(other.say("oldwrite"), "written"); // from its copy read before this host wrote
    EXPECT_THAT(listed(), ::testing::ElementsAre("Q:\\Hot\\In\\q.pdf", "C:\\Hot\\In\\mine.pdf", "C:\\Hot\\In\\theirs.pdf"));
    EXPECT_TRUE(winsi::ui::records().empty()) << winsi::ui::records().front().text;

    // Written again without a new read, nothing of the other's is lost either.
    w.WriteOldFiles();
    EXPECT_THAT(listed(), ::testing::ElementsAre("Q:\\Hot\\In\\q.pdf", "C:\\Hot\\In\\mine.pdf", "C:\\Hot\\In\\theirs.pdf"));
}

TEST_F(SharedOldFiles, AnEntryOnTheOtherHostsLetterIsKeptWhereThisHostHasThatLetterForSomethingElse) {
    // The other host reaches the in folder as Q:\Hot\In; this host's Q: is
    // another folder.
    winsi::configure(winsi::Config().set("drive.Q", testsupport::freshDir("Q")));
    wt::writeFile("C:\\Hot\\In\\q.pdf", "q");
    const std::string theirs = "Q:\\Hot\\In\\q.pdf\r\nQ:\\Hot\\Processed\\q.pdf\r\nMove\r\n0\r\n";
    writeList(theirs);
    startFinish();
    EXPECT_TRUE(w.mOldFiles.empty()) << "never run here";
    EXPECT_TRUE(winsi::ui::records().empty()) << winsi::ui::records().front().text;
    const std::vector<ZNTFileSpec> kept = w.GetListedOldFileSources();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].GetPath(), "C:\\Hot\\In\\q.pdf") << "the scan keeps off the file";
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\mine.pdf"), ZNTFileSpec(), Op::Delete, 0});
    w.WriteOldFiles();
    EXPECT_EQ(list(), theirs + "C:\\Hot\\In\\mine.pdf\r\n\r\nDelete\r\n0\r\n");
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\q.pdf"));
}

TEST_F(SharedOldFiles, AnEntryTheOtherHostRetriedAwayDoesNotComeBack) {
    wt::writeFile("C:\\Hot\\In\\held.pdf", "h");
    writeList("C:\\Hot\\In\\held.pdf\r\n\r\nDelete\r\n0\r\n");
    {
        // While a writer holds the file, this host's retry fails and keeps the entry.
        wt::Helper writer({"--share-rw", "C:\\Hot\\In\\held.pdf"});
        startFinish();
        ASSERT_EQ(w.mOldFiles.size(), 1u);
    }
    ASSERT_EQ(other.say("oldread"), "0") << "the other host's retry removed the file";
    ASSERT_EQ(other.say("oldwrite"), "written");
    EXPECT_EQ(list(), "");
    w.WriteOldFiles(); // from the copy read before the other's retry
    EXPECT_EQ(list(), "");
}

// Hosts of other machines see no share marks of the lock file: the holder
// also makes the lock's semaphore beside it. One that a holder killed on
// another machine left is waited for until it is seen unchanged for the
// stale age, then removed, and the list written; none stays behind.
TEST_F(SharedOldFiles, TheLocksSemaphoreOfADeadHolderOnAnotherMachineIsWaitedForUntilStale) {
    writeList("C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\n");
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles.lock.!_$", std::string(ZNTSemaphoreMarker));
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\b.pdf"), ZNTFileSpec(), Op::Delete, 0});
    const uint64_t before = wt::ticks();
    w.WriteOldFiles();
    EXPECT_GE(wt::ticks() - before, uint64_t(kSemaphoreStaleSeconds) * 1000) << "it waited until it was stale";
    EXPECT_EQ(list(), "C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\nC:\\Hot\\In\\b.pdf\r\n\r\nDelete\r\n0\r\n");
    EXPECT_THAT(wt::listing("C:\\Hot\\In\\$WatchFolderData$"),
                ::testing::ElementsAre("OldFiles.txt", "WatchFolderOldFiles", "WatchFolderOldFiles.lock"));
    const uint64_t again = wt::ticks();
    w.WriteOldFiles();
    EXPECT_LT(wt::ticks() - again, 1000u) << "its own semaphore went with the lock";
}

TEST_F(SharedOldFiles, AListKeptInUseIsNotWrittenBlindAndTemporariesOfKilledWritersGo) {
    writeList("C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\n");
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles.lock", "");
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\ZNT1F2E.tmp", "half a list");
    {
        wt::Helper holder({"C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles.lock"});
        w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\b.pdf"), ZNTFileSpec(), Op::Delete, 0});
        const uint64_t before = wt::ticks();
        winsi::ui::expectMessageBox(IDOK);
        w.WriteOldFiles();
        EXPECT_GE(wt::ticks() - before, 5000u) << "it waited for the holder";
        auto boxes = winsi::ui::records();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0].text, ::testing::HasSubstr("could not be written: another process kept it in use"));
        EXPECT_EQ(list(), "C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\n");
    }
    w.WriteOldFiles();
    EXPECT_EQ(list(), "C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\nC:\\Hot\\In\\b.pdf\r\n\r\nDelete\r\n0\r\n");
    EXPECT_THAT(wt::listing("C:\\Hot\\In\\$WatchFolderData$"),
                ::testing::ElementsAre("OldFiles.txt", "WatchFolderOldFiles", "WatchFolderOldFiles.lock"));
}

} // namespace
