#pragma once
// Modules and resources (owned by the modules area of the stand-in).
#include "windef.h"

#ifndef RC_INVOKED
#endif
