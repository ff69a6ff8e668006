#pragma once
// Plug-in side: every host entry is called by its name, and the call goes
// through the table this plug-in imported (so replaced entries are reached):
//     ASAtom a = ASAtomFromString("Quillon_PlugIn");
// compiles to ((ASAtomFromStringSELPROTO)gCoreHFT[ASAtomFromStringSEL])(...).
#include "HFTDecls.h"

// The imported tables, their served versions, and the values the host gave
// this plug-in. Defined by the glue (library "piglue"/"pihft").
#define PI_DECLARE_TABLE(id, name, var) extern HFT var; extern ASVersion var##Version;
HOST_TABLES(PI_DECLARE_TABLE)
#undef PI_DECLARE_TABLE
extern ExtensionID gExtensionID;
extern HINSTANCE gHINSTANCE;
extern HWND gHWND;

template <HFT* Table, ASUns32 Sel, class F>
struct PIHftCall;
template <HFT* Table, ASUns32 Sel, class R, class... P>
struct PIHftCall<Table, Sel, R(P...)> {
    R operator()(P... p) const { return reinterpret_cast<R (*)(P...)>((*Table)[Sel])(p...); }
};

#define HFT_ALIAS(sel, name)
#define HFT_ENTRY(sel, name, ret, params) inline constexpr PIHftCall<&PI_TABLE, sel, ret params> name{};
#define PI_TABLE gCoreHFT
#include "hftlists/Core.h"
#undef PI_TABLE
#define PI_TABLE gAcroSupportHFT
#include "hftlists/AcroSupport.h"
#undef PI_TABLE
#define PI_TABLE gASExtraHFT
#include "hftlists/ASExtra.h"
#undef PI_TABLE
#define PI_TABLE gAcroViewHFT
#include "hftlists/AcroView.h"
#undef PI_TABLE
#define PI_TABLE gAcroViewUserInterfaceHFT
#include "hftlists/AcroViewUserInterface.h"
#undef PI_TABLE
#define PI_TABLE gAcroColorHFT
#include "hftlists/AcroColor.h"
#undef PI_TABLE
#define PI_TABLE gESHFT
#include "hftlists/ES.h"
#undef PI_TABLE
#define PI_TABLE gPDModelHFT
#include "hftlists/PDModel.h"
#undef PI_TABLE
#define PI_TABLE gCosHFT
#include "hftlists/Cos.h"
#undef PI_TABLE
#define PI_TABLE gFormsHFT
#include "hftlists/Forms.h"
#undef PI_TABLE
#define PI_TABLE gWinHFT
#include "hftlists/Win.h"
#undef PI_TABLE
#undef HFT_ENTRY
#undef HFT_ALIAS

// A callback of this plug-in for a procedure of any type.
template <class F>
inline ASCallback ASCallbackCreateProto(F* proc) {
    return ASCallbackCreate(gExtensionID, reinterpret_cast<void*>(proc));
}

// The function behind a replaced entry, typed as the entry.
#define CALL_REPLACED_PROC(table, name, replacer) \
    (reinterpret_cast<name##SELPROTO>(HFTGetReplacedEntry((table), name##SEL, (replacer))))
