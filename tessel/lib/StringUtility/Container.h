#pragma once
// Helpers over standard containers.
#include <map>

#include "Error/Assertion.h"

namespace StdUtil::Detail {

// For each (key, value) inserts (value, key); a repeated value fails.
template <class K, class V>
void buildReverseMap_(const std::map<K, V>& forward, std::map<V, K>& reverse_map) {
    for (const auto& [key, value] : forward) {
        auto reverse_value = typename std::map<V, K>::value_type(value, key);
        // The condition is quoted as written.
        // clang-format off
        ERROR_ASSERT(reverse_map.insert( reverse_value ).second, "StdUtil::Detail::buildReverseMap_");
        // clang-format on
    }
}

} // namespace StdUtil::Detail
