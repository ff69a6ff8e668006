// The stand-in's UI script (the host's answers file): the input is the
// file. A script loads whole or not at all: a refused one names its line and
// adds no step; a loaded one answers the message boxes asked next.
#include <windows.h>
#include <winsi/standin.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const std::wstring path = fuzz::writeFile(L"C:\\Fuzz\\answers.txt", data, size);
    const auto linuxPath = winsi::toLinuxPath(path);
    if (!linuxPath)
        std::abort();
    winsi::ui::clear();
    std::string error;
    if (!winsi::ui::loadScript(*linuxPath, &error)) {
        if (error.empty() || winsi::ui::pendingSteps() != 0) {
            std::fprintf(stderr, "a refused script left %zu steps, error \"%s\"\n", winsi::ui::pendingSteps(),
                         error.c_str());
            std::abort();
        }
        return 0;
    }
    {
        fuzz::LeftoverCheck check;
        // Each box takes the next step when it is a message box's.
        for (int i = 0; i < 4 && winsi::ui::pendingSteps() > 0; ++i)
            MessageBoxA(nullptr, "Fuzz", "Fuzz", MB_YESNOCANCEL);
    }
    winsi::ui::clear();
    return 0;
}
