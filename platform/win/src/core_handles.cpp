// The handle tables: one slot table per kind (winsi/slots.h: generations,
// freed slots reused late and oldest first).
#include "winsi_internal.h"

#include <winsi/slots.h>

#include <cstdio>

namespace winsi::detail {

namespace {
// An index has to fit the low 16 bits of a handle value. 0x10000 slots give indexes 0 to 0xFFFF; a
// larger table would let makeValue spill into the generation bits.
constexpr uint32_t kSlotsPerKind = 0x10000;

using KindTable = SlotTable<std::shared_ptr<HandleObject>>;
// Allocated once and never deleted, so that ExitReport can still walk the tables during static
// destruction. The kind is used directly as the vector index and entry 0 stays empty. Callers hold
// tableMutex() while they touch a table.
std::vector<KindTable>& tables() {
    static auto* t = new std::vector<KindTable>(0x80, KindTable(kSlotsPerKind));
    return *t;
}

// Kind in bits 24 to 31, generation in 16 to 23, index below: kind 5, generation 2, index 0x13
// gives 0x05020013. As handleAdd admits kinds 1 to 0x7F alone, a value is never 0 and its top bit
// stays clear.
uint32_t makeValue(Kind kind, uint8_t generation, uint32_t index) {
    return (uint32_t(kind) << 24) | (uint32_t(generation) << 16) | index;
}

// The table of a value of that kind, or null; index and generation from the value.
KindTable* tableOf(uint32_t value, Kind kind) {
    uint32_t k = value >> 24;
    // The kind inside the value must match the one asked for, so a handle of one kind cannot reach
    // an object of another. The range test keeps the index within the vector.
    if (k == 0 || k >= 0x80 || k != uint32_t(kind))
        return nullptr;
    return &tables()[k];
}
uint32_t indexOf(uint32_t value) { return value & 0xFFFF; }
uint8_t generationOf(uint32_t value) { return static_cast<uint8_t>((value >> 16) & 0xFF); }
} // namespace

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::File: return "file";
    case Kind::Find: return "find";
    case Kind::Global: return "global memory";
    case Kind::Module: return "module";
    case Kind::Resource: return "resource";
    case Kind::ResourceData: return "resource data";
    case Kind::Process: return "process";
    case Kind::Thread: return "thread";
    case Kind::Token: return "token";
    case Kind::Window: return "window";
    case Kind::Menu: return "menu";
    case Kind::DeviceContext: return "device context";
    case Kind::Font: return "font";
    case Kind::Bitmap: return "bitmap";
    case Kind::Palette: return "palette";
    case Kind::Brush: return "brush";
    case Kind::Pen: return "pen";
    case Kind::Icon: return "icon";
    case Kind::Monitor: return "monitor";
    case Kind::Key: return "registry key";
    case Kind::Policy: return "policy";
    case Kind::CryptProvider: return "crypt provider";
    case Kind::Event: return "event";
    }
    return "handle";
}

namespace {
// With debug.stderr, what is still open when the process ends is listed.
struct ExitReport {
    // Runs at static destruction of the object inside handleAdd, so a process that never called
    // handleAdd prints nothing.
    ~ExitReport() {
        if (!configBool("debug.stderr"))
            return;
        auto live = winsi::liveHandles();
        if (live.empty())
            return;
        std::fprintf(stderr, "winstandin: %zu handle(s) still open at exit:\n", live.size());
        for (auto& line : live)
            std::fprintf(stderr, "  %s\n", line.c_str());
    }
};
} // namespace

// Takes over the object and answers its handle value, or 0 with the last error set: 87 for a null
// object or a kind out of range, 8 when the table gives no slot.
uint32_t handleAdd(Kind kind, std::shared_ptr<HandleObject> object) {
    static ExitReport report;
    uint32_t k = uint32_t(kind);
    if (!object || k == 0 || k >= 0x80) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(tableMutex());
    auto ref = tables()[k].add(std::move(object));
    if (!ref) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return makeValue(kind, ref->generation, ref->index);
}

// Copies the shared_ptr while the lock is held, so the object stays alive for the caller even if
// another thread removes the handle right after. Null for a wrong kind or a slot that does not
// match; the last error is left for the caller to set.
std::shared_ptr<HandleObject> handleGet(uint32_t value, Kind kind) {
    std::lock_guard lock(tableMutex());
    KindTable* t = tableOf(value, kind);
    auto* object = t ? t->get(indexOf(value), generationOf(value)) : nullptr;
    return object ? *object : nullptr;
}

// Ends the handle's validity, not necessarily the object's life: the reference moves to the
// caller, and others obtained from handleGet keep the object alive.
std::shared_ptr<HandleObject> handleRemove(uint32_t value, Kind kind) {
    std::lock_guard lock(tableMutex());
    KindTable* t = tableOf(value, kind);
    auto object = t ? t->take(indexOf(value), generationOf(value)) : std::nullopt;
    return object ? std::move(*object) : nullptr;
}

// A snapshot with its own references. The caller can walk it without the lock and remove handles
// on the way without disturbing the iteration.
std::vector<std::pair<uint32_t, std::shared_ptr<HandleObject>>> handlesOf(Kind kind) {
    std::lock_guard lock(tableMutex());
    std::vector<std::pair<uint32_t, std::shared_ptr<HandleObject>>> out;
    uint32_t k = uint32_t(kind);
    if (k == 0 || k >= 0x80)
        return out;
    tables()[k].forEach([&](uint32_t i, uint8_t generation, const std::shared_ptr<HandleObject>& object) {
        out.emplace_back(makeValue(kind, generation, i), object);
    });
    return out;
}

// `dropped` is declared before the lock, and locals die in reverse order: the mutex is released
// first, then the objects are destroyed. Swapping the two lines would run their destructors under
// the lock. Permanent objects keep their slots and values.
void resetHandleTable() {
    std::vector<std::shared_ptr<HandleObject>> dropped; // destroyed after the walk, outside slot updates
    std::lock_guard lock(tableMutex());
    for (uint32_t k = 1; k < 0x80; ++k)
        tables()[k].removeIf([](const std::shared_ptr<HandleObject>& o) { return !o->permanent(); }, dropped);
}

} // namespace winsi::detail

namespace winsi {
using namespace winsi::detail;

std::vector<std::string> liveHandles() {
    std::lock_guard lock(tableMutex());
    std::vector<std::string> out;
    for (uint32_t k = 1; k < 0x80; ++k) {
        tables()[k].forEach([&](uint32_t i, uint8_t generation, const std::shared_ptr<HandleObject>& object) {
            if (object->permanent())
                return;
            char value[16];
            std::snprintf(value, sizeof value, "0x%08X", makeValue(Kind(k), generation, i));
            std::string line = std::string(kindName(Kind(k))) + " " + value;
            // Called with the table lock held, so an implementation of describe() runs inside the
            // walk over the slots.
            std::string what = object->describe();
            if (!what.empty())
                line += ": " + what;
            out.push_back(line);
        });
    }
    return out;
}

} // namespace winsi
