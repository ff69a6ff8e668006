#pragma once
// 32-bit handles: table tag, generation count and slot number, never 0, so
// a stale handle or one of another table is detected instead of followed.
#include <cstdint>
#include <memory>
#include <deque>
#include <vector>

#include "errors.h"

namespace hostpdf {

template <class T>
class HandleTable {
public:
    // tag: 1..15, distinct per table of this library.
    explicit HandleTable(uint32_t tag) : tag_(tag & 0xF) {}

    uint32_t add(std::unique_ptr<T> obj) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else {
            if (slots_.size() >= kMaxSlots) raise(kErrNoMemory, "handle table full");
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back({});
        }
        Slot& s = slots_[index];
        s.obj = std::move(obj);
        return (tag_ << 28) | (s.gen << 20) | (index + 1);
    }

    // nullptr for 0, a stale handle or a handle of another table.
    T* find(uint32_t id) const {
        if (id == 0 || (id >> 28) != tag_) return nullptr;
        uint32_t index = (id & 0xFFFFF) - 1;
        if (index >= slots_.size()) return nullptr;
        const Slot& s = slots_[index];
        if (!s.obj || s.gen != ((id >> 20) & 0xFF)) return nullptr;
        return s.obj.get();
    }

    T& get(uint32_t id) const {
        T* p = find(id);
        if (!p) raise(kErrBadHandle, "stale or unknown handle " + std::to_string(id));
        return *p;
    }

    // Removes and answers the object (null when the handle is not live).
    std::unique_ptr<T> remove(uint32_t id) {
        if (!find(id)) return nullptr;
        uint32_t index = (id & 0xFFFFF) - 1;
        Slot& s = slots_[index];
        std::unique_ptr<T> out = std::move(s.obj);
        s.gen = (s.gen + 1) & 0xFF;
        free_.push_back(index);
        return out;
    }

    // Live handles in slot order.
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].obj) out.push_back((tag_ << 28) | (slots_[i].gen << 20) | (i + 1));
        return out;
    }

private:
    static constexpr size_t kMaxSlots = 0xFFFFE;
    struct Slot {
        uint32_t gen = 1;
        std::unique_ptr<T> obj;
    };
    uint32_t tag_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
};

} // namespace hostpdf
