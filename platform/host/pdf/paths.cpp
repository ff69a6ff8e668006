#include "paths.h"

#include <cctype>
#include <vector>

#include <windows.h>
#include <winsi/files.h>

#include "errors.h"

namespace hostpdf {
namespace {

std::wstring wide(const std::string& narrow) {
    if (narrow.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string folded(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string toLinuxPath(const std::string& path) {
    if (path.empty()) raise(hostErrBadPath, "empty path");
    if (path[0] == '/') return path;  // the command line and scripts give Linux paths
    DWORD error = 0;
    std::optional<std::string> linux = winsi::toLinuxPath(wide(path), &error);
    if (!linux) raise(hostErrBadPath, "no Linux path for " + path + " (error " + std::to_string(error) + ")");
    return *linux;
}

std::string toWindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::optional<std::wstring> w = winsi::toWindowsPath(path);
    if (!w) raise(hostErrBadPath, "no Windows path for " + path);
    return narrow(*w);
}

bool sameWindowsPath(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

std::string windowsFileName(const std::string& windowsPath) {
    size_t cut = windowsPath.find_last_of("\\/:");
    return cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
}

} // namespace hostpdf
