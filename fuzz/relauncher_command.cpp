// The Relauncher's argument, handed over by another process: the path of
// the host program to start again (the input, up to its first NUL). An
// accepted path names an existing file, never a folder, and its command
// line gives the started program exactly that path as its only argument;
// a refused one leaves the command empty.
#include "RelauncherCommand.h"
#include "sys_process.h"

#include <windows.h>

#include "fuzz_support.h"

#include <cstring>

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
    fuzz::fail(std::string(what) + ": \"" + path + "\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const bool made = [] {
        fuzz::writeFile(L"C:\\Host\\Host.exe", "program");
        fuzz::writeFile(L"C:\\Program Files\\Host App\\Host App.exe", "program");
        fuzz::makeFolder(L"C:\\Host\\Plug_ins");
        return true;
    }();
    (void)made;
    const std::string host(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    fuzz::LeftoverCheck check;
    char command[relauncher::kCommandBuffer];
    std::memset(command, 'x', sizeof command);
    if (!relauncher::BuildCommand(host.c_str(), command)) {
        if (command[0] != '\0')
            fail("a refused path left a command", host);
        return 0;
    }
    const size_t length = strnlen(command, sizeof command);
    if (length == sizeof command || length != host.size() + 2)
        fail("the command is not the quoted path", host);
    const DWORD attributes = GetFileAttributesA(host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail("a path that names no program file was accepted", host);
    const auto args = winsi::detail::splitCommandLine(fuzz::widen(reinterpret_cast<const uint8_t*>(command), length));
    if (args.size() != 1 || args[0] != fuzz::widen(host))
        fail("the started program would not see its own path as its only argument", host);
    return 0;
}
