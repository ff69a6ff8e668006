// Ferrow.api's entry side: the tables the glue imports, the handshake, the
// framework's set-up hook and the parents of the framework's dialogs.
#include "BPApplication.h"
#include "BPRouter.h"
#include "ZNTAcrobat3App.h"

const PIImportRec gPIImports[] = {ZNT_PLUGIN_IMPORTS, PI_IMPORT_END};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // A new load: nothing of an earlier host in this process is kept.
    BPDetail::ResetRouterAndMaster();
    return ZNTPluginHandshake(handshakeVersion, rec);
}

const ZNTSetupHook gZNTSetupHook = &BPInitApplication;

HWND GetDialogParentWindow() {
    DURING
        E_RETURN(WinAppGetModalParent(AVDoc{}));
    HANDLER
    END_HANDLER
    return HWND{};
}

HWND GetModalParentWindow() {
    ASInt16 major = 0, minor = 0;
    DURING
        AVAppGetVersion(&major, &minor);
        if (major >= 8)
            E_RETURN(WinAppGetCurrentModalParent());
    HANDLER
        return HWND{};
    END_HANDLER
    return gHWND;
}
