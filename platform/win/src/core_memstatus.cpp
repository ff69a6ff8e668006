// Memory status from /proc/meminfo, or injected by tests. The page file is
// the commit limit; the virtual space is that of the 32-bit process the
// system was written for.
#include "winsi_internal.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace winsi::detail {
namespace {

std::optional<MemoryStatus>& injected() {
    static auto* s = new std::optional<MemoryStatus>;
    return *s;
}

// Values of /proc/<file> lines "Name:   1234 kB", in bytes.
uint64_t procValue(const char* file, const char* name) {
    std::ifstream in(file);
    std::string line;
    size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            std::istringstream rest(line.substr(n + 1));
            uint64_t v = 0;
            std::string unit;
            rest >> v >> unit;
            return unit == "kB" ? v * 1024 : v;
        }
    return 0;
}

MemoryStatus current() {
    {
        std::lock_guard lock(tableMutex());
        if (injected())
            return *injected();
    }
    MemoryStatus s;
    s.totalPhys = procValue("/proc/meminfo", "MemTotal");
    s.availPhys = procValue("/proc/meminfo", "MemAvailable");
    s.totalPageFile = procValue("/proc/meminfo", "CommitLimit");
    uint64_t committed = procValue("/proc/meminfo", "Committed_AS");
    s.availPageFile = s.totalPageFile > committed ? s.totalPageFile - committed : 0;
    uint64_t vm = procValue("/proc/self/status", "VmSize");
    s.totalVirtual = 0x80000000ULL;
    s.availVirtual = vm < s.totalVirtual ? s.totalVirtual - vm : 0;
    return s;
}

// Percent of physical memory in use; 128-bit so that injected sizes near
// 2^64 do not wrap, and never below 0 when more is available than exists.
DWORD memoryLoad(uint64_t total, uint64_t avail) {
    if (!total || avail >= total)
        return 0;
    return DWORD(100 - static_cast<unsigned __int128>(avail) * 100 / total);
}

const bool kResetHook = [] {
    registerResetHook("memory status", [] { injected().reset(); });
    return true;
}();

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

namespace winsi {
void setMemoryStatus(const MemoryStatus& status) {
    std::lock_guard lock(tableMutex());
    injected() = status;
}
void clearMemoryStatus() {
    std::lock_guard lock(tableMutex());
    injected().reset();
}
} // namespace winsi

extern "C" {

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winsi::MemoryStatus s = current();
    status->dwMemoryLoad = memoryLoad(s.totalPhys, s.availPhys);
    status->ullTotalPhys = s.totalPhys;
    status->ullAvailPhys = s.availPhys;
    status->ullTotalPageFile = s.totalPageFile;
    status->ullAvailPageFile = s.availPageFile;
    status->ullTotalVirtual = s.totalVirtual;
    status->ullAvailVirtual = s.availVirtual;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status)
        return;
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    GlobalMemoryStatusEx(&ex);
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = SIZE_T(ex.ullTotalPhys);
    status->dwAvailPhys = SIZE_T(ex.ullAvailPhys);
    status->dwTotalPageFile = SIZE_T(ex.ullTotalPageFile);
    status->dwAvailPageFile = SIZE_T(ex.ullAvailPageFile);
    status->dwTotalVirtual = SIZE_T(ex.ullTotalVirtual);
    status->dwAvailVirtual = SIZE_T(ex.ullAvailVirtual);
}

} // extern "C"
