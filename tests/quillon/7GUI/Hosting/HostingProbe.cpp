#include "HostingProbe.h"

#include "Dialog/DialogMessage.h"

#include "GuiToolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace hostingtest {
namespace {

class ForeignApp : public wxApp {
    wxDECLARE_CLASS(ForeignApp);
};
wxIMPLEMENT_CLASS(ForeignApp, wxApp);

void foreignAssert(const wxString&, int, const wxString&, const wxString& condition, const wxString&) {
    ADD_FAILURE() << "toolkit assertion " << condition.ToStdString();
}

} // namespace

Toolkit probe() {
    Toolkit t;
    if (!wxTheApp)
        return t;
    t.running = true;
    t.app = wxTheApp;
    t.appClass = wxString(wxTheApp->GetClassInfo()->GetClassName()).ToStdString();
    wxApp* app = dynamic_cast<wxApp*>(wxTheApp);
    if (wxWindow* top = app ? app->GetTopWindow() : nullptr) {
        t.top = top;
        t.topClass = wxString(top->GetClassInfo()->GetClassName()).ToStdString();
        t.topShown = top->IsShown();
    }
    t.exitOnFrameDelete = app && app->GetExitOnFrameDelete();
    return t;
}

bool messageBoxParentIsTopWindow() {
    bool parentIsTop = false;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        parentIsTop = d.GetParent() != nullptr && d.GetParent() == wxTheApp->GetTopWindow();
        return int(Dialog::resultOK);
    });
    Dialog::showMessage(L"Parented?", L"Caption", 0x4, nullptr);
    return answers.shown == 1 && parentIsTop;
}

bool startForeignToolkit() {
    wxApp::SetInstance(new ForeignApp);
    int argc = 0;
    wxChar** argv = nullptr;
    if (!wxEntryStart(argc, argv))
        return false;
    wxTheApp->CallOnInit();
    wxSetAssertHandler(&foreignAssert);
    dynamic_cast<wxApp*>(wxTheApp)->SetTopWindow(new wxFrame(nullptr, wxID_ANY, L"Foreign"));
    return true;
}

bool foreignAssertHandlerKept() {
    wxAssertHandler_t current = wxSetAssertHandler(&foreignAssert);
    return current == &foreignAssert;
}

} // namespace hostingtest
