#include "windows_files.h"

#include "program_run.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

std::string linuxPath(const std::string& windowsPath) {
    std::wstring w(windowsPath.begin(), windowsPath.end());
    auto p = winsi::toLinuxPath(w);
    EXPECT_TRUE(p.has_value()) << windowsPath;
    return p.value_or("");
}

void makeFolder(const std::string& windowsPath) { std::filesystem::create_directories(linuxPath(windowsPath)); }

void writeFile(const std::string& windowsPath, const std::string& bytes) {
    std::ofstream out(linuxPath(windowsPath), std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& windowsPath) { return readTextFile(linuxPath(windowsPath)); }

bool exists(const std::string& windowsPath) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(linuxPath(windowsPath), ec));
}

} // namespace testsupport
