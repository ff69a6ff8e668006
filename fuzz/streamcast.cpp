// Quillon's stream casts from text, as the settings and option readers use
// them: the input is the text, cast to every target type in turn.
#include "StdUtil/StdUtilStreamCast.h"

#include "Error/Error.h"

#include "fuzz_support.h"

#include <cstdint>

namespace {
template <class T, class S>
void cast(const S& text) {
    try {
        StdUtil::streamCast<T>(text);
    } catch (const Error::CException&) {
        // "StreamCast": the documented failure.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = fuzz::widen(data, size);
    cast<int32_t>(narrow);
    cast<uint32_t>(narrow);
    cast<int16_t>(narrow);
    cast<uint16_t>(narrow);
    cast<int64_t>(narrow);
    cast<double>(narrow);
    cast<bool>(narrow);
    cast<std::wstring>(narrow);
    cast<int32_t>(wide);
    cast<uint16_t>(wide);
    cast<double>(wide);
    return 0;
}
