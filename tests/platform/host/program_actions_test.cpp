// The program's actions run in-process with a service whose actions fail in
// every way an action can.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "program.h"
#include "program_run.h"
#include "sandbox.h"

namespace {

// Drives the program through host::runProgram inside the test process and checks the status it
// returns and the help it prints. A registered service adds options whose actions answer true or
// false, raise a host error or throw, and its install fails when a setting asks for it. The run
// helper builds a new argument array for each call, so several hosts start and end in one process
// and each must leave the next able to start.
class FailingActions : public host::Service {
public:
    void install(host::Host& h) override {
        if (h.settings().value("test.fail-install") == "1")
            host::raise(hostErrInternal, "the test service does not start");
    }
};

void failingOptions(host::ProgramOptions& o) {
    o.addAction("--raise", "CODE  raise a host error", [](host::Host&, const std::string& code) -> bool {
        host::raise(ASErrorCode(std::stoi(code)), "raised by the test action");
    });
    o.addAction("--throw", "TEXT  throw a C++ exception",
                [](host::Host&, const std::string& text) -> bool { throw std::runtime_error(text); });
    o.addAction("--answer", "0|1  answer false or true", [](host::Host&, const std::string& v) { return v == "1"; });
}
HOST_SERVICE_WITH_OPTIONS(FailingActions, failingOptions);

// Takes args by value because it prepends to them and hands out pointers into their characters,
// which must stay valid during the call. The closing null is not counted: {"--quit"} gives a count
// of 3 and four pointers.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"hoststand", "--no-plugins"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::runProgram(int(args.size()), argv.data());
}

TEST(ProgramActions, AFailingActionEndsTheRunWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--answer", "1", "--quit"}, 0},
        {{"--answer", "0", "--quit"}, 2},
        {{"--raise", "41", "--quit"}, 2},
        {{"--throw", "broken", "--quit"}, 2},
        {{"--raise", "41", "--answer", "1"}, 2},
    };
    for (auto& c : cases)
        EXPECT_EQ(run(c.args), c.status) << c.args[0] << " " << c.args[1];
}

// The help is printed from the one table: every option of it, the host's
// and the services' (this test's among them), is in it with its value's name.
TEST(ProgramActions, TheHelpListsEveryOptionOfTheTable) {
    const std::string file = testsupport::sandboxDir() + "/help.txt";
    // Text still buffered from earlier output would otherwise be written into the help file once
    // descriptor 1 points there.
    std::fflush(stdout);
    const int saved = ::dup(1);
    ASSERT_GE(saved, 0);
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ::dup2(::fileno(out), 1);
    const int status = run({"--help"});
    // Must come before descriptor 1 is restored, or buffered help would go to the original output
    // and miss the file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(out);
    EXPECT_EQ(status, 0);
    const std::string help = testsupport::readTextFile(file);
    const std::vector<std::string> names = host::programOptionNames();
    for (const char* name : {"--plugins", "--display", "--progress", "--until-quiet", "--raise", "--answer"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Anchoring the name at both ends keeps --plugins from passing for --plugin.
    for (const std::string& name : names)
        EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name << "\n" << help;
    EXPECT_NE(help.find("\n  --raise CODE "), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --until-quiet [T] "), std::string::npos) << help;
}

TEST(ProgramActions, AServiceThatCannotStartEndsTheProgram) {
    std::string settings = testsupport::sandboxDir() + "/failing.ini";
    std::FILE* f = std::fopen(settings.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[test]\nfail-install = 1\n", f);
    std::fclose(f);
    EXPECT_EQ(run({"--settings", settings, "--log", testsupport::sandboxDir() + "/host.log", "--quit"}), 1);
    // The failed host closed its files and let the next one start.
    EXPECT_EQ(run({"--quit"}), 0);
}

} // namespace
