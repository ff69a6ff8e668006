// The program's tools for cabinet files: --write-sequence and --dump-cab.
#include <gtest/gtest.h>

#include "program_run.h"
#include "sandbox.h"

#include <filesystem>

namespace {

// Runs the real host program as a separate process, so these tests see only what a user sees: exit
// status, output and files.
class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::freshDir("batchprog"); }
    // args is taken by value because the program's path and the drive option are put in front of
    // it. A test passes just the options it is about. Both output files have fixed names, and the
    // texts come back in the ProgramRun.
    testsupport::ProgramRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {HOSTSTAND, "--system-drive", dir + "/C"});
        return testsupport::runProgram(args, dir + "/out.txt", dir + "/err.txt");
    }
    std::string dir;
};

TEST_F(BatchProgram, AWrittenSequenceIsDumpedAsIndentedText) {
    std::filesystem::create_directories(dir + "/C");
    // The file name itself contains "=". The file is expected as a=b.sequ, so the argument has to
    // be split at the last "=", not at the first.
    const auto written = run({"--write-sequence", dir + "/a=b.sequ=RotatePages,CleanUpDocument"});
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_TRUE(std::filesystem::exists(dir + "/a=b.sequ"));
    const auto dumped = run({"--dump-cab", dir + "/a=b.sequ"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // Searching for the block, instead of comparing the whole output, allows other lines around
    // it. Each level is indented by two spaces.
    EXPECT_NE(dumped.out.find("Commands cab 2 entries\n"
                              "  0 cab 2 entries\n"
                              "    HandlerName atom \"RotatePages\"\n"
                              "    Params cab 2 entries\n"
                              "      Angle int 90\n"
                              "      Pages string \"all\"\n"
                              "  1 cab 2 entries\n"
                              "    HandlerName atom \"CleanUpDocument\"\n"
                              "    Params cab 0 entries\n"),
              std::string::npos)
        << dumped.out;
}

TEST_F(BatchProgram, BadInputFailsWithStatus2) {
    std::filesystem::create_directories(dir + "/C");
    // The first handler is good and the second unknown. No file may appear, not even one with only
    // the first command.
    testsupport::ProgramRun r = run({"--write-sequence", dir + "/x.sequ=RotatePages,NoSuchHandler"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown batch command handler NoSuchHandler"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.sequ"));
    // The program's own executable serves as a file that exists but is no cabinet.
    testsupport::ProgramRun bad = run({"--dump-cab", HOSTSTAND});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("is not a cabinet file"), std::string::npos);
}

} // namespace
