#pragma once
// The slot table behind every handle table of the stand-ins (the Windows
// stand-in's handles and the host's object ids): each slot has a generation
// that moves on when it is freed, so a stale value fails instead of reaching
// the object that took the slot later. Freed slots are reused oldest first,
// and only once more than kReuseAfter are free or the table is full, so a
// freed value comes back late. Values are the caller's encoding of
// (index, generation). Not locked: the owner locks when it needs to.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace winsi {

template <class T>
class SlotTable {
public:
    static constexpr size_t kReuseAfter = 64;
    struct Ref {
        uint32_t index;
        uint8_t generation;
    };

    explicit SlotTable(uint32_t capacity) : capacity_(capacity) {}

    // Where the value went, or nothing when the table is full.
    std::optional<Ref> add(T value) {
        uint32_t index;
        if (!free_.empty() && (slots_.size() >= capacity_ || free_.size() > kReuseAfter)) {
            index = free_.front();
            free_.pop_front();
        } else if (slots_.size() < capacity_) {
            index = uint32_t(slots_.size());
            slots_.emplace_back();
        } else {
            return std::nullopt;
        }
        Slot& s = slots_[index];
        s.value.emplace(std::move(value));
        return Ref{index, s.generation};
    }
    // The live value of that slot and generation, or null.
    T* get(uint32_t index, uint8_t generation) {
        if (index >= slots_.size())
            return nullptr;
        Slot& s = slots_[index];
        return (s.value && s.generation == generation) ? &*s.value : nullptr;
    }
    // Frees the slot and answers its value; nothing for a stale or free one.
    std::optional<T> take(uint32_t index, uint8_t generation) {
        if (!get(index, generation))
            return std::nullopt;
        return release(index);
    }
    // Frees every live slot whose value `drop` selects; the values are
    // handed to `dropped`, so that they are destroyed after the walk.
    template <class Pred, class Out>
    void removeIf(Pred drop, Out& dropped) {
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].value && drop(*slots_[i].value))
                dropped.push_back(std::move(*release(i)));
    }
    // f(index, generation, value) for every live slot, in slot order.
    template <class F>
    void forEach(F f) {
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].value)
                f(i, slots_[i].generation, *slots_[i].value);
    }
    size_t live() const { return slots_.size() - free_.size(); }

private:
    struct Slot {
        uint8_t generation = 0;
        std::optional<T> value;
    };
    std::optional<T> release(uint32_t index) {
        Slot& s = slots_[index];
        std::optional<T> v = std::move(s.value);
        s.value.reset();
        s.generation = uint8_t(s.generation + 1);
        free_.push_back(index);
        return v;
    }

    uint32_t capacity_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
};

} // namespace winsi
