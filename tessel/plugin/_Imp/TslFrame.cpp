/*
 * Ties the plug-in to the host's life cycle. The handshake hands over four callbacks: export and
 * import set up the batch connection, PluginInit builds everything else, and pluginUnload ends the
 * sub-systems. Each callback stops exceptions at its border, because they must not travel into the
 * host. The menu item leads to AcroBatchCommand, which reloads the host's commands and opens the
 * list dialog if the toolkit was started. One process-wide state object holds the manager, the
 * dialog hooks and the toolkit flag.
 */
#include "TslFrame.h"

#include "CommandStore.h"
#include "TslLog.h"
#include "TslSlave.h"

#include "Boot/Configuration.h"
#include "Boot/SubSystem.h"
#include "Dict/EntryMap.h"

#include <cstring>

namespace Tessel {
namespace {

const char* const c_ExtensionName = "VELT_TesselCmd";

// The manager is created in PluginInit and deleted in pluginUnload. The hooks and the flag are not
// touched by an unload; resetFrameState clears the flag at the next handshake.
struct CFrameState {
    Boot::SubSystemManager* manager = nullptr;
    CGuiHooks gui;
    bool guiRunning = false;
};

CFrameState& frame() {
    static CFrameState* s = new CFrameState();
    return *s;
}

// The module path as the sub-system manager's argv; it outlives the manager.
const char* const* argumentVector(const std::string& modulePath) {
    static std::string* path = new std::string();
    static const char* argv[2] = {nullptr, nullptr};
    *path = modulePath;
    // Taken again after each assignment, because assigning to the string can move its buffer. The
    // second element stays null and ends the vector.
    argv[0] = path->c_str();
    return argv;
}

// "CONF" and "DICT"; the last manager's end forgets them, so every init asks.
void registerSubSystems() {
    for (auto [id, factory] : {std::pair{"CONF", &Boot::Configuration::factory},
                               std::pair{"DICT", &Dict::EntryMap::factory}}) {
        try {
            Boot::SubSystemManager::registerFactory(id, factory);
        } catch (Boot::Exception<1022>&) {
            // still registered from an earlier init
        }
    }
}

} // namespace

ASAtom getExtensionName() { return ASAtomFromString(c_ExtensionName); }

ASBool setHandshakeCallbacks(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    try {
        // A version other than the one built against means that the record's layout cannot be
        // relied on, so nothing is written to it.
        if (handshakeVersion != PIHandshakeVersion || !rec)
            return false;
        rec->extensionName = getExtensionName();
        rec->exportHFTs = ASCallbackCreateProto(&exportProviderHft);
        rec->importReplaceAndRegister = ASCallbackCreateProto(&importRouterAndRegister);
        rec->init = ASCallbackCreateProto(&PluginInit);
        rec->unload = ASCallbackCreateProto(&pluginUnload);
        return true;
    } catch (...) {
        return false;
    }
}

ASBool exportProviderHft() {
    try {
        exportSlaveHFT(c_ExtensionName, "Tessel", &BPProRegister, &HandleCommand);
    } catch (...) {
    }
    // Reports success even if the export failed, so the host still loads the plug-in; the menu
    // does not depend on the batch connection.
    return true;
}

ASBool importRouterAndRegister() {
    try {
        registerWithRouter();
    } catch (...) {
    }
    return true;
}

// The inner CFileSpec takes the module's full file name and getPath() cuts it down to the folder;
// the outer one makes that a spec that names can be appended to.
FileUtility::CFileSpec getPluginFolder(HMODULE module) {
    return FileUtility::CFileSpec(FileUtility::CFileSpec(FileUtility::getPlugInModulename(module)).getPath());
}

// The order matters. The folder and the log come first so that later failures can be logged, the
// sub-systems must exist before the language is set, and the language must be set before the menu
// title is looked up. An exception skips the remaining steps, is reported, and the plug-in still
// counts as loaded.
ASBool PluginInit() {
    try {
        // Looked up by file name, so the built module has to be called Tessel.api.
        HMODULE module = GetModuleHandleA("Tessel.api");
        FileUtility::CFileSpec data = getPluginFolder(module);
        data.append("Tessel");
        setConfigFolder(data.getFullName());
        // Has to come before the log is opened, since the log lies in this folder and opening a
        // file does not create directories.
        FileUtility::createFolder(data);
        FileUtility::CFileSpec log = data;
        log.append("Tessel.log");
        openLogFile(log.getFullName().c_str());
        const std::string modulePath = FileUtility::getPlugInModulename(module);
        CFrameState& s = frame();
        registerSubSystems();
        // A second init without an unload in between keeps the existing manager.
        if (!s.manager)
            s.manager = new Boot::SubSystemManager(1, argumentVector(modulePath));
        Boot::Configuration::setIniFileRequired(false);
        selectUiLanguage();
        addMenuItem("TESSELCMD", "VELT_Tessel", const_cast<char*>(""));
        startWxApp(module);
        registerJobIdleProc();
    } catch (...) {
        reportException("PluginInit");
    }
    return true;
}

ASBool pluginUnload() {
    try {
        CFrameState& s = frame();
        delete s.manager;
        s.manager = nullptr;
    } catch (...) {
    }
    return true;
}

// Maps the host's language code to the dictionary's number: "DEU" gives 3, "FRA" gives 2 and
// anything else, such as "ENU", gives 1.
void selectUiLanguage() {
    char code[4] = {};
    AVAppGetLanguage(code);
    code[3] = 0;
    std::int32_t language = 1;
    if (std::strcmp(code, "DEU") == 0)
        language = 3;
    else if (std::strcmp(code, "FRA") == 0)
        language = 2;
    Dict::EntryMap::get().setLanguage(language);
}

// Builds the item with its three callbacks and puts it into the "Extensions" menu. When that menu
// is missing, the item is just released and no command appears.
void addMenuItem(const std::string& key, const char* itemName, void* clientData) {
    const std::string title = Dict::getText("GLOBAL", key, "");
    AVMenuItem item = AVMenuItemNew(title.c_str(), itemName, 0, false, 0, 0, 0, gExtensionID);
    AVMenuItemSetExecuteProc(item, ASCallbackCreateProto(&AcroBatchCommand), clientData);
    AVMenuItemSetComputeMarkedProc(item, ASCallbackCreateProto(&isMenuItemMarked), clientData);
    AVMenuItemSetComputeEnabledProc(item, ASCallbackCreateProto(&isMenuItemEnabled), clientData);
    AVMenu menu = AVMenubarAcquireMenuByName(AVAppGetMenubar(), "Extensions");
    if (menu) {
        AVMenuAddMenuItem(menu, item, 9999);
        AVMenuRelease(menu);
    }
    // Gives up this function's own reference; the menu holds another one once the item has been
    // added.
    AVMenuItemRelease(item);
}

void AcroBatchCommand(void*) {
    try {
        CommandStore& store = CommandStore::instance();
        // Read again at each use, so sequence files added since the last time are included.
        store.loadHostCommands();
        CFrameState& s = frame();
        if (!s.guiRunning || !s.gui.runListDialog) {
            // Headless: the toolkit never started, so no dialog can be shown.
            const std::string text = Dict::getText("GLOBAL", "NO_DISPLAY", "");
            AVAlert(ALERT_NOTE, text.c_str(), "OK", nullptr, nullptr, true);
            return;
        }
        s.gui.runListDialog();
    } catch (...) {
        reportException("AcroBatchCommand: ");
    }
}

ASBool isMenuItemMarked(void*) { return false; }
ASBool isMenuItemEnabled(void*) { return true; }

void setGuiHooks(const CGuiHooks& hooks) { frame().gui = hooks; }
bool isGuiRunning() { return frame().guiRunning; }

// Does nothing once the toolkit runs. After a failed start the flag stays false, so a later call
// tries again, and AcroBatchCommand shows a note in place of the dialog.
void startWxApp(HMODULE module) {
    CFrameState& s = frame();
    if (s.guiRunning)
        return;
    if (!s.gui.start) {
        writeLogEntry("startWxApp: this module has no dialog layer", "");
        return;
    }
    s.guiRunning = s.gui.start(module);
    if (!s.guiRunning)
        writeLogEntry("startWxApp: no display, the toolkit cannot start; the dialogs are not available", "");
}

namespace Detail {
void resetFrameState() {
    CFrameState& s = frame();
    s.guiRunning = false;
}
} // namespace Detail

} // namespace Tessel
