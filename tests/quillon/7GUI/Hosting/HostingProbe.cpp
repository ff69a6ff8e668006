/*
 * Takes a snapshot of the toolkit's global state into plain strings, flags and addresses, which
 * can be compared before and after a start; with no application object the defaults are returned.
 */
#include "HostingProbe.h"

#include <wx/app.h>
#include <wx/frame.h>

namespace hostingtest {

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
    // Without a wxApp this is false, not the struct's default of true.
    t.exitOnFrameDelete = app && app->GetExitOnFrameDelete();
    if (const wxClassInfo* color = wxClassInfo::FindClass(L"Color"))
        t.colorBase = wxString(color->GetBaseClassName1()).ToStdString();
    return t;
}

} // namespace hostingtest
