/*
 * Starts the wxWidgets application inside a process that has its own main, reports toolkit
 * assertions as test failures, runs queued events on request and saves a window's client area as
 * an image. Startup has to succeed first, because the event pump works through the global
 * application object. A screenshot pumps events before it copies pixels, so that pending layout
 * and painting are done.
 */
#include "GuiToolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>

namespace guitest {
namespace {
void failAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
    ADD_FAILURE() << "toolkit assertion \"" << condition.ToStdString() << "\" in " << function.ToStdString() << " ("
                  << file.ToStdString() << ":" << line << "): " << message.ToStdString();
}
} // namespace

void failOnToolkitAssertions() { wxSetAssertHandler(&failAssertion); }

bool startToolkit() {
    if (!std::getenv("DISPLAY"))
        return false;
    if (!wxTheApp) {
        wxApp::SetInstance(new wxApp);
        int argc = 0;
        wxChar** argv = nullptr;
        if (!wxEntryStart(argc, argv))
            return false;
        wxTheApp->CallOnInit();
        // No main loop owns the process, so closing the last window must not ask the application
        // to exit.
        wxTheApp->SetExitOnFrameDelete(false);
        wxInitAllImageHandlers();
    }
    failOnToolkitAssertions();
    return true;
}

void processPending() {
    // No main loop runs in a hosted toolkit: a loop of our own is active
    // while the queued toolkit events and timers are dispatched.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    // Handlers and idle work can queue further events, so one pass is not enough.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessIdle();
    }
}

void saveScreenshot(wxWindow& window, const std::string& linuxPath) {
    processPending();
    wxClientDC source(&window);
    const wxSize size = window.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC target(bitmap);
    target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    // The bitmap has to leave the memory DC before its pixels are read.
    target.SelectObject(wxNullBitmap);
    bitmap.ConvertToImage().SaveFile(linuxPath, wxBITMAP_TYPE_PNG);
}

} // namespace guitest
