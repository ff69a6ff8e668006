// The engine started as the menu command starts it, with the real job list,
// state machine and Quillon.api in an embedded host: the demo job runs a
// dropped PDF into Result, a second start while it runs is refused, Cancel
// in the state window ends the machine, the engine forgets it, and the next
// start works.
#include "engine_fixture.h"

#include "BPApplication.h"
#include "BPEngine.h"
#include "BPJobLog.h"
#include "BPRouter.h"
#include "BPStateMachine.h"

#include "ZNTApplication.h"
#include "ZNTLogFile.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "documents.h"
#include "host.h"
#include "host_imports.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;

constexpr const char* kPlugins = "C:\\Plug-ins";

const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(AcroSupport, 0x50000),
    PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000),
    PI_IMPORT(Cos, 0x50000),
    PI_IMPORT(Win, 0x40000),
    PI_IMPORT_END,
};

class EngineRun : public EngineTest {
protected:
    void SetUp() override {
        makeHotFolders();
        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary(std::string(kPlugins) + "\\Ferrow.api"));
        host::Settings s;
        s.dlclose = true;
        ASSERT_NO_FATAL_FAILURE(startHost(s, kImports));
        BPDetail::ResetRouterAndMaster();
        ASSERT_FALSE(BPExportHFTs(ZNTEvExportHFTs, nullptr, nullptr));
        ASSERT_TRUE(h->loadPlugin(QUILLON_MODULE)); // connects at its import phase
        h->runPhases();
        ASSERT_FALSE(BPImportReplaceAndRegister(ZNTEvImportReplaceRegister, nullptr, nullptr));
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        BPJobLog();
        BPResetEngineParts();
        fs::copy_file(std::string(DEMO_DATA_DIR) + "/JDemo", linuxPath(BPJobFolder.GetPath() + "\\JDemo"));
    }
    void TearDown() override {
        BPEngineDestroyStateMachine();
        BPReleaseGlobals();
        EngineTest::TearDown();
    }
    void beforeHostEnds() override {
        for (uint32_t v : hostpdf::avAppDocs())
            hostpdf::avDocClose(v, true);
        hostpdf::closeAllDocuments();
    }
    // Ticks and the stand-in's clock move together, so the hot folder's
    // latency passes; ends when `done` holds or after the bound.
    template <class F>
    bool runUntil(F done, int rounds = 200) {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            winsi::advance(500);
            h->advanceTicks(30);
        }
        return done();
    }
    void startWithJobList() {
        winsi::ui::expectDialog("20000", winsi::ui::DialogScript().click(kJobDialogStart));
        BPEngineStart();
    }
    std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }
};

TEST_F(EngineRun, TheDemoJobRunsARefusedSecondStartAndCancelEndsTheMachineForTheNextStart) {
    pdftest::writePdf(linuxPath("C:\\Hot\\In\\report.pdf"), pdftest::pages(2));
    startWithJobList();
    CBPStateMachine* machine = BPEngineStateMachine();
    ASSERT_NE(machine, nullptr);

    ASSERT_TRUE(runUntil([] { return fs::exists(linuxPath("C:\\Hot\\Processed\\report.pdf")); }))
        << "the file did not go through the job";
    ASSERT_TRUE(fs::exists(linuxPath("C:\\Hot\\Result\\report.pdf")));
    {
        QPDF q;
        q.processFile(linuxPath("C:\\Hot\\Result\\report.pdf").c_str());
        EXPECT_TRUE(q.isLinearized());
    }

    // A second start while it runs: refused, and the running machine keeps its jobs.
    winsi::ui::expectMessageBox(IDOK, text(kTextEngineRunning));
    BPEngineStart();
    EXPECT_EQ(BPEngineStateMachine(), machine);
    EXPECT_EQ(BPJobMap().count("Demo"), 1u);

    // Cancel in the state window stops the engine; the engine forgets the machine.
    HWND window = winsi::ui::findDialog(kStateDialogTemplate);
    ASSERT_NE(window, nullptr) << "the state window shows while the machine lives";
    std::string error;
    ASSERT_TRUE(winsi::ui::act(window, winsi::ui::DialogScript().click(IDCANCEL), &error)) << error;
    ASSERT_TRUE(runUntil([] { return BPEngineStateMachine() == nullptr; }));
    EXPECT_EQ(winsi::ui::findDialog(kStateDialogTemplate), nullptr);

    pdftest::writePdf(linuxPath("C:\\Hot\\In\\second.pdf"), pdftest::pages(1));
    startWithJobList();
    ASSERT_NE(BPEngineStateMachine(), nullptr) << "a start after the stop works";
    EXPECT_TRUE(runUntil([] { return fs::exists(linuxPath("C:\\Hot\\Result\\second.pdf")); }));
}

} // namespace
