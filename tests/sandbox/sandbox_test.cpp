// Every way a test process can end leaves no sandbox behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "program_run.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

// Starts the probe with its temporary folder in a fresh folder of this
// test's sandbox; its sandbox's path, or "" when it printed none.
std::string runProbe(const std::string& how, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = {"TMPDIR=" + testsupport::freshDir("probe-tmp"), "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    testsupport::PipedProgram probe({SANDBOX_PROBE, how}, env);
    std::string dir = probe.readLine();
    probe.release();
    return dir;
}

// True once the folder is gone, waiting up to ten seconds for the guard.
bool goneSoon(const std::string& dir) {
    for (int i = 0; i < 200; ++i) {
        if (!fs::exists(dir))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(Sandbox, IsRemovedHoweverTheProcessEnds) {
    for (const char* how : {"return", "exit", "_exit", "abort", "kill", "writer"}) {
        SCOPED_TRACE(how);
        const std::string dir = runProbe(how);
        ASSERT_NE(dir.find("/sbx-"), std::string::npos) << dir;
        EXPECT_TRUE(goneSoon(dir));
        // A writer that goes on after the removal does not bring it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(how == std::string("writer") ? 1500 : 0));
        EXPECT_FALSE(fs::exists(dir));
    }
}

TEST(Sandbox, IsKeptWhenAskedEvenAfterAKill) {
    for (const char* how : {"return", "kill"}) {
        SCOPED_TRACE(how);
        const std::string dir = runProbe(how, {"KEEP_TEST_SANDBOX=1"});
        ASSERT_NE(dir.find("/sbx-"), std::string::npos) << dir;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(fs::is_directory(dir + "/home"));
    }
}
