#include "QlnPlugin/QlnToolkit.h"

#include "Dialog/DialogColor.h"
#include "Window/WindowHost.h"
#include "Window/WindowLog.h"

#include "Error/ErrorExc.h"

#include "OneToolkit.h"

namespace {

class wxPluginApp : public wxApp {
    wxDECLARE_CLASS(wxPluginApp);
};
wxIMPLEMENT_CLASS(wxPluginApp, wxApp);

// Stands for the host's main window: never shown, never deleted.
class DummyFrame : public wxFrame {
public:
    DummyFrame() : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, L"frame") {}

private:
    wxDECLARE_CLASS(DummyFrame);
};
wxIMPLEMENT_CLASS(DummyFrame, wxFrame);

// The colour dialog is registered with the toolkit's classes although the
// plug-in never opens it.
[[maybe_unused]] const wxClassInfo* const c_ColorClass = wxCLASSINFO(Dialog::Color);

// A toolkit assertion goes to the log, never into a modal box.
void logAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    Window::logError(QLN_HERE("QlnPlugin::logAssertion"),
                     L"Toolkit assertion \"@(cond)\" failed in @(func) (@(file):@(line)): @(msg)",
                     Strings::chain("cond", condition.ToStdWstring())("func", function.ToStdWstring())(
                         "file", file.ToStdWstring())("line", line)("msg", message.ToStdWstring()));
}

} // namespace

namespace QlnPlugin {
namespace Detail {

bool startToolkit(uint32_t hostWindow) {
    // Kept also without a toolkit: the host's message box is owned by it.
    Window::setHostWindow(hostWindow);
    static bool attempted = false;
    const OneToolkit::CToolkitClasses classes{[]() -> wxApp* { return new wxPluginApp; },
                                              []() -> wxFrame* { return new DummyFrame; }, &logAssertion};
    return OneToolkit::findOrStart(attempted, classes) != OneToolkit::startFailed;
}

} // namespace Detail
} // namespace QlnPlugin
