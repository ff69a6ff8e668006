// The Windows stand-in's path normalisation. The input is a path (bytes
// widened; a first byte 0x01 allows wildcards in the last component). A
// path that parses must parse again from its own normal form to the same
// form, and GetFullPathNameW must answer it within the buffer it was given.
#include "files_paths.h"

#include <windows.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    unsigned flags = 0;
    if (size > 0 && data[0] == 0x01) {
        flags = winsi::files::kAllowWildcards;
        ++data;
        --size;
    }
    const std::wstring in = fuzz::widen(data, size);
    winsi::files::WinPath cwd;
    if (winsi::files::parsePath(L"C:\\Work\\Current", nullptr, cwd) != 0)
        std::abort();
    winsi::files::WinPath first;
    if (winsi::files::parsePath(in, &cwd, first, flags) == 0) {
        winsi::files::WinPath again;
        const std::wstring once = first.str();
        if (winsi::files::parsePath(once, &cwd, again, flags) != 0 || again.str() != once) {
            std::fprintf(stderr, "the normal form %ls does not parse to itself\n", once.c_str());
            std::abort();
        }
    }
    if (in.find(L'\0') == std::wstring::npos) {
        std::vector<wchar_t> buffer(MAX_PATH + 1, L'#');
        const DWORD n = GetFullPathNameW(in.c_str(), MAX_PATH + 1, buffer.data(), nullptr);
        if (n != 0 && n <= MAX_PATH && buffer[n] != L'\0') {
            std::fprintf(stderr, "GetFullPathNameW answered %u characters without their terminator\n", unsigned(n));
            std::abort();
        }
    }
    return 0;
}
