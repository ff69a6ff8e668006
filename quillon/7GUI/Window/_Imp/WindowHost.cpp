/*
 * Keeps the handle of a host window, picks the parent for new windows from it, and passes this
 * module's errors to the log.
 */
#include "Window/WindowHost.h"
#include "Window/WindowLog.h"

#include "Log/Log.h"

#include <wx/app.h>
#include <wx/window.h>

namespace Window {
namespace {
uint32_t g_HostWindow = 0;
}

void setHostWindow(uint32_t hostWindow) {
    g_HostWindow = hostWindow;
    // With a host, closing the last frame must not end the program's main loop. Passing 0 later
    // does not switch this back.
    if (hostWindow && wxTheApp)
        wxTheApp->SetExitOnFrameDelete(false);
}

uint32_t getHostWindow() { return g_HostWindow; }

bool isToolkitRunning() { return wxTheApp != nullptr; }

wxWindow* getDefaultParent() {
    if (!g_HostWindow || !wxTheApp)
        return nullptr;
    return wxTheApp->GetTopWindow();
}

void logError(const char* file, int32_t line, const char* function, const char* date, const char* time,
              const wchar_t* message, const Strings::CParameterList<>& parameters) {
    Log::Detail::log(Log::targetsSevError(), "Window", "SevError", file, line, function, date, time, message,
                     parameters);
}

} // namespace Window
