// The soak at CI size on the demo's job: two hosts on one in folder through
// two drive letters, 60 files (some written slowly, some damaged), at least
// three kills, within five minutes. A failure shows the driver's figures and
// every fault it found (which file, which state).
#include <gtest/gtest.h>

#include "program_run.h"
#include "sandbox.h"

TEST(Soak, TwoHostsUnderKillsLoseNothingAndProcessNothingTwice) {
    const std::string dir = testsupport::freshDir("soak");
    testsupport::ProgramRun run = testsupport::runProgram(
        {SOAKDRIVE, "--hoststand", HOSTSTAND, "--plugins", PLUGIN_DIR, "--job", DEMO_JOB, "--work", dir + "/run",
         "--hosts", "2", "--files", "60", "--minutes", "4.5", "--min-kills", "3"},
        dir + "/out.txt", dir + "/err.txt");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("soak: passed"), std::string::npos) << run.out;
}
