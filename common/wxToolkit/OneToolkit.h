#pragma once
// The process's one toolkit, shared by every plug-in that shows wx windows:
// the first to start it creates the application object and a hidden top
// window standing for the host's main window; the others find them and use
// the first one's assertion handler. Each plug-in brings its own classes
// (their names must differ in the process's one class table).
#include <wx/app.h>
#include <wx/frame.h>

namespace OneToolkit {

struct CToolkitClasses {
    wxApp* (*newApplication)();
    wxFrame* (*newTopWindow)(); // never shown, never deleted
    wxAssertHandler_t onAssertion; // a toolkit assertion goes to a log, never into a modal box
};

enum EStart : int { startFailed = 0, startFound = 1, startCreated = 2 };

// Finds the toolkit another plug-in started, or starts it with classes.
// One attempt per process and plug-in (attempted is the caller's): a display
// does not appear later. Without a display it fails quietly and frees what
// the failed start made, so several plug-ins may each try once.
EStart findOrStart(bool& attempted, const CToolkitClasses& classes);

} // namespace OneToolkit
