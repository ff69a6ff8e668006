// The module's entry side: the tables the glue imports and the handshake.
#include "CommandStore.h"
#include "TslFrame.h"
#include "TslLog.h"
#include "TslSlave.h"
#include "TslGui.h"

// Every table at its version; the glue refuses the load when one is missing.
const PIImportRec gPIImports[] = {
    {"AcroSupport", &gAcroSupportHFT, 0x50000, &gAcroSupportHFTVersion, true},
    {"Cos", &gCosHFT, 0x50000, &gCosHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x50000, &gPDModelHFTVersion, true},
    {"PDFEditWrite", &gPDFEditWriteHFT, 0x50000, &gPDFEditWriteHFTVersion, true},
    {"PDFEditRead", &gPDFEditReadHFT, 0x50000, &gPDFEditReadHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x50000, &gAcroViewHFTVersion, true},
    {"PDSWrite", &gPDSWriteHFT, 0x50000, &gPDSWriteHFTVersion, true},
    {"PDSRead", &gPDSReadHFT, 0x50000, &gPDSReadHFTVersion, true},
    {"Win", &gWinHFT, 0x50000, &gWinHFTVersion, true},
    {"ASExtra", &gASExtraHFT, 0x50000, &gASExtraHFTVersion, true},
    {"AcroViewSweetPea", &gAcroViewSweetPeaHFT, 0x50000, &gAcroViewSweetPeaHFTVersion, true},
    {"PDMetadata", &gPDMetadataHFT, 0x50000, &gPDMetadataHFTVersion, true},
    {"PDSysFont", &gPDSysFontHFT, 0x40000, &gPDSysFontHFTVersion, true},
    {"PagePDEContent", &gPagePDEContentHFT, 0x40000, &gPagePDEContentHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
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
