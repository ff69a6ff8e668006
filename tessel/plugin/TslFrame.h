#pragma once
// The frame through which the host loads Tessel: the handshake and its four
// callbacks, the data folder, log, sub-systems and interface language, the
// menu item that opens the command list dialog, and the toolkit start.
#include "PIHeaders.h"

#include "FileUtility/FileSpec.h"

#include <string>

namespace Tessel {

ASBool setHandshakeCallbacks(ASUns32 handshakeVersion, PIHandshakeRec* rec);
ASAtom getExtensionName();
ASBool exportProviderHft();
ASBool importRouterAndRegister();
ASBool PluginInit();
ASBool pluginUnload();
void AcroBatchCommand(void* clientData);
ASBool isMenuItemMarked(void* clientData);
ASBool isMenuItemEnabled(void* clientData);

void selectUiLanguage();
void addMenuItem(const std::string& key, const char* itemName, void* clientData);
FileUtility::CFileSpec getPluginFolder(HMODULE module);

// The dialog layer, when the module has one (the toolkit needs a display).
struct CGuiHooks {
    // Starts or finds the toolkit; false when it cannot run here.
    bool (*start)(HMODULE module) = nullptr;
    // Runs the command list dialog modally.
    void (*runListDialog)() = nullptr;
};
void setGuiHooks(const CGuiHooks& hooks);
bool isGuiRunning();
void startWxApp(HMODULE module);

namespace Detail {
// A new load of the module (tests load it into several hosts).
void resetFrameState();
} // namespace Detail

} // namespace Tessel
