// Relauncher.exe: started by the restart service with the full path of the
// host program just before the host quits; waits for the old instance to
// end, then starts the host again.
//
// Exit code 0 when there was nothing to start or the start succeeded, -1
// when the argument is refused or the start fails.
#include <windows.h>

#include <cstring>

#ifndef RELAUNCHER_WAIT_MS
#define RELAUNCHER_WAIT_MS 10000
#endif

namespace {

// The time the old host instance gets to end.
constexpr DWORD kWaitMs = RELAUNCHER_WAIT_MS;
// The command is the quoted path in a buffer of 500 characters.
constexpr size_t kCommandBuffer = 500;
constexpr size_t kMaxPath = kCommandBuffer - 3;

// Only an absolute path names the program: no search along any folder list.
bool isAbsolute(const char* path) {
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    bool unc = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || unc;
}

bool isProgramFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 0;
    const char* host = argv[1];
    // A path that does not fit is refused, never cut to another name.
    if (std::strlen(host) > kMaxPath || !isAbsolute(host) || !isProgramFile(host))
        return -1;

    char command[kCommandBuffer];
    command[0] = '"';
    std::memcpy(command + 1, host, std::strlen(host));
    command[1 + std::strlen(host)] = '"';
    command[2 + std::strlen(host)] = '\0';

    Sleep(kWaitMs);

    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(host, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
