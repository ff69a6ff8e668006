// The menubar, menus and menu items, with the host's default menus. Items
// run their execute procedure, else the host action a service gave them;
// "Quit" only asks for a quit, acted on when the outermost callback returns.
#include "hostimpl.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace host {

namespace {

// There is one menubar, so its handle is a fixed number that checkBar compares, not an id from a
// table.
constexpr AVMenubar kMenubar = 1;
// As an index this means the end of the list.
constexpr ASInt32 kAppend = 9999;

// A parent of 0 means the item is in no menu yet. The three callbacks are 0 when unset, and each
// is handed its own data pointer. The count in refs starts at 1 for the creator.
struct MenuItemRec {
    ASAtom name = 0;
    std::string title;
    AVMenu submenu = 0;
    AVMenu parent = 0;
    ExtensionID owner = 0;
    ASCallback exec = 0, enabled = 0, marked = 0;
    void *execData = nullptr, *enabledData = nullptr, *markedData = nullptr;
    int refs = 1;
};

struct MenuRec {
    ASAtom name = 0;
    std::string title;
    ExtensionID owner = 0;
    std::vector<AVMenuItem> items;
    int refs = 1;
};

// The bar holds the top-level menus in display order. Actions are keyed by item name, not by item
// id. The changes counter only grows, so a caller can compare two readings to see whether the
// menus must be read again.
struct MenuState {
    HandleTable<MenuRec> menus{kTagMenus};
    HandleTable<MenuItemRec> items{kTagMenuItems};
    std::vector<AVMenu> bar;
    std::map<ASAtom, std::function<void()>> actions;
    uint64_t changes = 0;
};
MenuState& state() { return impl().part<MenuState>("menus"); }

MenuRec& menu(AVMenu m) { return state().menus.at(m); }
MenuItemRec& item(AVMenuItem i) { return state().items.at(i); }

void checkBar(AVMenubar b) {
    if (b != kMenubar)
        raise(hostErrBadHandle, "unknown menubar " + std::to_string(b));
}

// Walks depth-first, a menu before its submenus. The first true from f stops the walk and is
// passed up to the caller. The depth limit ends the walk when a menu contains itself through a
// submenu: depths 0 to 16 are visited, the next one returns false.
template <class F>
bool eachMenu(AVMenu m, F& f, int depth = 0) {
    if (depth > 16 || !state().menus.get(m))
        return false;
    if (f(m))
        return true;
    for (AVMenuItem i : menu(m).items) {
        MenuItemRec* r = state().items.get(i);
        if (r && r->submenu && eachMenu(r->submenu, f, depth + 1))
            return true;
    }
    return false;
}

template <class F>
bool eachBarMenu(F f) {
    for (AVMenu m : std::vector<AVMenu>(state().bar))
        if (eachMenu(m, f))
            return true;
    return false;
}

// In a list of three, index 1 makes x the second entry, while -1, 3 and 9999 all append it.
void insertAt(std::vector<ASUns32>& v, ASUns32 x, ASInt32 index) {
    if (index < 0 || index == kAppend || size_t(index) >= v.size())
        v.push_back(x);
    else
        v.insert(v.begin() + index, x);
}

AVMenubar appGetMenubar() { return kMenubar; }

ASInt32 numMenus(AVMenubar b) {
    checkBar(b);
    return ASInt32(state().bar.size());
}

// Submenus are searched too, and the first match in walk order wins. Only a menu that was found
// gains a reference, which the caller gives back with menuRelease; a null name or no match gives
// 0.
AVMenu acquireMenuByName(AVMenubar b, const char* name) {
    checkBar(b);
    if (!name)
        return 0;
    ASAtom a = atom(name);
    AVMenu found = 0;
    eachBarMenu([&](AVMenu m) { return menu(m).name == a ? (found = m, true) : false; });
    if (found)
        ++menu(found).refs;
    return found;
}

// Counts top-level menus only, unlike the search by name. An index out of range gives 0 and takes
// no reference.
AVMenu acquireMenuByIndex(AVMenubar b, ASInt32 index) {
    checkBar(b);
    auto& bar = state().bar;
    if (index < 0 || size_t(index) >= bar.size())
        return 0;
    ++menu(bar[size_t(index)]).refs;
    return bar[size_t(index)];
}

void addMenu(AVMenubar b, AVMenu m, ASInt32 index) {
    checkBar(b);
    // The result is dropped: the look-up is made for its handle check, before the id enters the
    // bar.
    menu(m);
    insertAt(state().bar, m, index);
    ++state().changes;
}

AVMenuItem acquireItemByName(AVMenubar b, const char* name) {
    checkBar(b);
    if (!name)
        return 0;
    ASAtom a = atom(name);
    AVMenuItem found = 0;
    // A menu's own items are all compared before those of its submenus, so of two items with the
    // same name the one nearer the bar wins within a bar menu.
    eachBarMenu([&](AVMenu m) {
        for (AVMenuItem i : menu(m).items)
            if (MenuItemRec* r = state().items.get(i); r && r->name == a)
                return found = i, true;
        return false;
    });
    if (found)
        ++item(found).refs;
    return found;
}

AVMenu menuNew(const char* title, const char* name, ExtensionID owner) {
    MenuRec r;
    r.title = title ? title : "";
    r.name = atom(name ? name : "");
    r.owner = owner;
    return state().menus.add(std::move(r));
}

ASAtom menuGetName(AVMenu m) { return menu(m).name; }
ASInt32 menuNumItems(AVMenu m) { return ASInt32(menu(m).items.size()); }

AVMenuItem acquireItemByIndex(AVMenu m, ASInt32 index) {
    auto& items = menu(m).items;
    if (index < 0 || size_t(index) >= items.size())
        return 0;
    ++item(items[size_t(index)]).refs;
    return items[size_t(index)];
}

// Gives -1 for a null id, an unknown menu and an item that is not in the menu alike, so a caller
// can probe without an error being raised.
ASInt32 menuItemIndex(AVMenu m, AVMenuItem i) {
    if (!m || !i || !state().menus.get(m))
        return -1;
    auto& items = menu(m).items;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k] == i)
            return ASInt32(k);
    return -1;
}

// Lowers the count and nothing more: the record stays in the table at any count, which only
// logUnbalancedMenus reads. Null and unknown ids are ignored.
void menuRelease(AVMenu m) {
    if (MenuRec* r = m ? state().menus.get(m) : nullptr)
        --r->refs;
}

void menuAddItem(AVMenu m, AVMenuItem i, ASInt32 index) {
    MenuRec& r = menu(m);
    MenuItemRec& it = item(i);
    // An item sits in at most one menu. This test and both look-ups come before the first change,
    // so a refused call leaves menu and item as they were.
    if (it.parent)
        raise(hostErrBadParm, "the menu item is in a menu already");
    insertAt(r.items, i, index);
    it.parent = m;
    ++state().changes;
}

AVMenuItem itemNew(const char* title, const char* name, AVMenu submenu, ASBool, char, ASUns32, void*,
                   ExtensionID owner) {
    // Checked before the record is made, so no item is created around a bad submenu id.
    if (submenu)
        menu(submenu);
    MenuItemRec r;
    r.title = title ? title : "";
    r.name = atom(name ? name : "");
    r.submenu = submenu;
    r.owner = owner;
    return state().items.add(std::move(r));
}

void itemRelease(AVMenuItem i) {
    if (MenuItemRec* r = i ? state().items.get(i) : nullptr)
        --r->refs;
}

// With a buffer the result is the number of characters copied, without the terminator; without one
// it is the full length. For the title "Open..." and size 5, "Open" is stored and 4 returned,
// while a null buffer returns 7.
ASInt32 itemGetTitle(AVMenuItem i, char* buf, ASInt32 size) {
    const std::string& t = item(i).title;
    if (buf && size > 0) {
        size_t n = std::min(t.size(), size_t(size - 1));
        std::memcpy(buf, t.data(), n);
        buf[n] = '\0';
        return ASInt32(n);
    }
    return ASInt32(t.size());
}

void itemSetTitle(AVMenuItem i, const char* title) {
    item(i).title = title ? title : "";
    ++state().changes;
}

// Setting a procedure, here and in the two functions below, does not raise the change counter as a
// new title does.
void setExecute(AVMenuItem i, ASCallback cb, void* data) {
    item(i).exec = cb;
    item(i).execData = data;
}
void setEnabled(AVMenuItem i, ASCallback cb, void* data) {
    item(i).enabled = cb;
    item(i).enabledData = data;
}
void setMarked(AVMenuItem i, ASCallback cb, void* data) {
    item(i).marked = cb;
    item(i).markedData = data;
}

// An item without an enabled procedure counts as enabled.
bool isEnabled(const MenuItemRec& r) {
    return !r.enabled || callBack<ASBool>(r.enabled, "menu item enabled", false, r.enabledData);
}

void itemExecute(AVMenuItem i) {
    MenuItemRec r = item(i); // the procedure may change the item
    Host::current().noteActivity();
    // The test comes before both ways of running, so a plug-in's enabled procedure can also hold
    // back a host action.
    if (!isEnabled(r)) {
        log("menu item " + std::string(atomText(r.name)) + " is disabled; not run");
        return;
    }
    if (r.exec) {
        callBackVoid(r.exec, "menu item", r.execData);
        return;
    }
    auto& actions = state().actions;
    auto a = actions.find(r.name);
    if (a != actions.end())
        a->second();
}

// Names must match exactly between the commas, blanks and case included: "Open, Save" lists "Open"
// and " Save", but not "Save".
bool listed(const std::string& list, const std::string& name) {
    std::stringstream ss(list);
    std::string n;
    while (std::getline(ss, n, ','))
        if (n == name)
            return true;
    return false;
}

} // namespace

void buildDefaultMenus() {
    struct Item {
        const char* name;
        const char* title;
    };
    struct Menu {
        const char* name;
        const char* title;
        std::vector<Item> items;
    };
    const Menu menus[] = {
        {"File", "File", {{"Open", "Open..."}, {"Save", "Save"}, {"Close", "Close"}, {"Print", "Print..."}, {"Quit", "Exit"}}},
        {"Edit", "Edit", {}},
        {"View", "View", {}},
        {"Comments", "Comments", {{"CreateNotesFile", "Summarize Comments"}}},
        {"Extensions", "Plug-ins", {}},
        {"Prefs", "Preferences", {}},
        {"Window", "Window", {}},
        {"Help", "Help", {{"About", "About"}, {"AboutExtensionsItem", "About plug-ins"}}},
    };
    const Settings& s = impl().settings;
    // Comma-separated names of menus and items to leave out. They are compared with the name, not
    // the title, so "Extensions" removes the menu shown as "Plug-ins".
    std::string noMenu = s.value("host.no-menu"), noItem = s.value("host.no-item");
    for (auto& m : menus) {
        if (listed(noMenu, m.name))
            continue;
        AVMenu menu = menuNew(m.title, m.name, 0);
        for (auto& i : m.items) {
            if (listed(noItem, i.name))
                continue;
            AVMenu sub = 0;
            // This item alone gets a submenu. When "AboutExtensions" is listed in host.no-menu the
            // item is still made, but without one.
            if (std::string(i.name) == "AboutExtensionsItem" && !listed(noMenu, "AboutExtensions"))
                sub = menuNew("About plug-ins", "AboutExtensions", 0);
            menuAddItem(menu, itemNew(i.title, i.name, sub, false, 0, 0, nullptr, 0), kAppend);
        }
        state().bar.push_back(menu);
    }
    // Set even when the Quit item was left out, which has no effect, as an action is looked up
    // only when an item of its name runs.
    setMenuAction("Quit", [] { Host::current().requestQuit(); });
}

// The action is tied to the name, so it can be set before such an item exists. A later call for
// the same name replaces it.
void setMenuAction(const std::string& itemName, std::function<void()> action) {
    state().actions[atom(itemName)] = std::move(action);
}

// False means only that no item has the name. A disabled item, or one with nothing to run, still
// gives true.
bool Host::executeMenuItem(const std::string& name) {
    AVMenuItem i = acquireItemByName(kMenubar, name.c_str());
    if (!i) {
        log("no menu item " + name);
        return false;
    }
    // Through the table, so that a replacement of the entry sees the host's own calls too.
    try {
        reinterpret_cast<AVMenuItemExecuteSELPROTO>(table(Table::AcroView)[AVMenuItemExecuteSEL])(i);
    } catch (...) {
        // The reference taken by the search is given back on this path too, or logUnbalancedMenus
        // would report it.
        itemRelease(i);
        throw;
    }
    itemRelease(i);
    return true;
}

namespace {

// A menu's items; the procedures asked may change the menus, so each is
// looked up again.
std::vector<MenuEntry> entriesOf(AVMenu m, int depth) {
    std::vector<MenuEntry> out;
    if (depth > 16 || !state().menus.get(m))
        return out;
    for (AVMenuItem i : std::vector<AVMenuItem>(menu(m).items)) {
        MenuItemRec* found = state().items.get(i);
        if (!found)
            continue;
        // Copied before the first callback, so that the rest of the entry does not depend on the
        // record still being there.
        const MenuItemRec r = *found;
        MenuEntry e;
        e.name = atomText(r.name);
        e.title = r.title;
        e.enabled = isEnabled(r);
        e.markable = r.marked != 0;
        // The procedure is asked only when there is one; markable tells an unmarked item from one
        // that cannot be marked.
        e.marked = e.markable && callBack<ASBool>(r.marked, "menu item marked", false, r.markedData);
        e.submenu = r.submenu != 0;
        e.owner = r.owner;
        if (e.submenu)
            e.items = entriesOf(r.submenu, depth + 1);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

// Builds a detached snapshot by value. The enabled and marked procedures run while it is built, so
// the bar is copied first and each menu looked up again.
std::vector<MenuEntry> Host::menuBar() {
    std::vector<MenuEntry> out;
    for (AVMenu m : std::vector<AVMenu>(state().bar)) {
        if (!state().menus.get(m))
            continue;
        MenuEntry e;
        e.name = atomText(menu(m).name);
        e.title = menu(m).title;
        e.items = entriesOf(m, 0);
        out.push_back(std::move(e));
    }
    return out;
}

uint64_t Host::menuChanges() const { return state().changes; }

// A balanced record is back at its creator's 1. Two acquisitions and one release leave refs at 2,
// reported as 1 unreleased.
void logUnbalancedMenus() {
    auto& st = state();
    st.menus.forEach([](ASUns32, MenuRec& m) {
        if (m.refs != 1)
            log("menu " + std::string(atomText(m.name)) + " has " + std::to_string(m.refs - 1) + " unreleased acquisitions");
    });
    st.items.forEach([](ASUns32, MenuItemRec& i) {
        if (i.refs != 1)
            log("menu item " + std::string(atomText(i.name)) + " has " + std::to_string(i.refs - 1) +
                " unreleased acquisitions");
    });
}

// Must run before Host::executeMenuItem, which reaches itemExecute through the table slot set
// here.
void installMenuEntries() {
    HOST_INSTALL(AcroView, AVAppGetMenubar, appGetMenubar);
    HOST_INSTALL(AcroView, AVMenubarGetNumMenus, numMenus);
    HOST_INSTALL(AcroView, AVMenubarAcquireMenuByName, acquireMenuByName);
    HOST_INSTALL(AcroView, AVMenubarAcquireMenuByIndex, acquireMenuByIndex);
    HOST_INSTALL(AcroView, AVMenubarAddMenu, addMenu);
    HOST_INSTALL(AcroView, AVMenubarAcquireMenuItemByName, acquireItemByName);
    HOST_INSTALL(AcroView, AVMenuNew, menuNew);
    HOST_INSTALL(AcroView, AVMenuGetName, menuGetName);
    HOST_INSTALL(AcroView, AVMenuGetNumMenuItems, menuNumItems);
    HOST_INSTALL(AcroView, AVMenuAcquireMenuItemByIndex, acquireItemByIndex);
    HOST_INSTALL(AcroView, AVMenuGetMenuItemIndex, menuItemIndex);
    HOST_INSTALL(AcroView, AVMenuRelease, menuRelease);
    HOST_INSTALL(AcroView, AVMenuAddMenuItem, menuAddItem);
    HOST_INSTALL(AcroView, AVMenuItemNew, itemNew);
    HOST_INSTALL(AcroView, AVMenuItemRelease, itemRelease);
    HOST_INSTALL(AcroView, AVMenuItemGetTitle, itemGetTitle);
    HOST_INSTALL(AcroView, AVMenuItemSetTitle, itemSetTitle);
    HOST_INSTALL(AcroView, AVMenuItemSetExecuteProc, setExecute);
    HOST_INSTALL(AcroView, AVMenuItemSetComputeEnabledProc, setEnabled);
    HOST_INSTALL(AcroView, AVMenuItemSetComputeMarkedProc, setMarked);
    HOST_INSTALL(AcroView, AVMenuItemExecute, itemExecute);
}

} // namespace host
