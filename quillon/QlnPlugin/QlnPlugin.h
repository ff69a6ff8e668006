#pragma once
// The frame through which the host loads Quillon: the handshake, the four
// life-cycle callbacks, the host-version gate and the set-up sequence.
#include "PIHeaders.h"

namespace QlnPlugin {

ASBool PluginHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec);
ASBool PluginExportHFTs();
ASBool PluginImportReplaceAndRegister();
ASBool PluginInit();
ASBool PluginUnload();

// Hosts 8.1 and newer.
bool isHostVersionSupported();
bool importESHFT();
bool initPluginEnvironment();
// Hosts the GUI toolkit; the module instance means nothing to it here.
void createWxApplication(HINSTANCE module);

// The script engine's table, when the host has one.
HFT getESHFT();

} // namespace QlnPlugin
