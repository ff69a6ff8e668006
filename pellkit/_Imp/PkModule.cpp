// The module's entry side: the tables the glue imports and the handshake.
#include "PkSlave.h"
#include "PkTools.h"
#include "ZNTAcrobat3App.h"

// "Forms" is imported at event 12, by the host's version.
const PIImportRec gPIImports[] = {ZNT_PLUGIN_IMPORTS, PI_IMPORT_END};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // A new load: nothing of an earlier host in this process is kept.
    Pellkit::Detail::resetSlaveState();
    Pellkit::setTempFolder(ZNTFileSpec());
    return ZNTPluginHandshake(handshakeVersion, rec);
}
