// The retried file operations: codes, failed steps, observer rows, and the
// time their pauses take on the virtual clock.
#include <gmock/gmock.h>

#include "WatchFixture.h"
#include "sandbox.h"

namespace {

using ::testing::ElementsAre;
using wt::Row;
// Short names for the first two values of a recorded row, the operation and its status, to keep
// the expected rows readable.
constexpr int32_t Moved = ZNTWatchFolder::OpMoved, Copied = ZNTWatchFolder::OpCopied,
                  ToFolder = ZNTWatchFolder::OpCopiedToFolder, Removed = ZNTWatchFolder::OpRemoved;
constexpr int32_t Done = ZNTWatchFolder::StatusDone, Failed = ZNTWatchFolder::StatusFailed;

// Starts each test with one source file, an existing but empty destination folder, and a recorder
// that receives the status rows of the watch folder.
class RetriedOps : public wt::Test {
protected:
    void SetUp() override {
        wt::makeFolder("C:\\In");
        wt::makeFolder("C:\\Out");
        wt::writeFile("C:\\In\\a.pdf", "new");
        w.AddStatusCallback(&rec);
    }
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    wt::Recorder rec;
    ZNTFileSpec src{"C:\\In\\a.pdf"}, dst{"C:\\Out\\a.pdf"};
};

TEST_F(RetriedOps, MoveRenamesOnOneVolumeAndReplacesInMode1) {
    // A value that is no step number, so any write to it on success would show.
    int32_t step = 77;
    EXPECT_EQ(w.MoveFile(src, dst, 0, &step), 0);
    EXPECT_EQ(step, 77) << "left unchanged on success";
    EXPECT_FALSE(wt::exists("C:\\In\\a.pdf"));
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "new");

    // The first move took the source away, so it is written again; the destination now exists,
    // which mode 1 has to replace.
    wt::writeFile("C:\\In\\a.pdf", "newer");
    uint64_t before = wt::ticks();
    EXPECT_EQ(w.MoveFile(src, dst, 1, &step), 0);
    EXPECT_EQ(wt::ticks() - before, 0u) << "no pause on success";
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "newer");
    EXPECT_THAT(rec.rows, ElementsAre(Row{Moved, Done, {"C:\\In\\a.pdf", "C:\\Out\\a.pdf"}},
                                      Row{Moved, Done, {"C:\\In\\a.pdf", "C:\\Out\\a.pdf"}}));
}

TEST_F(RetriedOps, MoveFailuresTellTheirStepMessageAndCode) {
    // Mode 0 onto an existing destination: three copies fail with 183.
    wt::writeFile("C:\\Out\\a.pdf", "old");
    int32_t step = 0;
    uint64_t before = wt::ticks();
    // 183 is the Windows code for a file that already exists. Step 3 stands for the copy, 2 for
    // removing the old destination and 1 for removing the source.
    EXPECT_EQ(w.MoveFile(src, dst, 0, &step), 183);
    EXPECT_EQ(step, 3);
    // The pauses between the three tries, in milliseconds of the virtual clock.
    EXPECT_EQ(wt::ticks() - before, 4000u);
    EXPECT_EQ(wt::readFile("C:\\In\\a.pdf"), "new");
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "old");
    ASSERT_EQ(rec.rows.size(), 1u);
    // A failed move reports four texts: source, destination, the message of the failed step and
    // the system's text for the code. The checks below read the last two by index.
    EXPECT_EQ(rec.rows[0], (Row{Moved, Failed,
                                {"C:\\In\\a.pdf", "C:\\Out\\a.pdf", "Unable to copy file as part of move operation",
                                 wt::osText(183)}}));

    // Mode 1 with a destination held by another process without sharing.
    rec.rows.clear();
    {
        // The block limits how long the destination is held; it has to be free again before
        // DeleteFileA removes it further down.
        wt::Helper holder({"C:\\Out\\a.pdf"});
        EXPECT_EQ(w.MoveFile(src, dst, 1, &step), 32);
        EXPECT_EQ(step, 2);
    }
    EXPECT_EQ(wt::readFile("C:\\In\\a.pdf"), "new") << "the source stays untouched";
    ASSERT_EQ(rec.rows.size(), 1u);
    EXPECT_EQ(rec.rows[0].texts.at(2), "Unable to remove old file on destination");
    EXPECT_EQ(rec.rows[0].texts.at(3), wt::osText(32));

    // A source that cannot be removed after its copy: step 1, both remain.
    rec.rows.clear();
    DeleteFileA("C:\\Out\\a.pdf");
    // Sharing read and write but not delete lets the file be copied, while renaming or deleting it
    // fails with 32, a sharing violation. This gets the move past its copy and stops it at the
    // removal.
    HANDLE h = CreateFileA("C:\\In\\a.pdf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(w.MoveFile(src, dst, 0, &step), 32);
    CloseHandle(h);
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(wt::exists("C:\\In\\a.pdf"));
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "new");
    ASSERT_EQ(rec.rows.size(), 1u);
    EXPECT_EQ(rec.rows[0].texts.at(2), "Unable to remove source file");

    // A missing source: the copy step with 2.
    rec.rows.clear();
    // 2 is the Windows code for a file that was not found.
    EXPECT_EQ(w.MoveFile(ZNTFileSpec("C:\\In\\none.pdf"), ZNTFileSpec("C:\\Out\\none.pdf"), 0, &step), 2);
    EXPECT_EQ(step, 3);
}

TEST_F(RetriedOps, ACopyThatStaysLockedAnswersMinusOne) {
    // Every open of the copy fails: 20 pauses of a second.
    winsi::failNext("CreateFile", "C:\\Out\\a.pdf", ERROR_SHARING_VIOLATION, 100);
    uint64_t before = wt::ticks();
    EXPECT_EQ(w.CopyFile(src, dst, 0), -1);
    EXPECT_EQ(wt::ticks() - before, 20000u);
    // With -1 there is no system code to explain, so the row holds just the two paths.
    EXPECT_THAT(rec.rows, ElementsAre(Row{Copied, Failed, {"C:\\In\\a.pdf", "C:\\Out\\a.pdf"}}));
    winsi::clearFaults();

    // A move to another volume copies too, and then tells nobody.
    winsi::configure(winsi::Config().set("drive.D", testsupport::freshDir("D")));
    wt::makeFolder("D:\\Out");
    rec.rows.clear();
    winsi::failNext("CreateFile", "D:\\Out\\a.pdf", ERROR_SHARING_VIOLATION, 100);
    int32_t step = 0;
    EXPECT_EQ(w.MoveFile(src, ZNTFileSpec("D:\\Out\\a.pdf"), 0, &step), -1);
    winsi::clearFaults();
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(rec.rows.empty()) << "no observer is told";
    // The source is not removed while the copy cannot be opened, so the file ends up in both
    // places.
    EXPECT_TRUE(wt::exists("C:\\In\\a.pdf"));
    EXPECT_TRUE(wt::exists("D:\\Out\\a.pdf"));
}

TEST_F(RetriedOps, AMoveOnOneVolumeIsARenameAcrossVolumesACopy) {
    winsi::configure(winsi::Config().set("drive.D", testsupport::freshDir("D")));
    wt::makeFolder("D:\\Out");
    // On one volume no copy is made: a copy that could not be opened does
    // not matter, and nothing is ever in both places.
    winsi::failNext("CopyFile", "", ERROR_WRITE_FAULT, 100);
    int32_t step = 0;
    EXPECT_EQ(w.MoveFile(src, dst, 0, &step), 0);
    // Must come before the second move, which does need to copy.
    winsi::clearFaults();
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "new");
    // Across volumes: copied, then the source removed, replacing in mode 1.
    wt::writeFile("D:\\Out\\a.pdf", "old");
    // The first move left the file at dst, which now serves as the source.
    EXPECT_EQ(w.MoveFile(dst, ZNTFileSpec("D:\\Out\\a.pdf"), 1, &step), 0);
    EXPECT_EQ(wt::readFile("D:\\Out\\a.pdf"), "new");
    EXPECT_FALSE(wt::exists("C:\\Out\\a.pdf"));
    EXPECT_THAT(rec.rows, ElementsAre(Row{Moved, Done, {"C:\\In\\a.pdf", "C:\\Out\\a.pdf"}},
                                      Row{Moved, Done, {"C:\\Out\\a.pdf", "D:\\Out\\a.pdf"}}));
}

TEST_F(RetriedOps, CopyIntoAFolderAndRemoveTellTheirRows) {
    EXPECT_EQ(w.CopyFileToFolder(src, ZNTFileSpec("C:\\Out"), 0), 0);
    EXPECT_EQ(wt::readFile("C:\\Out\\a.pdf"), "new");
    // The first copy is still there and mode 0 does not replace it; the CopyFile call after it
    // uses mode 1 and does.
    EXPECT_EQ(w.CopyFileToFolder(src, ZNTFileSpec("C:\\Out"), 0), 183);
    EXPECT_EQ(w.CopyFile(src, dst, 1), 0);
    wt::makeFolder("C:\\Tree\\sub");
    wt::writeFile("C:\\Tree\\sub\\x", "x");
    // A folder is removed with its contents. Removing it a second time answers 2, because it is
    // gone.
    EXPECT_EQ(w.RemoveFile(ZNTFileSpec("C:\\Tree")), 0);
    EXPECT_FALSE(wt::exists("C:\\Tree"));
    EXPECT_EQ(w.RemoveFile(ZNTFileSpec("C:\\Tree")), 2);
    // Rows come in call order. A copy into a folder names the folder, not the resulting file, and
    // a removal leaves the second text empty.
    EXPECT_THAT(rec.rows,
                ElementsAre(Row{ToFolder, Done, {"C:\\In\\a.pdf", "C:\\Out"}},
                            Row{ToFolder, Failed, {"C:\\In\\a.pdf", "C:\\Out", wt::osText(183)}},
                            Row{Copied, Done, {"C:\\In\\a.pdf", "C:\\Out\\a.pdf"}}, Row{Removed, Done, {"C:\\Tree", ""}},
                            Row{Removed, Failed, {"C:\\Tree", "", wt::osText(2)}}));
}

TEST_F(RetriedOps, WaitingForAccessCostsTwentySecondsAtMost) {
    uint64_t before = wt::ticks();
    wt::makeFolder("C:\\Empty");
    EXPECT_TRUE(ZNTWatchFolder::WaitUntilAccessible(ZNTFileSpec("C:\\Empty")));
    EXPECT_TRUE(ZNTWatchFolder::WaitUntilAccessible(src));
    // An empty folder and a free file are answered at once, without a single pause.
    EXPECT_EQ(wt::ticks(), before);
    EXPECT_FALSE(ZNTWatchFolder::WaitUntilAccessible(ZNTFileSpec("C:\\In\\missing.pdf")));
    // The start value is still the one from the top, as the calls before it took no time. The 20
    // seconds pass on the virtual clock only.
    EXPECT_EQ(wt::ticks() - before, 20000u);
    wt::makeFolder("C:\\Full\\sub");
    wt::writeFile("C:\\Full\\sub\\held.pdf", "x");
    // The held file lies one level down: a folder counts as accessible only if the files in its
    // sub-folders are too.
    wt::Helper holder({"C:\\Full\\sub\\held.pdf"});
    EXPECT_FALSE(ZNTWatchFolder::WaitUntilAccessible(ZNTFileSpec("C:\\Full")));
}

} // namespace
