/*
 * Asks Windows for a module's full path and throws XExcPluginPath both when the call fails and
 * when the name was cut. A null handle stands for the running program.
 */
#include "Modules/ModulesPaths.h"

#include <cwchar>

namespace Modules {

std::wstring getPlugInModulename(const HMODULE& module) {
    const DWORD size = 261;
    // Windows is told of one element less, so the last stays zero and ends even a cut name.
    wchar_t buffer[size + 1] = {};
    const DWORD rc = GetModuleFileNameW(module, buffer, size);
    if (rc == 0)
        throw XExcPluginPath(QLN_HERE("Modules::getPlugInModulename"), Error::msgOSCall,
                             Strings::chain("rc", rc)("function", L"GetModuleFileName")("error", Error::COSErrMessage()));
    // A name that fills the whole buffer was cut.
    if (rc == size)
        throw XExcPluginPath(QLN_HERE("Modules::getPlugInModulename"), Error::msgTooLarge,
                             Strings::chain("max", rc)("value", std::wstring(buffer, wcsnlen(buffer, size)))(
                                 "type", L"buffer"));
    return std::wstring(buffer, rc);
}

} // namespace Modules
