// The module's entry side: what the host glue imports and the handshake it calls.
#include "QlnPlugin/QlnPlugin.h"

// The tables Quillon imports; the glue refuses the load when a required one is missing.
const PIImportRec gPIImports[] = {
    PI_IMPORT(AcroSupport, 0x60000),
    PI_IMPORT(Core, 0x50000),
    PI_IMPORT(Cos, 0x60000),
    PI_IMPORT(PDModel, 0x60000),
    PI_IMPORT_OPTIONAL(PDFEditWrite, 0x60000),
    PI_IMPORT_OPTIONAL(PDFEditRead, 0x60000),
    PI_IMPORT_OPTIONAL(PDSysFont, 0x40000),
    PI_IMPORT_OPTIONAL(PagePDEContent, 0x60000),
    PI_IMPORT(AcroView, 0x60000),
    PI_IMPORT_OPTIONAL(PDSWrite, 0x60000),
    PI_IMPORT_OPTIONAL(PDSRead, 0x60000),
    PI_IMPORT_OPTIONAL(Win, 0x50000),
    PI_IMPORT(ASExtra, 0x60000),
    PI_IMPORT_OPTIONAL(AcroViewSweetPea, 0x50000),
    PI_IMPORT_OPTIONAL(AcroColor, 0x80000),
    PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    return QlnPlugin::PluginHandshake(handshakeVersion, rec);
}

