#include "RelauncherCommand.h"

#include <windows.h>

#include <cstring>

namespace relauncher {
namespace {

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

bool BuildCommand(const char* host, char (&command)[kCommandBuffer]) {
    command[0] = '\0';
    // A path that does not fit is refused, never cut to another name.
    const size_t length = std::strlen(host);
    if (length > kMaxPath || !isAbsolute(host) || !isProgramFile(host))
        return false;
    command[0] = '"';
    std::memcpy(command + 1, host, length);
    command[1 + length] = '"';
    command[2 + length] = '\0';
    return true;
}

} // namespace relauncher
