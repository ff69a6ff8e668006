#pragma once
// Old-style entry names: group, key and an optional variant joined by "_".
#include "Dict/DictEntryMap.h"

#include <string>
#include <vector>

namespace Dict {

// Parts and "_" separator elements, alternating; a part may be empty.
std::vector<std::string> splitEntryName(const std::string& name);
CEntryKey analyzeEntryName(const std::string& name);

} // namespace Dict
