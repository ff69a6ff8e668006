// A host killed at any step of a finish, another host on the same in folder
// after it: the original ends in one place, once, with its result or its
// report beside it, and nothing of the finish is left in the in folder, nor
// a mark or an empty folder of it in the others.
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "WatchFixture.h"
#include "ZNTSemaphore.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

bool isSemaphore(const std::string& n) { return n.size() > 4 && n.compare(n.size() - 4, 4, ".!_$") == 0; }

struct Case {
    const char* what;
    int32_t mode;
    bool failed;
    Strings result, processed, error;
    bool folderBag = false; // In\b holding a.pdf instead of In\a.pdf
    const char* entry() const { return folderBag ? "C:\\Hot\\In\\b" : "C:\\Hot\\In\\a.pdf"; }
    const char* handedOut() const { return folderBag ? "C:\\Hot\\In\\b\\a.pdf" : "C:\\Hot\\In\\a.pdf"; }
};

class KilledFinish : public wt::HotFolder {
protected:

    void freshFolders(const Case& c) {
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Work"}) {
            std::filesystem::remove_all(wt::linuxPath(f));
            wt::makeFolder(f);
        }
        if (c.folderBag)
            wt::makeFolder(c.entry());
        wt::writeFile(c.handedOut(), "original");
        w.mFileList.Clear();
    }

    int32_t runAndFinish(const Case& c) {
        if (nextWithin(8) != c.handedOut())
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
            if (nextWithin(8) != c.handedOut())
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
    {"a bag folder done", ZNTWatchFolder::JobBag, false, {"b/", "b/a.pdf"}, {"b/", "b/a.pdf"}, {}, true},
    {"a bag folder failed", ZNTWatchFolder::JobBag, true, {}, {}, {"b/", "b/a.err.html", "b/a.pdf"}, true},
};

TEST_F(KilledFinish, WithoutAKillEachCaseEndsInItsPlace) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        w.mProcessingMode = c.mode;
        w.mFlags = c.mode == ZNTWatchFolder::JobBag ? uint32_t(ZNTWatchFolder::JAndF) : 0u;
        freshFolders(c);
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
        w.mFlags = c.mode == ZNTWatchFolder::JobBag ? uint32_t(ZNTWatchFolder::JAndF) : 0u;
        int completed = 0, runAgain = 0, step = 1;
        for (; step < 1000; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            freshFolders(c);
            const int child = finishKilledAt(c, step);
            if (child != -1) {
                EXPECT_EQ(child, 0) << "the finish that was not killed";
                break;
            }
            // This process is the other host: the half-done finish is
            // completed at a scan once the killed host's semaphores are seen
            // stale, or the file is still to do.
            if (wt::exists(c.entry()) && nextWithin(8, 150) == c.handedOut()) {
                ++runAgain;
                w.mFileList.Clear();
                EXPECT_EQ(finishPicked(c), 0);
                w.mFailed = false;
            } else {
                ++completed;
            }
            // A minute apart: the record's semaphore is seen stale at the
            // second scan, a bag's marks that the record names at the third.
            EXPECT_EQ(nextWithin(4, 10 * kSemaphoreStaleSeconds), "");
            // Each place as a finish without a kill leaves it: no mark of
            // the killed finish (a bag's semaphores at its future places),
            // no folder it made empty, so a second run takes the same names.
            for (const char* folder : {"C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"})
                for (const std::string& entry : tree(folder))
                    ASSERT_FALSE(isSemaphore(entry)) << "left in " << folder << ": " << entry;
            ASSERT_EQ(tree("C:\\Hot\\Result"), c.result);
            ASSERT_EQ(tree("C:\\Hot\\Processed"), c.processed);
            ASSERT_EQ(tree("C:\\Hot\\Error"), c.error);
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
