// Relauncher.exe: started by the restart service with the full path of the
// host program just before the host quits; waits for the old instance to
// end, then starts the host again.
//
// Exit code 0 when there was nothing to start or the start succeeded, -1
// when the argument is refused or the start fails.
#include <windows.h>

#include "RelauncherCommand.h"

#ifndef RELAUNCHER_WAIT_MS
#define RELAUNCHER_WAIT_MS 10000
#endif

namespace {

// The time the old host instance gets to end.
constexpr DWORD kWaitMs = RELAUNCHER_WAIT_MS;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 0;
    const char* host = argv[1];
    char command[relauncher::kCommandBuffer];
    if (!relauncher::BuildCommand(host, command))
        return -1;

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
