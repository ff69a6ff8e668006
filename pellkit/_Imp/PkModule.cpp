// The module's entry side: the tables the glue imports and the handshake.
#include "PkSlave.h"
#include "PkTools.h"
#include "ZNTAcrobat3App.h"

// "Forms" is imported at event 12, by the host's version. The glue takes the
// highest version a host serves at or above these.
const PIImportRec gPIImports[] = {
    {"AcroSupport", &gAcroSupportHFT, 0x40000, &gAcroSupportHFTVersion, true},
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"Cos", &gCosHFT, 0x40000, &gCosHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x40000, &gPDModelHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x40000, &gAcroViewHFTVersion, true},
    {"Win", &gWinHFT, 0x40000, &gWinHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // A new load: nothing of an earlier host in this process is kept.
    Pellkit::Detail::resetSlaveState();
    Pellkit::setTempFolder(ZNTFileSpec());
    return ZNTPluginHandshake(handshakeVersion, rec);
}
