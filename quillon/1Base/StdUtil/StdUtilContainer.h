#pragma once
// Container helpers whose failures are precondition violations.
#include "Error/ErrorAssert.h"

namespace StdUtil {

// Inserts a pair that must not be present yet; a present key fails the
// assertion and throws.
template <class Map>
void asserted_insert(Map& m, const typename Map::key_type& k, const typename Map::mapped_type& v) {
    typedef typename Map::value_type value_type;
    if (!m.insert(value_type(k, v)).second)
        ::Error::assertionFailed(QLN_HERE("StdUtil::asserted_insert"), true, "m.insert(value_type(k,v)).second");
}

} // namespace StdUtil
