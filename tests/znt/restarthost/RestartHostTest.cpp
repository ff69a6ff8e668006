// The restart service in a ZNT plug-in under an embedded host: after a
// restart the launch item runs at the viewer's initialise notification; a
// scheduled host restart waits for the engine, then starts the Relauncher
// and quits the host, whose unload saves the state with the flag.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

#include "ZNTScheduler.h"
#include "ZntFixture.h"
#include "documents.h"
#include "host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kState[] = "C:\\Ferrow\\$VeltraRestartPrefs";
constexpr char kMarker[] = "C:\\Ferrow\\launched.txt";

std::vector<std::string> processStarts() {
    std::vector<std::string> out;
    for (auto& r : winsi::journal("process"))
        out.push_back(r.text);
    return out;
}

class ZntRestartInHost : public zt::Test {
protected:
    void SetUp() override {
        zt::Test::SetUp();
        winsi::configure(winsi::Config().set("process.record", "true"));
        zt::copyIn(std::string(ZNT_TEST_MODULES) + "/ZntRestartApp.api", "C:\\Ferrow\\ZntRestartApp.api");
        for (const char* lang : {"en", "de", "fr", "sp"})
            zt::copyIn(std::string(ZNT_TEST_MODULES) + "/ZntRestartApp_" + lang + ".dll",
                       std::string("C:\\Ferrow\\ZntRestartApp_") + lang + ".dll");
    }
    void TearDown() override {
        stop();
        zt::Test::TearDown();
    }
    void start() {
        host::Settings s;
        s.values["host.journal"] = "memory";
        s.dlclose = true; // -z nodelete keeps the module mapped
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(h->loadPlugin(zt::linuxPath("C:\\Ferrow\\ZntRestartApp.api")));
        h->runPhases();
    }
    void stop() {
        if (!h)
            return;
        hostpdf::closeAllDocuments();
        h->shutdown();
        h.reset();
    }
    // The state file of a service with the flag as given and a default schedule.
    static std::string stateFile(bool inProgress) {
        ZNTScheduler s;
        std::string text = std::string("restart00000000") + (inProgress ? "01" : "00") + "00000000" "00000000" "restart_end";
        s.Serialize(text);
        return text;
    }
    std::string flag() { return zt::readFile(kState).substr(15, 2); }

    std::unique_ptr<host::Host> h;
};

TEST_F(ZntRestartInHost, LaunchItemRunsAtInitialiseOnlyAfterARestart) {
    struct Row {
        const char* name;
        int state; // -1 no file, else the flag
        bool launched;
    } rows[] = {{"no state file", -1, false}, {"flag clear", 0, false}, {"restart in progress", 1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::error_code ec;
        std::filesystem::remove(zt::linuxPath(kMarker), ec);
        std::filesystem::remove(zt::linuxPath(kState), ec);
        if (r.state >= 0)
            zt::writeFile(kState, stateFile(r.state == 1));
        start();
        EXPECT_EQ(zt::exists(kMarker), r.launched);
        if (r.launched) {
            EXPECT_EQ(zt::readFile(kMarker), "x") << "run once";
        }
        // No restart fired in this run: unload drops the flag.
        stop();
        EXPECT_EQ(flag(), "00");
    }
}

TEST_F(ZntRestartInHost, ScheduledRestartWaitsForTheEngineThenQuitsTheHost) {
    start();
    ASSERT_TRUE(h->executeMenuItem("VELT:Schedule2"));
    h->advanceTicks(200); // fires and defers: the engine is working on a file
    EXPECT_FALSE(h->quitRequested());
    EXPECT_THAT(processStarts(), IsEmpty());
    EXPECT_FALSE(zt::exists("C:\\Ferrow\\Relauncher.exe"));
    h->advanceTicks(200); // renewed at every idle step
    EXPECT_FALSE(h->quitRequested());

    ASSERT_TRUE(h->executeMenuItem("VELT:Release3"));
    h->advanceTicks(200);
    EXPECT_TRUE(h->quitRequested());
    auto starts = processStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_THAT(starts[0], HasSubstr(R"(application="C:\\Ferrow\\Relauncher.exe")"));
    EXPECT_THAT(starts[0], HasSubstr("commandLine=\"Relauncher.exe \\\""));
    EXPECT_THAT(starts[0], HasSubstr("flags=0x08000000 inherit=0"));
    EXPECT_TRUE(zt::exists("C:\\Ferrow\\Relauncher.exe"));
    stop();
    EXPECT_EQ(flag(), "01") << "the scheduler fired in this run: the flag crosses the restart";

    // The next start finds the flag: the launch item runs, the Relauncher file goes.
    start();
    EXPECT_TRUE(zt::exists(kMarker));
    EXPECT_FALSE(zt::exists("C:\\Ferrow\\Relauncher.exe"));
}

} // namespace
