#pragma once
// The host binding of a ZNT plug-in: the handshake and the four life-cycle
// callbacks, application events fed by host idle calls, notifications and
// replaced entries, the plug-in's menus, the list of open documents and the
// host commands of DoCommand.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PIHeaders.h"
#include "ZNTApplication.h"

class ZNTDocument;

// Host commands of DoCommand.
enum : int32_t {
    ZNTCmdOpenFile = 0,   // argument: the ZNTFileSpec of a PDF file
    ZNTCmdNone = 1,
    ZNTCmdHasActiveDoc = 3,
    ZNTCmdQuit = 4,
    ZNTCmdSaveAndClose = 5,
    ZNTCmdNeedsSave = 8,  // argument: bool* receiving the needs-save flag
    ZNTCmdCloseNoSave = 9,
    ZNTCmdAnyDocMarked = 10, // argument: bool* receiving whether a view is marked
};

// Document event codes (the client data of the host hooks).
enum : int32_t {
    ZNTDocCodeOpened = 1,
    ZNTDocCodeWillClose = 2,
    ZNTDocCodeHostOperation = 3,
    ZNTDocCodeFrontChanged = 4,
    ZNTDocCodeSaved = 5,
};

class ZNTAcrobat3App : public ZNTApplication {
public:
    ZNTAcrobat3App();
    ~ZNTAcrobat3App() override;

    int32_t NewMenu(int32_t position, const std::string& title, int32_t unused) override;
    void InstallEventHook(int32_t event) override;
    bool UpdateMenuTitles() override;
    bool DoCommand(int32_t command, void* argument = nullptr) override;

    // Installs every pending menu command; called once, at init.
    bool BuildMenus();
    // Keeps the document list in step with the host (first: a view, or the
    // PDDoc for a save).
    void ManageAcrobatEvent(ASUns32 first, int32_t code);

    // Plug-in menus: id -> host name.
    std::map<int32_t, std::string> mPluginMenus;

private:
    // The host name of the menu a position names; empty when none.
    std::string MenuNameForPosition(int32_t position) const;
    // The host menu of a menu position, acquired; null when the host has
    // none, or the position names none (reported as an internal error).
    AVMenu AcquireMenuForPosition(AVMenubar bar, int32_t position) const;
    void ReadNameAndFile(ZNTDocument& document, AVDoc view);
    bool OpenFile(const ZNTFileSpec* spec);
    bool SaveAndClose();
    bool CloseNoSave();

    // Plug-in menu ids count up from here (the first is 35).
    int32_t mMenuCounter = 34;
};

// The binding's pointer to the one application.
extern ZNTAcrobat3App* gZNTAcrobat3App;

// The tables a ZNT plug-in module imports, for its gPIImports ahead of
// PI_IMPORT_END. The glue takes the highest version a host serves at or
// above these.
#define ZNT_PLUGIN_IMPORTS                                                                                   \
    PI_IMPORT(AcroSupport, 0x40000), PI_IMPORT(Core, 0x40000), PI_IMPORT(Cos, 0x40000),                    \
        PI_IMPORT(PDModel, 0x40000), PI_IMPORT(AcroView, 0x40000), PI_IMPORT(Win, 0x40000)

// The host's handshake callback, which the plug-in's PIHandshake runs.
ASBool ZNTPluginHandshake(ASUns32 handshakeVersion, PIHandshakeRec* record);

// The window title of a view.
std::string GetDocumentTitle(AVDoc view);

// What each ZNT plug-in defines: its set-up hook (called once inside the
// handshake; false refuses the load) and the parents of its dialogs.
typedef bool (*ZNTSetupHook)();
extern const ZNTSetupHook gZNTSetupHook;
HWND GetDialogParentWindow();
HWND GetModalParentWindow();
