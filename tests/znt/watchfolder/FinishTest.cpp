// Finishing as a decision table over the whole folder tree, job bags, the
// failed-operation list at work, and what finishing never removes.
#include <gmock/gmock.h>

#include <filesystem>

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

} // namespace
