// Every file the system keeps its state in is replaced whole. A process
// killed at any step of a save leaves the old file or the new one, never a
// torn one; a save that fails leaves the old file and no temporary file; and
// the next save after either works. Each writer runs under two sweeps of the
// Windows stand-in over the steps of its file calls in its folder: a kill at
// step 1, 2, 3 ... (in a forked child), and a failure at step 1, 2, 3 ...
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "BPJob.h"
#include "RestartFixture.h"
#include "Window/WindowPrefs.h"
#include "ZNTLogFile.h"
#include "ZNTWatchFolder.h"

namespace {

namespace fs = std::filesystem;

// One writer of a state file. `save(v)` writes version 0 or 1 of the state
// through the system's own code and answers what the writer reported
// (nullopt when it reports nothing).
struct Writer {
    std::string name;
    std::string folder; // Windows path of the folder that holds the file
    std::string file;
    std::function<std::optional<bool>(int version)> save;
};

std::set<std::string> entries(const std::string& windowsFolder) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(zt::linuxPath(windowsFolder), ec))
        out.insert(e.path().filename().string());
    return out;
}

std::optional<std::string> content(const std::string& windowsPath) {
    if (!zt::exists(windowsPath))
        return std::nullopt;
    return zt::readFile(windowsPath);
}

// Runs `body` in a child process; answers true when the child was killed
// (the sweep's crash step was reached), false when it lived to the end.
bool killedIn(const std::function<void()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0); // no exit handlers: the sandbox belongs to the parent
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended otherwise: " << status;
    return false;
}

constexpr int kMaxSteps = 400;

class StateFiles : public rt::Test {
protected:
    void SetUp() override {
        rt::Test::SetUp();
        // Failing saves raise alerts; they are answered by default here.
        winsi::configure(winsi::Config().set("ui.strict", "false"));
        for (const char* f : {"C:\\Ferrow\\Preferences", "C:\\Ferrow\\Logs", "C:\\Hot\\In", "C:\\Hot\\Result",
                              "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Prefs"})
            zt::makeFolder(f);
        BPJobFolder = ZNTFileSpec("C:\\Ferrow\\Preferences");
        BPJobFileWriteError = [](const std::string&) {};
        gBPPreferencesFolder = ZNTFileSpec("C:\\Ferrow\\Preferences");
    }
    void TearDown() override {
        restart_.reset();
        windows_.reset();
        BPJobFileWriteError = nullptr;
        BPJobMap().clear();
        rt::Test::TearDown();
    }

    Writer jobFile() {
        return {"job file", "C:\\Ferrow\\Preferences", "C:\\Ferrow\\Preferences\\JNightly", [](int v) {
                    BPJob job;
                    BPInitJobWatchFolder(job.mWatchFolder);
                    job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\In");
                    job.mScheduler.mInterval = v ? 45 : 7;
                    return std::optional<bool>(BPWriteJobFile("Nightly", job));
                }};
    }
    Writer logSettings() {
        return {"log settings", "C:\\Ferrow\\Logs", "C:\\Ferrow\\Logs\\FerrowLog.cfg", [](int v) {
                    ZNTLogFile log;
                    log.SetLevel(v ? ZNTLogFile::Debug : ZNTLogFile::Always);
                    log.SetLogFile(ZNTFileSpec(v ? "C:\\Ferrow\\Logs\\b.log" : "C:\\Ferrow\\Logs\\a.log"), false);
                    return std::optional<bool>(log.WriteSettings(ZNTFileSpec("C:\\Ferrow\\Logs\\FerrowLog.cfg")) >= 0);
                }};
    }
    Writer restartState() {
        // The scheduler's block is part of the restart state.
        return {"restart and scheduler state", "C:\\Ferrow\\Preferences", "C:\\Ferrow\\Preferences\\$VeltraRestartPrefs",
                [this](int v) {
                    if (!restart_)
                        restart_ = std::make_unique<ZNTRestart>();
                    restart_->SetUserName(v ? "second operator" : "operator");
                    restart_->mRestartScheduler->mDailyTimes = v ? std::vector<int32_t>{60, 720} : std::vector<int32_t>{};
                    return std::optional<bool>(restart_->SavePrefs());
                }};
    }
    Writer failedOperations() {
        return {"failed-operation list", "C:\\Hot\\In\\$WatchFolderData$",
                "C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles", [](int v) {
                    using Op = ZNTWatchFolder::OldFileOperation;
                    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
                    w.mInFolder.SetPath("C:\\Hot\\In");
                    w.mResultFolder.SetPath("C:\\Hot\\Result");
                    w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
                    w.mErrorFolder.SetPath("C:\\Hot\\Error");
                    size_t alerts = winsi::ui::records().size();
                    // As a finish does: what is on disk is read first, then
                    // the list this finish leaves is written.
                    w.ReadOldFiles();
                    w.mOldFiles.clear();
                    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\a.pdf"), ZNTFileSpec("C:\\Hot\\Processed\\a.pdf"), Op::Move, 1});
                    if (v)
                        w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\b.pdf"), ZNTFileSpec(), Op::Delete, 0});
                    w.WriteOldFiles();
                    return std::optional<bool>(winsi::ui::records().size() == alerts);
                }};
    }
    Writer windowStore() {
        // One store per process, read once; the sweeps run over its saves.
        return {"window store", "C:\\Prefs", "C:\\Prefs\\window.xml", [this](int v) {
                    if (!windows_)
                        windows_ = std::make_unique<Window::CWindowPrefs>(L"C:\\Prefs\\window.xml");
                    Window::CWindowPrefs& prefs = *windows_;
                    Window::CPlacement p;
                    p.x = v ? 300 : 10;
                    p.width = 640;
                    p.height = 480;
                    p.splitter = v ? L"main 120 " : L"main 80 ";
                    p.userData = {1, 2, 3, uint8_t(v)};
                    prefs.store(L"Optimize", p);
                    prefs.store(L"Blend", p);
                    prefs.save(); // a failure is only logged
                    return std::optional<bool>();
                }};
    }

    std::vector<Writer> writers() {
        return {jobFile(), logSettings(), restartState(), failedOperations(), windowStore()};
    }

    // Writes version `v` and checks that it is on disk: the sweeps start and
    // end from a known file.
    void put(const Writer& w, int v, const std::string& expected) {
        std::optional<bool> ok = w.save(v);
        EXPECT_NE(ok, std::optional<bool>(false)) << "a clean save of version " << v << " failed";
        EXPECT_EQ(content(w.file), expected) << "after a clean save of version " << v;
    }

    void crashSweep(const Writer& w, const std::string& old, const std::string& fresh) {
        const std::string pattern = w.folder + "*";
        const std::set<std::string> before = entries(w.folder);
        bool sawOld = false, sawNew = false;
        int step = 1;
        for (; step <= kMaxSteps; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            const bool killed = killedIn([&] {
                winsi::crashAtPoint(step, pattern);
                w.save(1);
            });
            std::optional<std::string> now = content(w.file);
            if (!killed) {
                EXPECT_EQ(now, fresh) << "the save that was not killed";
                break;
            }
            ASSERT_TRUE(now == old || now == fresh) << w.file << " is torn: " << now.value_or("(missing)").size()
                                                    << " bytes, neither the old nor the new file";
            sawOld = sawOld || now == old;
            sawNew = sawNew || now == fresh;
            put(w, 0, old); // whatever a killed save left, the next one works
            // A kill may leave its temporary file; it is not the state file
            // and goes here, so that every run of the sweep starts alike.
            for (const std::string& name : entries(w.folder))
                if (!before.count(name))
                    fs::remove(zt::linuxPath(w.folder) + "/" + name);
        }
        EXPECT_LT(step, kMaxSteps) << "the sweep never ended";
        EXPECT_TRUE(sawOld) << "no kill left the old file: the sweep missed the write";
        EXPECT_TRUE(sawNew) << "no kill came after the rename";
    }

    void failureSweep(const Writer& w, const std::string& old, const std::string& fresh) {
        const std::string pattern = w.folder + "*";
        const std::set<std::string> before = entries(w.folder);
        int step = 1;
        for (; step <= kMaxSteps; ++step) {
            SCOPED_TRACE("failed at step " + std::to_string(step));
            winsi::failAtPoint(step, pattern, ERROR_DISK_FULL);
            std::optional<bool> ok = w.save(1);
            const bool reached = winsi::sweepPointsPassed() >= step;
            winsi::clearFaults();
            std::optional<std::string> now = content(w.file);
            if (!reached) {
                EXPECT_EQ(now, fresh);
                EXPECT_NE(ok, std::optional<bool>(false));
                break;
            }
            ASSERT_TRUE(now == old || now == fresh) << w.file << " is torn by a failed call: " << now.value_or("(missing)");
            if (ok == std::optional<bool>(true)) {
                EXPECT_EQ(now, fresh) << "a save reported success and left the old file";
            }
            if (now == old) {
                EXPECT_NE(ok, std::optional<bool>(true));
                EXPECT_EQ(entries(w.folder), before) << "a failed save left a file behind";
            }
            put(w, 0, old);
        }
        EXPECT_LT(step, kMaxSteps) << "the sweep never ended";
    }

    std::unique_ptr<ZNTRestart> restart_;
    std::unique_ptr<Window::CWindowPrefs> windows_;
};

TEST_F(StateFiles, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.save(1), std::optional<bool>(false));
        const std::optional<std::string> fresh = content(w.file);
        ASSERT_TRUE(fresh);
        ASSERT_NE(w.save(0), std::optional<bool>(false));
        const std::optional<std::string> old = content(w.file);
        ASSERT_TRUE(old);
        ASSERT_NE(old, fresh);
        put(w, 0, *old); // the bytes of a version do not change from save to save
        crashSweep(w, *old, *fresh);
    }
}

TEST_F(StateFiles, AFailedCallAtAnyStepOfASaveKeepsTheOldFileAndLeavesNothingBehind) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.save(1), std::optional<bool>(false));
        const std::optional<std::string> fresh = content(w.file);
        ASSERT_NE(w.save(0), std::optional<bool>(false));
        const std::optional<std::string> old = content(w.file);
        ASSERT_TRUE(fresh && old && old != fresh);
        failureSweep(w, *old, *fresh);
    }
}

// The sweep sees a torn file when there is one: a writer that rewrites its
// file in place is caught.
TEST_F(StateFiles, TheSweepCatchesAWriterThatRewritesInPlace) {
    const std::string file = "C:\\Prefs\\inplace.cfg";
    auto inPlace = [&](int v) {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        std::string bytes(64, v ? 'n' : 'o');
        DWORD written = 0;
        BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return ok != FALSE;
    };
    ASSERT_TRUE(inPlace(0));
    const std::string old = zt::readFile(file);
    bool torn = false;
    for (int step = 1; step <= 10 && !torn; ++step) {
        if (!killedIn([&] {
                winsi::crashAtPoint(step, "C:\\Prefs\\*");
                inPlace(1);
            }))
            break;
        std::optional<std::string> now = content(file);
        torn = now != old && now != std::string(64, 'n');
        ASSERT_TRUE(inPlace(0));
    }
    EXPECT_TRUE(torn);
}

}  // namespace
