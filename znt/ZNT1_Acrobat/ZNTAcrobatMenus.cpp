// The plug-in's menu items and menus in the viewer's menubar.
#include <cstdint>
#include <string>

#include "PIExcept.h"
#include "ZNTAcrobat3App.h"
#include "ZNTAcrobatGuard.h"
#include "ZNTErrors.h"

namespace {

constexpr ASInt32 kAppend = 9999;
constexpr const char* kNamePrefix = "VELT:";

const char* StandardMenuName(int32_t position) {
    switch (position) {
    case ZNTMenuFile:
    case ZNTMenuFileAfterPrint: return "File";
    case ZNTMenuEdit: return "Edit";
    case ZNTMenuView: return "View";
    case ZNTMenuExtensions: return "Extensions";
    case ZNTMenuPrefs: return "Prefs";
    case ZNTMenuAboutExtensions: return "AboutExtensions";
    case ZNTMenuWindow: return "Window";
    default: return nullptr;
    }
}

// Item numbers travel as the client data value itself.
int32_t ItemNumber(void* data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

// Finds the record by the number the host hands back. The answer is null when there is no
// application, the number is unknown or the record carries no command, and the callbacks below
// then fall back to doing nothing or to false. The pointer leads into the map, so it is good only
// while that entry stays installed.
const ZNTApplication::CMenuCommandRecord* Installed(void* data) {
    if (!gZNTApplication)
        return nullptr;
    auto it = gZNTApplication->mInstalledCommands.find(ItemNumber(data));
    if (it == gZNTApplication->mInstalledCommands.end() || !it->second.mCommand)
        return nullptr;
    return &it->second;
}

using ZNTAcrobatDetail::Guarded;

// The host knows only the item number; the value given at registration comes from the record. The
// returned 0 merely gives Guarded a result type.
void MenuItemExecuteProc(void* data) {
    Guarded(0, [&] {
        if (const auto* r = Installed(data))
            r->mCommand->Execute(r->mValue);
        return 0;
    });
}

// An item whose command can't be found, or whose query throws, shows as disabled.
ASBool MenuItemComputeEnabledProc(void* data) {
    return Guarded<ASBool>(false, [&]() -> ASBool {
        const auto* r = Installed(data);
        return r && !r->mCommand->IsDisabled(r->mValue);
    });
}

ASBool MenuItemComputeMarkedProc(void* data) {
    return Guarded<ASBool>(false, [&]() -> ASBool {
        const auto* r = Installed(data);
        return r && r->mCommand->IsMarked(r->mValue);
    });
}

} // namespace

// Fixed positions are tried first. They end at 20 and plug-in ids start at 35, so the two ranges
// don't overlap.
std::string ZNTAcrobat3App::MenuNameForPosition(int32_t position) const {
    if (const char* name = StandardMenuName(position))
        return name;
    auto it = mPluginMenus.find(position);
    return it == mPluginMenus.end() ? std::string() : it->second;
}

// The caller must release a menu it gets from here with AVMenuRelease, as BuildMenus and
// UpdateMenuTitles do.
AVMenu ZNTAcrobat3App::AcquireMenuForPosition(AVMenubar bar, int32_t position) const {
    const std::string menuName = MenuNameForPosition(position);
    if (menuName.empty()) {
        ZNTReportInternalError("0", 0, "no current menu entry", __FILE__, __LINE__);
        return AVMenu{};
    }
    return AVMenubarAcquireMenuByName(bar, menuName.c_str());
}

// Turns the pending records into host items in the order they were added. A menu made by NewMenu
// must exist before this runs, since its name is looked up here.
bool ZNTAcrobat3App::BuildMenus() {
    AVMenubar bar = AVAppGetMenubar();
    int32_t number = 1;
    for (CMenuCommandRecord& record : mMenuCommands) {
        const int32_t n = number++; // a skipped record uses up its number
        AVMenu menu = AcquireMenuForPosition(bar, record.mMenu);
        if (!menu)
            continue;
        std::string title;
        if (record.mCommand)
            record.mCommand->GetName(title);
        // Must be stored before the record is copied into the installed table: UpdateMenuTitles
        // later finds the item by this title.
        record.mName = title;
        // The number keeps the names of equally titled items apart: title "Open" as record 3
        // becomes "VELT:Open3".
        const std::string itemName = kNamePrefix + title + std::to_string(n);
        // The value doubles as the shortcut: the low byte is the key and the upper 16 bits are the
        // modifier flags. 0x00040041 gives 'A' with flags 4. The unsigned cast keeps the shift
        // from spreading a sign bit.
        const ASUns32 key = static_cast<ASUns32>(record.mValue);
        AVMenuItem item = AVMenuItemNew(title.c_str(), itemName.c_str(), 0, false, static_cast<char>(key & 0xFF),
                                        key >> 16, nullptr, gExtensionID);
        // The number itself is stored in the pointer, so there is no memory to free; ItemNumber
        // turns it back.
        void* data = reinterpret_cast<void*>(static_cast<intptr_t>(n));
        AVMenuItemSetExecuteProc(item, ASCallbackCreateProto(&MenuItemExecuteProc), data);
        AVMenuItemSetComputeEnabledProc(item, ASCallbackCreateProto(&MenuItemComputeEnabledProc), data);
        AVMenuItemSetComputeMarkedProc(item, ASCallbackCreateProto(&MenuItemComputeMarkedProc), data);
        ASInt32 index = kAppend;
        if (record.mMenu == ZNTMenuFileAfterPrint) {
            // Right below "Print"; a File menu without it gets the item at its end.
            if (AVMenuItem print = AVMenubarAcquireMenuItemByName(bar, "Print")) {
                // With Print at index 7 the new item goes to 8. A negative index leaves kAppend in
                // force.
                ASInt32 at = AVMenuGetMenuItemIndex(menu, print);
                AVMenuItemRelease(print);
                if (at >= 0)
                    index = at + 1;
            }
        }
        AVMenuAddMenuItem(menu, item, index);
        AVMenuRelease(menu);
        // emplace keeps an entry that already exists, so an old one under this number has to go
        // first. The copy clones the command.
        mInstalledCommands.erase(n);
        mInstalledCommands.emplace(n, record);
    }
    // Destroys the pending records with their commands; the installed copies hold clones of their
    // own and live on.
    mMenuCommands.clear();
    return true;
}

// Position 0 puts the menu at the end of the menubar; a standard position puts it at the index
// that menu holds now. The id returned for an added menu is what AddMenuCommand takes as its menu.
int32_t ZNTAcrobat3App::NewMenu(int32_t position, const std::string& title, int32_t) {
    AVMenubar bar = AVAppGetMenubar();
    const std::string name = kNamePrefix + title;
    if (position == 0) {
        AVMenu menu = AVMenuNew(title.c_str(), name.c_str(), gExtensionID);
        AVMenubarAddMenu(bar, menu, kAppend);
        mPluginMenus[++mMenuCounter] = name;
        return mMenuCounter;
    }
    // This position names a place inside the File menu, not a menu of its own, so it is turned
    // away here although StandardMenuName knows it.
    const char* standard = position == ZNTMenuFileAfterPrint ? nullptr : StandardMenuName(position);
    if (!standard) {
        ZNTReportInternalError("0", 0, "no current menu entry", __FILE__, __LINE__);
        return mMenuCounter;
    }
    AVMenu menu = AVMenuNew(title.c_str(), name.c_str(), gExtensionID);
    const ASAtom wanted = ASAtomFromString(standard);
    const ASInt32 count = AVMenubarGetNumMenus(bar);
    for (ASInt32 i = 0; i < count; ++i) {
        AVMenu existing = AVMenubarAcquireMenuByIndex(bar, i);
        if (!existing)
            continue;
        // Compares the language-independent menu name, not the visible title. Equal strings share
        // one atom, so comparing atoms is enough.
        const bool match = AVMenuGetName(existing) == wanted;
        AVMenuRelease(existing);
        if (match) {
            AVMenubarAddMenu(bar, menu, i);
            mPluginMenus[++mMenuCounter] = name;
            break;
        }
    }
    return mMenuCounter;
}

// Asks each installed command for its present name and retitles the first item in its menu that
// still shows the old one. Items come from BuildMenus, so before that there is nothing to update.
bool ZNTAcrobat3App::UpdateMenuTitles() {
    AVMenubar bar = AVAppGetMenubar();
    for (auto& [number, record] : mInstalledCommands) {
        AVMenu menu = AcquireMenuForPosition(bar, record.mMenu);
        if (!menu)
            continue;
        const std::string oldTitle = record.mName;
        std::string newTitle;
        if (record.mCommand)
            record.mCommand->GetName(newTitle);
        const ASInt32 count = AVMenuGetNumMenuItems(menu);
        for (ASInt32 i = 0; i < count; ++i) {
            AVMenuItem item = AVMenuAcquireMenuItemByIndex(menu, i);
            if (!item)
                continue;
            char buffer[256] = {};
            AVMenuItemGetTitle(item, buffer, 255);
            if (oldTitle == buffer) {
                if (newTitle != oldTitle) {
                    AVMenuItemSetTitle(item, newTitle.c_str());
                    // Without this the next call would search for a title the menu no longer
                    // shows.
                    record.mName = newTitle;
                }
                AVMenuItemRelease(item);
                break;
            }
            AVMenuItemRelease(item);
        }
        AVMenuRelease(menu);
    }
    return true;
}
