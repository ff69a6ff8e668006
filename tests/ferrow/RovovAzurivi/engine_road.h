#pragma once
// The state machine's road in an embedded host with the PDF services: the
// engine fixture with Ferrow's data folders, the job log, a plug-in map, the
// jobs and the machine, and the host's documents closed before it ends.
#include "engine_fixture.h"

#include "BPApplication.h"
#include "BPJobLog.h"
#include "BPStateMachine.h"
#include "ZNTRestart.h"
#include "documents.h"

namespace ferrowtest {

class RoadTest : public EngineTest {
protected:
    RoadTest() : EngineTest(DialogParent::HostWindow) {}
    // Ferrow beside its module C:\Plugins\Ferrow.api, the host with the
    // engine's imports and the router; slaves connect or load after this.
    void startHostAndRouter(const host::Settings& settings) {
        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary("C:\\Plugins\\Ferrow.api"));
        ASSERT_NO_FATAL_FAILURE(startHost(settings, kImportsEngine));
        ASSERT_NO_FATAL_FAILURE(startRouter());
    }
    // The host's phases (a loaded slave registers at its import phase), the
    // data folders and the job log; the map of what the slaves offer comes
    // next, from the test.
    void startEngine() {
        h->runPhases();
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        gBPPreferencesFolder = BPJobFolder;
        BPJobLog();
    }
    void TearDown() override {
        machine.reset();
        map.reset();
        jobs.clear();
        delete gRestartInstance;
        gRestartInstance = nullptr;
        EngineTest::TearDown();
    }
    void beforeHostEnds() override { hostpdf::closeAllDocuments(); }

    std::unique_ptr<CBPPluginMap> map;
    BPJobMapType jobs;
    std::unique_ptr<CBPStateMachine> machine;
};

} // namespace ferrowtest
