// Finishing as a decision table over the whole folder tree, job bags, the
// failed-operation list at work, and what finishing never removes.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "WatchFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

class Finishing : public wt::HotFolder {
protected:
    std::string pick() {
        std::string f = nextWithin(8);
        EXPECT_FALSE(f.empty()) << "nothing handed out";
        return f;
    }
    void reportResult(const std::string& name, const std::string& content = "result") {
        wt::makeFolder("C:\\Work");
        wt::writeFile("C:\\Work\\" + name, content);
        w.mResultFiles.push_back({ZNTFileSpec("C:\\Work\\" + name), ""});
        w.mResultFileReported = true;
    }
};

TEST_F(Finishing, TheDecisionTableOfASingleFile) {
    struct Case {
        const char* what;
        int32_t behaviour;
        uint32_t flags;
        bool aborted, failed;
        Strings results;
        int32_t answer;
        Strings in, result, processed, error;
    } cases[] = {
        {"aborted", ZNTWatchFolder::Keep, 0, true, false, {"r.pdf"}, 0, {"a.pdf"}, {}, {}, {"a.pdf"}},
        {"failed", ZNTWatchFolder::Keep, 0, false, true, {"r.pdf"}, 0, {}, {}, {}, {"a.pdf", "a000.pdf"}},
        {"failed with Del keeps the earlier failure", ZNTWatchFolder::Del, 0, false, true, {}, 0, {}, {}, {},
         {"a.pdf", "a000.pdf"}},
        {"done, Keep", ZNTWatchFolder::Keep, 0, false, false, {"r.pdf"}, 0, {}, {"r.pdf"}, {"a.pdf"}, {"a.pdf"}},
        {"done, Del", ZNTWatchFolder::Del, 0, false, false, {"r.pdf"}, 0, {}, {"a.pdf", "r.pdf"}, {}, {"a.pdf"}},
        {"COrg without results", ZNTWatchFolder::Keep, ZNTWatchFolder::COrg, false, false, {}, 0, {}, {"a.pdf"},
         {"a.pdf"}, {"a.pdf"}},
        {"COrg with a result", ZNTWatchFolder::Keep, ZNTWatchFolder::COrg, false, false, {"r.pdf"}, 0, {}, {"r.pdf"},
         {"a.pdf"}, {"a.pdf"}},
        {"Del and a result named like the original", ZNTWatchFolder::Del, 0, false, false, {"A.PDF"}, 0, {},
         {"A.PDF"}, {}, {"a.pdf"}},
        {"the same result twice", ZNTWatchFolder::Keep, 0, false, false, {"r.pdf", "r.pdf"}, 0, {}, {"r.pdf"},
         {"a.pdf"}, {"a.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Work"})
            std::filesystem::remove_all(wt::linuxPath(f));
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"})
            wt::makeFolder(f);
        wt::writeFile("C:\\Hot\\Error\\a.pdf", "earlier failure");
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        w.mFileList.Clear();
        w.mOriginalBehaviour = c.behaviour;
        w.mFlags = c.flags;
        ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
        for (const std::string& r : c.results)
            reportResult(r);
        w.mAborted = c.aborted;
        w.mFailed = c.failed;
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), c.answer);
        EXPECT_EQ(tree("C:\\Hot\\In"), c.in);
        EXPECT_EQ(tree("C:\\Hot\\Result"), c.result);
        EXPECT_EQ(tree("C:\\Hot\\Processed"), c.processed);
        EXPECT_EQ(tree("C:\\Hot\\Error"), c.error);
        EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\a.pdf"), "earlier failure");
        EXPECT_FALSE(wt::exists("C:\\Work\\r.pdf")) << "results are moved or removed";
        EXPECT_TRUE(w.mResultFiles.empty());
        w.mFailed = false;
    }
}

TEST_F(Finishing, EveryIndexedNameTakenLeavesTheOriginalInPlace) {
    wt::writeFile("C:\\Hot\\Processed\\a.pdf", "0");
    for (int i = 0; i <= 999; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\Hot\\Processed\\a%03d.pdf", i);
        wt::writeFile(name, "");
    }
    wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
    reportResult("r.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 183);
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\a.pdf"), "original");
    EXPECT_THAT(tree("C:\\Hot\\Result"), ElementsAre("r.pdf")) << "results are delivered all the same";
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
}

TEST_F(Finishing, AFailedMoveIsListedWrittenAndRetriedAtTheNextFinish) {
    w.mWriteOldFiles = true;
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
    wt::writeFile("C:\\Hot\\In\\b.pdf", "b");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
    {
        // The original cannot be removed: its copy stays in Processed and a
        // Delete entry is listed.
        wt::Helper holder({"--share-rw", "C:\\Hot\\In\\a.pdf"});
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 32);
    }
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles"),
              "C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\n");
    EXPECT_TRUE(wt::exists("C:\\Hot\\Processed\\a.pdf"));
    // The listed file is not taken again; the next finish retries the entry.
    ASSERT_EQ(pick(), "C:\\Hot\\In\\b.pdf");
    rec.rows.clear();
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    ASSERT_GE(rec.rows.size(), 2u);
    EXPECT_EQ(rec.rows[0], (wt::Row{ZNTWatchFolder::OpRemoved, ZNTWatchFolder::StatusDone, {"C:\\Hot\\In\\a.pdf", ""}}));
    EXPECT_THAT(tree("C:\\Hot\\In"), ElementsAre("$WatchFolderData$/", "$WatchFolderData$/OldFiles.txt",
                                                 "$WatchFolderData$/WatchFolderOldFiles",
                                                 "$WatchFolderData$/WatchFolderOldFiles.lock"));
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles"), "");
}

TEST_F(Finishing, FilesOtherHostsListedAreNotTakenBeforeThisHostFinishesOne) {
    // Another host listed two files (one through a drive of its own for this
    // in folder) and this host, just started, has not read the list yet.
    w.mWriteOldFiles = true;
    for (const char* f : {"a.pdf", "b.pdf", "c.pdf"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + f, f);
    wt::makeFolder("C:\\Hot\\In\\$WatchFolderData$");
    const std::string listed = "C:\\Hot\\In\\a.pdf\r\n\r\nDelete\r\n0\r\n"
                               "Q:\\HOT\\In\\b.pdf\r\nQ:\\Hot\\Processed\\b.pdf\r\nMove\r\n0\r\n";
    wt::writeFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles", listed);
    EXPECT_EQ(pick(), "C:\\Hot\\In\\c.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(nextWithin(3), "") << "neither listed file is taken";
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\b.pdf")) << "another host's entry is never run here";
    EXPECT_NE(wt::readFile("C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles").find("Q:\\HOT\\In\\b.pdf"),
              std::string::npos);
}

TEST_F(Finishing, JobBagsKeepTheirNameTogetherAndNeverLoseAnUnreadyMember) {
    w.mProcessingMode = ZNTWatchFolder::JobBag;
    wt::makeFolder("C:\\Hot\\In\\Bag");
    wt::makeFolder("C:\\Hot\\Result\\Bag");
    wt::writeFile("C:\\Hot\\In\\Bag\\1.pdf", "1");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\Bag\\1.pdf");
    reportResult("1r.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ElementsAre("Bag000/", "Bag000/1.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\Result"), ElementsAre("Bag/", "Bag000/", "Bag000/1r.pdf"));

    // Under Del a member still held by its writer stays with its folder.
    w.mOriginalBehaviour = ZNTWatchFolder::Del;
    wt::makeFolder("C:\\Hot\\In\\Two");
    wt::writeFile("C:\\Hot\\In\\Two\\ready.pdf", "r");
    wt::writeFile("C:\\Hot\\In\\Two\\busy.pdf", "b");
    wt::Helper writer({"C:\\Hot\\In\\Two\\busy.pdf"});
    std::string f = nextWithin(12);
    ASSERT_EQ(f, "C:\\Hot\\In\\Two\\ready.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_THAT(tree("C:\\Hot\\In"), ElementsAre("Two/", "Two/busy.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\Result\\Two"), ElementsAre("ready.pdf")) << "the copy holds what was processed";
}

TEST_F(Finishing, AnAbortInsideABagLeavesItWholeToBePickedAgain) {
    w.mProcessingMode = ZNTWatchFolder::JobBag;
    wt::makeFolder("C:\\Hot\\In\\Bag");
    wt::writeFile("C:\\Hot\\In\\Bag\\1.pdf", "1");
    wt::writeFile("C:\\Hot\\In\\Bag\\2.pdf", "2");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\Bag\\1.pdf");
    w.mAborted = true;
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(w.mCurrentSpec, nullptr);
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\Bag.!_$"));
    EXPECT_EQ(pick(), "C:\\Hot\\In\\Bag\\1.pdf") << "the whole bag again";
}

TEST_F(Finishing, ListedFilesInsideTheWatchFoldersAreNeverRemoved) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
    wt::writeFile("C:\\Hot\\In\\keep.pdf", "k");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
    std::string viaZ = "Z:" + wt::linuxPath("C:\\Hot\\In\\keep.pdf");
    for (char& c : viaZ)
        if (c == '/')
            c = '\\';
    w.mResultFiles.push_back({ZNTFileSpec(viaZ), ""});
    w.mResultFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\a.pdf"), ""});
    w.mExtraFiles.push_back({ZNTFileSpec("C:\\Hot\\In"), ""});
    w.mAborted = true;
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\keep.pdf"), "k");
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\a.pdf"), "a");
}

// The processed folder went away while the file was worked on. It is made
// again where it would lie on the file system it had when the job took its
// first file; a share that went away (its root gone) is not replaced, and
// neither is a folder the job never found: the original stays in In and the
// finish names the folder it could not reach. A full disk names it as well.
TEST_F(Finishing, AProcessedFolderThatWentIsMadeAgainOnlyOnItsOwnFileSystem) {
    wt::makeFolder("C:\\Share\\Processed");
    winsi::configure(winsi::Config().set("unc.srv.share", wt::linuxPath("C:\\Share")));
    struct Case {
        const char* what;
        const char* processed;
        std::function<void()> meanwhile; // after the pick, before the finish
        int32_t answer;
        const char* failedFolder; // "" when the finish succeeds
    } cases[] = {
        {"removed, its parent there", "C:\\Hot\\Processed",
         [] { std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Processed")); }, 0, ""},
        {"on a share whose root went away", "\\\\srv\\share\\Processed",
         [] { std::filesystem::remove_all(wt::linuxPath("C:\\Share")); }, ERROR_PATH_NOT_FOUND,
         "\\\\srv\\share\\Processed"},
        {"its disk full", "C:\\Hot\\Processed",
         [] {
             winsi::failNext("MoveFileEx", "C:\\Hot\\Processed\\*", ERROR_DISK_FULL, 100);
             winsi::failNext("CopyFile", "C:\\Hot\\Processed\\*", ERROR_DISK_FULL, 100);
         },
         ERROR_DISK_FULL, "C:\\Hot\\Processed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZNTWatchFolder fresh{ZNTFileTypeList(ZNTFileTypeAll)};
        fresh.AddStatusCallback(&rec);
        rec.rows.clear();
        fresh.mInFolder = w.mInFolder;
        fresh.mResultFolder = w.mResultFolder;
        fresh.mErrorFolder = w.mErrorFolder;
        fresh.mProcessedFolder.SetPath(c.processed);
        fresh.mFlags = 0;
        fresh.mWriteOldFiles = true;
        gCurrentWatchFolder = &fresh; // a job starting anew
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Processed"));
        wt::makeFolder(c.processed);
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\In\\$WatchFolderData$"));
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
        reportResult("r.pdf");
        fresh.mResultFiles = w.mResultFiles;
        w.mResultFiles.clear();
        c.meanwhile();
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), c.answer);
        EXPECT_EQ(fresh.mRefusingFolder.GetPath(), c.failedFolder);
        if (c.answer == 0) {
            EXPECT_EQ(wt::readFile(std::string(c.processed) + "\\a.pdf"), "original");
            EXPECT_FALSE(wt::exists("C:\\Hot\\In\\a.pdf"));
        } else {
            EXPECT_EQ(wt::readFile("C:\\Hot\\In\\a.pdf"), "original") << "the original stays in In";
            EXPECT_FALSE(wt::exists(std::string(c.processed) + "\\a.pdf")) << ::testing::PrintToString(rec.rows);
        }
        if (std::string(c.processed).rfind("\\\\", 0) == 0) {
            EXPECT_FALSE(wt::exists("C:\\Share")) << "no local folder in place of the share";
        }
        EXPECT_TRUE(wt::exists("C:\\Hot\\Result\\r.pdf")) << "the result is delivered all the same";
        ZNTWatchFolder::ReleaseSemaphores();
        gCurrentWatchFolder = &w;
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\In\\a.pdf"));
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Result"));
        wt::makeFolder("C:\\Hot\\Result");
    }
}

// A folder the job never found is not made either: nothing tells which file
// system it belongs on.
TEST_F(Finishing, AProcessedFolderMissingWhenTheJobStartedIsNotMade) {
    std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Processed"));
    wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
    ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(wt::exists("C:\\Hot\\Processed"));
    EXPECT_EQ(w.mRefusingFolder.GetPath(), "C:\\Hot\\Processed");
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\a.pdf"), "original");
}

// The result folder (or, for a failed run, the error folder of the report)
// went away while the file was worked on. Alone, it is made again where its
// parent is; with its parent gone too (a folder of a share that went away
// with it) it is not made with its parents: what it should take waits in
// the journal and the finish names the folder; the next scans make nothing
// either, and once the parent is back the folder is made again and takes it.
TEST_F(Finishing, AResultOrErrorFolderThatWentIsMadeAgainOnlyWhereItsParentIs) {
    namespace fs = std::filesystem;
    using ::testing::Contains;
    using ::testing::HasSubstr;
    struct Case {
        const char* what;
        bool failed;
        const char* removed; // after the pick, before the finish
        int32_t answer;
    } cases[] = {
        {"the result folder alone", false, "C:\\Hot\\Out\\Result", 0},
        {"the result folder with its parent", false, "C:\\Hot\\Out", ERROR_PATH_NOT_FOUND},
        {"the error folder alone, a failed run", true, "C:\\Hot\\Out\\Error", 0},
        {"the error folder with its parent, a failed run", true, "C:\\Hot\\Out", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Out", "C:\\Hot\\Processed", "C:\\Work"})
            fs::remove_all(wt::linuxPath(f));
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Out\\Result", "C:\\Hot\\Out\\Error", "C:\\Hot\\Processed"})
            wt::makeFolder(f);
        ZNTWatchFolder fresh{ZNTFileTypeList(ZNTFileTypeAll)};
        fresh.AddStatusCallback(&rec);
        fresh.mInFolder = w.mInFolder;
        fresh.mResultFolder.SetPath("C:\\Hot\\Out\\Result");
        fresh.mErrorFolder.SetPath("C:\\Hot\\Out\\Error");
        fresh.mProcessedFolder = w.mProcessedFolder;
        fresh.mFlags = 0;
        fresh.mWriteOldFiles = true;
        gCurrentWatchFolder = &fresh; // a job starting anew
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        ASSERT_EQ(pick(), "C:\\Hot\\In\\a.pdf");
        const std::string folder = c.failed ? "C:\\Hot\\Out\\Error" : "C:\\Hot\\Out\\Result";
        const std::string delivered = c.failed ? "a.err.html" : "r.pdf";
        if (c.failed) {
            wt::makeFolder("C:\\Work");
            wt::writeFile("C:\\Work\\a.err.html", "report");
            fresh.mExtraFiles.push_back({ZNTFileSpec("C:\\Work\\a.err.html"), ""});
            fresh.mFailed = true;
        } else {
            reportResult(delivered);
            fresh.mResultFiles = w.mResultFiles;
            w.mResultFiles.clear();
        }
        fs::remove_all(wt::linuxPath(c.removed));
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), c.answer);
        fresh.mFailed = false;
        if (c.answer == 0) {
            EXPECT_EQ(fresh.mRefusingFolder.GetPath(), "");
            EXPECT_THAT(tree(folder), Contains(delivered)) << ::testing::PrintToString(rec.rows);
            EXPECT_FALSE(fresh.mWaitingJournal.IsValid());
        } else {
            EXPECT_EQ(fresh.mRefusingFolder.GetPath(), folder);
            EXPECT_FALSE(wt::exists("C:\\Hot\\Out")) << ::testing::PrintToString(tree("C:\\Hot\\Out"));
            ASSERT_TRUE(fresh.mWaitingJournal.IsValid());
            EXPECT_THAT(tree(fresh.mWaitingJournal.GetPath()), Contains(HasSubstr(delivered)));
            const std::string original = c.failed ? "C:\\Hot\\In\\a.pdf" : "C:\\Hot\\Processed\\a.pdf";
            EXPECT_EQ(wt::readFile(original), "original") << "a failed original stays in In";
            // A later scan delivers what waits: not while the parent is gone.
            auto scan = [&] {
                if (!nextWithin(2).empty()) { // the failed original, taken again
                    fresh.mAborted = true;
                    (void)ZNTWatchFolder::FinishCurrentFile();
                }
            };
            scan();
            EXPECT_FALSE(wt::exists("C:\\Hot\\Out")) << "made with its parents by a later scan";
            wt::makeFolder("C:\\Hot\\Out");
            scan();
            EXPECT_THAT(tree(folder), Contains(delivered));
            EXPECT_FALSE(fresh.mWaitingJournal.FSExists());
        }
        ZNTWatchFolder::ReleaseSemaphores();
        gCurrentWatchFolder = &w;
    }
}

// Another file dropped under the original's name while it was processed (by
// a rename over it, or written again in place) is a new version: it stays
// in In to be taken again, and the run delivers what it made of the version
// it took. A change the run made itself is no new version.
TEST_F(Finishing, ANewVersionDroppedUnderTheNameMeanwhileStaysInInToBeTakenAgain) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        uint32_t flags;
        bool failed;
        std::function<void()> meanwhile;
        bool kept; // a new version stays in In
        Strings result, processed, error;
    } cases[] = {
        {"replaced by a rename", 0, false,
         [] {
             wt::writeFile("C:\\Hot\\a.new", "new version");
             fs::rename(wt::linuxPath("C:\\Hot\\a.new"), wt::linuxPath("C:\\Hot\\In\\a.pdf"));
         },
         true, {"r.pdf"}, {}, {}},
        {"written again in place", 0, false, [] { wt::writeFile("C:\\Hot\\In\\a.pdf", "new version"); }, true,
         {"r.pdf"}, {}, {}},
        {"same size, written later", 0, false,
         [] {
             const std::string p = wt::linuxPath("C:\\Hot\\In\\a.pdf");
             wt::writeFile("C:\\Hot\\In\\a.pdf", "ORIGINAL");
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(3));
         },
         true, {"r.pdf"}, {}, {}},
        {"changed by the run itself", 0, false,
         [] {
             wt::writeFile("C:\\Hot\\In\\a.pdf", "new version");
             ZNTWatchFolder::NoteOwnChange(ZNTFileSpec("C:\\Hot\\In\\a.pdf"));
         },
         false, {"r.pdf"}, {"a.pdf"}, {}},
        {"a failed run", 0, true, [] { wt::writeFile("C:\\Hot\\In\\a.pdf", "new version"); }, true, {}, {}, {}},
        {"its copy comes from the working copy", ZNTWatchFolder::CTr | ZNTWatchFolder::COrg, false,
         [] { wt::writeFile("C:\\Hot\\In\\a.pdf", "new version"); }, true, {"a.pdf"}, {}, {}},
        {"nothing changed", 0, false, [] {}, false, {"r.pdf"}, {"a.pdf"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error",
                              "C:\\Work"})
            fs::remove_all(wt::linuxPath(f));
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"})
            wt::makeFolder(f);
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        w.mFileList.Clear();
        w.mFlags = c.flags;
        ASSERT_FALSE(pick().empty());
        if (!(c.flags & ZNTWatchFolder::COrg))
            reportResult("r.pdf");
        c.meanwhile();
        w.mFailed = c.failed;
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        EXPECT_EQ(w.mNewVersionKept, c.kept);
        EXPECT_EQ(tree("C:\\Hot\\Result"), c.result);
        EXPECT_EQ(tree("C:\\Hot\\Processed"), c.processed);
        if (c.kept) {
            EXPECT_NE(wt::readFile("C:\\Hot\\In\\a.pdf"), "original");
            EXPECT_FALSE(wt::exists("C:\\Hot\\Error\\a.pdf")) << "the new version never fails for the old";
        }
        if (c.flags & ZNTWatchFolder::COrg) {
            EXPECT_EQ(wt::readFile("C:\\Hot\\Result\\a.pdf"), "original") << "the version taken";
        }
        w.mFailed = false;
        if (c.kept) {
            // Taken again on its own.
            EXPECT_FALSE(pick().empty());
            EXPECT_EQ(w.mFileInProgress.GetPath(), "C:\\Hot\\In\\a.pdf");
            w.mAborted = true;
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        }
    }
}

} // namespace
