#pragma once
// The bytes of a colour profile the host's colour engine knows, for the
// ICC-based blending colour space of transparency groups.
#include "Encoding/Encoding.h"

#include <vector>

namespace Qln {

// The data of the profile with this description (UTF-8). Empty, or as far
// as it was read, when the host refuses a step (an assertion is logged).
std::vector<char> getICCStmBufferFromACProfile(const Encoding::utf8string& description);

} // namespace Qln
