#pragma once
// The few things the host needs of the Windows stand-in: module loading with
// an HINSTANCE and the main window.
#include "HostTypes.h"

#include <string>

namespace host {

struct ModuleHandle {
    HINSTANCE instance{};
};

// Loads a module (RTLD_NOW | RTLD_LOCAL) so that it has an HINSTANCE and its
// resources can be read; error says why not.
bool loadModule(const std::string& linuxPath, ModuleHandle& out, std::string& error);
void* moduleSymbol(const ModuleHandle& m, const char* name);
void unloadModule(ModuleHandle& m);

// Between idle rounds: dispatches the Windows stand-in's queued messages (a
// dialog's through IsDialogMessage) and serves one scripted modeless action.
void pumpWindowMessages();

// The host's main window (class "HostStandInFrame"), hidden when headless.
HWND createMainWindow(bool headless);
void destroyMainWindow(HWND w);

} // namespace host
