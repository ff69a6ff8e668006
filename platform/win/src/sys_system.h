#pragma once
// Internal links between the stand-in's system areas (token, shutdown,
// processes).
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace winsi::detail {

// The LUID's low part of a privilege name (ignoring case), 0 when unknown.
DWORD privilegeLuid(const std::string& name);
// Is the privilege enabled in this process's token?
bool privilegeEnabled(const std::string& name);

// Starts a Linux program with `argv` (argv[0] included) without a shell,
// with the stand-in's configuration in its environment; the child is reaped
// in the background. 0 or the errno of the start.
int spawnDetached(const std::string& program, const std::vector<std::string>& argv);

} // namespace winsi::detail
