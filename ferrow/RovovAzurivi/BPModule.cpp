// Ferrow.api's entry side: the tables the glue imports, the handshake, the
// framework's set-up hook and the parents of the framework's dialogs.
#include "BPApplication.h"
#include "BPRouter.h"
#include "ZNTAcrobat3App.h"

// The glue takes the highest version a host serves at or above these.
const PIImportRec gPIImports[] = {
    {"AcroSupport", &gAcroSupportHFT, 0x40000, &gAcroSupportHFTVersion, true},
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"Cos", &gCosHFT, 0x40000, &gCosHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x40000, &gPDModelHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x40000, &gAcroViewHFTVersion, true},
    {"Win", &gWinHFT, 0x40000, &gWinHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
};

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
