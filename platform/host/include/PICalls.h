#pragma once
// Plug-in side: every host entry is called by its name, and the call goes
// through the table this plug-in imported (so replaced entries are reached):
//     ASAtom a = ASAtomFromString("Quillon_PlugIn");
// compiles to ((ASAtomFromStringSELPROTO)gCoreHFT[ASAtomFromStringSEL])(...).
#include "HFTDecls.h"

// The imported tables, their served versions, and the values the host gave
// this plug-in. Defined by the glue (library "piglue"/"pihft"). Each table's
// namespace also names it for import rows (PI_IMPORT in PIMain.h).
template <HFT* Table, ASUns32 Sel, class F>
struct PIHftCall;
template <HFT* Table, ASUns32 Sel, class R, class... P>
struct PIHftCall<Table, Sel, R(P...)> {
    R operator()(P... p) const { return reinterpret_cast<R (*)(P...)>((*Table)[Sel])(p...); }
};

#define PI_TABLE_GLOBALS(id, name, var)                \
    extern HFT var;                                    \
    extern ASVersion var##Version;                     \
    inline namespace hftlist_##id {                    \
    inline constexpr const char* piTableName = name;   \
    inline constexpr HFT* piTable = &var;              \
    inline constexpr ASVersion* piServed = &var##Version;
#define HFT_TABLE(id, name, var) PI_TABLE_GLOBALS(id, name, var)
#define HFT_ENTRY(sel, name, ret, params) inline constexpr PIHftCall<piTable, sel, ret params> name{};
#define HFT_TABLE_END }
#define HFT_UNUSED_TABLE(id, name, var) PI_TABLE_GLOBALS(id, name, var) }
#include "HostTables.h"
#undef PI_TABLE_GLOBALS
extern ExtensionID gExtensionID;
extern HINSTANCE gHINSTANCE;
extern HWND gHWND;

// A callback of this plug-in for a procedure of any type.
template <class F>
inline ASCallback ASCallbackCreateProto(F* proc) {
    return ASCallbackCreate(gExtensionID, reinterpret_cast<void*>(proc));
}

// The function behind a replaced entry, typed as the entry.
#define CALL_REPLACED_PROC(table, name, replacer) \
    (reinterpret_cast<name##SELPROTO>(HFTGetReplacedEntry((table), name##SEL, (replacer))))
