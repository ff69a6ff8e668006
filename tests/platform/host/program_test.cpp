// The program hoststand, run as a separate process on the test modules.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "program_run.h"
#include "sandbox.h"

// Starts the built program as a child process and judges it from outside, by its exit status and
// by the text it leaves in files. Tests that let the program end by itself mostly go through run,
// which hands back status, output and error text together. The tests that send signals or set the
// environment use spawn instead, so they hold a process id, read the output files themselves and
// have to collect the child. Input files, such as settings and answers, are written to the sandbox
// folder before the child starts.
extern char** environ;

namespace {

using Outcome = testsupport::ProgramRun;

std::string slurp(const std::string& path) { return testsupport::readTextFile(path); }

// Only forms the path and creates nothing, so ExitStatuses can also use it to name a folder that
// must not exist. The same name gives the same path within one sandbox folder.
std::string tempFile(const std::string& name) { return testsupport::sandboxDir() + "/" + name; }

// Puts the program's path in front as argument zero and returns the child's process id, which the
// caller must wait for. Callers check that it is above 0 before they signal it, since kill with 0
// or -1 addresses a whole group of processes instead of one child.
pid_t spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile,
            char** env = nullptr) {
    std::vector<std::string> argv = {HOSTSTAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::spawnProgram(argv, outFile, errFile, env);
}

// Each call uses the same two file names, so a test that compares two runs has to work on the
// returned outcomes and not on the files.
Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {HOSTSTAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(argv, tempFile("out.txt"), tempFile("err.txt"));
}

// Plain substring search without word boundaries: "idle 3" is also found in "idle 30". Checks that
// must hit a whole line or column therefore include the newline or the spaces around the text.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(Program, LoadsEveryModuleOfTheFolderAndRunsTheIdleLoop) {
    std::string uiLog = tempFile("ui.log"), journal = tempFile("journal.txt");
    // The tick limit makes the run end by itself with no quit option, and the unload message
    // expected below shows that the plug-ins are still shut down in order to leave.
    Outcome r = run({"--plugins", GOOD_PLUGINS, "--ticks", "60", "--ui-log", uiLog, "--journal", journal});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Test_Client loaded")) << r.out;
    EXPECT_TRUE(contains(r.out, "Test_Server loaded")) << r.out;
    std::string ui = slurp(uiLog);
    EXPECT_TRUE(contains(ui, "Test_Client saw notification 0")) << ui;
    EXPECT_TRUE(contains(ui, "Test_Server idle 2")) << ui;
    // Together with the line before, this pins the count from both sides: within 60 ticks the idle
    // procedure has run a second time but not a third.
    EXPECT_FALSE(contains(ui, "idle 3")) << ui;
    EXPECT_TRUE(contains(ui, "Test_Client unloads"));
    EXPECT_TRUE(contains(slurp(journal), "Core 10 ASExtensionMgrGetHFT("));
}

TEST(Program, AnswersComeFromTheAnswersFile) {
    std::string answers = tempFile("answers.txt"), uiLog = tempFile("ui2.log");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text is on disk before the child is started. The other input files of these tests rely on
    // the same thing.
    std::ofstream(answers) << "# the first alert of the run\nhost.alert IDOK Test_Client saw notification 0\n";
    Outcome r = run({"--plugins", GOOD_PLUGINS, "--answers", answers, "--ui-log", uiLog, "--quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ui = slurp(uiLog);
    // Both alerts are answered with 1, so the number alone would not show whether the file was
    // used. The word in brackets does: the scripted line matches the client's text, and the
    // server's alert falls back to the default.
    EXPECT_TRUE(contains(ui, "\"Test_Client saw notification 0\" -> 1 (script)")) << ui;
    EXPECT_TRUE(contains(ui, "\"Test_Server saw notification 0\" -> 1 (default)")) << ui;
}

TEST(Program, SaysWhyAPluginIsRefused) {
    Outcome r = run({"--plugins", BAD_PLUGINS, "--quit"});
    // A refused plug-in does not make the run fail. The host reports the reason, goes on to the
    // remaining modules and still ends with 0, which is why Other_Client has to appear as loaded.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "BadImport.api refused: set-up procedure answered false")) << r.out;
    EXPECT_TRUE(contains(r.out, "Bad_Init refused: its init callback answered false or failed")) << r.out;
    EXPECT_TRUE(contains(r.out, "Other_Client loaded")) << r.out;
}

TEST(Program, PluginOrderAndExplicitModules) {
    Outcome byName = run({"--plugins", GOOD_PLUGINS, "--quit"});
    Outcome reverse = run({"--plugins", GOOD_PLUGINS, "--plugin-order", "reverse", "--quit"});
    ASSERT_EQ(reverse.status, 0);
    // Load order is read from where each name first appears in the output: the client comes first
    // by name and the server comes first in reverse.
    EXPECT_LT(byName.out.find("Test_Client"), byName.out.find("Test_Server"));
    EXPECT_GT(reverse.out.find("Test_Client"), reverse.out.find("Test_Server"));
    // Naming one module loads just that file, although its folder also holds the client.
    Outcome one = run({"--plugin", std::string(GOOD_PLUGINS) + "/TestServer.api", "--quit"});
    EXPECT_TRUE(contains(one.out, "Test_Server loaded"));
    EXPECT_FALSE(contains(one.out, "Test_Client"));
}

TEST(Program, WindowsPathsGoThroughTheGivenSystemDrive) {
    std::string drive = testsupport::sandboxDir() + "/drive-c";
    // GOOD_PLUGINS is joined to the neighbouring text by literal concatenation, so the macro has
    // to stay a string literal. The single quotes let the shell accept paths with spaces.
    ASSERT_EQ(system(("mkdir -p '" + drive + "' && cp '" GOOD_PLUGINS "/TestServer.api' '" + drive + "/'").c_str()), 0);
    std::string ini = tempFile("drive.ini");
    std::ofstream(ini) << "[host]\nsystem-drive = " << drive << "\n";
    // The rows give the drive after the option that needs it, before it, and through the settings
    // file. In the first, C:\TestServer.api must resolve to TestServer.api in the drive-c folder
    // although --system-drive comes later on the line, so paths cannot be mapped while the options
    // are still being read.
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
    // The line names a call but gives no answer for it, which makes the whole answers file
    // unacceptable and ends the run with 1.
    std::ofstream(badAnswers) << "host.alert\n";
    // A folder that is missing for sure: one of the sandbox never made.
    const std::string missing = tempFile("no-such-folder");
    struct stat st {};
    ASSERT_NE(::stat(missing.c_str(), &st), 0) << missing;
    // Status 1 stands for a bad command line or an unusable file, 2 for a failed action, 3 for a
    // timeout and 0 for a normal end. Close pairs mark the borders: Acroview=none is refused while
    // AcroView=none is accepted, so table names are case-sensitive, and --until-quit ends with 3
    // when nothing asks for a quit in 0.2 seconds but with 0 when the Quit item is run.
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
        {{"--answers", missing + "/answers.txt", "--quit"}, 1},
        {{"--answers", badAnswers, "--quit"}, 1},
        {{"--journal", missing + "/journal.txt", "--quit"}, 1},
        {{"--log", missing + "/host.log", "--quit"}, 1},
        {{"--ui-log", missing + "/ui.log", "--quit"}, 1},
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

// A mistake on the command line is a usage error that names the option and
// what was wrong with it, and points to --help; nothing of the run starts.
TEST(Program, UsageErrorsNameTheOptionAndWhatWasWrong) {
    // A folder of its own, because one row needs an existing folder without a single *.api file in
    // it. Adding a module here would change what that row tests.
    const std::string base = testsupport::sandboxDir() + "/usage";
    ASSERT_EQ(system(("mkdir -p '" + base + "'").c_str()), 0);
    const std::string missing = base + "/no-such-folder", file = base + "/a-file.txt";
    std::ofstream(file) << "text\n";
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // The number rows show that the whole value must be numeric: 12x and "60 ticks" are refused
    // instead of being read as 12 and 60. The value nan counts as no number, while 1e400, which is
    // beyond the range of a double, is reported as too large and not as malformed.
    const Row rows[] = {
        {{"--no-such-option"}, "unknown option --no-such-option"},
        {{"--plugins", GOOD_PLUGINS, "--ticks"}, "--ticks needs a number"},
        {{"--plugins", missing, "--quit"}, "--plugins: " + missing + " does not exist"},
        {{"--plugins", file, "--quit"}, "--plugins: " + file + " is a file, not a folder"},
        {{"--plugins", base, "--quit"},
         "--plugins: " + base + " holds no plug-in (*.api); --no-plugins runs the host without any"},
        {{"--no-plugins", "--plugins", GOOD_PLUGINS, "--quit"},
         "--no-plugins: no plug-in is loaded, so --plugins cannot be given with it"},
        {{"--plugin", std::string(GOOD_PLUGINS) + "/TestServer.api", "--no-plugins", "--quit"},
         "--no-plugins: no plug-in is loaded, so --plugin cannot be given with it"},
        {{"--plugins", GOOD_PLUGINS, "--until-quiet", "abc"}, "--until-quiet needs a number of ticks: abc is not a number"},
        {{"--plugins", GOOD_PLUGINS, "--until-quiet", "12x"}, "--until-quiet needs a number of ticks: 12x is not a number"},
        {{"--plugins", GOOD_PLUGINS, "--until-quiet", "-3"}, "--until-quiet needs a number of ticks: -3 is negative"},
        {{"--plugins", GOOD_PLUGINS, "--ticks", "abc"}, "--ticks needs a number: abc is not a number"},
        {{"--plugins", GOOD_PLUGINS, "--ticks", "60 ticks"}, "--ticks needs a number: 60 ticks is not a number"},
        {{"--plugins", GOOD_PLUGINS, "--ticks", "-5"}, "--ticks needs a number: -5 is negative"},
        {{"--plugins", GOOD_PLUGINS, "--ticks", "nan"}, "--ticks needs a number: nan is not a number"},
        {{"--plugins", GOOD_PLUGINS, "--seconds", "1e400"}, "--seconds needs seconds: 1e400 is more than 1000000000000"},
        {{"--plugins", GOOD_PLUGINS, "--timeout", "soon", "--quit"}, "--timeout needs seconds: soon is not a number"},
        {{"--plugin-order", "random", "--quit"}, "--plugin-order takes name or reverse, not random"},
        {{"--drive", "H", "--quit"}, "--drive takes X=DIR, not H"},
        {{"--interactive"}, "--interactive is not available in this host; give the answers with --answers"},
        // a drive the stand-in does not have: no abort on an escaping host error
        {{"--settings", "Q:\\hoststand.ini", "--quit"}, "--settings: cannot map Q:\\hoststand.ini (3)"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The prefix and the newline fix both ends of the message, so extra words after the
        // expected text would fail the row.
        EXPECT_TRUE(contains(r.err, "hoststand: " + row.message + "\n")) << r.err;
        EXPECT_TRUE(contains(r.err, "hoststand --help")) << "a hint to the help: " << r.err;
        EXPECT_FALSE(contains(r.out, "loaded")) << "no plug-in loads for a bad command line: " << r.out;
    }
}

// --help: the options, what a tick is, the exit statuses, and the menu items
// that the plug-ins of the command line add once loaded as for a run.
TEST(Program, HelpListsTheExitStatusesAndThePluginsMenuItems) {
    Outcome r = run({"--plugins", MENU_PLUGINS, "--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* part : {"usage: hoststand", "A tick is one round of the host's idle loop", "exit statuses\n",
                             "  0  after a normal quit", "  1  a bad command line", "  2  an action failed",
                             "  3  --ticks, --seconds, --until-quiet or --until-quit reached --timeout",
                             "Menu_Adder loaded", "menu items of the plug-ins (--menu NAME runs one)"})
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "  TEST:Greet                 Plug-ins > Greet... (Menu_Adder)\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  TEST:About                 Help > About plug-ins > About Menu Adder... (Menu_Adder)\n"))
        << r.out;
    // The trailing space keeps this to the item's name column, so longer words that begin with
    // Quit do not count.
    EXPECT_FALSE(contains(r.out, "  Quit ")) << "the host's own items are no plug-in's";

    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    // Asking for help wins over other mistakes on the line. Each row still ends with 0 and prints
    // the full help, and only the menu section changes, giving the reason why it has no items to
    // list. In the last row the mistake even stands before --help.
    const Row rows[] = {
        {{"-h", "--plugins", GOOD_PLUGINS}, "menu items of the plug-ins: the loaded plug-ins add none"},
        {{"--help", "--plugin", std::string(BAD_PLUGINS) + "/BadInit.api"},
         "menu items of the plug-ins: none, no plug-in could be loaded"},
        {{"--help", "--plugins", tempFile("no-such-folder")},
         "menu items of the plug-ins: none listed, since --plugins: " + tempFile("no-such-folder") + " does not exist"},
        {{"--ticks", "abc", "--help"}, "none listed, since --ticks needs a number: abc is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        Outcome other = run(row.args);
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_TRUE(contains(other.out, "exit statuses\n")) << other.out;
        EXPECT_TRUE(contains(other.out, row.says)) << other.out;
    }
}

// --version: the program's, the host version the plug-ins are told, and the
// libraries' as they report them; no plug-in loads for it.
TEST(Program, VersionNamesTheProgramTheHostAndTheLibraries) {
    Outcome r = run({"--plugins", GOOD_PLUGINS, "--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the first line as a whole, so additional text after the version fails.
    // PROJECT_VERSION must be a string literal to be joined to the name.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "hoststand " PROJECT_VERSION);
    EXPECT_TRUE(contains(r.out, "\nhost version 9.0 (what the plug-ins are told)\n")) << r.out;
    for (const char* library : {"\nqpdf ", "\nlcms2 ", "\nzlib ", "\nwxWidgets ", "\nOpenSSL "}) {
        const size_t at = r.out.find(library);
        // Has to stop the test, because the index computed next would wrap around when the name is
        // missing: npos plus the 6 characters of "\nqpdf " is 5, a valid position in unrelated
        // text.
        ASSERT_NE(at, std::string::npos) << library << "\n" << r.out;
        // Only the first character of the version is checked, so a library update does not break
        // the test. The cast is needed because isdigit is undefined for negative char values.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(r.out[at + std::strlen(library)]))) << r.out;
    }
    EXPECT_FALSE(contains(r.out, "loaded")) << r.out;
    Outcome told = run({"--host-version", "8.1", "--version"});
    EXPECT_TRUE(contains(told.out, "\nhost version 8.1 (what the plug-ins are told)\n")) << told.out;
}

// Bad command lines and files, as a new user would try them: each ends with
// a clear message and its status, never a crash, a hang or a silent run.
TEST(Program, BadCommandLinesAndFilesEndWithAClearMessage) {
    const std::string base = testsupport::sandboxDir() + "/bad-input";
    const std::string folder = base + "/a-folder", file = base + "/a-file.txt", fifo = base + "/a-fifo";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(file) << "text\n";
    // Opening a FIFO for reading normally blocks until a writer appears, so a host that opened it
    // without checking the file type would hang. The call fails if the path already exists, so the
    // folder has to be fresh for each run of this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string damaged = base + "/damaged.pdf", notModule = base + "/not-a-module.api";
    std::ofstream(damaged) << "no header, no objects\n";
    std::ofstream(notModule) << "not an ELF file\n";
    const std::string wrappingVersion = base + "/version.ini", overflowAnswers = base + "/answers.txt";
    // 4294967297 is 2 to the power 32 plus 1. Cut to 32 bits it becomes 1, and the version would
    // pass as 1.0, so the row expects a refusal and not a wrapped value. The command line gets the
    // same number in a row below.
    std::ofstream(wrappingVersion) << "[host]\nversion = 4294967297.0\n";
    // The number has twenty digits and is larger than an unsigned 64-bit integer can hold, about
    // 1.8e19, so it cannot be stored as an answer.
    std::ofstream(overflowAnswers) << "host.alert 99999999999999999999 anything\n";
    const std::string smallScripts = base + "/scripts.ini";
    std::ofstream(smallScripts) << "[host]\nscript-memory = 4194304\n";
    // Keeps every object it creates reachable, so garbage collection cannot free them and memory
    // grows until the limit of 4194304 bytes, 4 MiB, stops the script. The row that uses it sets
    // no --timeout, so the memory limit is what has to end it.
    const std::string growing = "var a = []; for (var i = 0;; i++) a.push({i: i, s: 'x' + i});";
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string message; // in standard output or error
    };
    // The status tells how far a problem reaches. A module that cannot be loaded leaves the run at
    // 0, a failing action gives 2, and a bad option or settings value gives 1. For the tables, the
    // plug-in asks for Core 0x40000, so serving 0x30000 or 0x0 is too old and the message names
    // both versions. /dev/zero is included because reading it to the end would never finish.
    const Row rows[] = {
        // a table the plug-in needs is missing or too old: refused with its reason, the host goes on
        {{"--plugins", GOOD_PLUGINS, "--hft", "Core=none", "--quit"}, 0, "imports that found no table: Core 0x40000 (withheld)"},
        {{"--plugins", GOOD_PLUGINS, "--hft", "Core=0x30000", "--quit"}, 0, "Core 0x40000 (served 0x30000)"},
        {{"--plugins", GOOD_PLUGINS, "--host-version", "0.0", "--quit"}, 0, "Core 0x40000 (served 0x0)"},
        {{"--plugins", GOOD_PLUGINS, "--host-version", "4294967297.0", "--quit"}, 1, "bad value for --host-version"},
        {{"--settings", wrappingVersion, "--quit"}, 1, "bad value for host.version"},
        {{"--answers", overflowAnswers, "--quit"}, 1, "the answers file"},
        {{"--timeout", "1e13", "--quit"}, 1, "--timeout needs seconds"},
        // the system drive
        {{"--system-drive", "", "--quit"}, 1, "--system-drive needs a folder, not an empty text"},
        {{"--system-drive", file, "--quit"}, 1, "is a file, not a folder"},
        {{"--system-drive", base + "/missing/c", "--quit"}, 1, "does not exist"},
        // a folder where a file is expected
        {{"--settings", folder, "--quit"}, 1, folder + " is a folder, not a settings file"},
        {{"--answers", folder, "--quit"}, 1, folder + " is a folder, not a file"},
        {{"--presets", folder, "--quit"}, 1, folder + " is a folder, not a file"},
        {{"--script", folder, "--quit"}, 2, "cannot read the script " + folder + ": it is a folder, not a file"},
        {{"--plugin", folder, "--quit"}, 0, folder + " is a folder, not a module"},
        // files that are not what they claim
        {{"--open", fifo, "--quit"}, 2, "is not a regular file"},
        {{"--open", "/dev/zero", "--quit"}, 2, "is not a regular file"},
        {{"--open", damaged, "--quit"}, 2, "is a damaged PDF"},
        {{"--plugin", notModule, "--quit"}, 0, "LoadLibrary failed with error 193: the file is not a valid Win32 application"},
        // bounds
        {{"--eval", "while (true) {}", "--timeout", "0.5"}, 3, "--eval while (true) {} did not end within 0.5 seconds"},
        {{"--eval", "function f(n) { return f(n + 1); } f(0)", "--timeout", "0.5"}, 3, "did not end within 0.5 seconds"},
        {{"--settings", smallScripts, "--eval", growing}, 2, "memory limit host.script-memory of 4194304 bytes"},
        {{"--ticks", "1e12", "--timeout", "0.5"}, 3, "--ticks 1e12 still running after 0.5 seconds"},
        {{"--seconds", "1e12", "--timeout", "0.5"}, 3, "--seconds 1e12 stopped at the timeout of 0.5 seconds"},
        // messages a user can act on
        {{"--plugins", GOOD_PLUGINS, "--menu", "NoSuchItem"}, 2, "no menu has an item named NoSuchItem"},
        {{"--convert", "txt", "--quit"}, 1, "--convert: takes EXT=PROGRAM, not txt"},
        {{"--eval", "host.openDocument('" + base + "/missing.pdf')"}, 2, "host error 20: The file could not be found."},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        // The steady clock is not moved by changes of the system time, so the measured duration
        // stays valid.
        const auto start = std::chrono::steady_clock::now();
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        // The two streams are searched together, because a refused plug-in is reported in the
        // output while other messages may go to the error text.
        EXPECT_TRUE(contains(r.out + r.err, row.message)) << r.out << r.err;
        // Checked after the run has returned, so it reports a slow end and does not cut one short.
        // The bound is far above the half-second timeouts of the rows, which leaves room for a
        // loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

// SIGTERM asks for a quit, which the idle loop acts on; a second one ends a
// host whose loop is stuck in an idle procedure, and the first already ends
// one inside an action that no quit reaches (a script): status 3.
TEST(Program, AQuitSignalEndsEvenAHostStuckInAnAction) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int signals; // the process still runs after all but the last
        int status;
        const char* ready; // in its output once it is where the row wants it
    };
    // The script's timeout of 600 seconds is much longer than this test waits after the signal, so
    // it cannot be what ends that row. Each row waits for a text of its own, since all of them use
    // the same file names.
    const Row rows[] = {
        {"in the idle loop", {"--plugins", GOOD_PLUGINS, "--keep-running", "--ticks", "1"}, 1, 0, "Test_Server loaded"},
        {"stuck in an idle procedure", {"--plugin", HANGING_PLUGIN, "--keep-running"}, 2, 3, "Idle_Hangs idle 1"},
        {"inside a script", {"--eval", "host.print('in the loop'); while (true) {}", "--timeout", "600"}, 1, 3,
         "in the loop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = tempFile("signal.out"), err = tempFile("signal.err");
        const std::string journal = tempFile("signal.journal");
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--journal", journal});
        pid_t pid = spawn(args, out, err);
        ASSERT_GT(pid, 0);
        // A signal that comes before the host is there ends a different run
        // than the row's: wait (bounded) until its output or its journal of
        // host calls says it is.
        const auto said = [&] { return slurp(out) + slurp(err) + slurp(journal); };
        // At most 1200 pauses of 25 milliseconds, about 30 seconds plus the time for reading. The
        // files are read again in each round because the child is still writing them.
        for (int i = 0; i < 1200 && !contains(said(), row.ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_TRUE(contains(said(), row.ready)) << said();
        int st = 0;
        // Sends all signals but the last, so a row with 1 skips this loop and a row with 2 passes
        // through it once. The pause keeps the signals apart: a second SIGTERM sent while the
        // first is still pending would be merged with it, and the host would see just one.
        for (int i = 1; i < row.signals; ++i) {
            kill(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the first signal only asks for a quit";
        }
        kill(pid, SIGTERM);
        // Polls for about 5 seconds. Once the child has ended, waitpid returns its id, fills in st
        // and removes the process entry, which the check after the loop depends on.
        for (int i = 0; i < 200 && waitpid(pid, &st, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Signal 0 sends nothing and only tests whether the process exists. It fails once the
        // child has been collected, so success here means that the wait ran out. The child is then
        // killed and collected so that none is left behind, and the row is skipped because st
        // would describe the kill.
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            ADD_FAILURE() << "still running after the signal";
            continue;
        }
        // The exit status is meaningful only after a normal exit; a child that died from the
        // signal itself has none and fails here.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), row.status) << slurp(err);
        // A timeout ends with 3 as well, so the text is needed to show that the signal was the
        // cause.
        if (row.status == 3) {
            EXPECT_TRUE(contains(slurp(err), "ended by a quit signal (status 3)")) << slurp(err);
        }
    }
}

TEST(Program, WithoutArgumentsReadsItsSettingsAndRunsUntilSignalled) {
    std::string ini = tempFile("hoststand.ini");
    std::ofstream(ini) << "[host]\nplugins = " << GOOD_PLUGINS << "\nversion = 8.1\n";
    std::string envSettings = "HOSTSTAND_SETTINGS=" + ini;
    // Holds borrowed pointers into the test's own environment and into envSettings, so both must
    // stay unchanged until the child has been started. The list ends with a null pointer, as the
    // system expects.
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
    // Test_Server comes after Test_Client in name order, so its report means that both have been
    // handled. A signal sent earlier could end the program before it has loaded them, and the
    // check of the output below would fail.
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << slurp(err);
    EXPECT_TRUE(contains(slurp(out), "Test_Client loaded"));
}

TEST(Program, DisplayWithoutAScreenToOpenIsAUsageErrorThatSaysWhy) {
    // Without DISPLAY, and with one that names no server.
    struct Row {
        const char* display; // nullptr: unset
        const char* message;
    };
    for (const Row& row : {Row{nullptr, "--display: no display: DISPLAY is not set"},
                           Row{":4711.0", "--display: cannot open the display :4711.0"}}) {
        SCOPED_TRACE(row.display ? row.display : "unset");
        std::vector<std::string> kept;
        // Drops both display variables, so a desktop session on the test machine cannot supply a
        // screen. The lengths 8 and 16 include the equals sign, so a variable whose name merely
        // starts with DISPLAY is kept.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
                kept.push_back(*e);
        if (row.display)
            kept.push_back(std::string("DISPLAY=") + row.display);
        // Filled only after kept is complete. Adding another string could move the earlier ones
        // and leave these pointers dangling.
        std::vector<char*> env;
        for (auto& e : kept)
            env.push_back(e.data());
        env.push_back(nullptr);
        const std::string out = tempFile("display.txt"), err = tempFile("display.err");
        const pid_t pid = spawn({"--plugins", GOOD_PLUGINS, "--display", "--quit"}, out, err, env.data());
        ASSERT_GT(pid, 0);
        // Waits for the child to end before the files are read, so the checks below see its
        // complete output.
        EXPECT_EQ(testsupport::waitProgram(pid), 1) << slurp(out) << slurp(err);
        EXPECT_TRUE(contains(slurp(err), row.message)) << slurp(err);
        EXPECT_FALSE(contains(slurp(out), "loaded")) << "no plug-in is loaded for a display that is not there";
    }
}

} // namespace
