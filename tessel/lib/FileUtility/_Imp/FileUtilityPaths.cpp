/*
 * Asks Windows for the path of a loaded module and returns it as text, throwing when the call
 * fails or the path does not fit.
 */
#include <windows.h>

#include <cstring>

#include "FileUtility/FileSpec.h"

namespace FileUtility {

namespace {
using XModuleError = Error::XExcImpl<TModuleError>;
const DWORD modulePathSize = 261;
} // namespace

std::string getPlugInModulename(HMODULE module) {
    char buffer[modulePathSize] = {};
    DWORD rc = GetModuleFileNameA(module, buffer, modulePathSize);
    if (rc == 0) {
        Error::COSErrMessage error;
        throw XModuleError(
            ERROR_LOCATION("FileUtility::getPlugInModulename"),
            Error::catalogueMessage(
                1034, Error::CParameterList("function", "GetModuleFileName")("error", error)("rc", rc)));
    }
    std::string text(buffer, strnlen(buffer, modulePathSize));
    // Windows returns the buffer size itself when it had to cut the path. The longest accepted
    // result is 260 characters, which leaves one for the terminator.
    if (rc == modulePathSize)
        throw XModuleError(ERROR_LOCATION("FileUtility::getPlugInModulename"),
                           Error::catalogueMessage(1037, Error::CParameterList("value", text)(
                                                             "type", "buffer")("max", modulePathSize)));
    return text;
}

} // namespace FileUtility
