#pragma once
// Everything a plug-in needs of the host.
#include "PIExcept.h"
#include "PIMain.h"
