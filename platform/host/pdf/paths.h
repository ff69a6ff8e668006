#pragma once
// The one place where the PDF services turn the system's Windows-form paths
// into Linux paths and back.
#include <string>

namespace hostpdf {

// Through the Windows stand-in's drive mapping; raises 27 for a text that
// is no usable path. Linux paths (from the command line, scripts) pass.
std::string toLinuxPath(const std::string& windowsPath);
// A Windows path is answered as it is.
std::string toWindowsPath(const std::string& linuxPath);
// Windows paths name the same file (case-insensitive, either separator).
bool sameWindowsPath(const std::string& a, const std::string& b);
// "C:\dir\a.pdf" -> "a.pdf"
std::string windowsFileName(const std::string& windowsPath);

} // namespace hostpdf
