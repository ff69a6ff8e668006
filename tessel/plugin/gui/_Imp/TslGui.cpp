#include "TslGui.h"

#include "AcroTView.h"
#include "CommandStore.h"
#include "TslFrame.h"
#include "TslLog.h"
#include "TslText.h"
#include "TslWinUndef.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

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
    if (wxTheApp) {
        // Another plug-in started the toolkit: its application object, top
        // window and assertion handler serve Tessel too.
        return true;
    }
    // One attempt per process: a display does not appear later.
    static bool attempted = false;
    if (attempted)
        return false;
    attempted = true;
    {
        wxLogNull quiet;
        wxApp::SetInstance(new TesselPluginApp);
        int argc = 0;
        wxChar** argv = nullptr;
        if (!wxEntryStart(argc, argv)) {
            if (wxTheApp) {
                wxAppConsole* app = wxTheApp;
                wxApp::SetInstance(nullptr);
                delete app;
            }
            return false;
        }
    }
    g_ownsToolkit = true;
    wxSetAssertHandler(&logAssertion);
    if (!wxTheApp->CallOnInit())
        return false;
    auto* frame = new TesselDummyFrame;
    wxTheApp->SetTopWindow(frame);
    wxTheApp->SetExitOnFrameDelete(false);
    // The resource module of the toolkit means nothing on GTK.
    writeLogEntry("startWxApp: toolkit started; resource module recorded only", "");
    return true;
}

void runCommandListDialog() {
    AcroTView::BatchListDialog dialog(&CommandStore::instance());
    dialog.ShowModal();
}

} // namespace Tessel
