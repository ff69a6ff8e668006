// The host program with Tessel.api: it loads headless beside its dictionary,
// keeps its log in its data folder, answers its menu command with a note in
// the host's language, and the program's sequence tool writes what it reads.
#include <gtest/gtest.h>

#include "program_run.h"
#include "sandbox.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Starts the host program as a separate process and judges it from outside, by its exit status,
// its output and the files it leaves. SetUp lays out a fresh folder with C as the system drive and
// mods for the module and its dictionary. That folder lasts for the whole test, so a second run()
// finds the log and the sequences of the first.
class TesselProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("tslprog");
        fs::create_directories(dir + "/C");
        fs::create_directories(dir + "/mods");
        fs::copy_file(TESSEL_MODULE, dir + "/mods/Tessel.api");
        fs::copy_file(TESSEL_DICTIONARY, dir + "/mods/Tessel.xml");
    }
    testsupport::ProgramRun run(std::vector<std::string> args) {
        // The common options go in front of the test's own, with the program's path as the first
        // argument.
        args.insert(args.begin(), {HOSTSTAND, "--system-drive", dir + "/C", "--plugin", dir + "/mods/Tessel.api",
                                   "--ui-log", dir + "/ui.log"});
        return testsupport::runProgram(args, dir + "/out.txt", dir + "/err.txt");
    }
    std::string dir;
};

TEST_F(TesselProgram, LoadsHeadlessAndItsMenuCommandShowsTheNote) {
    const auto r = run({"--host-language", "DEU", "--menu", "VELT_Tessel"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("hoststand: VELT_TesselCmd loaded"), std::string::npos) << r.out;
    const std::string ui = testsupport::readTextFile(dir + "/ui.log");
    EXPECT_NE(ui.find("\"Die Dialoge von Tessel brauchen eine Anzeige"), std::string::npos) << ui;
    const std::string log = testsupport::readTextFile(dir + "/mods/Tessel/Tessel.log");
    EXPECT_EQ(log.rfind("\r\nLogging started: ", 0), 0u) << log;
    EXPECT_NE(log.find("startWxApp: no display"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir + "/C/Host/App/Sequences/Standard.sequ"));
}

TEST_F(TesselProgram, ASecondStartAppendsToTheLogAndLeavesTheStandardSequence) {
    // This run creates the standard sequence, whose write time is the reference for the later
    // runs.
    ASSERT_EQ(run({"--quit"}).status, 0);
    const std::string standard = dir + "/C/Host/App/Sequences/Standard.sequ";
    const auto first = fs::last_write_time(standard);
    const auto r = run({"--write-sequence", dir + "/C/Host/User/Sequences/mine.sequ=SetInitialView"});
    // The tool does not create the missing folder and exits with 2, but the module has started by
    // then, so this run also adds a start line to the log.
    ASSERT_EQ(r.status, 2) << "the user's folder does not exist yet: " << r.err;
    fs::create_directories(dir + "/C/Host/User/Sequences");
    ASSERT_EQ(run({"--write-sequence", dir + "/C/Host/User/Sequences/mine.sequ=SetInitialView"}).status, 0);
    EXPECT_EQ(fs::last_write_time(standard), first);
    const std::string log = testsupport::readTextFile(dir + "/mods/Tessel/Tessel.log");
    size_t starts = 0;
    // The search resumes one character past the last hit, so the loop ends when no further start
    // line follows.
    for (size_t at = log.find("\r\nLogging started: "); at != std::string::npos;
         at = log.find("\r\nLogging started: ", at + 1))
        ++starts;
    EXPECT_EQ(starts, 3u); // one per run of the program
}

} // namespace
