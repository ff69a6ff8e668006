// The restart service through the host program: Ferrow.api with a job whose
// only command is a program that holds the host past the minute of a daily
// host restart. The restart waits until the engine is between two files,
// the built Relauncher (carried by Ferrow) starts the host again with the
// same settings, which skips the job list and goes on with the job; the
// restarted host does not restart again. A computer restart is only
// recorded by the stand-in, and the host that the run-once value would
// start goes on with the job in the same way.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "job_files.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

long long unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// ZNTSerializeHex of a 32-bit value: least significant byte first.
std::string hex32(uint32_t v) {
    char out[9];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return out;
}

std::string counted(const std::string& text) { return hex32(uint32_t(text.size())) + text; }

// The restart state: kind of restart, no restart in progress, no logon user,
// and an enabled schedule firing the named entry every day at one minute.
std::string restartState(int mode, int minuteOfDay, const std::string& entry) {
    return "restart" + hex32(uint32_t(mode)) + "00" + counted("") + counted("") + "restart_end" +
           "scheduler_V1.0.002_" + hex32(2) + "01" "00" "01" "00" "00" "00" + hex32(1) +
           hex32(uint32_t(minuteOfDay)) + hex32(0) + hex32(0) + hex32(0) + hex32(0) + counted(entry) + "01" +
           hex32(0) + "_scheduler_end";
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "$WatchFolderData$")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool alive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    // A zombie nobody reaps has ended all the same.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

class RestartEndToEnd : public ::testing::Test {
protected:
    // A host that a failed check left running is ended here.
    void TearDown() override {
        for (pid_t pid : hosts)
            if (alive(pid)) {
                ::kill(pid, SIGKILL);
                if (pid == hosts.front() || pid == again)
                    testsupport::waitProgram(pid);
            }
    }

    // Ferrow in the run's folder, the demo's job with the program as its
    // command list, three PDF files in the hot folder, and the restart
    // state firing at a minute that the program holds the host past.
    void prepare(int mode, const std::string& entry) {
        dir = testsupport::freshDir("e2e-restart");
        plugins = dir + "/plug_ins";
        fs::create_directories(plugins + "/Ferrow/Preferences");
        testsupport::copyPlugin(PLUGIN_DIR, plugins, "Ferrow.api");
        fs::create_directories(dir + "/c/Tools");
        program = dir + "/c/Tools/slow job.exe";
        fs::copy_file(SLOW_JOB_PROGRAM, program);
        fs::permissions(program, fs::perms::owner_all);

        const std::string job = testsupport::withCommandList(
            std::string(DEMO_DATA_DIR) + "/JDemo",
            testsupport::jobCommandLine("VELT_Ferrow", "Ferrow", "Run with file", "C:\\Tools\\slow job.exe"));
        ASSERT_FALSE(job.empty());
        std::ofstream(plugins + "/Ferrow/Preferences/JDemo", std::ios::binary) << job;

        hot = dir + "/c/Hot";
        testsupport::makeHotFolderTree(hot);
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            pdftest::writePdf(hot + "/In/" + name, pdftest::pages(1));

        // The restart minute leaves the host time to start its engine first;
        // the first file's program holds the host until after it has begun.
        long long now = unixNow();
        long long due = (now + 25 + 59) / 60 * 60;
        std::ofstream(program + ".until") << due + 3;
        std::ofstream(plugins + "/Ferrow/Preferences/$VeltraRestartPrefs", std::ios::binary)
            << restartState(mode, int(due / 60 % 1440), entry);

        // The restarted host has no command line: it finds its settings by
        // the environment, as the one started by the Relauncher does.
        settingsFile = dir + "/hoststand.ini";
        std::ofstream(settingsFile) << "[host]\nplugins = " << plugins << "\nsystem-drive = " << dir
                                    << "/c\n[ui]\nlog = " << dir << "/ui-restarted.txt\n";
        env.clear();
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOSTSTAND_SETTINGS=", 19) != 0 && std::strncmp(*e, "WINSTANDIN_CONFIG=", 18) != 0)
                env.push_back(*e);
        env.push_back("HOSTSTAND_SETTINGS=" + settingsFile);
        env.push_back(testsupport::childConfigEntry("timezone = UTC\njournal.file = true\n"));
    }

    // The first host: the engine started from Ferrow's item, Start in the job list.
    pid_t startFirstHost() {
        return start({HOSTSTAND, "--answers", std::string(DEMO_DATA_DIR) + "/answers.txt", "--ui-log",
                      dir + "/ui.txt", "--menu", "VELT:Ferrow...1", "--until-quit", "--timeout", "200"},
                     "first");
    }
    // The host as the machine's start would run it: no command line.
    pid_t startHostAgain() { return start({HOSTSTAND}, "again"); }
    pid_t start(const std::vector<std::string>& args, const std::string& name) {
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = testsupport::spawnProgram(args, dir + "/" + name + ".out", dir + "/" + name + ".err", envp.data());
        hosts.push_back(pid);
        return pid;
    }

    std::string journal() { return testsupport::readTextFile(dir + "/c/StandIn/Journal/journal.txt"); }

    // The process id of the host started again (by the Relauncher), or 0.
    pid_t restartedHost() {
        const std::regex start(R"re(^process\tstart .*program="([^"]*)".* pid=(\d+)$)re");
        for (const std::string& line : lines(journal())) {
            std::smatch m;
            if (std::regex_match(line, m, start) && fs::path(m[1].str()).filename() == fs::path(HOSTSTAND).filename()) {
                hosts.push_back(pid_t(std::stol(m[2].str())));
                return hosts.back();
            }
        }
        return 0;
    }

    // Waits until every file is processed, then quits the host as a signal does.
    void finishAndQuit(pid_t host) {
        const auto limit = Clock::now() + std::chrono::seconds(150);
        while (entries(hot + "/Processed").size() < 3 && alive(host) && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(host, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (alive(host) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(alive(host)) << "the host did not quit";
    }

    // The hosts that ran the program, one line a file.
    std::vector<std::string> runs() { return lines(testsupport::readTextFile(program + ".runs")); }
    std::string stateFlag() {
        return testsupport::readTextFile(plugins + "/Ferrow/Preferences/$VeltraRestartPrefs").substr(15, 2);
    }

    std::string dir, plugins, hot, program, settingsFile;
    std::vector<std::string> env;
    std::vector<pid_t> hosts; // every host started, the first one first
    pid_t again = 0;          // the host started after the computer restart
};

TEST_F(RestartEndToEnd, AHostRestartWaitsForTheEngineAndTheRestartedHostGoesOnWithTheJob) {
    prepare(0, "Restart Acrobat");
    const pid_t first = startFirstHost();
    ASSERT_GT(first, 0);
    const int status = testsupport::waitProgram(first);
    const std::string ui = testsupport::readTextFile(dir + "/ui.txt");
    ASSERT_EQ(status, 0) << testsupport::readTextFile(dir + "/first.err") << ui;
    EXPECT_NE(ui.find("[Ferrow jobs] \"Jobs:\" -> 9 (script)"), std::string::npos) << ui;

    // The first host quit for the restart and started the Relauncher.
    std::string log = journal();
    EXPECT_NE(log.find("Relauncher.exe"), std::string::npos) << log;
    pid_t second = 0;
    for (int i = 0; i < 100 && !(second = restartedHost()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GT(second, 0) << "the Relauncher did not start the host again\n" << journal();
    finishAndQuit(second);

    // The first host finished the file it was on and started no other; the
    // restarted one did the rest.
    const std::string f = std::to_string(first), s = std::to_string(second);
    EXPECT_EQ(runs(), (std::vector<std::string>{f, s, s})) << "first host " << f << ", restarted " << s;
    EXPECT_EQ(entries(hot + "/Processed"), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    EXPECT_TRUE(entries(hot + "/Error").empty());
    EXPECT_TRUE(entries(hot + "/In").empty());
    // The restarted host skipped the job list and did not restart again.
    const std::string restartedUi = testsupport::readTextFile(dir + "/ui-restarted.txt");
    EXPECT_EQ(restartedUi.find("Ferrow jobs"), std::string::npos) << restartedUi;
    log = journal();
    size_t relaunchers = 0;
    for (const std::string& line : lines(log))
        if (line.rfind("process\tstart", 0) == 0 && line.find("Relauncher.exe\" commandLine") != std::string::npos)
            ++relaunchers;
    EXPECT_EQ(relaunchers, 1u) << log;
    EXPECT_FALSE(fs::exists(plugins + "/Relauncher.exe")) << "removed by the restarted host";
    EXPECT_EQ(stateFlag(), "00") << "no restart in the restarted host: its unload drops the flag";
}

TEST_F(RestartEndToEnd, AComputerRestartIsOnlyRecordedAndTheHostStartedAfterItGoesOnWithTheJob) {
    prepare(2, "Restart computer");
    const pid_t first = startFirstHost();
    ASSERT_GT(first, 0);
    // Waits for the engine, then asks for the restart: the stand-in records
    // it and ends nothing, so the host is ended here as the restart would.
    const auto limit = Clock::now() + std::chrono::seconds(150);
    while (journal().find("shutdown\trequest") == std::string::npos && alive(first) && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string log = journal();
    ASSERT_NE(log.find("shutdown\trequest machine=\"\" message=\"Selbstzerst"), std::string::npos)
        << log << testsupport::readTextFile(dir + "/first.err");
    EXPECT_EQ(runs(), std::vector<std::string>{std::to_string(first)}) << "the file in progress was finished, no other";
    EXPECT_NE(log.find("CurrentVersion\\RunOnce"), std::string::npos) << "the run-once value that starts the host";
    ::kill(first, SIGTERM);
    EXPECT_EQ(testsupport::waitProgram(first), 0);
    EXPECT_EQ(stateFlag(), "01") << "the restart crosses in the state file";

    again = startHostAgain();
    ASSERT_GT(again, 0);
    finishAndQuit(again);
    EXPECT_EQ(testsupport::waitProgram(again), 0) << testsupport::readTextFile(dir + "/again.err");
    const std::string f = std::to_string(first), s = std::to_string(again);
    EXPECT_EQ(runs(), (std::vector<std::string>{f, s, s}));
    EXPECT_EQ(entries(hot + "/Processed"), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    const std::string restartedUi = testsupport::readTextFile(dir + "/ui-restarted.txt");
    EXPECT_EQ(restartedUi.find("Ferrow jobs"), std::string::npos) << restartedUi;
    size_t requests = 0;
    for (const std::string& line : lines(journal()))
        requests += line.rfind("shutdown\trequest", 0) == 0;
    EXPECT_EQ(requests, 1u) << "no second restart";
    EXPECT_EQ(stateFlag(), "00");
}

} // namespace
