/*
 * Brings the state shared across the process, the current preferences and the application log, to
 * a known start and back again after a test. Preferences are changed on a local ZNTPrefs, which
 * starts from the published values, and take effect when SetCurrent publishes it. The log helpers
 * work on the one object GetLogFile returns and on C:\Logs\app.log.
 */
#include "ZntFixture.h"

#include "ZNTDateTime.h"
#include "ZNTLogFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zt {

void releasePrefsModules() {
    ZNTPrefs p;
    // Both handles may name the same library; freeing it here and again below would release it
    // twice.
    if (p.mLanguageHandle && p.mLanguageHandle != p.mModuleHandle)
        FreeLibrary(p.mLanguageHandle);
    HMODULE main = GetModuleHandleA(nullptr);
    if (p.mModuleHandle && p.mModuleHandle != main)
        FreeLibrary(p.mModuleHandle);
    // Published again after the frees, so that the current preferences hold no handle to an
    // unloaded library.
    p.mModuleHandle = main;
    p.mLanguageHandle = main;
    p.SetCurrent();
}

void resetPrefs() {
    ZNTPrefs p;
    HMODULE main = GetModuleHandleA(nullptr);
    // The old handles are overwritten without being freed, so releasePrefsModules has to run
    // before this for a library a test loaded.
    p.mModuleHandle = main;
    p.mLanguageHandle = main;
    p.mAppName = "ZNT";
    p.mProductName.clear();
    p.mVersionText.clear();
    p.mLanguage = ZNTPrefs::LangEnglish;
    p.mModuleFile = ZNTFileSpec();
    char exe[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    p.mApplicationFile = ZNTFileSpec(exe);
    p.mLanguageLibraryName.clear();
    p.mLanguageLibraryFolder.clear();
    p.SetCurrent();
}

void copyIn(const std::string& linuxSource, const std::string& windowsTarget) {
    std::filesystem::path target = linuxPath(windowsTarget);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(linuxSource, target, std::filesystem::copy_options::overwrite_existing);
}

std::string testModule(const std::string& name) { return std::string(ZNT_TEST_MODULES) + "/" + name + ".dll"; }

void useAppLog(uint32_t options, int32_t level) {
    makeFolder("C:\\Logs");
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    log.SetActive(true);
    log.SetLevel(level);
    log.SetOptions(options, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\app.log"), true);
}

void releaseAppLog() {
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    log.Close();
    log.SetActive(false);
}

void clearAppLog() {
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    log.Flush();
    std::error_code ec;
    // The error_code form does not throw when the file cannot be removed.
    std::filesystem::remove(linuxPath("C:\\Logs\\app.log"), ec);
    for (const char* n : {"C:\\Logs\\app000.log", "C:\\Logs\\app001.log"})
        std::filesystem::remove(linuxPath(n), ec);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\app.log"), true);
}

std::vector<std::string> appLogEntries() {
    std::string text = readFile("C:\\Logs\\app.log");
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        // A last line without CR LF runs to the end of the text.
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        if (line.empty() || line[0] == '*')
            continue;
        // The virtual clock stands still: every entry begins with this time.
        std::string time = ZNTDateTime::GetCurrentTimeText() + " ";
        // rfind with position 0 tests for a prefix without searching the rest of the line.
        std::string entry = line.rfind(time, 0) == 0 ? line.substr(time.size()) : line;
        if (entry != "Logging started...")
            out.push_back(entry);
    }
    return out;
}

} // namespace zt
