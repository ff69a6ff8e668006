// Tessel.api and Quillon.api in one embedded host, in both load orders: with
// a display the first one's toolkit start creates the one application object
// and the other finds it; without one both load and Tessel still works.
#include "../TesselModuleCopy.h"
#include "batch_test_router.h"
#include "host_imports.h"

#include "documents.h"
#include "host.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include "TslWinUndef.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <cstring>


namespace {

using namespace BatchProtocol;

std::string tesselModule() { return tesseltest::moduleCopyFolder() + "/Tessel.api"; }

// The test parameter is the load order. start() loads the router extension and then both plug-ins
// in that order, so each test body runs against a host whose phases are already done.
class OneToolkit : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        hostpdf::closeAllDocuments();
        // A test that skips before start() never creates a host, yet gtest still runs TearDown, so
        // the pointer can be null here.
        if (h)
            h->shutdown();
        h.reset();
    }
    // Tessel first when the parameter is true.
    void start(bool tesselFirst) {
        host::Settings s;
        s.dlclose = true;
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Router", testsupport::kImportsBasic, &ext));
        router.install();
        // For the value true this gives Tessel.api as first and QUILLON_MODULE as second; false
        // swaps them. Which one comes first matters because the first toolkit start creates the
        // application object.
        const std::string first = tesselFirst ? tesselModule() : std::string(QUILLON_MODULE);
        const std::string second = tesselFirst ? std::string(QUILLON_MODULE) : tesselModule();
        ASSERT_TRUE(h->loadPlugin(first));
        ASSERT_TRUE(h->loadPlugin(second));
        h->runPhases();
        // The router extension is marked as a test plug-in and left out; the two real ones must
        // both reach Initialised, with or without a display.
        for (const auto& p : h->plugins())
            if (!p.test) {
                EXPECT_EQ(p.state, host::PluginState::Initialised) << p.name;
            }
    }
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    bptest::CTestRouter router;
};

// Closes every modal dialog at once, counting them.
class CloseDialogs : public wxModalDialogHook {
public:
    CloseDialogs() { Register(); }
    ~CloseDialogs() override { Unregister(); }
    std::vector<std::string> titles;

protected:
    // The hook is called before the dialog's modal loop starts, so EndModal is queued with
    // CallAfter and runs once the loop does. Returning wxID_NONE lets the dialog open as usual;
    // another value would become the result of ShowModal without showing it.
    int Enter(wxDialog* d) override {
        titles.push_back(d->GetTitle().ToStdString());
        d->CallAfter([d] { d->EndModal(wxID_CANCEL); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

#ifdef ONE_TOOLKIT_HEADLESS
TEST_P(OneToolkit, WithoutADisplayBothLoadAndTesselStillRunsAJob) {
    // Both variables go before start(), because the plug-ins look for a display while they load.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    start(GetParam());
    EXPECT_EQ(wxTheApp, nullptr);
    winsi::ui::expect("host.alert", 1);
    EXPECT_TRUE(h->executeMenuItem("VELT_Tessel"));
    ASSERT_EQ(winsi::ui::records().size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the alert
    // and leaves its remaining text open.
    EXPECT_EQ(winsi::ui::records()[0].text.rfind("Tessel's dialogs need a display", 0), 0u);

    const std::string dir = testsupport::freshDir("doc");
    pdftest::writePdf(dir + "/in.pdf", pdftest::pages(1));
    const std::string windows = hostpdf::toWindowsPath(dir + "/in.pdf");
    hostpdf::avDocOpenFromFile(windows);
    SlaveIdentity tessel = makeIdentity(BPKindSlave, "VELT_TesselCmd", "Tessel");
    SlaveJob job = bptest::makeJob("Rotate Pages", "default", windows);
    // Clears the router so that the codes checked below come from this job alone.
    router.clear();
    ASSERT_EQ(router.sendTo(tessel, BPEXECUTE, &job), BPnoErr);
    // sendTo answers only that the job was taken. The host's ticks have to advance before
    // BPJOBDONE can be expected.
    h->advanceTicks(60);
    ASSERT_EQ(router.codes(), (std::vector<int32_t>{BPJOBDONE}));
    EXPECT_EQ(router.messages()[0].result.status, BPnoErr);
}
#else
// Turns a toolkit assertion into a non-fatal test failure, so the test runs on and no assertion
// dialog interrupts it.
void failAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
    ADD_FAILURE() << "toolkit assertion \"" << condition.ToStdString() << "\" in " << function.ToStdString() << " ("
                  << file.ToStdString() << ":" << line << "): " << message.ToStdString();
}

TEST_P(OneToolkit, TheFirstToLoadCreatesTheApplicationAndTheOtherFindsIt) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    const bool tesselFirst = GetParam();
    start(tesselFirst);
    ASSERT_NE(wxTheApp, nullptr);
    wxSetAssertHandler(&failAssertion);
    // The class name tells whose application object is in use: with Tessel first it is
    // TesselPluginApp, otherwise wxPluginApp. The hidden top window below follows the same rule.
    EXPECT_STREQ(wxTheApp->GetClassInfo()->GetClassName(), tesselFirst ? L"TesselPluginApp" : L"wxPluginApp");
    wxWindow* top = wxTheApp->GetTopWindow();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->GetClassInfo()->GetClassName(), tesselFirst ? L"TesselDummyFrame" : L"DummyFrame");
    EXPECT_FALSE(top->IsShown());
    // A count of one shows that the second plug-in added no frame of its own.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
    {
        // The block limits the hook to this one menu command. Without the hook executeMenuItem
        // would wait in the modal loop for a user.
        CloseDialogs hook;
        EXPECT_TRUE(h->executeMenuItem("VELT_Tessel"));
        EXPECT_EQ(hook.titles, std::vector<std::string>{"Tessel - Batch commands"});
    }
    // No main loop runs in the test, so queued events and idle work, such as the delayed deletion
    // of a closed dialog, are worked off by hand before the windows are counted again.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Closing the last dialog ends neither the toolkit nor the host.
    EXPECT_FALSE(h->quitRequested());
    EXPECT_EQ(wxTheApp->GetTopWindow(), top);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
}
#endif

INSTANTIATE_TEST_SUITE_P(LoadOrders, OneToolkit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "TesselFirst" : "QuillonFirst"; });

} // namespace
