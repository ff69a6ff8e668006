// The host program's settings file (key = value lines under [section]s):
// the input is the file. A file that is refused says why; one that reads
// holds only values that parsed, and every one of them sets again.
#include "host.h"

#include <winsi/standin.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const auto path = winsi::toLinuxPath(fuzz::writeFile(L"C:\\Fuzz\\host.ini", data, size));
    if (!path)
        std::abort();
    host::Settings settings;
    std::string error;
    if (!settings.readFile(*path, error)) {
        if (error.empty()) {
            std::fprintf(stderr, "a refused settings file gives no reason\n");
            std::abort();
        }
        return 0;
    }
    host::Settings again;
    for (const auto& [key, value] : settings.values)
        if (!again.set(key, value)) {
            std::fprintf(stderr, "the value of %s read from the file does not set again\n", key.c_str());
            std::abort();
        }
    return 0;
}
