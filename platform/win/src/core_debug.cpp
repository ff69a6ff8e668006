// Debugging aids: a debugger is reported only when one is really attached
// (and never with debugger=never, the tests' setting), so assertions do not trap.
#include "winsi_internal.h"

#include <csignal>
#include <cstdio>
#include <fstream>

using namespace winsi::detail;

extern "C" {

BOOL IsDebuggerPresent(void) {
    if (configString("debugger", "auto") == "never")
        return FALSE;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0 ? TRUE : FALSE;
    return FALSE;
}

void DebugBreak(void) {
    journalAppend("debugbreak", "");
    if (IsDebuggerPresent())
        std::raise(SIGTRAP);
}

void OutputDebugStringW(LPCWSTR text) {
    if (!text)
        return;
    std::string utf8 = wideToUtf8(text);
    journalAppend("debug", utf8);
    if (configBool("debug.stderr")) {
        std::fputs(utf8.c_str(), stderr);
        std::fflush(stderr);
    }
}

void OutputDebugStringA(LPCSTR text) {
    if (!text)
        return;
    OutputDebugStringW(acpToWide(text).c_str());
}

} // extern "C"
