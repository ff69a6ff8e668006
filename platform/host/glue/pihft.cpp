// The plug-in side's imported tables and the values the host hands over.
#include "PIMain.h"

#define HFT_TABLE(id, name, var) HFT var = nullptr; ASVersion var##Version = 0;
#define HFT_UNUSED_TABLE(id, name, var) HFT_TABLE(id, name, var)
#include "HostTables.h"
ExtensionID gExtensionID = 0;
HINSTANCE gHINSTANCE{};
HWND gHWND{};

void PISetHostValues(ExtensionID ext, HFT core, HINSTANCE module, HWND mainWindow) {
    gExtensionID = ext;
    gCoreHFT = core;
    gHINSTANCE = module;
    gHWND = mainWindow;
}

ASBool PIImportTables(const PIImportRec* imports) {
    if (!gCoreHFT)
        return false;
    ASBool complete = true;
    for (const PIImportRec* r = imports; r && r->name; ++r) {
        HFT t = ASExtensionMgrGetHFT(ASAtomFromString(r->name), r->minVersion);
        if (r->table)
            *r->table = t;
        if (!t && r->required)
            complete = false;
    }
    // Served versions are read once AcroSupport is there to answer them.
    for (const PIImportRec* r = imports; r && r->name; ++r) {
        if (!r->served)
            continue;
        HFT t = r->table ? *r->table : nullptr;
        *r->served = (t && gAcroSupportHFT) ? HFTGetVersion(t) : 0;
    }
    return complete;
}
