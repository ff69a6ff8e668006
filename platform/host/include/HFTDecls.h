#pragma once
// For every entry of every host table: NameSELPROTO, the function pointer
// type, and NameSEL, its selector. Shared by the host and the plug-ins.
// Each table's entries sit in the inline namespace hftlist_<Id>, so they are
// found by their plain names and hftlist_<Id>::NameSEL compiles only for an
// entry of that table.
#include "HostRecords.h"
#include "HostErrors.h"

#define HFT_TABLE(id, name, var) inline namespace hftlist_##id {
#define HFT_ENTRY(sel, name, ret, params) \
    typedef ret(*name##SELPROTO) params;  \
    enum : ASUns32 { name##SEL = sel };
#define HFT_TABLE_END }
#define HFT_UNUSED_TABLE(id, name, var) inline namespace hftlist_##id {}
#include "HostTables.h"

// The number of slots each unused table is served with.
enum { HostUnusedTableSlots = 64 };

// HFTReplaceEntry[Ex] flags
enum : ASUns32 { HFTEntryReplaceable = 1 };
