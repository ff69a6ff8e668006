#pragma once
// For every entry of every host table: NameSELPROTO, the function pointer
// type, and NameSEL, its selector. Shared by the host and the plug-ins.
#include "HostRecords.h"
#include "HostErrors.h"
#include "HostTables.h"

#define HFT_ENTRY(sel, name, ret, params) \
    typedef ret(*name##SELPROTO) params;  \
    enum : ASUns32 { name##SEL = sel };
#define HFT_ALIAS(sel, name)
#include "hftlists/Core.h"
#include "hftlists/AcroSupport.h"
#include "hftlists/ASExtra.h"
#include "hftlists/AcroView.h"
#include "hftlists/AcroViewUserInterface.h"
#include "hftlists/AcroColor.h"
#include "hftlists/ES.h"
#include "hftlists/PDModel.h"
#include "hftlists/Cos.h"
#include "hftlists/Forms.h"
#include "hftlists/Win.h"
#undef HFT_ENTRY
#undef HFT_ALIAS

// HFTReplaceEntry[Ex] flags
enum : ASUns32 { HFTEntryReplaceable = 1 };
