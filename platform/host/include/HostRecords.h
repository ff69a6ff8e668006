#pragma once
// Records that cross the host boundary. Their byte layouts are those of the
// 32-bit host and are pinned below; a field that holds a procedure holds an
// ASCallback, a field that holds data holds a GMEM_FIXED handle.
#include "HostTypes.h"

static_assert(sizeof(HWND) == 4 && sizeof(HINSTANCE) == 4, "window handles are 32-bit ids");

// Host -> plug-in, handed to PlugInMain.
struct PIHostData {
    ASUns32 size;        // sizeof(PIHostData)
    HWND mainWindow;     // the host's main window
    HINSTANCE module;    // this plug-in's module
    ASUns32 flags;       // PIHostHeadless
};
enum : ASUns32 { PIHostHeadless = 1 };

// Filled by the plug-in's handshake procedure.
struct PIHandshakeRec {
    ASUns32 size;                        // sizeof(PIHandshakeRec)
    ASAtom extensionName;
    ASUns16 reserved;                    // 0
    ASCallback exportHFTs;               // ASBool (void)
    ASCallback importReplaceAndRegister; // ASBool (void)
    ASCallback init;                     // ASBool (void)
    ASCallback unload;                   // ASBool (void)
};

enum : ASUns32 { PIHandshakeVersion = 0x20000 };

typedef ASBool (*PIHandshakeProc)(ASUns32 handshakeVersion, PIHandshakeRec* rec);
typedef ASBool (*PISetupProc)(ExtensionID ext, HFT coreHFT, PIHandshakeProc* outHandshake);
typedef ASBool (*PIMainProc)(ASUns32 hostHandshakeVersion, ASUns32* pluginHandshakeVersion,
                             PISetupProc* outSetup, const PIHostData* hostData);

// Life-cycle callbacks and the procedure types the host calls.
typedef ASBool (*PILifeCycleProc)(void);
typedef void (*AVIdleProc)(void* clientData);
typedef HFT (*HFTServerProvideProc)(HFTServer server, ASVersion version, void* clientData);
typedef void (*HFTServerDestroyProc)(HFTServer server, void* clientData);

// Notification procedures, by notification number.
enum : ASInt32 {
    AVAppDidInitializeNSEL = 0,      // (void* data)
    AVAppFrontDocDidChangeNSEL = 2,  // (AVDoc newFront, void* data)
    AVDocDidOpenNSEL = 4,            // (AVDoc, ASInt32 error, void* data)
    AVDocWillCloseNSEL = 7,          // (AVDoc, void* data)
    AVDocDidSaveNSEL = 8,            // (AVDoc, ASInt32 error, void* data)
    PDDocDidSaveNSEL = 33,           // (PDDoc, ASInt32 error, void* data)
};
typedef void (*AVAppDidInitializeProc)(void* data);
typedef void (*AVAppFrontDocDidChangeProc)(AVDoc newFront, void* data);
typedef void (*AVDocDidOpenProc)(AVDoc doc, ASInt32 error, void* data);
typedef void (*AVDocWillCloseProc)(AVDoc doc, void* data);
typedef void (*AVDocDidSaveProc)(AVDoc doc, ASInt32 error, void* data);
typedef void (*PDDocDidSaveProc)(PDDoc doc, ASInt32 error, void* data);

// Alert icons.
enum : ASInt32 { ALERT_ERROR = 0, ALERT_WARNING = 1, ALERT_NOTE = 2, ALERT_QUESTION = 3, ALERT_NONE = 4 };

// Parameters of the parameterised open-view entries.
struct AVDocOpenParamsRec {
    ASUns32 size; // 16
    ASBool useVisible;
    ASBool visible;
    ASUns32 reserved;
};

// Progress monitor: each field an ASCallback, 0 = absent.
struct ASProgressMonitorRec {
    ASUns32 size; // 32
    ASCallback beginOperation;
    ASCallback endOperation;
    ASCallback setDuration;
    ASCallback setCurrValue;
    ASCallback getDuration;
    ASCallback getCurrValue;
    ASCallback setText;
};

// Full save record.
struct PDDocSaveParamsRec {
    ASUns32 size; // 76
    ASUns32 saveFlags;
    ASPathName newPath;
    ASFileSys fileSys;
    ASUns32 mon;           // GMEM_FIXED handle of an ASProgressMonitorRec, or 0
    ASUns32 monClientData; // GMEM_FIXED handle, or 0
    ASUns8 reserved1[24];
    ASInt16 major;
    ASInt16 minor;
    ASUns8 reserved2[16];
    ASUns32 saveFlags2;
    ASUns32 reserved3;
};

// Short save record (writes a copy).
struct PDDocSaveShortRec {
    ASUns32 size; // 32
    ASPathName newPath;
    ASFileSys fileSys;
    ASUns32 mon;
    ASUns32 monClientData;
    ASUns32 reserved1[2];
    ASInt16 value28;
    ASInt16 reserved2;
};

// Print record, read by offset.
struct AVDocPrintParamsRec {
    ASUns32 size; // 92
    ASUns32 interactive;
    ASInt32 firstPage;
    ASInt32 lastPage;
    ASInt32 copies;
    ASInt16 field20;
    ASInt16 field22;
    ASUns8 reserved1[32];
    ASInt16 field56;
    ASUns8 reserved2[6];
    ASInt16 field64;
    ASUns8 reserved3[2];
    ASInt32 field68;
    ASUns8 reserved4[8];
    ASInt16 field80;
    ASUns8 reserved5[6];
    ASInt32 field88;
};

// Parameters of the Cos document writer.
struct CosDocSaveParamsRec {
    ASUns32 size;   // 28
    ASUns32 header; // GMEM_FIXED handle of a NUL-terminated header text, 0 = "%PDF-1.7"
    ASUns32 reserved[5];
};

static_assert(sizeof(PIHostData) == 16);
static_assert(sizeof(PIHandshakeRec) == 24 && offsetof(PIHandshakeRec, exportHFTs) == 8 &&
              offsetof(PIHandshakeRec, unload) == 20);
static_assert(sizeof(AVDocOpenParamsRec) == 16);
static_assert(sizeof(ASProgressMonitorRec) == 32 && offsetof(ASProgressMonitorRec, setText) == 28);
static_assert(sizeof(PDDocSaveParamsRec) == 76 && offsetof(PDDocSaveParamsRec, major) == 48 &&
              offsetof(PDDocSaveParamsRec, minor) == 50 && offsetof(PDDocSaveParamsRec, saveFlags2) == 68);
static_assert(sizeof(PDDocSaveShortRec) == 32 && offsetof(PDDocSaveShortRec, value28) == 28);
static_assert(sizeof(AVDocPrintParamsRec) == 92 && offsetof(AVDocPrintParamsRec, field22) == 22 &&
              offsetof(AVDocPrintParamsRec, field56) == 56 && offsetof(AVDocPrintParamsRec, field64) == 64 &&
              offsetof(AVDocPrintParamsRec, field68) == 68 && offsetof(AVDocPrintParamsRec, field80) == 80 &&
              offsetof(AVDocPrintParamsRec, field88) == 88);
static_assert(sizeof(CosDocSaveParamsRec) == 28);
