// The program's actions run in-process with a service whose actions fail in
// every way an action can.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "program.h"
#include "sandbox.h"

namespace {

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

int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"hoststand", "--plugins", testsupport::sandboxDir()});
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
