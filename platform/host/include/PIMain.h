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

extern const PIImportRec gPIImports[];
ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec);

// Imports a list like gPIImports (also what test extensions use); false when
// a required one is missing.
ASBool PIImportTables(const PIImportRec* imports);
// Keeps the values the host gives a plug-in (also for test extensions).
void PISetHostValues(ExtensionID ext, HFT core, HINSTANCE module, HWND mainWindow);
