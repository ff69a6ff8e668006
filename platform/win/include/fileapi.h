#pragma once
// Paths, files and folders (owned by the files area of the stand-in).
#include "windef.h"

#ifndef RC_INVOKED
#endif
