// For the engine's test programs without a host: the engine's dialogs have
// no host window to open on, so the framework falls back to the active one.
#include <windows.h>

HWND GetDialogParentWindow() { return nullptr; }
HWND GetModalParentWindow() { return nullptr; }
