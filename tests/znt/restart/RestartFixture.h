#pragma once
// The restart service's world for a test: Ferrow in C:\Ferrow with its
// English library, the host program under a path with blanks, an
// application that answers Quit as told, process starts recorded only.
#include <string>
#include <vector>

#include "ZNTApplication.h"
#include "ZNTRestart.h"
#include "ZntFixture.h"

namespace rt {

constexpr char kHostPath[] = "C:\\Program Files\\Host App\\hoststand.exe";
constexpr char kStateFile[] = "C:\\Ferrow\\$VeltraRestartPrefs";
constexpr char kRelauncherFile[] = "C:\\Ferrow\\Relauncher.exe";

class TestApplication : public ZNTApplication {
public:
    bool DoCommand(int32_t command, void* argument) override;
    bool quitAnswer = true;
    int quits = 0;
};

std::vector<std::string> journalTexts(const std::string& kind);
// Every journal line of every kind.
std::vector<std::string> allJournalTexts();
int fileMode(const std::string& windowsPath);
// A text value of the Winlogon key (HKEY_LOCAL_MACHINE, administrator set).
void writeWinlogonValue(const char* name, const std::string& text);

class Test : public zt::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Applies configuration keys over the test's (admin, privileges, ...).
    void configure(const winsi::Config& config);
    std::string entryName(int id) const;

    TestApplication app_;
    HMODULE language_ = nullptr;
};

} // namespace rt
