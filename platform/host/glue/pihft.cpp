// The plug-in side's imported tables and the values the host hands over.
#include "PIMain.h"

#include <vector>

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
    // Every answer is asked for through the Core table the host gave, and the
    // tables are set only afterwards: a missing Core must not null the table
    // the next import calls through.
    struct Found {
        const PIImportRec* row;
        HFT table;
    };
    std::vector<Found> found;
    ASBool complete = true;
    for (const PIImportRec* r = imports; r && r->name; ++r) {
        HFT t = ASExtensionMgrGetHFT(ASAtomFromString(r->name), r->minVersion);
        found.push_back({r, t});
        if (!t && r->required)
            complete = false;
    }
    for (const Found& f : found)
        if (f.row->table)
            *f.row->table = f.table;
    // Served versions are read once AcroSupport is there to answer them.
    for (const Found& f : found) {
        if (!f.row->served)
            continue;
        *f.row->served = (f.table && gAcroSupportHFT) ? HFTGetVersion(f.table) : 0;
    }
    return complete;
}
