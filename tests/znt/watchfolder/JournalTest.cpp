// The journal of a finish among live hosts: another host's scans at the exact
// moments of a finish never take a live host's journal; what a journal holds
// is removed only when its record accounts for it; a result or report that
// cannot be delivered waits in the journal until its folder takes it; and
// records and list entries planted in the in folder never reach through a
// link below the four folders.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "WatchFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

constexpr const char* kData = "C:\\Hot\\In\\$WatchFolderData$";
constexpr const char* kJournal = "C:\\Hot\\In\\$WatchFolderData$\\Finishing 0000ABCD";

class Journal : public wt::HotFolder {
protected:
    void reportResult(const std::string& name = "a.pdf", const std::string& content = "result") {
        wt::makeFolder("C:\\Work");
        wt::writeFile("C:\\Work\\" + name, content);
        w.mResultFiles.push_back({ZNTFileSpec("C:\\Work\\" + name), ""});
        w.mResultFileReported = true;
    }
    // What the in folder holds besides the data folder's own files.
    Strings inFolder() {
        Strings out;
        for (const std::string& e : tree("C:\\Hot\\In"))
            if (e != "$WatchFolderData$/" && e != "$WatchFolderData$/WatchFolderOldFiles" &&
                e != "$WatchFolderData$/WatchFolderOldFiles.lock" && e != "$WatchFolderData$/OldFiles.txt")
                out.push_back(e);
        return out;
    }
};

// Waits until the child stopped itself at a stop point; false when it ended
// (its status in `status`).
bool stopped(pid_t pid, int& status) {
    return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
}

// The other host scans while this one is stopped, first in the moment its
// journal's semaphore exists and is not held yet, then at each write of its
// record, the last one once its result is staged.
TEST_F(Journal, AnotherHostsScansNeverTakeALiveHostsJournal) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
    // The engine's hosts keep their list of failed operations there: the
    // data folder is never empty, and no scan removes it.
    wt::makeFolder(kData);
    wt::writeFile(std::string(kData) + "\\WatchFolderOldFiles", "");
    pid_t pid = ::fork();
    if (pid == 0) {
        if (nextWithin(8) != "C:\\Hot\\In\\a.pdf")
            ::_exit(90);
        winsi::stopAtPoint("created", 1, "*\\$WatchFolderData$\\Finishing *.!_$");
        // At each of its file calls on the record (a rename counts at its
        // source and its target).
        for (int n = 1; n <= 6; ++n)
            winsi::stopAtPoint("entry", n, "*\\$WatchFolderData$\\Finishing *\\steps");
        reportResult();
        ::_exit(ZNTWatchFolder::FinishCurrentFile() == 0 ? 0 : 91);
    }
    int status = 0;
    ASSERT_TRUE(stopped(pid, status)) << "the finish never made its journal's semaphore";
    EXPECT_EQ(nextWithin(2), "");
    bool stagedSeen = false, ended = false;
    for (int stop = 0; stop < 7 && !ended; ++stop) {
        ::kill(pid, SIGCONT);
        if (!stopped(pid, status)) {
            ended = true;
            break;
        }
        bool staged = false;
        for (const std::string& e : tree(kData))
            staged = staged || e.find("/0/a.pdf") != std::string::npos;
        stagedSeen = stagedSeen || staged;
        EXPECT_EQ(nextWithin(2), "");
        if (staged) {
            EXPECT_THAT(tree(kData), testing::Contains(testing::HasSubstr("/0/a.pdf"))) << "what it staged stays";
        }
    }
    EXPECT_TRUE(stagedSeen) << "never stopped between its staging and its record";
    if (!ended) {
        ::kill(pid, SIGCONT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the finish of the live host failed";
    EXPECT_THAT(tree("C:\\Hot\\Result"), ElementsAre("a.pdf"));
    EXPECT_EQ(wt::readFile("C:\\Hot\\Result\\a.pdf"), "result");
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ElementsAre("a.pdf"));
    EXPECT_THAT(inFolder(), IsEmpty());
}

// Journals left by hosts that are gone, as the next scan finds them: a
// journal is removed only when its record accounts for all it holds.
TEST_F(Journal, AJournalGoesOnlyWhenItsRecordAccountsForWhatItHolds) {
    struct Case {
        const char* what;
        const char* record; // nullptr: none
        bool kept;
        Strings result;
    } cases[] = {
        {"no record", nullptr, true, {}},
        {"a record without its end", "finish steps 1\r\nitem\tI\ta.pdf\r\n", true, {}},
        {"a record whose steps name another file",
         "finish steps 1\r\nitem\tI\ta.pdf\r\n0\t1\tI\t$WatchFolderData$\\Finishing 0000ABCD\\1\\b.pdf\tR\tb.pdf\r\nend\r\n",
         true, {}},
        {"a removal of the staged file",
         "finish steps 1\r\nitem\tI\ta.pdf\r\n3\t0\tI\t$WatchFolderData$\\Finishing 0000ABCD\\0\\r.pdf\t-\t\r\nend\r\n",
         true, {}},
        // Killed while staging: nothing was moved yet, the original is run again.
        {"staging", "finish steps 1\r\nitem\tI\ta.pdf\r\nstage\t0\\r.pdf\r\nstaging\r\n", false, {}},
        {"done", "finish steps 1\r\nitem\tI\ta.pdf\r\n0\t1\tI\t$WatchFolderData$\\Finishing 0000ABCD\\0\\r.pdf\tR\tr.pdf\r\nend\r\n",
         false, {"r.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\In"));
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Result"));
        wt::makeFolder("C:\\Hot\\Result");
        wt::makeFolder(std::string(kJournal) + "\\0");
        wt::writeFile(std::string(kJournal) + "\\0\\r.pdf", "result");
        if (c.record)
            wt::writeFile(std::string(kJournal) + "\\steps", c.record);
        (void)nextWithin(2);
        EXPECT_EQ(wt::exists(std::string(kJournal) + "\\0\\r.pdf"), c.kept);
        EXPECT_EQ(wt::exists(kJournal), c.kept);
        EXPECT_EQ(tree("C:\\Hot\\Result"), c.result);
        ZNTWatchFolder::ReleaseSemaphores();
    }
}

// The result or the report cannot go into its folder (read-only, or its
// disk full): it waits in the journal, the original is where the finish put
// it, the finish names the folder, and a later scan delivers it once the
// folder takes it, beside what arrived there under its name meanwhile.
TEST_F(Journal, AnUndeliverableResultOrReportWaitsForItsFolder) {
    struct Case {
        const char* what;
        bool failed;
        DWORD error;
        const char* folder;
        const char* refused; // what the folder refuses
        Strings delivered;
    } cases[] = {
        {"result, read-only", false, ERROR_ACCESS_DENIED, "C:\\Hot\\Result", "*", {"a.pdf", "a000.pdf"}},
        {"result, disk full", false, ERROR_DISK_FULL, "C:\\Hot\\Result", "*", {"a.pdf", "a000.pdf"}},
        {"report, disk full", true, ERROR_DISK_FULL, "C:\\Hot\\Error", "*.err.html", {"a.err.html", "a.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Work"}) {
            std::filesystem::remove_all(wt::linuxPath(f));
            wt::makeFolder(f);
        }
        w.mFileList.Clear();
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        ASSERT_EQ(nextWithin(8), "C:\\Hot\\In\\a.pdf");
        if (c.failed) {
            wt::writeFile("C:\\Work\\a.err.html", "report");
            w.mExtraFiles.push_back({ZNTFileSpec("C:\\Work\\a.err.html"), ""});
            w.mFailed = true;
        } else {
            reportResult();
        }
        winsi::failNext("CopyFile", std::string(c.folder) + "\\" + c.refused, c.error, 1000);
        winsi::failNext("MoveFileEx", std::string(c.folder) + "\\" + c.refused, c.error, 1000);
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), int32_t(c.error));
        w.mFailed = false;
        EXPECT_EQ(w.mRefusingFolder.GetPath(), c.folder);
        ASSERT_TRUE(w.mWaitingJournal.IsValid());
        EXPECT_THAT(tree(w.mWaitingJournal.GetPath()), testing::Contains(testing::HasSubstr(c.failed ? "a.err.html" : "a.pdf")));
        EXPECT_THAT(tree(c.failed ? "C:\\Hot\\Error" : "C:\\Hot\\Processed"), ElementsAre("a.pdf")) << "the original";

        // Refused at the next scans too, and kept.
        EXPECT_EQ(nextWithin(2), "");
        EXPECT_TRUE(w.mWaitingJournal.FSExists());
        // Another file of that name arrives meanwhile, and then the folder takes files again.
        winsi::clearFaults();
        if (!c.failed)
            wt::writeFile("C:\\Hot\\Result\\a.pdf", "another");
        EXPECT_EQ(nextWithin(2), "");
        EXPECT_FALSE(w.mWaitingJournal.FSExists());
        EXPECT_EQ(tree(c.folder), c.delivered);
        if (!c.failed) {
            EXPECT_EQ(wt::readFile("C:\\Hot\\Result\\a.pdf"), "another");
            EXPECT_EQ(wt::readFile("C:\\Hot\\Result\\a000.pdf"), "result");
        } else {
            EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\a.err.html"), "report");
        }
        EXPECT_THAT(inFolder(), IsEmpty());
    }
}

// A record and a list entry planted in the in folder name files through
// In\evil, a link to a folder outside: no removal, move or copy runs, and
// the outside files stay as they are.
class PlantedThroughALink : public Journal {
protected:
    void SetUp() override {
        Journal::SetUp();
        wt::makeFolder("C:\\Outside");
        for (const char* f : {"gone.pdf", "moved.pdf", "copied.pdf"})
            wt::writeFile(std::string("C:\\Outside\\") + f, f);
        std::filesystem::create_directory_symlink(wt::linuxPath("C:\\Outside"), wt::linuxPath("C:\\Hot\\In\\evil"));
        wt::makeFolder("C:\\Hot\\Result\\sub");
    }
    void expectOutsideUntouched() {
        EXPECT_THAT(tree("C:\\Outside"), ElementsAre("copied.pdf", "gone.pdf", "moved.pdf"));
        EXPECT_THAT(tree("C:\\Hot\\Result"), ElementsAre("sub/"));
        EXPECT_THAT(tree("C:\\Hot\\Error"), IsEmpty());
        EXPECT_THAT(tree("C:\\Hot\\Processed"), IsEmpty());
    }
};

TEST_F(PlantedThroughALink, ARecordsStepsAreRefused) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
    // And a destination through a link below the result folder.
    std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Result\\sub"));
    std::filesystem::create_directory_symlink(wt::linuxPath("C:\\Outside"), wt::linuxPath("C:\\Hot\\Result\\sub"));
    wt::makeFolder(kJournal);
    wt::writeFile(std::string(kJournal) + "\\steps",
                  "finish steps 1\r\nitem\tI\ta.pdf\r\n"
                  "3\t0\tI\tevil\\gone.pdf\t-\t\r\n"
                  "0\t1\tI\tevil\\moved.pdf\tR\tmoved.pdf\r\n"
                  "1\t1\tI\tevil\\copied.pdf\tE\tcopied.pdf\r\n"
                  "1\t1\tI\ta.pdf\tR\tsub\\copied-in.pdf\r\n"
                  "end\r\n");
    EXPECT_EQ(next(), "");
    EXPECT_FALSE(wt::exists(kJournal)) << "a record that holds nothing goes";
    EXPECT_THAT(tree("C:\\Outside"), ElementsAre("copied.pdf", "gone.pdf", "moved.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\Error"), IsEmpty());
    EXPECT_FALSE(wt::exists("C:\\Hot\\Result\\moved.pdf"));
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\a.pdf"), "original");
}

TEST_F(PlantedThroughALink, ListEntriesAreRefused) {
    wt::makeFolder(kData);
    wt::writeFile(std::string(kData) + "\\WatchFolderOldFiles",
                  "C:\\Hot\\In\\evil\\gone.pdf\r\n\r\nDelete\r\n0\r\n"
                  "C:\\Hot\\In\\evil\\moved.pdf\r\nC:\\Hot\\Result\\moved.pdf\r\nMove\r\n1\r\n"
                  "C:\\Hot\\In\\evil\\copied.pdf\r\nC:\\Hot\\Error\\copied.pdf\r\nCopy\r\n1\r\n");
    winsi::ui::expectMessageBox(IDOK);
    w.ReadOldFiles();
    EXPECT_THAT(w.mOldFiles, IsEmpty());
    w.RetryOldFiles();
    expectOutsideUntouched();
    const auto boxes = winsi::ui::records();
    ASSERT_FALSE(boxes.empty()) << "the refused entries are reported";
    EXPECT_NE(boxes.back().text.find("C:\\Hot\\In\\evil\\moved.pdf"), std::string::npos);
}

// A link in the configured folders' own paths is the user's choice.
TEST_F(PlantedThroughALink, ALinkAboveTheFoldersIsFollowed) {
    std::filesystem::create_directory_symlink(wt::linuxPath("C:\\Hot\\Result"), wt::linuxPath("C:\\Linked"));
    w.mResultFolder.SetPath("C:\\Linked");
    wt::writeFile("C:\\Hot\\In\\x.pdf", "x");
    wt::makeFolder(kData);
    wt::writeFile(std::string(kData) + "\\WatchFolderOldFiles", "C:\\Hot\\In\\x.pdf\r\nC:\\Linked\\x.pdf\r\nMove\r\n0\r\n");
    w.ReadOldFiles();
    ASSERT_EQ(w.mOldFiles.size(), 1u);
    w.RetryOldFiles();
    EXPECT_EQ(wt::readFile("C:\\Hot\\Result\\x.pdf"), "x");
}

} // namespace
