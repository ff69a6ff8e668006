#pragma once
// What the files, modules and resources area adds on top of the stand-in's
// shared machinery (winsi_internal.h): the mounts and current directory as
// the path layer sees them, and small helpers at the A/W edges.
#include <windows.h>

#include <string>

#include "files_paths.h"
#include "winsi_internal.h"

namespace winsi::files {

// The mounts of the effective configuration and the current directory.
PathContext currentContext();

using detail::fail;

// Creates a folder (Windows form) and its missing parents with `mode`;
// 0 or an error code.
[[nodiscard]] uint32_t ensureFolderTree(const std::wstring& path, mode_t mode);

// CP_ACP text of an A function's argument (NULL reads as empty).
inline std::wstring fromAcp(const char* s) { return s ? detail::acpToWide(s) : std::wstring(); }

} // namespace winsi::files
