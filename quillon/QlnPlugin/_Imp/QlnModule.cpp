// The module's entry side: what the host glue imports and the handshake it calls.
#include "QlnPlugin/QlnPlugin.h"

// The tables Quillon imports; the glue refuses the load when a required one is missing.
const PIImportRec gPIImports[] = {
    {"AcroSupport", &gAcroSupportHFT, 0x60000, &gAcroSupportHFTVersion, true},
    {"Core", &gCoreHFT, 0x50000, &gCoreHFTVersion, true},
    {"Cos", &gCosHFT, 0x60000, &gCosHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x60000, &gPDModelHFTVersion, true},
    {"PDFEditWrite", &gPDFEditWriteHFT, 0x60000, &gPDFEditWriteHFTVersion, false},
    {"PDFEditRead", &gPDFEditReadHFT, 0x60000, &gPDFEditReadHFTVersion, false},
    {"PDSysFont", &gPDSysFontHFT, 0x40000, &gPDSysFontHFTVersion, false},
    {"PagePDEContent", &gPagePDEContentHFT, 0x60000, &gPagePDEContentHFTVersion, false},
    {"AcroView", &gAcroViewHFT, 0x60000, &gAcroViewHFTVersion, true},
    {"PDSWrite", &gPDSWriteHFT, 0x60000, &gPDSWriteHFTVersion, false},
    {"PDSRead", &gPDSReadHFT, 0x60000, &gPDSReadHFTVersion, false},
    {"Win", &gWinHFT, 0x50000, &gWinHFTVersion, false},
    {"ASExtra", &gASExtraHFT, 0x60000, &gASExtraHFTVersion, true},
    {"AcroViewSweetPea", &gAcroViewSweetPeaHFT, 0x50000, &gAcroViewSweetPeaHFTVersion, false},
    {"AcroColorHFT", &gAcroColorHFT, 0x80000, &gAcroColorHFTVersion, false},
    {nullptr, nullptr, 0, nullptr, false},
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    return QlnPlugin::PluginHandshake(handshakeVersion, rec);
}

