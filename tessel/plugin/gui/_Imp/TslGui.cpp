#include "TslGui.h"

#include "AcroTView.h"
#include "CommandStore.h"
#include "TslFrame.h"
#include "TslLog.h"
#include "TslText.h"
#include "TslWinUndef.h"

#include "OneToolkit.h"

namespace Tessel {
namespace {

// Class information of their own: another plug-in's toolkit classes carry
// the names "wxPluginApp" and "DummyFrame" in the process's one class table.
class TesselPluginApp : public wxApp {
public:
    bool OnInit() override { return true; }

private:
    wxDECLARE_CLASS(TesselPluginApp);
};
wxIMPLEMENT_CLASS(TesselPluginApp, wxApp);

// Stands for the host's main window, which is no toolkit window: never
// shown, never deleted, the parent of dialogs that have none.
class TesselDummyFrame : public wxFrame {
public:
    TesselDummyFrame() : wxFrame(nullptr, wxID_ANY, wxEmptyString) {}
    ~TesselDummyFrame() override = default;

private:
    wxDECLARE_CLASS(TesselDummyFrame);
};
wxIMPLEMENT_CLASS(TesselDummyFrame, wxFrame);

bool g_ownsToolkit = false;

void logAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    writeLogEntry("Toolkit assertion \"" + fromWx(condition) + "\" failed in " + fromWx(function) + " (" +
                      fromWx(file) + ":" + std::to_string(line) + ")",
                  fromWx(message));
}

bool startToolkitHook(HMODULE module) { return startToolkit(module); }
void runListDialogHook() { runCommandListDialog(); }

} // namespace

void installGui() {
    CGuiHooks hooks;
    hooks.start = &startToolkitHook;
    hooks.runListDialog = &runListDialogHook;
    setGuiHooks(hooks);
}

bool ownsToolkit() { return g_ownsToolkit; }

bool startToolkit(HMODULE) {
    static bool attempted = false;
    const OneToolkit::CToolkitClasses classes{[]() -> wxApp* { return new TesselPluginApp; },
                                              []() -> wxFrame* { return new TesselDummyFrame; }, &logAssertion};
    switch (OneToolkit::findOrStart(attempted, classes)) {
    case OneToolkit::startFound:
        return true;
    case OneToolkit::startCreated:
        g_ownsToolkit = true;
        // The resource module of the toolkit means nothing on GTK.
        writeLogEntry("startWxApp: toolkit started; resource module recorded only", "");
        return true;
    case OneToolkit::startFailed:
        break;
    }
    return false;
}

void runCommandListDialog() {
    AcroTView::BatchListDialog dialog(&CommandStore::instance());
    dialog.ShowModal();
}

} // namespace Tessel
