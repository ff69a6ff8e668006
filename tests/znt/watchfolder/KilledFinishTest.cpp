// A host killed at any step of a finish, another host on the same in folder
// after it: the original ends in one place, once, with its result or its
// report beside it, and nothing of the finish is left in the in folder.
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "WatchFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

// The files of a tree listing, neither folders nor semaphores.
Strings filesOf(Strings names) {
    std::erase_if(names, [](const std::string& n) {
        return n.back() == '/' || (n.size() > 4 && n.compare(n.size() - 4, 4, ".!_$") == 0);
    });
    return names;
}

struct Case {
    const char* what;
    int32_t mode;
    bool failed;
    Strings result, processed, error;
};

class KilledFinish : public wt::HotFolder {
protected:

    void freshFolders() {
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Work"}) {
            std::filesystem::remove_all(wt::linuxPath(f));
            wt::makeFolder(f);
        }
        wt::writeFile("C:\\Hot\\In\\a.pdf", "original");
        w.mFileList.Clear();
    }

    Strings filesIn(const std::string& folder) { return filesOf(tree(folder)); }

    int32_t runAndFinish(const Case& c) {
        if (nextWithin(8) != "C:\\Hot\\In\\a.pdf")
            return -100;
        int32_t e = finishPicked(c);
        w.mFailed = false;
        return e;
    }

    // Runs one finish in a child killed at `step` of its file calls; the
    // exit code of a child that lived, or -1 when it was killed.
    int finishKilledAt(const Case& c, int step) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (nextWithin(8) != "C:\\Hot\\In\\a.pdf")
                ::_exit(90);
            winsi::crashAtPoint(step, "C:\\*");
            ::_exit(finishPicked(c) == 0 ? 0 : 91);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // The end of a run on the picked file, as Ferrow does it: the result
    // saved in this host's own folder, or for a failed run its report.
    int32_t finishPicked(const Case& c) {
        if (c.failed) {
            wt::writeFile("C:\\Work\\a.err.html", "report");
            w.mExtraFiles.push_back({ZNTFileSpec("C:\\Work\\a.err.html"), ""});
            w.mFailed = true;
        } else {
            wt::writeFile("C:\\Work\\a.pdf", "result");
            w.mResultFiles.push_back({ZNTFileSpec("C:\\Work\\a.pdf"), ""});
            w.mResultFileReported = true;
        }
        return ZNTWatchFolder::FinishCurrentFile();
    }
};

const Case kCases[] = {
    {"a file done", ZNTWatchFolder::File, false, {"a.pdf"}, {"a.pdf"}, {}},
    {"a file failed", ZNTWatchFolder::File, true, {}, {}, {"a.err.html", "a.pdf"}},
    {"a bag of one done", ZNTWatchFolder::JobBag, false, {"a.pdf/", "a.pdf/a.pdf"}, {"a.pdf"}, {}},
    // The report of a failed bag of one lies beside it, as for a file.
    {"a bag of one failed", ZNTWatchFolder::JobBag, true, {}, {}, {"a.err.html", "a.pdf"}},
};

TEST_F(KilledFinish, WithoutAKillEachCaseEndsInItsPlace) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        w.mProcessingMode = c.mode;
        w.mFlags = c.mode == ZNTWatchFolder::JobBag ? ZNTWatchFolder::JAndF : 0;
        freshFolders();
        EXPECT_EQ(runAndFinish(c), 0);
        EXPECT_EQ(tree("C:\\Hot\\Result"), c.result);
        EXPECT_EQ(tree("C:\\Hot\\Processed"), c.processed);
        EXPECT_EQ(tree("C:\\Hot\\Error"), c.error);
        EXPECT_THAT(tree("C:\\Hot\\In"), IsEmpty());
        EXPECT_THAT(tree("C:\\Work"), IsEmpty());
    }
}

TEST_F(KilledFinish, AtAnyStepTheNextHostCompletesItOrRunsTheFileAgain) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        w.mProcessingMode = c.mode;
        w.mFlags = c.mode == ZNTWatchFolder::JobBag ? ZNTWatchFolder::JAndF : 0;
        int completed = 0, runAgain = 0, step = 1;
        for (; step < 1000; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            freshFolders();
            const int child = finishKilledAt(c, step);
            if (child != -1) {
                EXPECT_EQ(child, 0) << "the finish that was not killed";
                break;
            }
            // This process is the other host: the half-done finish is
            // completed at its next scan, or the file is still to do.
            if (wt::exists("C:\\Hot\\In\\a.pdf") && nextWithin(8) == "C:\\Hot\\In\\a.pdf") {
                ++runAgain;
                w.mFileList.Clear();
                EXPECT_EQ(finishPicked(c), 0);
                w.mFailed = false;
            } else {
                ++completed;
            }
            EXPECT_EQ(nextWithin(3), "");
            // One file in each place, whatever names a second run took. A
            // bag's folders and semaphores at its future places stay there
            // after a kill before its moves; they reserve a name, nothing else.
            ASSERT_EQ(filesIn("C:\\Hot\\Result").size(), filesOf(c.result).size());
            ASSERT_EQ(filesIn("C:\\Hot\\Processed"), filesOf(c.processed));
            ASSERT_EQ(filesIn("C:\\Hot\\Error"), filesOf(c.error));
            // Only the data folder's own files may stay (a kill can leave it
            // made, or the failed-operation list's lock file).
            for (const std::string& entry : tree("C:\\Hot\\In"))
                ASSERT_TRUE(entry == "$WatchFolderData$/" || entry == "$WatchFolderData$/WatchFolderOldFiles.lock")
                    << "left in the in folder: " << entry;
            ZNTWatchFolder::ReleaseSemaphores();
        }
        EXPECT_LT(step, 1000) << "the sweep never ended";
        EXPECT_GT(completed, 0) << "no kill came after the first move";
        EXPECT_GT(runAgain, 0) << "no kill came before it";
    }
}

} // namespace
