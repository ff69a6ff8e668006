// The entry side of the framework's test plug-ins: the tables they import,
// the handshake through the framework and the host window as the parent of
// their dialogs. Each module brings its own set-up hook.
#include "PIHeaders.h"
#include "ZNTAcrobat3App.h"

HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

const PIImportRec gPIImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(Cos, 0x50000),
    PI_IMPORT(PDModel, 0x50000), PI_IMPORT(AcroView, 0x50000),    PI_IMPORT(Win, 0x50000),
    PI_IMPORT(ASExtra, 0x50000), PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* record) {
    return ZNTPluginHandshake(handshakeVersion, record);
}
