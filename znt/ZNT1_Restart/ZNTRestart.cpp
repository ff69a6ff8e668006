/*
 * Restarts the host application or the computer when a scheduler entry fires, and carries mode,
 * user and schedule across the restart in a state file. The entry callbacks set the mode and call
 * Restart, which either records a request and waits or acts at once. A host restart starts a
 * helper process and then asks the host to quit; a computer restart arms logon and run-once
 * entries before requesting shutdown. The next session's constructor reads the file, and
 * OnInitialize runs the launch menu item if the restart flag was set. Constructor, destructor and
 * the restart steps all share that flag.
 */
#include "ZNTRestart.h"

#include <new>

#include "PIExcept.h"
#include "ZNTAcrobat3App.h"
#include "ZNTAlert.h"
#include "ZNTErrors.h"
#include "ZNTHex.h"
#include "ZNTLogFile.h"
#include "ZNTPrefs.h"
#include "ZNTRestartDialog.h"
#include "ZNTString.h"
#include "ZNTWinRestart.h"

ZNTRestart* gRestartInstance = nullptr;
bool gRestartRequested = false;
// Written by Serialize and read back by DeSerialize, so its value passes from one session to the
// next.
bool gRestartInProgress = false;
ZNTFileSpec gBPPreferencesFolder;

const char* const ZNTRestart::kRelauncherName = "Relauncher.exe";

namespace {

constexpr char kStateFileName[] = "$VeltraRestartPrefs";
constexpr char kLogonRecordName[] = "$VeltraRestartLogon";
// These markers frame the saved restart fields. Changing either makes DeSerialize reject existing
// state files.
constexpr char kHead[] = "restart";
constexpr char kEnd[] = "restart_end";
constexpr int32_t kHostEntryId = 30201;
constexpr int32_t kComputerEntryId = 30202;

// Both StartRelauncher and RelauncherFilePath build on this folder, so the file written for a
// restart is the one ClearAutoLogon deletes later.
ZNTFileSpec moduleFolder() {
    ZNTFileSpec folder = ZNTPrefs::GetModuleFolder();
    folder.EnterParentFolder();
    return folder;
}

bool isWindowsNT() {
    OSVERSIONINFOA info = {};
    // GetVersionExA fails unless the structure's size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void initializeProc(void*) { ZNTRestart::OnInitialize(); }

} // namespace

std::string& ZNTRestart::GetRelaunchPath() {
    static std::string path;
    return path;
}

std::string& ZNTRestart::GetRelauncherPath() {
    static std::string path;
    return path;
}

std::string& ZNTRestart::GetLaunchMenuItem() {
    static std::string name;
    return name;
}

// Created on first use. The result is null if memory for the object is refused, which is why the
// entry callbacks test it.
ZNTRestart* ZNTRestart::GetInstance() {
    if (!gRestartInstance)
        gRestartInstance = new (std::nothrow) ZNTRestart;
    return gRestartInstance;
}

ZNTRestart::ZNTRestart() {
    // The state folder comes first: the automatic-logon record lies beside
    // the state file.
    if (!gBPPreferencesFolder.GetPath().empty() && gBPPreferencesFolder.FSExists())
        mStateFolder = gBPPreferencesFolder;
    else
        mStateFolder = moduleFolder();
    mStateFile = mStateFolder;
    mStateFile.AppendSubPath(kStateFileName);

    // Removes what an earlier restart left behind, the helper file and the logon set-up, before a
    // new one can be prepared.
    ClearAutoLogon();
    gRestartRequested = false;
    mImmediate = false;
    // The scheduler must exist before LoadPrefs, which resets it and hands it the rest of the
    // state file. The computer entry is offered only on the NT platform.
    mRestartScheduler = std::make_unique<ZNTScheduler>();
    mRestartScheduler->AddEntry(ZNTString::FromResource(kHostEntryId, -1), &ZNTRestart::OnRestartHostEntry);
    if (isWindowsNT()) {
        std::string name = ZNTString::FromResource(kComputerEntryId, -1);
        mRestartScheduler->AddEntry(name, &ZNTRestart::OnRestartComputerEntry);
        mRestartScheduler->SetEntryDialog(name, &ZNTRestartDialog::Show);
    }
    mRestartScheduler->ResetTimes();
    LoadPrefs();
    if (gZNTApplication)
        gZNTApplication->RegisterEventHandler(ZNTEvUnload, &ZNTRestart::OnUnload, nullptr);
}

// Order matters: the flag is settled before SavePrefs writes it, and the password is wiped after
// SavePrefs, which still needs it. Without a triggered schedule the file records no restart in
// progress.
ZNTRestart::~ZNTRestart() {
    if (!mRestartScheduler->mTriggeredOnce)
        gRestartInProgress = false;
    SavePrefs();
    ReleaseRelauncher(false);
    ZNTWipe(mPassword);
}

// The old password is wiped before the assignment, because moving a new value in may release or
// reuse its storage. The parameter is wiped as well, since a move need not clear the characters it
// leaves behind.
void ZNTRestart::SetPassword(std::string password) {
    ZNTWipe(mPassword);
    mPassword = std::move(password);
    ZNTWipe(password);
}

std::string ZNTRestart::LogonRecordPath() const {
    ZNTFileSpec record = mStateFolder;
    record.AppendSubPath(kLogonRecordName);
    return record.GetPath();
}

std::string ZNTRestart::RelauncherFilePath() const {
    ZNTFileSpec file = moduleFolder();
    file.AppendSubPath(kRelauncherName);
    return file.GetPath();
}

// Owns both handles of the helper process. Closing them does not end the process; `terminate` does
// that first, while the handle is still valid. Clearing the structure makes a repeated call do
// nothing.
void ZNTRestart::ReleaseRelauncher(bool terminate) {
    if (mRelauncher.hProcess) {
        if (terminate)
            TerminateProcess(mRelauncher.hProcess, 1);
        CloseHandle(mRelauncher.hProcess);
    }
    if (mRelauncher.hThread)
        CloseHandle(mRelauncher.hThread);
    mRelauncher = PROCESS_INFORMATION{};
}

void ZNTRestart::OnRestartHostEntry() {
    if (ZNTRestart* r = GetInstance()) {
        r->mMode = ZNTRestartHost;
        r->Restart();
    }
}

void ZNTRestart::OnRestartComputerEntry() {
    if (ZNTRestart* r = GetInstance()) {
        r->mMode = ZNTRestartComputer;
        r->Restart();
    }
}

// Deleting the instance also saves the state through the destructor. Clearing the pointer keeps
// GetInstance from returning the deleted object.
bool ZNTRestart::OnUnload(int32_t, void*, void*) {
    delete gRestartInstance;
    gRestartInstance = nullptr;
    return false;
}

// The plain modes wait until mImmediate is set; the Now modes do not. ZNTRestartHost with
// mImmediate false sets gRestartRequested and mRunNow and returns, while a later call with
// mImmediate true goes on to close the host. Any other mode just leaves the request cleared.
void ZNTRestart::Restart() {
    GetRelaunchPath() = ZNTPrefs::GetApplicationFile().GetPath();
    gRestartRequested = false;
    bool host = mMode == ZNTRestartHostNow || (mMode == ZNTRestartHost && mImmediate);
    bool computer = mMode == ZNTRestartComputerNow || (mMode == ZNTRestartComputer && mImmediate);
    if ((mMode == ZNTRestartHost || mMode == ZNTRestartComputer) && !mImmediate) {
        gRestartRequested = true;
        mRestartScheduler->mRunNow = true;
        return;
    }
    if (!host && !computer)
        return;
    // Every attempt ends the engine's release: a later firing waits again.
    mImmediate = false;
    if (host) {
        // The helper must be running before the host quits, as nothing else here starts the host
        // again. If it cannot be started, the host stays open and the flag stays unchanged.
        if (!StartRelauncher(moduleFolder()))
            return;
        gRestartInProgress = true;
        ZNTLogFile::LogAlways("ZNTRestart: Closing down for restarting application");
        // Stores the raised flag before the quit command. The destructor saves again at unload and
        // lowers the flag first unless mTriggeredOnce is set.
        SavePrefs();
        if (!gZNTApplication || !gZNTApplication->DoCommand(ZNTCmdQuit)) {
            ZNTReportInternalError(nullptr, "Unable to quit application", "ZNTRestart", __LINE__);
            // No second host instance: the Relauncher must not start one.
            ReleaseRelauncher(true);
            // The file already says a restart is in progress, so the flag is lowered and saved
            // again.
            gRestartInProgress = false;
            SavePrefs();
            return;
        }
        // Only the handles are given up; the helper keeps running after the host has gone.
        ReleaseRelauncher(false);
        return;
    }
    ZNTLogFile::LogAlways("ZNTRestart: Closing down for restarting computer");
    gRestartInProgress = true;
    if (!RestartComputer()) {
        ZNTReportInternalError(nullptr, "Unable to initialize shutdown", "ZNTRestart", __LINE__);
        gRestartInProgress = false;
        SavePrefs();
    }
}

// The name is stored before registering, because OnInitialize looks the menu item up by it.
void ZNTRestart::RegisterLaunchAtInit(std::string itemName) {
    GetLaunchMenuItem() = std::move(itemName);
    DURING
        AVAppRegisterNotification(AVAppDidInitializeNSEL, gExtensionID, ASCallbackCreateProto(&initializeProc),
                                  nullptr);
    HANDLER
        ZNTReportInternalError("RegisterLaunchAtInit", ERRORCODE, "the host refused the notification", "ZNTRestart",
                               __LINE__);
    END_HANDLER
}

void ZNTRestart::OnInitialize() {
    if (!gRestartInProgress)
        return;
    ZNTLogFile::LogAlways("ZNTRestart: Launching plugin from initialize notification");
    // The early return stands before DURING because leaving such a block with a plain return would
    // skip the removal of its exception frame.
    DURING
        AVMenuItem item = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), GetLaunchMenuItem().c_str());
        if (item) {
            AVMenuItemExecute(item);
            AVMenuItemRelease(item);
        }
    HANDLER
        ZNTReportInternalError("OnInitialize", ERRORCODE, "the launch menu item failed", "ZNTRestart", __LINE__);
    END_HANDLER
}

// The file is written before launch, and handles from an earlier launch are closed before
// mRelauncher is filled anew. Restart must have set the relaunch path already.
bool ZNTRestart::StartRelauncher(ZNTFileSpec folder) {
    folder.AppendSubPath(kRelauncherName);
    std::string path = folder.GetPath();
    if (!ZNTWriteRelauncherFile(path, ZNTRelauncherImage()))
        return false;
    GetRelauncherPath() = path;
    ReleaseRelauncher(false);
    return ZNTLaunchRelauncher(path, GetRelaunchPath(), mRelauncher);
}

bool ZNTRestart::RestartComputer() {
    // Nothing is armed before the privilege is known to be held.
    if (!ZNTEnableShutdownPrivilege())
        return false;
    // The result decides the clean-up: after a failed shutdown request only ZNTArmed is undone, so
    // a logon set-up that existed before stays.
    ZNTArmResult armed = ZNTArmAutoLogon(mUserName, mPassword, LogonRecordPath());
    // The administrator's set-up stays; nobody is there to be told, so the log says who logs on.
    std::string logsOn;
    if (armed == ZNTArmedBefore && ZNTAutoLogonUser(logsOn))
        ZNTLogFile::LogAlways("ZNTRestart: " + ZNTRestartKeptLogonText(logsOn, mUserName));
    bool runOnce = ZNTSetRunOnce(GetRelaunchPath());
    if (!mRestartScheduler->mTriggeredOnce)
        gRestartInProgress = false;
    // Saved before the request, since Windows may end the process once shutdown begins.
    SavePrefs();
    ZNTLogFile::LogAlways("ZNTRestart: System shutdown");
    // Zero means the request was accepted. On an error the logon set-up and the run-once entry
    // made here are taken back, and Restart then lowers the flag and saves again.
    if (DWORD e = ZNTRequestRestart()) {
        ZNTAlert(std::string("Error at shutdown: ") + ZNTString::FromLong(static_cast<long>(e)), ZNTAlertPlain);
        if (armed == ZNTArmed)
            ZNTDisarmAutoLogon(LogonRecordPath());
        if (runOnce)
            ZNTRemoveRunOnce();
        return false;
    }
    return true;
}

void ZNTRestart::ClearAutoLogon() {
    DeleteFileA(RelauncherFilePath().c_str());
    ZNTDisarmAutoLogon(LogonRecordPath());
}

std::string ZNTRestartKeptLogonText(const std::string& logsOn, const std::string& entered) {
    return "Automatic logon was already set up and is kept: \"" + logsOn + "\" logs on after the restart, not \"" +
           entered + "\"";
}

// The order of fields is the file format and must stay in step with DeSerialize. The password is
// written as hexadecimal text of its protected bytes; a zero stands in its place when there is
// none to store. The scheduler's own data follows the end marker.
bool ZNTRestart::Serialize(std::string& out) const {
    out += kHead;
    ZNTSerializeHexInt(mMode, out);
    ZNTSerializeHexFlag(gRestartInProgress, out);
    ZNTSerializeCountedText(mUserName, out);
    std::string protectedBytes;
    // A password that cannot be protected is not stored at all.
    if (!mPassword.empty() && ZNTProtectForUser(mPassword, protectedBytes)) {
        std::string hex;
        ZNTSerializeHex(protectedBytes.data(), protectedBytes.size(), hex);
        ZNTSerializeCountedText(hex, out);
    } else {
        ZNTSerializeHexInt(0, out);
    }
    out += kEnd;
    return mRestartScheduler->Serialize(out);
}

// Consumes the text from the front, field by field. Values are assigned as they are read, so a
// false result can come after mode, flag or user name have already changed.
bool ZNTRestart::DeSerialize(std::string& text) {
    if (!ZNTString::ConsumePrefix(text, kHead))
        return false;
    if (!ZNTConsumeHexInt(text, mMode) || !ZNTConsumeHexFlag(text, gRestartInProgress))
        return false;
    std::string hex;
    if (!ZNTConsumeCountedText(text, mUserName) || !ZNTConsumeCountedText(text, hex))
        return false;
    // Two digits make one byte, so 64 digits give 32 bytes. An empty, odd-length or unreadable
    // field leaves the password empty without failing the whole read.
    std::string protectedBytes(hex.size() / 2, '\0');
    std::string password;
    if (hex.size() % 2 == 0 && !hex.empty() && ZNTDeserializeHex(hex, protectedBytes.data(), protectedBytes.size()))
        ZNTUnprotectForUser(protectedBytes, password);
    SetPassword(std::move(password)); // empty when another user wrote it
    if (!ZNTString::ConsumePrefix(text, kEnd))
        return false;
    return mRestartScheduler->DeSerialize(text);
}

// The text is built in full first, so a failed Serialize leaves the existing file untouched.
bool ZNTRestart::SavePrefs() {
    std::string text;
    if (!Serialize(text))
        return false;
    if (DWORD e = ZNTWriteFileAtomically(mStateFile.GetPath(), text)) {
        ZNTReportInternalError("file", ZNTErr(e), "Unable to open preferences file", "ZNTRestart", __LINE__);
        return false;
    }
    return true;
}

// Times are reset first, so they stand at their defaults when no file can be read. That case
// returns false without a report, whereas a file that is read but does not parse is reported.
bool ZNTRestart::LoadPrefs() {
    mRestartScheduler->ResetTimes();
    std::string text;
    if (ZNTReadWholeFile(mStateFile.GetPath(), text) != 0)
        return false;
    if (!DeSerialize(text)) {
        ZNTReportInternalError("DeSerialize( tmpStr)", "Unable to read preferences", "ZNTRestart", __LINE__);
        return false;
    }
    return true;
}
