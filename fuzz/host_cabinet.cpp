// The host's cabinet files: the input is the file's bytes. A cabinet that
// reads is written again, and what is written must read back to the same
// bytes; its text dump must not fail either.
#include "cabinets.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const auto cab = host::batch::deserialize(std::string(reinterpret_cast<const char*>(data), size));
    if (!cab)
        return 0;
    host::batch::dumpText(*cab);
    const std::string written = host::batch::serialize(*cab);
    const auto again = host::batch::deserialize(written);
    if (!again || host::batch::serialize(*again) != written) {
        std::fprintf(stderr, "a written cabinet does not read back the same\n");
        std::abort();
    }
    return 0;
}
