#pragma once
// The exception of a failed stream cast.
#include "Error/ErrorExc.h"

namespace StdUtil {
QLN_EXC_TAG(StreamCast, ::Error::CException)
} // namespace StdUtil
