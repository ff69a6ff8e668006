// The handle tables: one per kind, slots reused first-in first-out, with a
// generation per slot so that a stale value fails instead of reaching the
// object that took its slot later.
#include "winsi_internal.h"

#include <array>
#include <cstdio>
#include <deque>

namespace winsi::detail {

namespace {
constexpr uint32_t kSlotsPerKind = 0x10000;

struct Slot {
    std::shared_ptr<HandleObject> object;
    uint8_t generation = 0;
};
struct KindTable {
    std::vector<Slot> slots;
    std::deque<uint16_t> free;
};
std::array<KindTable, 0x80>& tables() {
    static auto* t = new std::array<KindTable, 0x80>;
    return *t;
}

uint32_t makeValue(Kind kind, uint8_t generation, uint32_t index) {
    return (uint32_t(kind) << 24) | (uint32_t(generation) << 16) | index;
}

// The slot of a live handle of that kind, or null.
Slot* find(uint32_t value, Kind kind) {
    uint32_t k = value >> 24;
    if (k == 0 || k >= 0x80 || k != uint32_t(kind))
        return nullptr;
    auto& t = tables()[k];
    uint32_t index = value & 0xFFFF;
    uint8_t generation = static_cast<uint8_t>((value >> 16) & 0xFF);
    if (index >= t.slots.size())
        return nullptr;
    Slot& s = t.slots[index];
    if (!s.object || s.generation != generation)
        return nullptr;
    return &s;
}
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

uint32_t handleAdd(Kind kind, std::shared_ptr<HandleObject> object) {
    static ExitReport report;
    uint32_t k = uint32_t(kind);
    if (!object || k == 0 || k >= 0x80) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(tableMutex());
    auto& t = tables()[k];
    uint32_t index;
    // Prefer a fresh slot while the table is small, so freed values come back late.
    if (!t.free.empty() && (t.slots.size() >= kSlotsPerKind || t.free.size() > 64)) {
        index = t.free.front();
        t.free.pop_front();
    } else if (t.slots.size() < kSlotsPerKind) {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    } else {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Slot& s = t.slots[index];
    s.object = std::move(object);
    return makeValue(kind, s.generation, index);
}

std::shared_ptr<HandleObject> handleGet(uint32_t value, Kind kind) {
    std::lock_guard lock(tableMutex());
    Slot* s = find(value, kind);
    return s ? s->object : nullptr;
}

std::shared_ptr<HandleObject> handleRemove(uint32_t value, Kind kind) {
    std::lock_guard lock(tableMutex());
    Slot* s = find(value, kind);
    if (!s)
        return nullptr;
    auto object = std::move(s->object);
    s->object.reset();
    ++s->generation;
    tables()[uint32_t(kind)].free.push_back(static_cast<uint16_t>(value & 0xFFFF));
    return object;
}

std::vector<std::pair<uint32_t, std::shared_ptr<HandleObject>>> handlesOf(Kind kind) {
    std::lock_guard lock(tableMutex());
    std::vector<std::pair<uint32_t, std::shared_ptr<HandleObject>>> out;
    uint32_t k = uint32_t(kind);
    if (k == 0 || k >= 0x80)
        return out;
    auto& t = tables()[k];
    for (uint32_t i = 0; i < t.slots.size(); ++i)
        if (t.slots[i].object)
            out.emplace_back(makeValue(kind, t.slots[i].generation, i), t.slots[i].object);
    return out;
}

void resetHandleTable() {
    std::vector<std::shared_ptr<HandleObject>> dropped; // destroyed after the loop, outside slot updates
    std::lock_guard lock(tableMutex());
    for (uint32_t k = 1; k < 0x80; ++k) {
        auto& t = tables()[k];
        for (uint32_t i = 0; i < t.slots.size(); ++i) {
            Slot& s = t.slots[i];
            if (s.object && !s.object->permanent()) {
                dropped.push_back(std::move(s.object));
                s.object.reset();
                ++s.generation;
                t.free.push_back(static_cast<uint16_t>(i));
            }
        }
    }
}

} // namespace winsi::detail

namespace winsi {
using namespace winsi::detail;

std::vector<std::string> liveHandles() {
    std::lock_guard lock(tableMutex());
    std::vector<std::string> out;
    for (uint32_t k = 1; k < 0x80; ++k) {
        auto& t = tables()[k];
        for (uint32_t i = 0; i < t.slots.size(); ++i) {
            const Slot& s = t.slots[i];
            if (!s.object || s.object->permanent())
                continue;
            char value[16];
            std::snprintf(value, sizeof value, "0x%08X", makeValue(Kind(k), s.generation, i));
            std::string line = std::string(kindName(Kind(k))) + " " + value;
            std::string what = s.object->describe();
            if (!what.empty())
                line += ": " + what;
            out.push_back(line);
        }
    }
    return out;
}

} // namespace winsi
