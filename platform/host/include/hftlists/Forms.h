// Forms
HFT_TABLE(Forms, "Forms", gFormsHFT)
HFT_ENTRY(17, FormsExportFieldsFDF, CosDoc, (PDDoc doc, CosObj fields, ASInt32 a, ASInt32 b, void* reserved1, void* reserved2, ASPathName outPath))
HFT_ENTRY(18, FormsExportFieldsHTML, void, (PDDoc doc, CosObj fields, ASInt32 a, ASInt32 b, ASFile file))
HFT_TABLE_END
