#pragma once
// The host's menubar on the presented main window: a toolkit menu bar built
// from the host's menus, each item's enabled and marked state asked again
// whenever a menu opens and after each choice, and a person's choice run as
// hoststand's --menu runs an item (Host::executeMenuItem). A choice is run
// from the presenter's pump, after the toolkit's events, never inside the
// toolkit's menu handling. Inside the presenter only; UI thread only.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

class wxFrame;
class wxMenu;
class wxMenuEvent;
class wxCommandEvent;

namespace host {
class Host;
struct MenuEntry;
} // namespace host

namespace HostPresenter {

class HostMenus {
public:
    explicit HostMenus(host::Host& host);
    ~HostMenus();
    HostMenus(const HostMenus&) = delete;
    HostMenus& operator=(const HostMenus&) = delete;

    // The host's main window, or null once the host is gone.
    HWND frame() const;
    // The native window presenting frame(); null: it is gone.
    void attach(wxFrame* frame);
    wxFrame* attached() const { return frame_; }
    // Runs the chosen items, then builds the bar again if the menus changed.
    void pump();

private:
    host::Host* live() const;
    void build();
    void update();
    void opened(wxMenuEvent& e);
    void chosen(wxCommandEvent& e);

    host::Host* host_;
    wxFrame* frame_ = nullptr;
    uint64_t builtAt_ = 0;
    std::map<int, std::string> names_; // toolkit item id -> host item name
    std::deque<std::string> chosen_;
};

} // namespace HostPresenter
