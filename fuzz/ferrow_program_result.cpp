// The result file a user's program writes for the engine's program command
// ("<program>.ap"): whatever its bytes, the message read from it is one
// line of at most 255 characters that begins with no blank or line end.
#include "BPCommandExec.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    fuzz::writeFile(L"C:\\Progs\\tool.exe.ap", data, size);
    fuzz::LeftoverCheck check;
    std::string line;
    if (!BPReadProgramResult("C:\\Progs\\tool.exe.ap", line)) {
        std::fprintf(stderr, "a result file that exists was not read\n");
        std::abort();
    }
    const bool bad = line.size() > 255 || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
                     (!line.empty() && (line[0] == ' ' || line[0] == '\t'));
    if (bad) {
        std::fprintf(stderr, "the message is not one trimmed line: \"%s\"\n", line.c_str());
        std::abort();
    }
    return 0;
}
