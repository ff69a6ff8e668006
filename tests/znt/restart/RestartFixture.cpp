/*
 * Puts together the surroundings a restart test runs in and offers small readers over the recorded
 * journal, file modes and the registry. Test::SetUp copies the language library into C:\Ferrow,
 * makes preferences that point there current, installs the test application and clears the restart
 * globals. TearDown undoes this in the opposite direction: the service is deleted first, while its
 * folder and application still exist. A fixture that overrides SetUp calls this one before its own
 * steps.
 */
#include "RestartFixture.h"

#include <sys/stat.h>

#include "ZNTAcrobat3App.h"
#include "ZNTLogFile.h"
#include "ZNTString.h"

// The dialogs' parent windows, which a plug-in provides.
HWND GetDialogParentWindow() { return nullptr; }
HWND GetModalParentWindow() { return nullptr; }

namespace rt {

bool TestApplication::DoCommand(int32_t command, void*) {
    if (command != ZNTCmdQuit)
        return true;
    ++quits;
    return quitAnswer;
}

std::vector<std::string> journalTexts(const std::string& kind) {
    std::vector<std::string> out;
    for (auto& r : winsi::journal(kind))
        out.push_back(r.text);
    return out;
}

std::vector<std::string> allJournalTexts() {
    std::vector<std::string> out;
    for (auto& r : winsi::journal())
        out.push_back(r.kind + ": " + r.text);
    return out;
}

// Gives -1 if the file can't be examined, which no masked mode can equal.
int fileMode(const std::string& windowsPath) {
    struct stat st {};
    if (::stat(zt::linuxPath(windowsPath).c_str(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

void writeWinlogonValue(const char* name, const std::string& text) {
    HKEY k = nullptr;
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              0);
    // The size counts the closing null that REG_SZ data carries: "kiosk" is stored as 6 bytes.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(k);
}

void Test::SetUp() {
    zt::Test::SetUp();
    configure(winsi::Config().set("process.record", "true").set("admin", "true"));
    zt::makeFolder("C:\\Ferrow");
    zt::copyIn(FERROW_LANGUAGE_LIBRARY, "C:\\Ferrow\\Ferrow_en.dll");
    language_ = LoadLibraryA("C:\\Ferrow\\Ferrow_en.dll");
    ASSERT_TRUE(language_);
    ZNTPrefs p;
    p.mAppName = "Ferrow";
    p.mLanguageHandle = language_;
    p.mModuleFile = ZNTFileSpec("C:\\Ferrow\\Ferrow.api");
    p.mApplicationFile = ZNTFileSpec(kHostPath);
    p.SetCurrent();
    zt::useAppLog(0, ZNTLogFile::Debug);
    gZNTApplication = &app_;
    // These globals outlive a test, so a flag left by one would leak into the next.
    gRestartRequested = false;
    gRestartInProgress = false;
    gBPPreferencesFolder = ZNTFileSpec();
}

void Test::TearDown() {
    // Deleting the service saves its state file, so this must come before the base class clears
    // up.
    delete gRestartInstance;
    gRestartInstance = nullptr;
    gZNTApplication = nullptr;
    zt::Test::TearDown(); // frees the language library through the preferences
}

void Test::configure(const winsi::Config& config) { winsi::configure(config); }

std::string Test::entryName(int id) const { return ZNTString::FromResource(id, -1); }

} // namespace rt
