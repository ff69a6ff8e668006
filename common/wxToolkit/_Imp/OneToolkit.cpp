#include "OneToolkit.h"

#include <wx/gdicmn.h>
#include <wx/init.h>
#include <wx/log.h>

namespace OneToolkit {

EStart findOrStart(bool& attempted, const CToolkitClasses& classes) {
    if (wxTheApp)
        return startFound;
    if (attempted)
        return startFailed;
    attempted = true;
    {
        wxLogNull quiet;
        wxApp::SetInstance(classes.newApplication());
        int argc = 0;
        wxChar** argv = nullptr;
        if (!wxEntryStart(argc, argv)) {
            if (wxTheApp) {
                wxAppConsole* app = wxTheApp;
                wxApp::SetInstance(nullptr);
                delete app;
            }
            // A failed start keeps the stock lists it made; the next plug-in's
            // attempt would make new ones over them and lose these.
            wxDeleteStockLists();
            wxDELETE(wxTheColourDatabase);
            return startFailed;
        }
    }
    wxSetAssertHandler(classes.onAssertion);
    if (!wxTheApp->CallOnInit())
        return startFailed;
    wxTheApp->SetTopWindow(classes.newTopWindow());
    wxTheApp->SetExitOnFrameDelete(false);
    return startCreated;
}

} // namespace OneToolkit
