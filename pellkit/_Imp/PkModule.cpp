// The module's entry side: the tables the glue imports and the handshake.
#include "PkSlave.h"
#include "PkTools.h"
#include "ZNTAcrobat3App.h"

// "Forms" is imported at event 12, by the host's version. The glue takes the
// highest version a host serves at or above these.
const PIImportRec gPIImports[] = {
    PI_IMPORT(AcroSupport, 0x40000),
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(Cos, 0x40000),
    PI_IMPORT(PDModel, 0x40000),
    PI_IMPORT(AcroView, 0x40000),
    PI_IMPORT(Win, 0x40000),
    PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // A new load: nothing of an earlier host in this process is kept.
    Pellkit::Detail::resetSlaveState();
    Pellkit::setTempFolder(ZNTFileSpec());
    return ZNTPluginHandshake(handshakeVersion, rec);
}
