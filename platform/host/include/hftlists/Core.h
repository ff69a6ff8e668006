// Core
HFT_TABLE(Core, "Core", gCoreHFT)
HFT_ENTRY(1, ASRaise, void, (ASErrorCode code))
HFT_ENTRY(2, ASPushExceptionFrame, void, (void* frame, void* reserved))
HFT_ENTRY(3, ASPopExceptionFrame, void, ())
HFT_ENTRY(4, ASGetExceptionErrorCode, ASErrorCode, ())
HFT_ENTRY(5, ASAtomFromString, ASAtom, (const char* text))
HFT_ENTRY(6, ASAtomExistsForString, ASBool, (const char* text))
HFT_ENTRY(7, ASAtomGetString, const char*, (ASAtom atom))
HFT_ENTRY(8, ASCallbackCreate, ASCallback, (ExtensionID owner, void* proc))
HFT_ENTRY(9, ASCallbackDestroy, void, (ASCallback callback))
HFT_ENTRY(10, ASExtensionMgrGetHFT, HFT, (ASAtom name, ASVersion version))
HFT_TABLE_END
