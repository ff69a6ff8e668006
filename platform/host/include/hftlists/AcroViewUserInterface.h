// AcroViewUserInterface: the optimizer run
HFT_TABLE(AcroViewUserInterface, "AcroViewUserInterface", gAcroViewUserInterfaceHFT)
HFT_ENTRY(748, AVUIRunOptimizer, ASInt32, (PDDoc doc, void* record164, ASCallback progress, void* clientData, ASInt32 mode, ASBool flag))
HFT_ENTRY(754, AVUIRunOptimizerEx, ASInt32, (PDDoc doc, void* record164, ASCallback progress, void* clientData, ASInt32 mode, ASBool flag, ASInt32 reserved1, ASInt32 reserved2))
HFT_TABLE_END
