#pragma once
// The Relauncher's one argument, which another process hands it: the full
// path of the host program to start again.
#include <cstddef>

namespace relauncher {

// The command is the quoted path in a buffer of 500 characters.
constexpr size_t kCommandBuffer = 500;
constexpr size_t kMaxPath = kCommandBuffer - 3;

// Fills `command` with the quoted path when `host` names an existing
// program file by an absolute path that fits; false (command empty) when
// the argument is refused.
bool BuildCommand(const char* host, char (&command)[kCommandBuffer]);

} // namespace relauncher
