// The demo's committed job file: what the job-file writer writes for the
// demo job, read back with the engine's reader, and accepted by the engine's
// check against the commands and presets that Quillon.api, loaded into an
// embedded host, really offers.
#include "engine_fixture.h"

#include "BPEngine.h"
#include "BPJob.h"
#include "BPRouter.h"

#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "host.h"
#include "host_imports.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;

const std::string kJobFile = std::string(DEMO_DATA_DIR) + "/JDemo";

// The demo job as scripts/demo describes it: a fresh schedule (not enabled,
// so the job runs at every step), the hot folder C:\Hot taking PDF files,
// one line for Quillon's optimizer command with a linearizing preset.
BPJob demoJob() {
    BPJob job;
    useFolders(job.mWatchFolder, kHot, false);
    job.mWatchFolder.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
    job.mCommands.push_back(command("Quillon", kQuillonCommand, "Fast Web View"));
    return job;
}

// One copy per test program: a loaded module stays mapped.
const std::string& quillonModule() {
    static const std::string path = [] {
        const std::string plugins = testsupport::freshDir("plug_ins");
        testsupport::copyPlugin(FERROW_PLUGIN_DIR, plugins, "Quillon.api");
        return plugins + "/Quillon.api";
    }();
    return path;
}

class DemoJob : public EngineTest {
protected:
    void SetUp() override {
        host::Settings settings;
        settings.dlclose = true; // Quillon.api and its toolkit go with the host
        ASSERT_NO_FATAL_FAILURE(startHost(settings, testsupport::kImportsBasic));
        // The router is served before Quillon's import phase looks for it.
        ASSERT_NO_FATAL_FAILURE(startRouter());
        ASSERT_TRUE(h->loadPlugin(quillonModule()));
        h->runPhases();

        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary("C:\\Plug-ins\\Ferrow.api"));
        BPJobFolder = ZNTFileSpec("C:\\Jobs");
        makeFolder("C:\\Jobs");
        BPJobMap().clear();
        BPAskRemoveDamagedJobFile = [](const std::string&) { return false; };
    }
    void TearDown() override {
        BPJobMap().clear();
        BPAskRemoveDamagedJobFile = nullptr;
        EngineTest::TearDown();
    }
};

TEST_F(DemoJob, TheCommittedFileIsWhatTheWriterWritesForTheDemoJob) {
    ASSERT_TRUE(BPWriteJobFile("Demo", demoJob()));
    const std::string written = readFile("C:\\Jobs\\JDemo");
    if (const char* out = std::getenv("FERROW_DEMO_JOB_OUT"))
        std::ofstream(out, std::ios::binary) << written;
    EXPECT_EQ(testsupport::readTextFile(kJobFile), written) << "regenerate with FERROW_DEMO_JOB_OUT=<repo>/demo/JDemo";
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

    makeHotFolders();
    EXPECT_TRUE(BPLoadJobs(BPJobMap(), map)) << "the demo job loads without a report";
}

} // namespace
