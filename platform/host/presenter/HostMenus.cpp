// The toolkit's headers come before the Windows and host ones, whose A/W
// macros (GetClassInfo, DrawText, ...) would rename the toolkit's members.
#include <wx/frame.h>
#include <wx/menu.h>

#undef _T // the Windows headers define their own
#include "HostMenus.h"

#include "host.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace HostPresenter {

namespace {

// Toolkit ids of the items, numbered again at each build of the bar.
constexpr int kFirstId = wxID_HIGHEST + 1000;

wxString title(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// An item titled "-" separates, as in the host's menus.
bool isSeparator(const host::MenuEntry& e) { return e.title == "-" && !e.submenu; }

void eachItem(const std::vector<host::MenuEntry>& items,
              const std::function<void(const host::MenuEntry&)>& f) {
    for (const auto& e : items) {
        f(e);
        eachItem(e.items, f);
    }
}

} // namespace

HostMenus::HostMenus(host::Host& host) : host_(&host) {}

HostMenus::~HostMenus() { attach(nullptr); }

host::Host* HostMenus::live() const { return host::Host::currentOrNull() == host_ ? host_ : nullptr; }

HWND HostMenus::frame() const {
    host::Host* h = live();
    return h ? h->mainWindow() : nullptr;
}

void HostMenus::attach(wxFrame* frame) {
    if (frame_ == frame)
        return;
    if (frame_) {
        frame_->Unbind(wxEVT_MENU, &HostMenus::chosen, this);
        frame_->Unbind(wxEVT_MENU_OPEN, &HostMenus::opened, this);
    }
    frame_ = frame;
    names_.clear();
    if (!frame_)
        return;
    frame_->Bind(wxEVT_MENU, &HostMenus::chosen, this);
    frame_->Bind(wxEVT_MENU_OPEN, &HostMenus::opened, this);
    build();
}

void HostMenus::build() {
    host::Host* h = live();
    if (!frame_ || !h)
        return;
    const std::vector<host::MenuEntry> menus = h->menuBar();
    builtAt_ = h->menuChanges();
    names_.clear();
    int next = kFirstId;
    std::function<void(wxMenu*, const std::vector<host::MenuEntry>&)> fill = [&](wxMenu* m, const auto& items) {
        for (const auto& e : items) {
            if (isSeparator(e)) {
                m->AppendSeparator();
            } else if (e.submenu) {
                auto* sub = new wxMenu;
                fill(sub, e.items);
                m->AppendSubMenu(sub, title(e.title))->Enable(e.enabled);
            } else {
                const int id = next++;
                names_[id] = e.name;
                wxMenuItem* item = m->Append(id, title(e.title), wxEmptyString, e.markable ? wxITEM_CHECK : wxITEM_NORMAL);
                item->Enable(e.enabled);
                if (e.markable)
                    item->Check(e.marked);
            }
        }
    };
    auto* bar = new wxMenuBar;
    for (const auto& m : menus) {
        auto* menu = new wxMenu;
        fill(menu, m.items);
        bar->Append(menu, title(m.title));
    }
    frame_->SetMenuBar(bar); // the old bar goes
}

// The whole bar's state: what one item's procedure answers may depend on
// what another's did.
void HostMenus::update() {
    host::Host* h = live();
    wxMenuBar* bar = frame_ ? frame_->GetMenuBar() : nullptr;
    if (!h || !bar)
        return;
    std::map<std::string, const host::MenuEntry*> byName;
    const std::vector<host::MenuEntry> menus = h->menuBar();
    for (const auto& m : menus)
        eachItem(m.items, [&](const host::MenuEntry& e) { byName.emplace(e.name, &e); });
    for (const auto& [id, name] : names_) {
        wxMenuItem* item = bar->FindItem(id);
        auto e = byName.find(name);
        if (!item || e == byName.end())
            continue;
        if (item->IsEnabled() != e->second->enabled)
            item->Enable(e->second->enabled);
        if (item->IsCheckable() && item->IsChecked() != e->second->marked)
            item->Check(e->second->marked);
    }
}

void HostMenus::opened(wxMenuEvent& e) {
    e.Skip();
    update();
}

void HostMenus::chosen(wxCommandEvent& e) {
    auto it = names_.find(e.GetId());
    if (it == names_.end()) {
        e.Skip();
        return;
    }
    // A modal dialog disables the main window: nothing on it is chosen meanwhile.
    if (HWND f = frame(); f && IsWindowEnabled(f))
        chosen_.push_back(it->second);
}

void HostMenus::pump() {
    bool ran = false;
    while (!chosen_.empty()) {
        const std::string name = chosen_.front();
        chosen_.pop_front();
        host::Host* h = live();
        if (!h)
            break;
        ran = true;
        // As the --menu action runs it; what it raises is told, never lost in the toolkit.
        try {
            if (!h->executeMenuItem(name))
                std::fprintf(stderr, "hoststand: no menu has an item named %s\n", name.c_str());
        } catch (const HostError& err) {
            std::fprintf(stderr, "hoststand: menu item %s: %s\n", name.c_str(), host::errorText(err.code).c_str());
        } catch (const std::exception& err) {
            std::fprintf(stderr, "hoststand: menu item %s: %s\n", name.c_str(), err.what());
        }
    }
    chosen_.clear();
    host::Host* h = live();
    if (!h || !frame_)
        return;
    if (h->menuChanges() != builtAt_)
        build();
    else if (ran)
        update();
}

} // namespace HostPresenter
