/*
 * Drives the toolkit for the hosting tests, which call it through plain functions and see no
 * toolkit types. It can play another plug-in that starts the toolkit first, with its own
 * application, frame and assertion handler. It can then check that this handler is still set and
 * that Quillon's box hangs on the top window.
 */
#include "HostingProbe.h"

#include "Dialog/DialogMessage.h"

#include "GuiToolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace hostingtest {
namespace {

// The class macros give the application the runtime name by which a probe recognises it.
class ForeignApp : public wxApp {
    wxDECLARE_CLASS(ForeignApp);
};
wxIMPLEMENT_CLASS(ForeignApp, wxApp);

void foreignAssert(const wxString&, int, const wxString&, const wxString& condition, const wxString&) {
    ADD_FAILURE() << "toolkit assertion " << condition.ToStdString();
}

} // namespace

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
    // The handler in force can only be read by setting one, so this leaves the foreign handler set
    // whatever it finds.
    wxAssertHandler_t current = wxSetAssertHandler(&foreignAssert);
    return current == &foreignAssert;
}

void failAToolkitAssertion() { wxFAIL_MSG("deliberately"); }

} // namespace hostingtest
