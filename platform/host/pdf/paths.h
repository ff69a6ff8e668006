#pragma once
// Path helpers of the PDF services. Paths come in as host::HostPath (both
// forms, made once at the edge); these two take one stated form.
#include <string>

#include "service.h"

namespace hostpdf {

using host::HostPath;

// The Linux file of a Windows-form path; raises 27 when there is none.
std::string toLinuxPath(const std::string& windowsPath);
// The Windows form of a Linux path (a relative one against the current
// folder); raises 27 when there is none.
std::string toWindowsPath(const std::string& linuxPath);
// Windows paths name the same file (case-insensitive, either separator).
bool sameWindowsPath(const std::string& a, const std::string& b);
// "C:\dir\a.pdf" -> "a.pdf"
std::string windowsFileName(const std::string& windowsPath);

} // namespace hostpdf
