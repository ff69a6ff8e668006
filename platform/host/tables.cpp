// The served tables, plug-in tables, servers and replacement chains.
#include "hostimpl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace host {

namespace {

// The number of distinct stubs for plug-in tables. Slots from 1024 on share stub 0, whose message
// names entry 0.
constexpr size_t kStubs = 1024;

// The empty slots of plug-in tables (HFTNew).
template <size_t S>
void emptyEntry() {
    raise(hostErrEmptyEntry, "entry " + std::to_string(S) + " of a plug-in's table has no implementation");
}
// A slot holds a bare function pointer and a call through it does not say which slot was used. So
// each selector gets a function of its own, with the number compiled in as a template argument.
template <size_t... I>
std::array<void*, sizeof...(I)> makeEmptyStubs(std::index_sequence<I...>) {
    return {reinterpret_cast<void*>(&emptyEntry<I>)...};
}
void* emptyStub(size_t sel) {
    static const auto stubs = makeEmptyStubs(std::make_index_sequence<kStubs>());
    return stubs[sel < kStubs ? sel : 0];
}

// One selector with its name. The arrays made from it below give each served table its size.
struct EntryName {
    ASUns32 sel;
    const char* name;
};
// Expands the header into one array per served table. An alias is listed like an entry, so its
// selector also counts towards the highest one.
#define HFT_TABLE(id, name, var) constexpr EntryName names_##id[] = {
#define HFT_ENTRY(sel, name, ret, params) {sel, #name},
#define HFT_ALIAS(sel, name) {sel, #name},
#define HFT_TABLE_END };
#include "HostTables.h"

// Per table, in Table order: its entries, or none for an unused table.
struct TableList {
    const EntryName* names;
    size_t count;
    bool unused;
};
// Expands the header again, now with one row per table. Rows are found by the Table value, so the
// header must keep the order of the enum.
constexpr TableList kLists[] = {
#define HFT_TABLE(id, name, var) {names_##id, std::size(names_##id), false},
#define HFT_UNUSED_TABLE(id, name, var) {nullptr, 0, true},
#include "HostTables.h"
};
// Checks the number of rows only; their order is not checked here.
static_assert(std::size(kLists) == size_t(Table::Count));

// Gives the number of tables if none is unused, which makes kUnusedCount below 0.
constexpr size_t firstUnused() {
    size_t i = 0;
    while (i < std::size(kLists) && !kLists[i].unused)
        ++i;
    return i;
}
// The stub arrays rely on this order: served tables use the numbers below kUnusedFirst, and unused
// ones are found by their distance from it.
constexpr bool unusedLast() {
    for (size_t i = firstUnused(); i < std::size(kLists); ++i)
        if (!kLists[i].unused)
            return false;
    return true;
}
static_assert(unusedLast(), "the unused tables are listed after the served ones");

// The unused tables: every slot is logged with its table and selector.
constexpr size_t kUnusedFirst = firstUnused();
constexpr size_t kUnusedCount = size_t(Table::Count) - kUnusedFirst;
// One flat index carries both numbers. With N = HostUnusedTableSlots + 1 slots per table, I = N +
// 2 stands for entry 2 of the second unused table.
template <size_t I>
void unavailableEntry() {
    constexpr size_t t = kUnusedFirst + I / (HostUnusedTableSlots + 1);
    constexpr size_t s = I % (HostUnusedTableSlots + 1);
    raise(hostErrNotAvailable,
          std::string(tableName(Table(t))) + " entry " + std::to_string(s) + " is not available in this host");
}
template <size_t... I>
std::array<void*, sizeof...(I)> makeUnavailableStubs(std::index_sequence<I...>) {
    return {reinterpret_cast<void*>(&unavailableEntry<I>)...};
}
// The reverse of the split in unavailableEntry. It checks no range: t must be an unused table and
// sel at most HostUnusedTableSlots, as buildTables makes sure.
void* unavailableStub(Table t, size_t sel) {
    static const auto stubs = makeUnavailableStubs(std::make_index_sequence<kUnusedCount * (HostUnusedTableSlots + 1)>());
    return stubs[(size_t(t) - kUnusedFirst) * (HostUnusedTableSlots + 1) + sel];
}

bool isUnused(Table t) { return kLists[size_t(t)].unused; }

// The empty slots of the served tables: each says its table and selector.
constexpr size_t maxSelector(size_t t) {
    // Starting at 0 means that even a table without entries counts as having slot 0.
    size_t m = 0;
    for (size_t k = 0; k < kLists[t].count; ++k)
        m = std::max<size_t>(m, kLists[t].names[k].sel);
    return m;
}
template <size_t T, size_t S>
void emptyHostEntry() {
    raise(hostErrEmptyEntry,
          std::string(tableName(Table(T))) + " entry " + std::to_string(S) + " has no implementation in this host");
}
// Makes a stub for each number up to the highest selector, gaps included: with the selectors 1, 2
// and 5 there are six stubs, and calling 3 or 4 raises with its own number.
template <size_t T, size_t... S>
std::vector<void*> makeTableStubs(std::index_sequence<S...>) {
    return {reinterpret_cast<void*>(&emptyHostEntry<T, S>)...};
}
// Covers the served tables only. A vector per table is used because their lengths differ.
template <size_t... T>
std::array<std::vector<void*>, sizeof...(T)> makeHostStubs(std::index_sequence<T...>) {
    return {makeTableStubs<T>(std::make_index_sequence<maxSelector(T) + 1>())...};
}
// The index is not checked. It fits because buildTables takes the table's size from the same
// highest selector.
void* emptyHostStub(Table t, size_t sel) {
    static const auto stubs = makeHostStubs(std::make_index_sequence<kUnusedFirst>());
    return stubs[size_t(t)][sel];
}

// Which of the host's own links may be replaced.
bool hostLinkReplaceable(Table t, ASUns32 sel) {
    // Decides only for the first link of a chain; later links carry the flag their replacer gave.
    // A table that is not named here is closed to replacement.
    switch (t) {
    case Table::AcroView:
    case Table::ASExtra:
    case Table::PDModel:
    case Table::Cos:
    case Table::Forms:
    case Table::Win: return true;
    // Selectors 6 to 13 and 81 are fixed, while 5 and 14, for example, can be replaced.
    case Table::AcroSupport: return !((sel >= 6 && sel <= 13) || sel == 81);
    default: return false;
    }
}

ASVersion defaultVersion(const Settings& s, Table t) {
    // The major number goes in the upper 16 bits and the minor in the lower, so 1.1 becomes
    // 0x10001. The casts keep a large minor number from spilling into the major one.
    ASVersion v = (ASVersion(ASUns16(s.versionMajor)) << 16) | ASUns16(s.versionMinor);
    if (t == Table::Forms)
        v = std::max<ASVersion>(v, 0x10001); // served on every host
    return v;
}

} // namespace

// Makes a record for each table with a stub in every slot, so a call to an entry that was not
// installed raises an error instead of jumping through null. It has to run before installEntry,
// which writes into these records.
void Host::Impl::buildTables() {
    for (size_t i = 0; i < size_t(Table::Count); ++i) {
        Table t = Table(i);
        auto rec = std::make_unique<TableRec>();
        rec->name = tableName(t);
        rec->atom = atom(rec->name);
        rec->hostTable = true;
        rec->id = t;
        rec->version = defaultVersion(settings, t);
        // A table without a setting keeps its default version. A setting with a version overrides
        // it, and one without a version withholds the table. A withheld table is still built, so
        // installing its entries works; only import refuses it.
        auto o = settings.hft.find(rec->name);
        if (o != settings.hft.end()) {
            if (o->second)
                rec->version = *o->second;
            else
                rec->withheld = true;
        }
        const EntryName* names = kLists[i].names;
        const size_t count = kLists[i].count;
        ASUns32 maxSel = isUnused(t) ? HostUnusedTableSlots : 0;
        for (size_t k = 0; k < count; ++k)
            maxSel = std::max(maxSel, names[k].sel);
        // Selectors index the slots directly, so a highest selector of 5 needs 6 slots. Slot 0
        // exists but installEntry refuses it.
        rec->size = maxSel + 1;
        rec->slots = std::make_unique<void*[]>(rec->size);
        rec->chains.resize(rec->size);
        rec->emptyStubs.resize(rec->size);
        for (ASUns32 s = 0; s < rec->size; ++s) {
            void* stub = isUnused(t) ? unavailableStub(t, s) : emptyHostStub(t, s);
            // Keeps the stub's address after installEntry has overwritten it in the slot and the
            // chain.
            rec->emptyStubs[s] = stub;
            rec->slots[s] = stub;
            // The host's own link has owner 0 and callback 0. Slot 0 is closed to replacement
            // whatever the table.
            rec->chains[s].push_back({stub, 0, 0, s != 0 && hostLinkReplaceable(t, s)});
        }
        hostTables[i] = rec.get();
        // The address of the slot array is the HFT that callers hold, and this map leads from it
        // back to the record. The raw pointers stay right after the move below, because only the
        // ownership moves and not the record.
        byHft[rec->slots.get()] = rec.get();
        tables.push_back(std::move(rec));
    }
}

// Works only while the tables are being built. Later calls raise, since a replacement might
// already sit on top of the entry.
void installEntry(Table t, ASUns32 sel, const char* name, void* fn) {
    auto& im = impl();
    if (!im.building)
        raise(hostErrInternal, std::string("entry ") + name + " installed after the tables were built");
    TableRec* r = t < Table::Count ? im.hostTables[size_t(t)] : nullptr;
    if (!r || sel == 0 || sel >= r->size || !fn)
        raise(hostErrInternal, std::string("entry ") + name + " does not fit its table");
    // Slot and first link must change together: callers jump through the slot, and the first
    // replacer is given the link as the function it replaced.
    r->slots[sel] = fn;
    r->chains[sel].front().fn = fn;
}

TableRec* Host::Impl::find(HFT t) {
    auto it = byHft.find(t);
    return it == byHft.end() ? nullptr : it->second;
}

// Raises for null and for unknown tables. A destroyed table is still found, because hftDestroy
// leaves it in the map.
TableRec& Host::Impl::known(HFT t) {
    TableRec* r = t ? find(t) : nullptr;
    if (!r)
        raise(hostErrBadParm, "not a host function table");
    return *r;
}

TableRec* Host::Impl::hostTableByAtom(ASAtom a) {
    // The null test matters before buildTables has filled every position.
    for (auto* r : hostTables)
        if (r && r->atom == a)
            return r;
    return nullptr;
}

// Tries the host's tables first, then the servers of plug-ins. A request is met if the served
// version is at least as high: a table at 0x20000 answers 0x10001 but not 0x20001. A refusal
// returns null and does not raise.
HFT Host::Impl::import(ASAtom name, ASVersion version) {
    auto missed = [&](const std::string& why) -> HFT {
        // Misses are collected only during loading; at other times the caller just gets null.
        if (loading)
            missedImports.push_back(std::string(atomText(name)) + " " + hex(version) + " (" + why + ")");
        return nullptr;
    };
    if (TableRec* r = hostTableByAtom(name)) {
        if (r->withheld)
            return missed("withheld");
        if (version > r->version)
            return missed("served " + hex(r->version));
        return r->slots.get();
    }
    HFTServer found = 0;
    ServerRec* srv = nullptr;
    servers.forEach([&](ASUns32 id, ServerRec& s) {
        // forEach has no early exit here, so the test on srv makes the first live server of that
        // name win.
        if (!srv && s.alive && s.name == name) {
            found = id;
            srv = &s;
        }
    });
    if (!srv)
        return missed("no such table");
    // These are copied out because the provider is foreign code and may add or withdraw servers
    // while it runs; srv is not used after the call.
    ASCallback provide = srv->provide;
    void* data = srv->data;
    self->noteActivity();
    HFT t = callBack<HFT>(provide, "HFT provider", nullptr, found, version, data);
    if (t) {
        // A table known here takes on the version just asked for, so hftGetVersion reports the
        // latest request. A pointer without a record is passed on as it came.
        if (TableRec* r = find(t))
            r->version = version;
    }
    return t;
}

// ---- the AcroSupport entries of servers and tables

HFTServer hftServerNew(const char* name, ASCallback provide, ASCallback destroy, void* clientData) {
    // The checks below log and return 0 instead of raising, so the caller must test the result.
    auto& im = impl();
    if (!name || !*name || std::strlen(name) > 255) {
        log("HFTServerNew: the name is empty or longer than 255 characters");
        return 0;
    }
    if (im.failServerNames.count(name)) {
        log(std::string("HFTServerNew(\"") + name + "\"): failing as asked");
        return 0;
    }
    // Callback handles count from 1: handle n is element n - 1, and 0 means none.
    if (provide == 0 || provide > im.callbacks.size() || !im.callbacks[provide - 1].alive) {
        log(std::string("HFTServerNew(\"") + name + "\"): no valid provider");
        return 0;
    }
    ASAtom a = atom(name);
    // Host tables count even when withheld. A withdrawn server does not, so its name can be used
    // again.
    bool taken = im.hostTableByAtom(a) != nullptr;
    im.servers.forEach([&](ASUns32, ServerRec& s) { taken = taken || (s.alive && s.name == a); });
    if (taken) {
        log(std::string("HFTServerNew(\"") + name + "\"): the name is taken");
        return 0;
    }
    ServerRec s;
    s.name = a;
    s.provide = provide;
    s.destroy = destroy;
    s.data = clientData;
    // The owner is taken from the provider callback, and hftNew passes it on to the tables of this
    // server.
    s.owner = im.callbacks[provide - 1].owner;
    return im.servers.add(s);
}

void hftServerDestroy(HFTServer server) {
    auto& im = impl();
    ServerRec* s = im.servers.get(server);
    if (!s || !s->alive) {
        log("HFTServerDestroy of an unknown server");
        return;
    }
    // Cleared before the callback runs, so a nested destroy of the same server stops at the check
    // above and import no longer picks it. The record stays, which lets hftNew tell a withdrawn
    // server from an unknown one.
    s->alive = false;
    if (s->destroy)
        callBackVoid(s->destroy, "HFT server destroy", server, s->data);
}

HFT hftNew(HFTServer server, ASUns32 numEntries) {
    auto& im = impl();
    ServerRec* s = im.servers.get(server);
    if (!s)
        raise(hostErrBadHandle, "HFTNew with an unknown server");
    if (!s->alive)
        raise(hostErrBadParm, "HFTNew on the withdrawn server " + std::string(atomText(s->name)));
    if (numEntries > 0xFFFF)
        raise(hostErrBadParm, "HFTNew with " + std::to_string(numEntries) + " entries");
    auto rec = std::make_unique<TableRec>();
    rec->name = atomText(s->name);
    rec->atom = s->name;
    rec->server = server;
    // The valid selectors are 1 to numEntries, so 3 entries need 4 slots, with slot 0 unused.
    rec->size = numEntries + 1;
    rec->slots = std::make_unique<void*[]>(rec->size);
    rec->chains.resize(rec->size);
    for (ASUns32 i = 0; i < rec->size; ++i) {
        rec->slots[i] = emptyStub(i);
        // Each slot but 0 starts out replaceable, so hftReplaceEntryEx can put a function over the
        // stub.
        rec->chains[i].push_back({rec->slots[i], s->owner, 0, i != 0});
    }
    HFT t = rec->slots.get();
    im.byHft[t] = rec.get();
    im.tables.push_back(std::move(rec));
    return t;
}

void hftDestroy(HFT table) {
    TableRec& r = impl().known(table);
    if (r.hostTable)
        raise(hostErrBadParm, "HFTDestroy of a host table");
    // Handed-out copies of the pointer stay callable; only validity ends.
    r.destroyed = true;
}

// Adds a link to the entry's chain and points the slot at it. Earlier links stay, so that a
// replacer can call the function it replaced.
void hftReplaceEntryEx(HFT table, ASUns32 sel, ASCallback entry, ExtensionID owner, ASUns32 flags) {
    auto& im = impl();
    TableRec& r = im.known(table);
    if (sel == 0 || sel >= r.size)
        raise(hostErrBadParm, r.name + ": no selector " + std::to_string(sel));
    if (entry == 0 || entry > im.callbacks.size() || !im.callbacks[entry - 1].alive)
        raise(hostErrBadParm, r.name + ": replacement of " + std::to_string(sel) + " with an invalid callback");
    // The newest link decides. A replacer that leaves out HFTEntryReplaceable closes the entry to
    // those after it.
    if (!r.chains[sel].back().replaceable)
        raise(hostErrNotReplaceable, r.name + " entry " + std::to_string(sel) + " cannot be replaced");
    void* fn = im.callbacks[entry - 1].proc;
    r.chains[sel].push_back({fn, owner, entry, (flags & HFTEntryReplaceable) != 0});
    r.slots[sel] = fn;
}

void hftReplaceEntry(HFT table, ASUns32 sel, ASCallback entry, ASUns32 flags) {
    auto& im = impl();
    // An invalid handle gets owner 0 here and is then refused by hftReplaceEntryEx, so the range
    // test only protects the index.
    ExtensionID owner = (entry && entry <= im.callbacks.size()) ? im.callbacks[entry - 1].owner : 0;
    hftReplaceEntryEx(table, sel, entry, owner, flags);
}

void* hftGetReplacedEntry(HFT table, ASUns32 sel, ASCallback replacer) {
    TableRec& r = impl().known(table);
    if (sel == 0 || sel >= r.size || replacer == 0)
        return nullptr;
    auto& chain = r.chains[sel];
    // Returns the link below the replacer's own. In a chain of host, A, B, the callback B gets A's
    // function and A gets the host's. The search starts at 1 because the first link has nothing
    // below it.
    for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i].cb == replacer)
            return chain[i - 1].fn;
    return nullptr;
}

ASBool hftIsValid(HFT table) {
    if (!table)
        return false;
    TableRec* r = impl().find(table);
    // Unlike hftGetVersion, which still answers for a destroyed table, this tells destroyed from
    // live.
    return r && !r->destroyed;
}

ASVersion hftGetVersion(HFT table) {
    TableRec* r = table ? impl().find(table) : nullptr;
    return r ? r->version : 0;
}

} // namespace host
