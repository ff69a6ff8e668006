#pragma once
// What every benchmark needs: a fresh stand-in in the sandbox, files made
// quickly on the Linux side, and the sizes the scans are measured over.
#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

// Resets the stand-in as a test does (drive C: a fresh sandbox folder, the
// virtual clock, strict UI); `realClock` keeps the real tick count.
void freshStandIn(bool realClock = false);

// The Linux path of a Windows path of the stand-in ("" when unmapped).
std::string linuxPath(const std::string& windowsPath);

// Creates the folder (and its parents) on the Linux side.
void makeFolder(const std::string& windowsPath);

// `count` files "<prefix>00000.pdf" ... of `bytes` bytes each in the folder.
void fillFolder(const std::string& windowsFolder, int count, const std::string& prefix = "file",
                size_t bytes = 64);

// The name of file number i as fillFolder writes it.
std::string fileName(const std::string& prefix, int i);

} // namespace benchsupport
