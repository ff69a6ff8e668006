#pragma once
// The host's tables: X(Id, "Name", plug-in side variable). The entries of a
// table are in hftlists/<Id>.h; the tables marked unused have no entries and
// are served with 64 slots that raise "not available".
#define HOST_TABLES(X)                                            \
    X(Core, "Core", gCoreHFT)                                     \
    X(AcroSupport, "AcroSupport", gAcroSupportHFT)                \
    X(ASExtra, "ASExtra", gASExtraHFT)                            \
    X(AcroView, "AcroView", gAcroViewHFT)                         \
    X(AcroViewUserInterface, "AcroViewUserInterface", gAcroViewUserInterfaceHFT) \
    X(AcroColor, "AcroColorHFT", gAcroColorHFT)                   \
    X(ES, "ESHFT", gESHFT)                                        \
    X(PDModel, "PDModel", gPDModelHFT)                            \
    X(Cos, "Cos", gCosHFT)                                        \
    X(Forms, "Forms", gFormsHFT)                                  \
    X(Win, "Win", gWinHFT)                                        \
    HOST_UNUSED_TABLES(X)

#define HOST_UNUSED_TABLES(X)                                     \
    X(PDFEditRead, "PDFEditRead", gPDFEditReadHFT)                \
    X(PDFEditWrite, "PDFEditWrite", gPDFEditWriteHFT)             \
    X(PDSRead, "PDSRead", gPDSReadHFT)                            \
    X(PDSWrite, "PDSWrite", gPDSWriteHFT)                         \
    X(PDSysFont, "PDSysFont", gPDSysFontHFT)                      \
    X(PagePDEContent, "PagePDEContent", gPagePDEContentHFT)       \
    X(PDMetadata, "PDMetadata", gPDMetadataHFT)                   \
    X(AcroViewSweetPea, "AcroViewSweetPea", gAcroViewSweetPeaHFT)

enum { HostUnusedTableSlots = 64 };
