// The module's entry side: the tables the glue imports and the handshake.
#include "CommandStore.h"
#include "TslFrame.h"
#include "TslLog.h"
#include "TslSlave.h"
#include "TslGui.h"

// Every table at its version; the glue refuses the load when one is missing.
const PIImportRec gPIImports[] = {
    PI_IMPORT(AcroSupport, 0x50000),
    PI_IMPORT(Cos, 0x50000),
    PI_IMPORT(PDModel, 0x50000),
    PI_IMPORT(PDFEditWrite, 0x50000),
    PI_IMPORT(PDFEditRead, 0x50000),
    PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDSWrite, 0x50000),
    PI_IMPORT(PDSRead, 0x50000),
    PI_IMPORT(Win, 0x50000),
    PI_IMPORT(ASExtra, 0x50000),
    PI_IMPORT(AcroViewSweetPea, 0x50000),
    PI_IMPORT(PDMetadata, 0x50000),
    PI_IMPORT(PDSysFont, 0x40000),
    PI_IMPORT(PagePDEContent, 0x40000),
    PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // A new load: the data of an earlier host in this process is gone.
    Tessel::Detail::resetFrameState();
    Tessel::Detail::resetSlaveState();
    Tessel::Detail::resetLog();
    Tessel::CommandStore::instance().reset();
    Tessel::installGui();
    return Tessel::setHandshakeCallbacks(handshakeVersion, rec);
}
