// Tables a plug-in may import but nothing here serves yet: each is served
// with HostUnusedTableSlots slots that raise "not available".
HFT_UNUSED_TABLE(PDFEditRead, "PDFEditRead", gPDFEditReadHFT)
HFT_UNUSED_TABLE(PDFEditWrite, "PDFEditWrite", gPDFEditWriteHFT)
HFT_UNUSED_TABLE(PDSRead, "PDSRead", gPDSReadHFT)
HFT_UNUSED_TABLE(PDSWrite, "PDSWrite", gPDSWriteHFT)
HFT_UNUSED_TABLE(PDSysFont, "PDSysFont", gPDSysFontHFT)
HFT_UNUSED_TABLE(PagePDEContent, "PagePDEContent", gPagePDEContentHFT)
HFT_UNUSED_TABLE(PDMetadata, "PDMetadata", gPDMetadataHFT)
HFT_UNUSED_TABLE(AcroViewSweetPea, "AcroViewSweetPea", gAcroViewSweetPeaHFT)
