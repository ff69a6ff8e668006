/*
 * Support code for stream conversions: it throws the exception for a failed cast, with both type
 * names as parameters, and turns a type_info into a readable name.
 */
#include "StdUtil/StdUtilStreamCast.h"

#include "Error/ErrorExc.h"
#include "StdUtil/StdUtilExc.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace StdUtil {
namespace Detail {

void throwCastError(const char* file, int line, const char* function, const char* date, const char* time,
                    const char* sourceType, const char* targetType) {
    throw XExcStreamCast(file, line, function, date, time, Error::msgCouldNotCast,
                         Strings::chain("source", sourceType)("target", targetType));
}

std::string readableTypeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc, so the holder frees it with std::free; when
    // demangling fails, the raw name is returned.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return (status == 0 && readable) ? std::string(readable.get()) : std::string(type.name());
}

} // namespace Detail
} // namespace StdUtil
