// The program hoststand, run as a separate process on the test modules.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "program_run.h"
#include "sandbox.h"

extern char** environ;

namespace {

using Outcome = testsupport::ProgramRun;

std::string slurp(const std::string& path) { return testsupport::readTextFile(path); }

std::string tempFile(const std::string& name) { return testsupport::sandboxDir() + "/" + name; }

pid_t spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile,
            char** env = nullptr) {
    std::vector<std::string> argv = {HOSTSTAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::spawnProgram(argv, outFile, errFile, env);
}

Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {HOSTSTAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv, tempFile("out.txt"), tempFile("err.txt"));
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(Program, LoadsEveryModuleOfTheFolderAndRunsTheIdleLoop) {
    std::string uiLog = tempFile("ui.log"), journal = tempFile("journal.txt");
    Outcome r = run({"--plugins", GOOD_PLUGINS, "--ticks", "60", "--ui-log", uiLog, "--journal", journal});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Test_Client loaded")) << r.out;
    EXPECT_TRUE(contains(r.out, "Test_Server loaded")) << r.out;
    std::string ui = slurp(uiLog);
    EXPECT_TRUE(contains(ui, "Test_Client saw notification 0")) << ui;
    EXPECT_TRUE(contains(ui, "Test_Server idle 2")) << ui;
    EXPECT_FALSE(contains(ui, "idle 3")) << ui;
    EXPECT_TRUE(contains(ui, "Test_Client unloads"));
    EXPECT_TRUE(contains(slurp(journal), "Core 10 ASExtensionMgrGetHFT("));
}

TEST(Program, AnswersComeFromTheAnswersFile) {
    std::string answers = tempFile("answers.txt"), uiLog = tempFile("ui2.log");
    std::ofstream(answers) << "# the first alert of the run\nhost.alert IDOK Test_Client saw notification 0\n";
    Outcome r = run({"--plugins", GOOD_PLUGINS, "--answers", answers, "--ui-log", uiLog, "--quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ui = slurp(uiLog);
    EXPECT_TRUE(contains(ui, "\"Test_Client saw notification 0\" -> 1 (script)")) << ui;
    EXPECT_TRUE(contains(ui, "\"Test_Server saw notification 0\" -> 1 (default)")) << ui;
}

TEST(Program, SaysWhyAPluginIsRefused) {
    Outcome r = run({"--plugins", BAD_PLUGINS, "--quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "BadImport.api refused: set-up procedure answered false")) << r.out;
    EXPECT_TRUE(contains(r.out, "Bad_Init refused: its init callback answered false or failed")) << r.out;
    EXPECT_TRUE(contains(r.out, "Other_Client loaded")) << r.out;
}

TEST(Program, PluginOrderAndExplicitModules) {
    Outcome byName = run({"--plugins", GOOD_PLUGINS, "--quit"});
    Outcome reverse = run({"--plugins", GOOD_PLUGINS, "--plugin-order", "reverse", "--quit"});
    ASSERT_EQ(reverse.status, 0);
    EXPECT_LT(byName.out.find("Test_Client"), byName.out.find("Test_Server"));
    EXPECT_GT(reverse.out.find("Test_Client"), reverse.out.find("Test_Server"));
    Outcome one = run({"--plugin", std::string(GOOD_PLUGINS) + "/TestServer.api", "--quit"});
    EXPECT_TRUE(contains(one.out, "Test_Server loaded"));
    EXPECT_FALSE(contains(one.out, "Test_Client"));
}

TEST(Program, WindowsPathsGoThroughTheGivenSystemDrive) {
    std::string drive = testsupport::sandboxDir() + "/drive-c";
    ASSERT_EQ(system(("mkdir -p '" + drive + "' && cp '" GOOD_PLUGINS "/TestServer.api' '" + drive + "/'").c_str()), 0);
    std::string ini = tempFile("drive.ini");
    std::ofstream(ini) << "[host]\nsystem-drive = " << drive << "\n";
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"--plugin", "C:\\TestServer.api", "--system-drive", drive, "--quit"}},
        {{"--system-drive", drive, "--plugins", "C:\\", "--quit"}},
        {{"--settings", ini, "--plugin", "C:\\TestServer.api", "--quit"}},
    };
    for (auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << "\n" << r.err;
        EXPECT_TRUE(contains(r.out, "Test_Server loaded")) << c.args[0] << " " << c.args[1] << "\n" << r.out;
    }
}

TEST(Program, ExitStatuses) {
    std::string badAnswers = tempFile("bad-answers.txt");
    std::ofstream(badAnswers) << "host.alert\n";
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--no-such-option"}, 1},
        {{"--ticks"}, 1},
        {{"--hft", "AcroView"}, 1},
        {{"--host-version", "nine"}, 1},
        {{"--hft", "Acroview=none", "--quit"}, 1},
        {{"--ticks", "-5"}, 1},
        {{"--ticks", "nan"}, 1},
        {{"--seconds", "inf"}, 1},
        {{"--timeout", "-1", "--until-quit"}, 1},
        {{"--until-quiet", "-3"}, 1},
        {{"--answers", "/nonexistent/answers.txt", "--quit"}, 1},
        {{"--answers", badAnswers, "--quit"}, 1},
        {{"--journal", "/nonexistent/journal.txt", "--quit"}, 1},
        {{"--log", "/nonexistent/host.log", "--quit"}, 1},
        {{"--ui-log", "/nonexistent/ui.log", "--quit"}, 1},
        {{"--plugins", GOOD_PLUGINS, "--until-quit", "--timeout", "0.2"}, 3},
        {{"--plugins", GOOD_PLUGINS, "--hft", "AcroView=none", "--ticks", "1"}, 0},
        {{"--plugins", GOOD_PLUGINS, "--menu", "NoSuchItem"}, 2},
        {{"--plugins", GOOD_PLUGINS, "--menu", "Quit", "--until-quit", "--timeout", "600"}, 0},
    };
    for (auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
    }
}

TEST(Program, WithoutArgumentsReadsItsSettingsAndRunsUntilSignalled) {
    std::string ini = tempFile("hoststand.ini");
    std::ofstream(ini) << "[host]\nplugins = " << GOOD_PLUGINS << "\nversion = 8.1\n";
    std::string envSettings = "HOSTSTAND_SETTINGS=" + ini;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(envSettings.data());
    env.push_back(nullptr);
    std::string out = tempFile("noargs.txt"), err = tempFile("noargs.err");
    pid_t pid = spawn({}, out, err, env.data());
    ASSERT_GT(pid, 0);
    // Wait (bounded) until both plug-ins are reported, then ask it to quit.
    for (int i = 0; i < 400 && !contains(slurp(out), "Test_Server loaded"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << slurp(err);
    EXPECT_TRUE(contains(slurp(out), "Test_Client loaded"));
}

} // namespace
