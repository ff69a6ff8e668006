#include "ZntFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zt {

void releasePrefsModules() {
    ZNTPrefs p;
    if (p.mLanguageHandle && p.mLanguageHandle != p.mModuleHandle)
        FreeLibrary(p.mLanguageHandle);
    HMODULE main = GetModuleHandleA(nullptr);
    if (p.mModuleHandle && p.mModuleHandle != main)
        FreeLibrary(p.mModuleHandle);
    p.mModuleHandle = main;
    p.mLanguageHandle = main;
    p.SetCurrent();
}

void resetPrefs() {
    ZNTPrefs p;
    HMODULE main = GetModuleHandleA(nullptr);
    p.mModuleHandle = main;
    p.mLanguageHandle = main;
    p.mAppName = "ZNT";
    p.mProductName.clear();
    p.mVersionText.clear();
    p.mLanguage = ZNTPrefs::LangEnglish;
    p.mModuleFile = ZNTFileSpec();
    p.mApplicationFile = ZNTFileSpec();
    p.mLanguageLibraryName.clear();
    p.mLanguageLibraryFolder.clear();
    p.SetCurrent();
}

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

std::string readFile(const std::string& windowsPath) {
    std::ifstream in(linuxPath(windowsPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& windowsPath) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(linuxPath(windowsPath), ec));
}

void copyIn(const std::string& linuxSource, const std::string& windowsTarget) {
    std::filesystem::path target = linuxPath(windowsTarget);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(linuxSource, target, std::filesystem::copy_options::overwrite_existing);
}

std::string testModule(const std::string& name) { return std::string(ZNT_TEST_MODULES) + "/" + name + ".dll"; }

std::vector<winsi::ui::Record> messageBoxes() {
    std::vector<winsi::ui::Record> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "messagebox")
            out.push_back(r);
    return out;
}

} // namespace zt
