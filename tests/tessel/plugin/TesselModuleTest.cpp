// Tessel.api loaded from the sandbox by an embedded host without a display:
// its data folder and log, the interface language, the menu command's note,
// the report of a failed init, and a job through the module.
#include "TesselModuleCopy.h"
#include "batch_test_router.h"

#include "documents.h"
#include "host.h"
#include "paths.h"
#include "pdf_factory.h"
#include "program_run.h"
#include "sandbox.h"
#include "host_imports.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace BatchProtocol;

// Runs the built module inside an embedded host, beside a Router test extension that takes the
// other end of the batch protocol. The fixture's start() wipes the data folder, creates the host,
// installs the router, loads the module and runs the host's phases; the tests then judge the
// plug-in state, the log text, the recorded alerts and the router's messages. The tests share one
// copy of the module and so one data folder, which is why it is removed before a start.
const std::string& moduleFolder() { return tesseltest::moduleCopyFolder(); }

class TesselModule : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display, as the host program runs by default.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void start(const std::string& language = "ENU") {
        // Entries are appended to an existing log, so without this the start line of an earlier
        // test would sit at the front of the file.
        fs::remove_all(moduleFolder() + "/Tessel");
        host::Settings s;
        s.language = language;
        s.dlclose = true; // frees the module handle; -z nodelete keeps it mapped
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Router", testsupport::kImportsBasic, &ext));
        // The router has to be in place before the module loads and the phases run, because the
        // module connects to it during startup.
        router.install();
        ASSERT_TRUE(h->loadPlugin(moduleFolder() + "/Tessel.api"));
        h->runPhases();
    }
    void TearDown() override {
        hostpdf::closeAllDocuments();
        // The language test destroys its hosts itself, so there may be none left here.
        if (h)
            h->shutdown();
        h.reset();
    }
    host::PluginState state() const {
        return h->pluginState("VELT_TesselCmd");
    }
    std::string log() const { return testsupport::readTextFile(moduleFolder() + "/Tessel/Tessel.log"); }
    // The note the menu command shows without a display.
    std::string menuNote() {
        // Old records are dropped so that the last one belongs to this menu command; the answer is
        // queued before the command runs because the alert is answered while it executes.
        winsi::ui::clear();
        winsi::ui::expect("host.alert", 1);
        EXPECT_TRUE(h->executeMenuItem("VELT_Tessel"));
        const auto records = winsi::ui::records();
        // With no alert recorded the result is empty, so a comparison in the caller fails instead
        // of reading a missing record.
        return records.empty() ? "" : records.back().text;
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    bptest::CTestRouter router;
};

TEST_F(TesselModule, InitMakesTheDataFolderAndLogAndConnects) {
    start();
    EXPECT_EQ(state(), host::PluginState::Initialised);
    EXPECT_TRUE(fs::is_directory(moduleFolder() + "/Tessel"));
    // Searching backwards from position 0 can match at index 0 alone, so this tests how the log
    // begins.
    EXPECT_EQ(log().rfind("\r\nLogging started: ", 0), 0u) << log();
    EXPECT_NE(log().find("startWxApp: "), std::string::npos);
    EXPECT_TRUE(router.connected());
    EXPECT_STREQ(router.slave().hftName, "VELT_TesselCmd");
    EXPECT_STREQ(router.slave().displayName, "Tessel");
}

TEST_F(TesselModule, TheHostsLanguageSelectsTheTexts) {
    struct Row {
        const char* code;
        const char* start;
    };
    // ESP has no texts of its own here and falls back to the English ones.
    const Row rows[] = {{"DEU", "Die Dialoge"}, {"FRA", "Les dialogues"}, {"ESP", "Tessel's dialogs"},
                        {"ENU", "Tessel's dialogs"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        start(r.code);
        EXPECT_EQ(menuNote().rfind(r.start, 0), 0u);
        // The host has to go before the next turn, since start() builds a new one and removes the
        // data folder again.
        h->shutdown();
        h.reset();
    }
}

TEST_F(TesselModule, AFailedInitIsReportedAndStillAnswersTrue) {
    fs::remove_all(moduleFolder() + "/Tessel");
    // The failure is armed after the folder is removed and before the module loads, so that it
    // hits the module's own attempt to create its data folder.
    winsi::failNext("CreateDirectoryA", "", ERROR_ACCESS_DENIED);
    host::Settings s;
    s.dlclose = true;
    h = std::make_unique<host::Host>(s);
    ASSERT_TRUE(testsupport::startTestExtension(*h, "Router", testsupport::kImportsBasic, &ext));
    winsi::ui::expect("host.alert", 1);
    ASSERT_TRUE(h->loadPlugin(moduleFolder() + "/Tessel.api"));
    h->runPhases();
    EXPECT_EQ(state(), host::PluginState::Initialised);
    const auto records = winsi::ui::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].text.find("Exception caught: "), std::string::npos) << records[0].text;
    EXPECT_NE(records[0].text.find("create"), std::string::npos) << records[0].text;
    EXPECT_FALSE(fs::exists(moduleFolder() + "/Tessel"));
}

TEST_F(TesselModule, AJobRunsThroughTheModuleHeadless) {
    start();
    // Drops what arrived during startup, so that the codes checked below come from the job alone.
    router.clear();
    const std::string dir = testsupport::freshDir("doc");
    pdftest::writePdf(dir + "/in.pdf", pdftest::pages(1));
    const std::string windows = hostpdf::toWindowsPath(dir + "/in.pdf");
    hostpdf::avDocOpenFromFile(windows);
    SlaveInfo info;
    std::memset(&info, 0, sizeof info);
    info.size = kSlaveInfoSize;
    ASSERT_EQ(router.send(BPREGISTER, &info), BPnoErr);
    const std::vector<std::string> commands = bptest::takeTextBlock(info.commands);
    for (int i = 0; i < kMaxCommands; ++i) {
        bptest::takeTextBlock(info.parameters[i]);
        bptest::takeCodeBlock(info.fileTypes[i]);
    }
    EXPECT_NE(std::find(commands.begin(), commands.end(), "Rotate Pages"), commands.end());
    SlaveJob job = bptest::makeJob("Rotate Pages", "default", windows);
    ASSERT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    // BPEXECUTE only queues the job; it runs in idle time, and its outcome arrives as a separate
    // BPJOBDONE message once the ticks have passed.
    h->advanceTicks(60);
    ASSERT_EQ(router.codes(), (std::vector<int32_t>{BPJOBDONE}));
    EXPECT_STREQ(router.messages()[0].result.message, "Rotate Pages: success");
    EXPECT_NE(log().find("DeSerialize: No options found. Error = 0"), std::string::npos);
}

} // namespace
