// The scheduler block of a job file and of the restart state file: the
// input is the block's text. A block that reads is written again, and what
// is written must read back to the same text.
#include "ZNTScheduler.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    ZNTScheduler scheduler;
    if (!scheduler.DeSerialize(text))
        return 0;
    std::string written;
    if (!scheduler.Serialize(written))
        return 0;
    ZNTScheduler again;
    std::string copy = written, rewritten;
    if (!again.DeSerialize(copy) || !again.Serialize(rewritten) || rewritten != written) {
        std::fprintf(stderr, "a written scheduler block does not read back:\n%s\n%s\n", written.c_str(),
                     rewritten.c_str());
        std::abort();
    }
    return 0;
}
