// The host binding a ZNT target needs: no host window, so dialogs and
// message boxes have no parent (the stand-in's UI driver answers them), and
// no plug-in set-up, since no host loads the target.
#include "ZNTAcrobat3App.h"

#include <windows.h>

const ZNTSetupHook gZNTSetupHook = nullptr;
HWND GetDialogParentWindow() { return nullptr; }
HWND GetModalParentWindow() { return nullptr; }
