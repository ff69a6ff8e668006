/*
 * Converts paths between Windows and Linux form through HostPath, and compares or cuts Windows
 * paths purely as text, without touching the disk.
 */
#include "paths.h"

#include <cctype>

namespace hostpdf {
namespace {

std::string folded(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string toLinuxPath(const std::string& windowsPath) { return HostPath::fromWindows(windowsPath).linux; }

std::string toWindowsPath(const std::string& linuxPath) { return HostPath::fromLinux(linuxPath).windows; }

bool sameWindowsPath(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

std::string windowsFileName(const std::string& windowsPath) {
    // The colon counts too, so "C:a.pdf" gives "a.pdf"; a path ending in a separator gives an
    // empty name.
    size_t cut = windowsPath.find_last_of("\\/:");
    return cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
}

} // namespace hostpdf
