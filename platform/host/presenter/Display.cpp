// hoststand --display: the presenter shows the stand-in's windows, the
// person at the screen answers what the answers file leaves, and the host's
// real-time loops serve the toolkit while they wait for their next tick.
#include "Presenter.h"
#include "Waiter.h"

#include "host.h"
#include "program.h"

#include <wx/version.h>

#include <cstdlib>
#include <memory>

namespace HostPresenter {

namespace {

struct Screen : host::Display {
    host::Host& host;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<ScreenWaiter> waiter;
    explicit Screen(host::Host& h) : host(h) {}
    ~Screen() override {
        waiter.reset();
        host.setTickWait({});
        presenter.reset();
    }
    // The host's window with its menus, the plug-ins' items among them.
    void phasesDone() override { presenter->showHostFrame(host); }
};

std::unique_ptr<host::Display> startScreen(host::Host& h, std::string* error) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *error = "no display: DISPLAY is not set";
        return nullptr;
    }
    auto screen = std::make_unique<Screen>(h);
    std::string why;
    screen->presenter = Presenter::start(&why);
    if (!screen->presenter) {
        *error = std::string("cannot open the display ") + display + ": " + why;
        return nullptr;
    }
    Presenter* p = screen->presenter.get();
    h.setTickWait([p](unsigned ms) { serveFor(*p, ms); });
    // A modal loop's wait is one tick of the host's loop: its idle round
    // (which runs only outside the plug-ins' callbacks) and the toolkit's
    // events until the next tick is due.
    screen->waiter = std::make_unique<ScreenWaiter>(*p, [&h] { h.runRealTime(1.0 / 60, false); });
    return screen;
}

const bool registered = host::registerDisplay(&startScreen);
// (its header's: the library answers its version only once the toolkit runs)
const bool versionNamed = host::registerLibraryVersion("wxWidgets", [] {
    return std::to_string(wxMAJOR_VERSION) + "." + std::to_string(wxMINOR_VERSION) + "." +
           std::to_string(wxRELEASE_NUMBER);
});

} // namespace

} // namespace HostPresenter
