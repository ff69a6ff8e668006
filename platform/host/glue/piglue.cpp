// PlugInMain and the set-up procedure of every plug-in.
#include "PIMain.h"

namespace {

// PlugInMain fills this pair and setup reads it: the set-up procedure gets no host data of its
// own, so PlugInMain has to run first.
HINSTANCE keptModule{};
HWND keptMainWindow{};

ASBool setup(ExtensionID ext, HFT coreHFT, PIHandshakeProc* outHandshake) {
    if (!coreHFT || !outHandshake)
        return false;
    // Has to come before PIImportTables, which answers false while the Core table is null.
    PISetHostValues(ext, coreHFT, keptModule, keptMainWindow);
    // No host error may leave the glue: a raise here refuses the load.
    try {
        if (!PIImportTables(gPIImports))
            return false;
    } catch (const HostError&) {
        return false;
    }
    *outHandshake = &PIHandshake;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ASBool PlugInMain(ASUns32 hostHandshakeVersion,
                                                                     ASUns32* pluginHandshakeVersion,
                                                                     PISetupProc* outSetup,
                                                                     const PIHostData* hostData) {
    (void)hostHandshakeVersion;
    // A block shorter than this build's PIHostData is refused before module and mainWindow are
    // read from it; a longer one passes. Nothing is written to the outputs on refusal.
    if (!pluginHandshakeVersion || !outSetup || !hostData || hostData->size < sizeof(PIHostData))
        return false;
    keptModule = hostData->module;
    keptMainWindow = hostData->mainWindow;
    *pluginHandshakeVersion = PIHandshakeVersion;
    *outSetup = &setup;
    return true;
}
