// The static build of the stand-in: a program linked with it runs on its
// own, reads the configuration it is handed and maps no project library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "program_run.h"
#include "sandbox.h"

namespace {

TEST(WinStatic, AProgramWithTheStaticStandInRunsOnItsOwn) {
    std::string dir = testsupport::freshDir("static");
    std::string config = dir + "/config.ini";
    std::ofstream(config) << "user=probeuser\ndrive.C=" << dir << "/C\nclock=virtual\n";
    ::setenv("WINSTANDIN_CONFIG", config.c_str(), 1);
    auto run = testsupport::runProgram({STATIC_PROBE}, dir + "/out", dir + "/err");
    ::unsetenv("WINSTANDIN_CONFIG");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "user=probeuser shared=0 registry=0\n");
    struct stat st;
    EXPECT_EQ(::stat((dir + "/C/StandIn/Registry/HKCU-probeuser.reg").c_str(), &st), 0)
        << "its registry lives on the drive it was given";
}

} // namespace
