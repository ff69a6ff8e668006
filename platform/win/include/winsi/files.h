#pragma once
// Test and host interface of the paths, files and modules area of the
// stand-in (path translation between Windows and Linux forms, providers).
// Included by winsi/standin.h.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace winsi {

// The Linux path a Windows-form path maps to (drive Z: is the Linux root,
// C: the system-drive folder, other drives and shares as configured):
// existing components in their on-disk spelling, missing ones as written.
// nullopt with *error (123, 206, 3, 53, 67, ...) when it cannot be mapped.
std::optional<std::string> toLinuxPath(const std::wstring& windowsPath, DWORD* error = nullptr);

// The Windows form of a Linux path (relative ones against the current
// folder): the longest configured mount wins, else Z:. nullopt with *error
// 123 when a component is a name Windows cannot hold.
std::optional<std::wstring> toWindowsPath(const std::string& linuxPath, DWORD* error = nullptr);

// Free space that GetDiskFreeSpace(Ex) reports for a volume ("C:",
// "\\\\server\\share"), so that a full disk can be tested; false for a
// path that is not a volume root. Cleared by resetForTest.
bool setVolumeSpace(const std::wstring& root, uint64_t freeBytes, uint64_t totalBytes);
void clearVolumeSpace();

} // namespace winsi
