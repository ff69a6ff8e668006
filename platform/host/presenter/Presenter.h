#pragma once
// The on-screen presenter of the Windows stand-in's window manager: each
// top-level stand-in window is shown as a toolkit window with its caption,
// each control as a native control of its kind (or drawn from its display
// list), kept in step with the model through its observer; what a person
// does on them goes back through the stand-in's input, so the model alone
// decides what happens. The toolkit is the process's one (found or started
// through OneToolkit). Geometry: the model keeps its fake cell; the
// presenter lays windows out in real dialog units of the toolkit's dialog
// font, so a template looks as designed while scripts keep their numbers.
// UI thread only.
#include <windows.h>

#include <memory>
#include <string>

class wxWindow;

namespace host {
class Host;
}

namespace HostPresenter {

class Presenter {
public:
    // Finds or starts the toolkit and attaches to the window manager; null
    // with *error when the toolkit cannot start (no display). Windows that
    // exist already are shown too. One presenter per process.
    static std::unique_ptr<Presenter> start(std::string* error);
    ~Presenter(); // detaches and closes the native windows

    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Runs the toolkit's queued events once (a person's input among them),
    // then the host menu items a person chose meanwhile.
    void pump();
    // Shows the host's main window with the host's menus as its menu bar
    // (the plug-ins' menus and items among them, their enabled and marked
    // state asked again as a menu opens): a person's choice of an item runs
    // it from pump() as hoststand's --menu runs it. The host must be the
    // live one; once it is gone the bar does nothing.
    void showHostFrame(host::Host& host);
    // The native window standing for a stand-in window, or null.
    wxWindow* nativeOf(HWND window) const;

    class Impl;

private:
    explicit Presenter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace HostPresenter
