// System information: the stand-in's own user and computer names, the
// Windows folder (always C:\Windows, whatever Linux folder C: maps to) and
// the version the system was written for.
#include "winsi_internal.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace winsi::detail;

namespace {

std::wstring computerName() {
    // Read from the configuration at each call, so a changed setting shows at once.
    std::wstring name = utf8ToWide(configString("computer", "STANDIN"));
    return name;
}

// Name functions share one rule: on success the size counts `countNul`,
// when short: FALSE, the error, and the size needed with the NUL.
template <class Char>
BOOL copyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD size, bool countNul, DWORD shortError) {
    if (!size) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Counted in characters with the NUL. For "STANDIN" that is 8; after success the size reads 8
    // with countNul and 7 without.
    DWORD need = static_cast<DWORD>(name.size() + 1);
    // A null buffer counts as too short whatever the size says, which lets a caller ask for the
    // length first.
    if (!buffer || *size < need) {
        *size = need;
        setLastError(shortError);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = countNul ? need : need - 1;
    return TRUE;
}

// The size field the caller filled in tells the plain structure from the extended one; other sizes
// are refused before anything is written.
template <class Info, class Char>
BOOL fillVersion(Info* info, size_t smallSize, size_t exSize) {
    if (!info) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize != smallSize && info->dwOSVersionInfoSize != exSize) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // These values remain for parts the setting leaves out: "6.1" gives 6, 1 and build 2600.
    unsigned major = 5, minor = 1, build = 2600;
    std::string v = configString("os.version", "5.1.2600");
    std::sscanf(v.c_str(), "%u.%u.%u", &major, &minor, &build);
    // Saved because the memset wipes the size field as well. Clearing no more than this many bytes
    // keeps a caller with the small structure from being overrun, and leaves fields not set below
    // at zero.
    DWORD keep = info->dwOSVersionInfoSize;
    std::memset(static_cast<void*>(info), 0, keep);
    info->dwOSVersionInfoSize = keep;
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

} // namespace

extern "C" {

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    if (injectedFault("GetUserNameW"))
        return FALSE;
    // User names count the NUL in the returned size; computer names do not, and they report a
    // short buffer with a different error.
    return copyName(userName(), buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (injectedFault("GetUserNameA"))
        return FALSE;
    // Converted before measuring, so the size is in bytes of the ANSI text, which can differ from
    // the wide length.
    return copyName(wideToAcp(userName()), buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    if (injectedFault("GetComputerNameW"))
        return FALSE;
    return copyName(computerName(), buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
    if (injectedFault("GetComputerNameA"))
        return FALSE;
    return copyName(wideToAcp(computerName()), buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

// Safe during static initialisation: nothing here needs more than the lazily
// built configuration.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    if (injectedFault("GetWindowsDirectoryW"))
        return 0;
    return copyOut(std::wstring_view(L"C:\\Windows"), buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    if (injectedFault("GetWindowsDirectoryA"))
        return 0;
    return copyOut(std::string_view("C:\\Windows"), buffer, size);
}

// Forwards, so a fault injected for GetWindowsDirectoryW shows up here too.
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }

UINT GetSystemWindowsDirectoryA(LPSTR buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

// The kernel's thread id; on Linux the main thread's equals the process id.
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    return fillVersion<OSVERSIONINFOA, char>(info, sizeof(OSVERSIONINFOA), sizeof(OSVERSIONINFOEXA));
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    return fillVersion<OSVERSIONINFOW, wchar_t>(info, sizeof(OSVERSIONINFOW), sizeof(OSVERSIONINFOEXW));
}

} // extern "C"
