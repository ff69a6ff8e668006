/*
 * Turns Windows paths into Linux ones with linuxPath and works on the files there with the
 * standard library; only makeShellLink goes through COM objects.
 */
#include "windows_files.h"

#include "program_run.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shobjidl.h>
#include <winsi/standin.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

std::string linuxPath(const std::string& windowsPath) {
    // Widens char by char, so the path has to be plain ASCII.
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
    // symlink_status does not follow a link, so a dangling one is still found; an error gives
    // false instead of an exception.
    return std::filesystem::exists(std::filesystem::symlink_status(linuxPath(windowsPath), ec));
}

void makeShellLink(const std::string& link, const char* target) {
    // S_FALSE, for COM already initialized on this thread, counts as success and is balanced by
    // CoUninitialize as well. A failed ASSERT leaves only this function, not the calling test.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkA* shell = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&shell)),
              S_OK);
    if (target) {
        EXPECT_EQ(shell->SetPath(target), S_OK);
    }
    IPersistFile* file = nullptr;
    ASSERT_EQ(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    std::wstring wide(link.begin(), link.end());
    EXPECT_EQ(file->Save(wide.c_str(), TRUE), S_OK);
    // Both interfaces are released before COM is shut down.
    file->Release();
    shell->Release();
    CoUninitialize();
}

} // namespace testsupport
