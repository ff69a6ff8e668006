// Ferrow.api beside Quillon.api, both copied into the sandbox with their
// libraries and loaded by an embedded host: the data folder beside the
// module, the router and master served, Quillon registered with them, the
// menu item, the alert replacement in the host's chain, and the unload.
#include "BatchProtocol.h"

#include "host.h"
#include "host_imports.h"
#include "plugin_copies.h"
#include "sandbox.h"
#include "service.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace BatchProtocol;

// One copy per test program: a loaded module stays mapped.
const std::string& pluginFolder() {
    // Built on the first call and shared by all tests of the program, so files one test leaves in
    // the folder are seen by the hosts of later tests.
    static const std::string folder = [] {
        const std::string f = testsupport::freshDir("plug_ins");
        for (const char* module : {"Ferrow.api", "Quillon.api"})
            testsupport::copyPlugin(FERROW_PLUGIN_DIR, f, module);
        return f;
    }();
    return folder;
}

// Gives each test a running host with both modules loaded. A test may end that host and call
// start() again, to prepare files or a failing server before the modules load.
class FerrowModule : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // Ends the host of an earlier call, if there is one, then loads both modules into a new one
    // and runs its phases. A name in failingServer makes the host refuse that server; empty means
    // that none fails.
    void start(const std::string& failingServer = {}) {
        if (h)
            h->shutdown();
        // The old host is destroyed here because the assignment below would build the new one
        // first, and two hosts would exist for a moment.
        h.reset();
        host::Settings s;
        s.dlclose = true;
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Probe", testsupport::kImportsBasic, &probe));
        // Set before the modules load and the phases run, so the fault is in place when the server
        // is created.
        if (!failingServer.empty())
            h->failServerNew(failingServer);
        for (const char* module : {"Ferrow.api", "Quillon.api"})
            ASSERT_TRUE(h->loadPlugin(pluginFolder() + "/" + module)) << module;
        h->runPhases();
    }
    // Also runs after tests that have shut the host down themselves, so shutdown() can be called
    // twice on one host.
    void TearDown() override {
        if (h)
            h->shutdown();
        h.reset();
    }
    // Finds the module by its registered name, such as "Ferrow_PlugIn", not by its file name, and
    // gives null when no module has it. The result belongs to the host and must not be used after
    // start() or TearDown() replaces it.
    const host::PluginInfo* plugin(const std::string& name) const {
        for (const auto& p : h->plugins())
            if (p.name == name)
                return h->plugin(p.id);
        return nullptr;
    }
    // Calls the router as a plug-in would, through the function table's entry at kEntrySelector.
    // The cast must match the signature the router exports, since the table holds untyped
    // procedures.
    int32_t route(HFT router, const SlaveIdentity* sender, int32_t code, void* data) {
        return reinterpret_cast<BPEntryProc>(router[kEntrySelector])(sender, nullptr, code, data);
    }

    std::unique_ptr<host::Host> h;
    ExtensionID probe = 0;
};

TEST_F(FerrowModule, LoadsBesideQuillonAndBuildsItsDataFolder) {
    for (const char* name : {"Ferrow_PlugIn", "Quillon_PlugIn"}) {
        const host::PluginInfo* p = plugin(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->state, host::PluginState::Initialised) << name << ": " << p->refusal;
    }
    for (const char* sub : {"Preferences", "Logfiles", "tmp"})
        EXPECT_TRUE(fs::is_directory(pluginFolder() + "/Ferrow/" + sub)) << sub;
    EXPECT_TRUE(fs::exists(pluginFolder() + "/Ferrow/Logfiles/FerrowLog.cfg"))
        << "the job log is set up at load";
}

TEST_F(FerrowModule, ServesTheRouterAndMasterWithQuillonRegistered) {
    HFT router = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), kHFTVersion);
    ASSERT_NE(router, nullptr);
    EXPECT_NE(ASExtensionMgrGetHFT(ASAtomFromString(kMasterHFTName), kHFTVersion), nullptr);

    const SlaveIdentity master = makeIdentity(BPKindMaster, kMasterHFTName, kMasterDisplayName);
    GlobalBlock list{};
    ASSERT_EQ(route(router, &master, BPGETSLAVELIST, &list), BPnoErr);
    // The size is counted in bytes, so one record's size means exactly one slave; a listed master
    // would double it.
    ASSERT_EQ(list.used, int32_t(sizeof(SlaveIdentity))) << "Quillon, and the master is not listed";
    const auto* ids = static_cast<const SlaveIdentity*>(GlobalBlock::Lock(list));
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids[0].hftName, "VELT_Quillon");
    EXPECT_STREQ(ids[0].displayName, "Quillon");
    // Released only after the comparisons, because ids points into the locked block.
    GlobalBlock::Release(list);
}

TEST_F(FerrowModule, OffersItsMenuItemAndReplacesTheAlertWhichStillReachesTheUser) {
    AVMenuItem item = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "VELT:Ferrow...1");
    ASSERT_NE(item, AVMenuItem{});
    AVMenuItemRelease(item);

    const host::PluginInfo* ferrow = plugin("Ferrow_PlugIn");
    ASSERT_NE(ferrow, nullptr);
    // The chain holds the ids of the plug-ins that replaced the entry, so Ferrow is looked for by
    // id.
    const auto chain = h->entryChain(host::Table::AcroView, AVAlertSEL);
    EXPECT_NE(std::find(chain.begin(), chain.end(), ferrow->id), chain.end());

    // No engine runs: the alert is the host's own.
    winsi::ui::expect("host.alert", IDOK, "Seen by the user");
    EXPECT_EQ(AVAlert(1, "Seen by the user", "OK", nullptr, nullptr, false), 1);
    size_t shown = 0;
    // Each matching record adds one. A total of 1 shows that the replacement passed the alert on
    // once, neither swallowing nor repeating it.
    for (const auto& r : winsi::ui::records())
        shown += r.kind == "host.alert" && r.text.find("Seen by the user") != std::string::npos;
    EXPECT_EQ(shown, 1u);
}

// The restart service's state file after it restarted the host: the
// restart-in-progress flag set, and a schedule that is off (the demo job's
// own schedule block, which the job-file writer wrote).
std::string restartStateFile() {
    std::ifstream in(DEMO_JOB_FILE, std::ios::binary);
    std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string end = "_scheduler_end";
    // The pieces join into one string without separators or line ends, and the job file's text up
    // to and including its first "_scheduler_end" follows directly.
    return "restart00000000"
           "01"
           "00000000"
           "00000000"
           "restart_end" +
           job.substr(0, job.find(end) + end.size());
}

// The host from SetUp is ended first, because the state file and the job must be on disk before
// the modules load again.
TEST_F(FerrowModule, AfterAHostRestartTheLaunchItemStartsTheEngineWithoutTheJobList) {
    const std::string preferences = pluginFolder() + "/Ferrow/Preferences";
    h->shutdown();
    // The stream is a temporary, so the file is closed and complete when this statement ends.
    std::ofstream(preferences + "/$VeltraRestartPrefs", std::ios::binary) << restartStateFile();
    fs::copy_file(DEMO_JOB_FILE, preferences + "/JDemo", fs::copy_options::overwrite_existing);
    const std::string hot = winsi::toLinuxPath(L"C:\\Hot").value_or("");
    // With an empty path the folders below would be created at the root of the file system.
    ASSERT_FALSE(hot.empty());
    for (const char* sub : {"In", "Result", "Processed", "Error"})
        fs::create_directories(hot + "/" + sub);
    fs::copy_file(DEMO_SAMPLE_PDF, hot + "/In/sample.pdf");

    // Drops what the first host showed, so that the counts below cover the restarted one alone.
    winsi::ui::clear();
    start(); // the initialise notification runs the launch item
    size_t jobLists = 0;
    for (const auto& r : winsi::ui::records())
        jobLists += r.kind == "dialog" && r.caption == "Ferrow jobs";
    EXPECT_EQ(jobLists, 0u) << "no job list after a restart";
    EXPECT_NE(winsi::ui::findDialog(20200u), nullptr) << "processing runs: the state window shows";
    // Both clocks are moved by hand, the system's and the host's, in at most 200 turns. The loop
    // stops early once the file has arrived, and the checks after it decide the result.
    for (int i = 0; i < 200 && !fs::exists(hot + "/Processed/sample.pdf"); ++i) {
        winsi::advance(500);
        h->advanceTicks(30);
    }
    EXPECT_TRUE(fs::exists(hot + "/Result/sample.pdf"));
    EXPECT_TRUE(fs::exists(hot + "/Processed/sample.pdf"));

    h->shutdown();
    // The folder is shared with the tests that follow; left there, these files would be found by
    // the next host's start.
    fs::remove(preferences + "/JDemo");
    fs::remove(preferences + "/$VeltraRestartPrefs");
}

TEST_F(FerrowModule, UnloadsCleanly) {
    h->shutdown();
    // The plug-in's record is still readable after the shutdown because the host object itself
    // lives until TearDown().
    const host::PluginInfo* ferrow = plugin("Ferrow_PlugIn");
    ASSERT_NE(ferrow, nullptr);
    EXPECT_EQ(ferrow->state, host::PluginState::Unloaded);
    for (const auto& line : h->logLines())
        EXPECT_EQ(line.find("escaped"), std::string::npos) << line;
}

// Last: a refused Ferrow gets no unload, so what its load built (the restart
// service) stays with the module for the rest of the process.
TEST_F(FerrowModule, WithoutEitherServerTheHostRefusesFerrowAndQuillonStaysUnregistered) {
    // Each pass starts a new host with one of the two servers failing. Either failure must leave
    // the router unavailable, also when the master was the one refused.
    for (const char* failing : {kMasterHFTName, kRouterHFTName}) {
        SCOPED_TRACE(failing);
        start(failing);
        const host::PluginInfo* ferrow = plugin("Ferrow_PlugIn");
        ASSERT_NE(ferrow, nullptr);
        EXPECT_EQ(ferrow->state, host::PluginState::Refused);
        EXPECT_NE(ferrow->refusal.find("export"), std::string::npos) << ferrow->refusal;
        EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), kHFTVersion), nullptr)
            << "no router without its master";
        const host::PluginInfo* quillon = plugin("Quillon_PlugIn");
        ASSERT_NE(quillon, nullptr);
        EXPECT_EQ(quillon->state, host::PluginState::Initialised) << "a slave without Ferrow still loads";
    }
}

} // namespace
