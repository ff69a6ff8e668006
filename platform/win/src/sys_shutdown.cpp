// Restart and shutdown requests: checked and recorded, never carried out.
// Only a configured restart command is started, without a shell, once the
// request's time-out has passed on the stand-in's clock.
#include <windows.h>

#include <atomic>
#include <thread>

#include "files_core.h"
#include "sys_system.h"
#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// Both fields are read and changed under tableMutex by the request, abort and watcher code. When
// no restart command is configured no watcher runs, and pending then stays set until an abort or a
// reset.
struct ShutdownState {
    bool pending = false;
    uint64_t generation = 0; // moves on at every abort and reset: a watcher of an older one stops
};

ShutdownState& state() {
    static auto* s = new ShutdownState;
    return *s;
}

const bool kResetHook = [] {
    // Raising the generation makes a watcher left from before the reset end at its next look
    // instead of starting its command.
    registerResetHook("shutdown", [] {
        auto& s = state();
        s.pending = false;
        ++s.generation;
    });
    return true;
}();

// Blanks separate words, double quotes group them; no other escapes.
std::vector<std::string> splitCommand(const std::string& text) {
    std::vector<std::string> words;
    std::string cur;
    // any records that a quote was seen, so an empty pair of quotes still yields a word. The text
    // a "b c" "" gives three words: a, b c and an empty one.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any || !cur.empty())
                words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    // The last word has no blank after it. An unclosed quote simply runs to the end of the text.
    if (any || !cur.empty())
        words.push_back(cur);
    return words;
}

// Called by watch with tableMutex held. A command without words does nothing.
void startRestartCommand(const std::string& command) {
    auto argv = splitCommand(command);
    if (argv.empty())
        return;
    std::string program = argv[0];
    if (program.empty() || program[0] != '/') {
        // A Windows-form path through the drive mapping.
        auto linux = winsi::toLinuxPath(utf8ToWide(program));
        if (!linux) {
            journalAppend("shutdown", "restart command not started: no such program " + program);
            return;
        }
        // The mapped path replaces just the program to run. argv[0] keeps the spelling from the
        // setting.
        program = *linux;
    }
    int e = spawnDetached(program, argv);
    journalAppend("shutdown", e == 0 ? "restart command started: " + command
                                     : "restart command failed (" + std::to_string(e) + "): " + command);
}

// Runs on a detached thread that outlives the request, so it takes its command by value. It polls
// in short steps, which lets it notice an abort, a reset or a change of the clock within about 20
// ms.
void watch(uint64_t generation, uint64_t deadline, std::string command) {
    for (;;) {
        {
            std::lock_guard lock(tableMutex());
            // Tested before the deadline, so a request that was aborted does not start its command
            // even when its time has also passed.
            if (state().generation != generation)
                return;
            if (monotonicMs() >= deadline) {
                state().pending = false; // Windows' request is over once it would have restarted
                ++state().generation;
                startRestartCommand(command);
                return;
            }
        }
        // The lock is released by the inner scope before the sleep; otherwise an abort could not
        // get in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Accepts the name with or without leading backslashes, so \\PC and PC are the same machine. An
// empty name means the local one.
bool isThisMachine(const std::wstring& machine) {
    std::wstring name = machine;
    while (!name.empty() && name[0] == L'\\')
        name.erase(0, 1);
    if (name.empty())
        return true;
    wchar_t own[64];
    // Goes in as the buffer size and comes back as the length without the NUL.
    DWORD n = 64;
    return GetComputerNameW(own, &n) && equalNoCase(name, std::wstring(own, n));
}

// The checks run in a fixed order: machine, privilege, configured refusal, request already
// pending. force and reboot are recorded and change nothing else.
BOOL initiate(const std::wstring& machine, const std::wstring& message, DWORD timeout, BOOL force, BOOL reboot) {
    std::lock_guard lock(tableMutex());
    if (!isThisMachine(machine))
        return files::fail(ERROR_BAD_NETPATH, BOOL(FALSE));
    // privilegeEnabled locks tableMutex again on this thread, so that mutex has to be a recursive
    // one.
    if (!privilegeEnabled("SeShutdownPrivilege"))
        return files::fail(ERROR_PRIVILEGE_NOT_HELD, BOOL(FALSE));
    std::string what = "machine=\"" + wideToUtf8(machine) + "\" message=\"" + wideToUtf8(message) +
                       "\" timeout=" + std::to_string(timeout) + " force=" + (force ? "1" : "0") +
                       " reboot=" + (reboot ? "1" : "0");
    // A nonzero setting becomes the caller's last error, and pending is left as it was.
    if (long refuse = configInt("shutdown.refuse", 0)) {
        journalAppend("shutdown", "refused (" + std::to_string(refuse) + "): " + what);
        return files::fail(DWORD(refuse), BOOL(FALSE));
    }
    auto& s = state();
    if (s.pending)
        return files::fail(ERROR_SHUTDOWN_IN_PROGRESS, BOOL(FALSE));
    s.pending = true;
    journalAppend("shutdown", "request " + what);
    std::string command = configString("restart.command", "");
    if (!command.empty()) {
        // Widened before multiplying: a time-out of 5000000 seconds is 5000000000 ms, more than 32
        // bits hold.
        uint64_t deadline = monotonicMs() + uint64_t(timeout) * 1000;
        // The watcher gets the generation of this request and waits for the lock until this
        // function returns.
        std::thread(watch, s.generation, deadline, command).detach();
    }
    return TRUE;
}

BOOL abortShutdown(const std::wstring& machine) {
    std::lock_guard lock(tableMutex());
    if (!isThisMachine(machine))
        return files::fail(ERROR_BAD_NETPATH, BOOL(FALSE));
    auto& s = state();
    if (!s.pending)
        return files::fail(ERROR_NO_SHUTDOWN_IN_PROGRESS, BOOL(FALSE));
    s.pending = false;
    // Clearing pending alone would not stop the watcher, which compares generations.
    ++s.generation;
    journalAppend("shutdown", "aborted");
    return TRUE;
}

// A null string becomes an empty one, which as a machine name means this machine.
std::wstring narrow(LPCSTR s) { return s ? acpToWide(s) : std::wstring(); }
std::wstring wide(LPCWSTR s) { return s ? std::wstring(s) : std::wstring(); }

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

BOOL InitiateSystemShutdownA(LPSTR machine, LPSTR message, DWORD timeout, BOOL force, BOOL reboot) {
    return initiate(narrow(machine), narrow(message), timeout, force, reboot);
}
BOOL InitiateSystemShutdownW(LPWSTR machine, LPWSTR message, DWORD timeout, BOOL force, BOOL reboot) {
    return initiate(wide(machine), wide(message), timeout, force, reboot);
}
BOOL AbortSystemShutdownA(LPSTR machine) { return abortShutdown(narrow(machine)); }
BOOL AbortSystemShutdownW(LPWSTR machine) { return abortShutdown(wide(machine)); }

} // extern "C"
