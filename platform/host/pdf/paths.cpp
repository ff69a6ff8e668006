#include "paths.h"

#include <cctype>
#include <map>

#include "errors.h"

namespace hostpdf {
namespace {

std::map<char, std::string>& drives() {
    static std::map<char, std::string> map{{'Z', "/"}};
    return map;
}

std::string folded(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

void setDriveRoot(char drive, const std::string& linuxFolder) {
    drives()[static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))] = linuxFolder;
}

std::string toLinuxPath(const std::string& windowsPath) {
    if (windowsPath.empty()) raise(kErrBadPath, "empty path");
    if (windowsPath[0] == '/') return windowsPath;  // already a Linux path
    if (windowsPath.size() < 3 || windowsPath[1] != ':' || (windowsPath[2] != '\\' && windowsPath[2] != '/'))
        raise(kErrBadPath, "not an absolute Windows path: " + windowsPath);
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])));
    auto it = drives().find(drive);
    if (it == drives().end()) raise(kErrBadPath, "drive not mapped: " + windowsPath);
    std::string root = it->second;
    if (root.empty() || root.back() != '/') root += '/';
    std::string rest = windowsPath.substr(3);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return root + rest;
}

std::string toWindowsPath(const std::string& linuxPath) {
    if (linuxPath.empty() || linuxPath[0] != '/') return linuxPath;
    // The longest mapped drive folder that holds the path wins.
    char best = 'Z';
    size_t bestLen = 0;
    for (const auto& [drive, root] : drives()) {
        std::string r = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
        if (r == "/") continue;
        if (linuxPath.compare(0, r.size(), r) == 0 && (linuxPath.size() == r.size() || linuxPath[r.size()] == '/') &&
            r.size() > bestLen) {
            best = drive;
            bestLen = r.size();
        }
    }
    std::string rest = linuxPath.substr(bestLen);
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    for (char& c : rest)
        if (c == '/') c = '\\';
    return std::string(1, best) + ":\\" + rest;
}

bool sameWindowsPath(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

std::string windowsFileName(const std::string& windowsPath) {
    size_t cut = windowsPath.find_last_of("\\/:");
    return cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
}

} // namespace hostpdf
