/*
 * Sets up an embedded host with a connected router, the English library and empty job state, and
 * tears it down again around each dialog test. SetUp connects no slaves, so a test that needs
 * Alpha and Beta calls addSlaves itself.
 */
#include "engine_dialogs_fixture.h"

#include "BPGlobals.h"
#include "BPRouter.h"
#include "ZNTPrefs.h"
#include "host_imports.h"

extern HWND gHWND;

namespace ed {

// The index counts from 0: with two recorded runs, index 2 adds a non-fatal failure and yields an
// empty record, so the calling test goes on.
winsi::ui::Record dialogRecord(const std::string& name, size_t index) {
    auto all = dialogRecords(name);
    if (all.size() <= index) {
        ADD_FAILURE() << all.size() << " runs of dialog " << name << ", wanted run " << index;
        return {};
    }
    return all[index];
}

BPCommand command(const std::string& slave, const std::string& name, const std::string& parameter, int32_t kind) {
    return ferrowtest::slaveCommand("", slave, name, parameter, kind);
}

std::vector<int32_t> kinds(const std::vector<BPCommand>& commands) {
    std::vector<int32_t> out;
    for (const BPCommand& c : commands)
        out.push_back(c.mKind);
    return out;
}

Test::Test() : EngineTest(ferrowtest::DialogParent::HostWindow) {}

void Test::SetUp() {
    ASSERT_NO_FATAL_FAILURE(startHost(host::Settings{}, testsupport::kImportsBasic));
    h->runPhases();
    ASSERT_NO_FATAL_FAILURE(startRouter());
    // The window exists only once the host runs; the parent chosen in the constructor is read
    // through gHWND.
    gHWND = h->mainWindow();
    ASSERT_NO_FATAL_FAILURE(useEnglishLibrary("C:\\Ferrow\\Ferrow.api", "C:\\Lang"));

    makeFolder("C:\\Ferrow\\Preferences");
    BPJobFolder = ZNTFileSpec("C:\\Ferrow\\Preferences");
    BPJobMap().clear();
    BPDeletedJobNames().clear();
    BPCurrentJobName().clear();
    BPOriginalJobName().clear();
}

void Test::TearDown() {
    // An EXPECT rather than an ASSERT, which would return here and skip the clean-up below.
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u) << "scripted interactions left unused";
    BPJobMap().clear();
    BPDeletedJobNames().clear();
    EngineTest::TearDown();
    gHWND = nullptr;
}

void Test::addSlaves() {
    addSlave("VELT_Alpha", "Alpha", {{"Run", {"p1", "p2"}}, {"Stop", {"q1"}}});
    addSlave("VELT_Beta", "Beta", {{"Go", {"fast", "slow"}}});
}

BPJob Test::jobWithFolders() {
    BPJob job;
    ferrowtest::useFolders(job.mWatchFolder, "C:\\Hot");
    return job;
}

} // namespace ed
