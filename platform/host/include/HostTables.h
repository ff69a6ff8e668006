// Every host table, each named once by its own list. No include guard: a
// user defines the macros it needs, includes this header, and gets one
// expansion per table and entry, in this order (the unused tables last):
//     HFT_TABLE(Id, "Name", gNameHFT)          opens a table's list
//     HFT_ENTRY(selector, Name, Result, (parameters))
//     HFT_ALIAS(selector, Name)                a second selector of an entry
//     HFT_TABLE_END                            closes it
//     HFT_UNUSED_TABLE(Id, "Name", gNameHFT)   a table with no entries
// Macros left undefined expand to nothing; all five are undefined afterwards.
// A new table is a new list file included here, nothing else.
#ifndef HFT_TABLE
#define HFT_TABLE(id, name, var)
#endif
#ifndef HFT_ENTRY
#define HFT_ENTRY(sel, name, ret, params)
#endif
#ifndef HFT_ALIAS
#define HFT_ALIAS(sel, name)
#endif
#ifndef HFT_TABLE_END
#define HFT_TABLE_END
#endif
#ifndef HFT_UNUSED_TABLE
#define HFT_UNUSED_TABLE(id, name, var)
#endif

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
#include "hftlists/Unused.h"

#undef HFT_TABLE
#undef HFT_ENTRY
#undef HFT_ALIAS
#undef HFT_TABLE_END
#undef HFT_UNUSED_TABLE
