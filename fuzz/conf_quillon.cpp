// Quillon's ini reader ("CONF"): the input is the ini file's text.
#include "Boot/BootConfiguration.h"
#include "Error/Error.h"

#include "fuzz_support.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    std::map<std::string, std::string> values;
    try {
        Boot::Detail::readIniFile(is, values);
    } catch (const Error::CException&) {
        // The reader's documented failure.
    }
    return 0;
}
