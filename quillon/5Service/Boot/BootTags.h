#pragma once
// Exception tag of the sub-system manager and the configuration.
#include "Error/ErrorExc.h"

namespace Boot {

QLN_EXC_TAG(Boot, ::TExcService)

} // namespace Boot
