#pragma once
// The plug-in glue (library "piglue"): it defines PlugInMain and the set-up
// procedure. A plug-in that links it defines the two things below; the glue
// keeps the module and main-window handles and the extension id, imports
// gPIImports in order at their minimum versions (a missing required one
// refuses the load), records the served versions, and hands the host
// PIHandshake as the handshake procedure.
#include "PICalls.h"

struct PIImportRec {
    const char* name;      // table name; nullptr ends the list
    HFT* table;            // where the imported table is kept
    ASVersion minVersion;
    ASVersion* served;     // the version the host serves (may be nullptr)
    ASBool required;       // a missing required table refuses the load
};

// Rows for the host's tables, named by their ids (an unknown id does not
// compile); the served version is recorded. Plug-in tables are written out.
//     const PIImportRec gPIImports[] = {PI_IMPORT(Core, 0x40000), PI_IMPORT_OPTIONAL(Win, 0x50000), PI_IMPORT_END};
#define PI_IMPORT(id, minVersion) \
    PIImportRec{::hftlist_##id::piTableName, ::hftlist_##id::piTable, (minVersion), ::hftlist_##id::piServed, true}
#define PI_IMPORT_OPTIONAL(id, minVersion) \
    PIImportRec{::hftlist_##id::piTableName, ::hftlist_##id::piTable, (minVersion), ::hftlist_##id::piServed, false}
#define PI_IMPORT_END PIImportRec{nullptr, nullptr, 0, nullptr, false}

extern const PIImportRec gPIImports[];
ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec);

// Imports a list like gPIImports (also what test extensions use); false when
// a required one is missing.
ASBool PIImportTables(const PIImportRec* imports);
// Keeps the values the host gives a plug-in (also for test extensions).
void PISetHostValues(ExtensionID ext, HFT core, HINSTANCE module, HWND mainWindow);
