#pragma once
// The host's 32-bit handle tables holding owned records, so that a record
// stays where it is while the table grows.
#include <memory>
#include <vector>

#include "errors.h"
#include "service.h"

namespace hostpdf {

template <class T>
class HandleTable {
public:
    explicit HandleTable(unsigned tag) : table_(tag) {}

    ASUns32 add(std::unique_ptr<T> obj) { return table_.add(std::move(obj)); }

    // nullptr for 0, a stale handle or a handle of another table.
    T* find(ASUns32 id) const {
        const std::unique_ptr<T>* p = table_.get(id);
        return p ? p->get() : nullptr;
    }

    // Raises 3 for anything but a live handle.
    T& get(ASUns32 id) const {
        T* p = find(id);
        if (!p) host::raise(hostErrBadHandle, "stale or unknown handle " + std::to_string(id));
        return *p;
    }

    // Removes and answers the record (null when the handle is not live).
    std::unique_ptr<T> remove(ASUns32 id) {
        std::unique_ptr<T>* p = table_.get(id);
        if (!p) return nullptr;
        std::unique_ptr<T> out = std::move(*p);
        table_.remove(id);
        return out;
    }

    // Live handles in slot order.
    std::vector<ASUns32> ids() const {
        std::vector<ASUns32> out;
        table_.forEach([&](ASUns32 id, const std::unique_ptr<T>&) { out.push_back(id); });
        return out;
    }

private:
    mutable host::HandleTable<std::unique_ptr<T>> table_;
};

} // namespace hostpdf
