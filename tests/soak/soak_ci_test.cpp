// The soak at CI size on the demo's job: two hosts on one in folder through
// two drive letters, 60 files (some written slowly, some damaged), at least
// three kills, within five minutes; and the same in the job's job-bag mode,
// where job bags are dropped too; and four hosts that all live, 60 files
// dropped at once, where nothing but the hosts' own sharing can lose one;
// and four machines, each through its own mount of one network share, with
// clocks apart and kills; and a host over a network share whose server goes
// away for a while. A
// failure shows the driver's figures and every fault it found (which file,
// which state), and keeps the driver's work folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include "program_run.h"
#include "sandbox.h"

namespace {

void soakWith(const std::vector<std::string>& options,
              const std::vector<std::string>& farm = {"--hosts", "2", "--minutes", "4.5", "--min-kills", "3"}) {
    const std::string dir = testsupport::freshDir("soak");
    std::vector<std::string> args{SOAKDRIVE, "--hoststand", HOSTSTAND, "--plugins", PLUGIN_DIR, "--job", DEMO_JOB,
                                  "--work", dir + "/run"};
    args.insert(args.end(), farm.begin(), farm.end());
    args.insert(args.end(), options.begin(), options.end());
    testsupport::ProgramRun run = testsupport::runProgram(args, dir + "/out.txt", dir + "/err.txt");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("soak: passed"), std::string::npos) << run.out;
}

} // namespace

TEST(Soak, TwoHostsUnderKillsLoseNothingAndProcessNothingTwice) { soakWith({"--files", "60"}); }

// Every plain file a bag of one, with its results in a folder of its name,
// and bags of three files among them.
TEST(Soak, InJobBagModeWithBagsToo) { soakWith({"--files", "30", "--job-bag-mode", "--bags"}); }

// The file server goes away for 20 s just after the host took a file (its
// server and sessions killed) and comes back: the host waits (its scans find
// nothing, a finish that met the share away is said in the log and its file
// taken again later) and goes on; nothing is lost or delivered twice.
TEST(Soak, AHostWaitsForAShareThatGoesAwayAndGoesOn) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/fuse here";
    soakWith({"--files", "12", "--network", "--outage", "20"}, {"--hosts", "1", "--minutes", "3", "--no-kills"});
}

// A farm of four machines on one file server: each host through its own
// sshfs mount of the share that sshd serves on 127.0.0.1, their clocks 3
// minutes apart from one to the next (9 between the first and the last),
// hosts killed and started again.
TEST(Soak, FourMachinesOnOneShareWithClocksApartUnderKills) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/fuse here";
    soakWith({"--files", "40", "--network", "--skew", "3"}, {"--hosts", "4", "--minutes", "3", "--min-kills", "3"});
}

// Every host lives all along: what it loses is lost by the sharing itself.
TEST(Soak, FourHostsThatAllLiveLoseNothing) {
    soakWith({"--files", "60"}, {"--hosts", "4", "--minutes", "4", "--no-kills"});
}
