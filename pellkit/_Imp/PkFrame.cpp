#include "PkFrame.h"

#include "PkSlave.h"
#include "PkTools.h"
#include "ZNTAcrobat3App.h"
#include "ZNTPrefs.h"

namespace Pellkit {

bool initBatchTools() {
    ZNTPrefs prefs;
    prefs.SetAppName("Pellkit");
    prefs.mProductName = "Pellkit";
    prefs.mLanguageLibraryFolder = "Ferrow Pellkit";
    prefs.mLanguageLibraryName = "Pellkit";
    prefs.SetCurrent();

    // Made now; each tool tests it before use.
    ZNTFileSpec temp = ZNTPrefs::GetModuleFolder();
    temp.EnterParentFolder();
    temp.AppendSubPath("Ferrow Pellkit");
    temp.AppendSubPath("temp");
    setTempFolder(temp);
    ZNTFileSpec create;
    create.FSEnterSubFolder(temp.GetPath(), ZNTFileSpec::SubCreateRecursive);

    gZNTApplication->RegisterEventHandler(11, &exportSlaveHFT, nullptr);
    gZNTApplication->RegisterEventHandler(12, &registerWithRouter, nullptr);
    return registerJobIdleProc();
}

} // namespace Pellkit

// The framework's set-up hook and the parents of its dialogs (Pellkit shows none of its own).
const ZNTSetupHook gZNTSetupHook = &Pellkit::initBatchTools;
HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }
