#pragma once
// Ferrow's restart service: on its schedule it restarts the host through
// the Relauncher, or the computer with an automatic logon, once the batch
// engine is between two files, and lets the engine resume afterwards. Its
// settings and the restart-in-progress flag live in the restart state file.
#include <windows.h>

#include <memory>
#include <string>

#include "ZNTFileSpec.h"
#include "ZNTScheduler.h"

enum : int32_t {
    ZNTRestartHost = 0,        // waits for the engine, then restarts the host
    ZNTRestartHostNow = 1,     // restarts the host at once
    ZNTRestartComputer = 2,    // waits for the engine, then restarts the computer
    ZNTRestartComputerNow = 3, // restarts the computer at once
};

class ZNTRestart {
public:
    static ZNTRestart* GetInstance();

    ZNTRestart();
    ZNTRestart(const ZNTRestart&) = delete;
    ZNTRestart& operator=(const ZNTRestart&) = delete;
    ~ZNTRestart();

    // Performs or defers the restart of kind mMode.
    void Restart();
    static void OnRestartHostEntry();
    static void OnRestartComputerEntry();
    static bool OnUnload(int32_t event, void* data, void* parameter);
    // The menu item run at the viewer's initialise notification after a restart.
    static void RegisterLaunchAtInit(std::string itemName);
    static void OnInitialize();

    bool StartRelauncher(ZNTFileSpec folder);
    bool RestartComputer();
    void ClearAutoLogon();

    bool SavePrefs();
    bool LoadPrefs();
    bool Serialize(std::string& out) const;
    bool DeSerialize(std::string& text);

    std::string GetUserName() const { return mUserName; }
    std::string GetPassword() const { return mPassword; }
    void SetUserName(std::string name) { mUserName = std::move(name); }
    // The old password's characters are wiped.
    void SetPassword(std::string password);

    static std::string& GetRelaunchPath();
    static std::string& GetRelauncherPath();
    static std::string& GetLaunchMenuItem();
    static const char* const kRelauncherName;

    std::string mUserName;
    std::string mPassword;
    int32_t mMode = ZNTRestartHost;
    bool mImmediate = false;
    ZNTFileSpec mStateFile;
    ZNTFileSpec mStateFolder;
    std::unique_ptr<ZNTScheduler> mRestartScheduler;

private:
    // The record of the Winlogon values the automatic logon replaced.
    std::string LogonRecordPath() const;
    std::string RelauncherFilePath() const;
    // Closes the handles of the Relauncher last started, ending it first
    // when asked.
    void ReleaseRelauncher(bool terminate);

    PROCESS_INFORMATION mRelauncher{};
};

// What the log and the restart dialog say when an automatic logon that was
// already on is kept at a computer restart (names only, never a password).
std::string ZNTRestartKeptLogonText(const std::string& logsOn, const std::string& entered);

extern ZNTRestart* gRestartInstance;
// A deferred restart waits for the batch engine to stop between two files.
extern bool gRestartRequested;
// The host or the computer is going down for a restart (kept in the state file).
extern bool gRestartInProgress;
// The batch engine's preferences folder, where the state file is kept when
// it is set and exists.
extern ZNTFileSpec gBPPreferencesFolder;
