#pragma once
// The full file name of a loaded module.
#include "Error/ErrorExc.h"

#include <windows.h>

#include <string>

namespace Modules {

QLN_EXC_TAG(Modules, ::TExcSystem)
QLN_EXC_TAG(PluginPath, TExcModules)

// Throws "PluginPath" when Windows gives no name or the name does not fit.
std::wstring getPlugInModulename(const HMODULE& module);

} // namespace Modules
