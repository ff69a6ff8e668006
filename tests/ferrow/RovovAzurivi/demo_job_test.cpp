// The demo's committed job file: what the job-file writer writes for the
// demo job, read back with the engine's reader, and accepted by the engine's
// check against the commands and presets that Quillon.api, loaded into an
// embedded host, really offers.
#include "BPEngine.h"
#include "BPJob.h"
#include "BPRouter.h"

#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "host.h"
#include "host_imports.h"
#include "sandbox.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

HWND GetDialogParentWindow() {
    return nullptr;
}
HWND GetModalParentWindow() {
    return nullptr;
}

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;

const std::string kJobFile = std::string(DEMO_DATA_DIR) + "/JDemo";

std::string readAll(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string linuxOf(const std::string& windowsPath) {
    auto p = winsi::toLinuxPath(std::wstring(windowsPath.begin(), windowsPath.end()));
    EXPECT_TRUE(p) << windowsPath;
    return p.value_or("");
}

// The demo job as scripts/demo describes it: a fresh schedule (not enabled,
// so the job runs at every step), the hot folder C:\Hot taking PDF files,
// one line for Quillon's optimizer command with a linearizing preset.
BPJob demoJob() {
    BPJob job;
    job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\In");
    job.mWatchFolder.mResultFolder = ZNTFileSpec("C:\\Hot\\Result");
    job.mWatchFolder.mProcessedFolder = ZNTFileSpec("C:\\Hot\\Processed");
    job.mWatchFolder.mErrorFolder = ZNTFileSpec("C:\\Hot\\Error");
    job.mWatchFolder.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
    BPCommand c;
    c.mSlaveHFTName = "VELT_Quillon";
    c.mSlaveName = "Quillon";
    c.mCommandName = "Quillon: Optimize with a PDF Optimizer preset";
    c.mParameter = "Fast Web View";
    job.mCommands.push_back(c);
    return job;
}

// One copy per test program: a loaded module stays mapped.
const std::string& quillonModule() {
    static const std::string path = [] {
        const std::string plugins = testsupport::freshDir("plug_ins");
        fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Quillon.api", plugins + "/Quillon.api");
        fs::create_directories(plugins + "/Quillon");
        fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Quillon/Quillon.xml",
                      plugins + "/Quillon/Quillon.xml");
        return plugins + "/Quillon.api";
    }();
    return path;
}

class DemoJob : public ::testing::Test {
protected:
    void SetUp() override {
        host::Settings settings;
        settings.dlclose = true; // Quillon.api and its toolkit go with the host
        h = std::make_unique<host::Host>(settings);
        PISetHostValues(h->addTestExtension("Ferrow"), h->coreTable(), HINSTANCE(0), h->mainWindow());
        ASSERT_TRUE(PIImportTables(testsupport::kImportsBasic));
        // The router is served before Quillon's import phase looks for it.
        BPDetail::ResetRouterAndMaster();
        ASSERT_TRUE(CreateMasterHFT());
        ASSERT_TRUE(CreateRouterHFT());
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr), BPnoErr);
        ASSERT_TRUE(h->loadPlugin(quillonModule()));
        h->runPhases();

        const std::string lib = "C:\\Lang\\Ferrow_en.dll";
        fs::create_directories(linuxOf("C:\\Lang"));
        fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll", linuxOf(lib));
        library = LoadLibraryA(lib.c_str());
        ASSERT_TRUE(library);
        ZNTPrefs prefs;
        before = prefs.mLanguageHandle;
        prefs.mLanguageHandle = library;
        prefs.SetCurrent();
        BPJobFolder = ZNTFileSpec("C:\\Jobs");
        fs::create_directories(linuxOf("C:\\Jobs"));
        BPJobMap().clear();
        BPAskRemoveDamagedJobFile = [](const std::string&) { return false; };
    }
    void TearDown() override {
        BPJobMap().clear();
        BPAskRemoveDamagedJobFile = nullptr;
        BPResetEngineValues();
        h->shutdown();
        h.reset();
        ZNTPrefs prefs;
        prefs.mLanguageHandle = before;
        prefs.SetCurrent();
        FreeLibrary(library);
    }

    std::unique_ptr<host::Host> h;
    HMODULE library = nullptr, before = nullptr;
};

TEST_F(DemoJob, TheCommittedFileIsWhatTheWriterWritesForTheDemoJob) {
    ASSERT_TRUE(BPWriteJobFile("Demo", demoJob()));
    const std::string written = readAll(linuxOf("C:\\Jobs\\JDemo"));
    if (const char* out = std::getenv("FERROW_DEMO_JOB_OUT"))
        std::ofstream(out, std::ios::binary) << written;
    EXPECT_EQ(readAll(kJobFile), written) << "regenerate with FERROW_DEMO_JOB_OUT=<repo>/demo/JDemo";
}

TEST_F(DemoJob, TheCommittedFileNamesACommandAndPresetThatQuillonOffers) {
    const std::wstring wide = winsi::toWindowsPath(kJobFile).value_or(L"");
    ASSERT_FALSE(wide.empty());
    ASSERT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(wide.begin(), wide.end()))));
    ASSERT_EQ(BPJobMap().count("Demo"), 1u);
    BPJob& job = BPJobMap()["Demo"];
    EXPECT_FALSE(job.mDisabled);
    EXPECT_FALSE(job.mScheduler.mEnabled) << "a schedule that is off lets the job run at every step";
    EXPECT_EQ(job.mWatchFolder.mInFolder.GetPath(), "C:\\Hot\\In");
    EXPECT_TRUE(job.mWatchFolder.mFileTypes.Contains(ZNTFileTypePDF));
    ASSERT_EQ(job.mCommands.size(), 1u);
    const BPCommand& c = job.mCommands[0];

    CBPPluginMap map;
    EXPECT_THAT(map.GetSlaveNames(), ::testing::Contains(c.mSlaveName));
    EXPECT_THAT(map.GetCommands(c.mSlaveName), ::testing::Contains(c.mCommandName));
    EXPECT_THAT(map.GetParameters(c.mSlaveName, c.mCommandName), ::testing::Contains(c.mParameter))
        << "the preset is one the host's optimizer has";
    std::string report;
    EXPECT_TRUE(BPReadJobCommands(c, map, report, false)) << report;

    for (const char* sub : {"In", "Result", "Processed", "Error"})
        fs::create_directories(linuxOf(std::string("C:\\Hot\\") + sub));
    EXPECT_TRUE(BPLoadJobs(BPJobMap(), map)) << "the demo job loads without a report";
}

} // namespace
