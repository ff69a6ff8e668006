/*
 * Ties the plug-in to the host: set-up at launch, work at the host's events, clean-up at unload.
 * Set-up names the product, adds the menu command and fixes the preferences folder before the
 * restart service is built; then it registers the event handlers and builds the data folders. The
 * import event puts our alert function into the host's table, which later logs or passes on
 * messages depending on a flag in the engine values. Unload stops the state machine before the job
 * map and the folder paths are emptied.
 */
#include "BPApplication.h"

#include "BPEngine.h"
#include "BPJob.h"
#include "BPJobLog.h"
#include "BPRouter.h"
#include "PIExcept.h"
#include "ZNTAcrobat3App.h"
#include "ZNTErrors.h"
#include "ZNTLogFile.h"
#include "ZNTPrefs.h"
#include "ZNTRestart.h"

ZNTFileSpec BPTempFolder;

namespace {

// The replaced host entry is looked up through this callback, so it must stay the one that was
// handed to HFTReplaceEntryEx.
ASCallback gAlertCallback = 0;
// A valid path is not proof enough: BPTempFolder starts as a copy of the "Ferrow" folder, and when
// a later step fails it still names that whole folder.
bool gTempFolderReady = false;

// The folder that holds the plug-in file.
ZNTErr moduleParent(ZNTFileSpec& folder) {
    folder = ZNTPrefs::GetModuleFolder();
    return folder.EnterParentFolder();
}

} // namespace

bool BPTempFolderReady() {
    return gTempFolderReady && BPTempFolder.IsValid();
}

// The copy is made as this class, so it keeps the IsDisabled override. The caller owns the new
// object.
ZNTMenuCommand* CBPMenuCmd::Clone() const {
    return new CBPMenuCmd(mName, mExecuteFunction);
}

ASCallback BPDetail::AlertReplacementCallback() {
    return gAlertCallback;
}

bool BPInitApplication() {
    {
        ZNTPrefs prefs;
        prefs.SetAppName(kFerrowProductName);
        prefs.mProductName = kFerrowProductName;
        prefs.mLanguageLibraryName = kFerrowProductName;
        prefs.mLanguageLibraryFolder = kFerrowProductName;
        // The handshake checks the library afterwards.
        (void)prefs.LoadLanguageDLL();
        prefs.SetCurrent();
    }

    {
        CBPMenuCmd command(kFerrowMenuCommand, &BPStartFromMenu);
        if (gZNTApplication)
            gZNTApplication->AddMenuCommand(ZNTMenuExtensions, command, 0);
    }

    // The restart service reads its state file from here when it is built.
    ZNTFileSpec preferences;
    // The chain stops at the first failure, so gBPPreferencesFolder is set only when both
    // subfolders could be entered. The local path moves one level down with each step.
    if (moduleParent(preferences) == ZNTNoErr &&
        preferences.FSEnterSubFolder(kFerrowProductName, ZNTFileSpec::SubCreate) == ZNTNoErr &&
        preferences.FSEnterSubFolder(kPreferencesFolderName, ZNTFileSpec::SubCreate) == ZNTNoErr)
        gBPPreferencesFolder = preferences;

    ZNTRestart::GetInstance();
    ZNTRestart::RegisterLaunchAtInit(kFerrowMenuItem);

    if (gZNTApplication) {
        gZNTApplication->RegisterEventHandler(ZNTEvExportHFTs, &BPExportHFTs, nullptr);
        gZNTApplication->RegisterEventHandler(ZNTEvImportReplaceRegister, &BPImportReplaceAndRegister,
                                              nullptr);
        gZNTApplication->RegisterEventHandler(ZNTEvUnload, &BPUnloadApplication, nullptr);
    }

    (void)GetPrefAndLogFolder();
    BPJobLog();
    return true;
}

// Answers false, which is success, only when both tables were created; another event number
// creates nothing and gets true.
bool BPExportHFTs(int32_t event, void*, void*) {
    if (event != ZNTEvExportHFTs)
        return true;
    // The router is only served beside a master.
    if (!CreateMasterHFT())
        return true;
    return !CreateRouterHFT();
}

bool BPImportReplaceAndRegister(int32_t event, void*, void*) {
    DURING
        gAlertCallback = ASCallbackCreateProto(&AVAlertReplacement);
        // A host failure here is raised, not returned. It is caught and reported, and the
        // connection to the router below is still tried.
        HFTReplaceEntryEx(gAcroViewHFT, AVAlertSEL, gAlertCallback, gExtensionID, 1);
    HANDLER
        ZNT_REPORT("HFTReplaceEntryEx", ERRORCODE,
                   "BPImportReplaceAndRegister: the alert entry was not replaced");
    END_HANDLER
    if (event != ZNTEvImportReplaceRegister)
        return true;
    HFT router = GetRouterHFT();
    if (!router)
        return true;
    // Only BPnoErr from the router becomes false, the success answer.
    return BPEXTCALL(router, &GetBatchProcessPro(), nullptr, BatchProtocol::BPCONNECT, nullptr) !=
           BatchProtocol::BPnoErr;
}

bool BPUnloadApplication(int32_t, void*, void*) {
    // The machine works on the job map: it goes first.
    BPEngineDestroyStateMachine();
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    if (log.IsActive() && log.IsReady())
        log.Close();
    BPReleaseGlobals();
    return false;
}

ASInt32 AVAlertReplacement(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                           const char* button3, ASBool beep) {
    // ExecuteCommand sets this flag anew for each command it hands to a slave, so it tells whether
    // the slave now at work lacks the extended handshake.
    if (BPGetEngineValues().noExtendedHandshake) {
        try {
            BPLogRow("AVAlert: ", message ? message : "", "", "", kRowLightRed);
        } catch (...) {
            // The caller still gets its answer; the row is lost.
        }
        return 1;
    }
    // The host's own errors reach the caller as they would without us.
    return CALL_REPLACED_PROC(gAcroViewHFT, AVAlert, gAlertCallback)(iconType, message, button1, button2,
                                                                     button3, beep);
}

// Walks BPJobFolder to "Ferrow", copies it for the other two paths, then lets each enter its own
// subfolder. If "Logfiles" fails, for example, BPJobFolder already ends in "Preferences" while
// BPTempFolder still ends in "Ferrow".
ZNTErr GetPrefAndLogFolder() {
    // Cleared first, so a rebuild that fails halfway cannot keep the flag of an earlier success.
    gTempFolderReady = false;
    ZNTErr err = moduleParent(BPJobFolder);
    if (err != ZNTNoErr) {
        ZNT_REPORT("err == ZNTNoErr", err,
                   ("GetPrefAndLogFolder: Can't enter Parent Folder of: " + BPJobFolder.GetPath()).c_str());
        return err;
    }
    err = BPJobFolder.FSEnterSubFolder(kFerrowProductName, ZNTFileSpec::SubCreate);
    if (err != ZNTNoErr) {
        ZNT_REPORT(
            "err == ZNTNoErr", err,
            ("GetPrefAndLogFolder: Can't enter SubFolder \"Ferrow\" from: " + BPJobFolder.GetPath()).c_str());
        return err;
    }
    // Both copies must be taken before BPJobFolder moves on into "Preferences".
    BPTempFolder = BPJobFolder;
    BPLogFolder = BPJobFolder;
    err = BPJobFolder.FSEnterSubFolder(kPreferencesFolderName, ZNTFileSpec::SubCreate);
    if (err != ZNTNoErr) {
        ZNT_REPORT(
            "err == ZNTNoErr", err,
            ("GetPrefAndLogFolder: Can't enter SubFolder: \"Preferences\" from: " + BPJobFolder.GetPath())
                .c_str());
        return err;
    }
    err = BPLogFolder.FSEnterSubFolder(kLogfilesFolderName, ZNTFileSpec::SubCreate);
    if (err != ZNTNoErr) {
        ZNT_REPORT("err == ZNTNoErr", err,
                   ("GetPrefAndLogFolder: Can't enter SubFolder \"Logfiles\" from: " + BPLogFolder.GetPath())
                       .c_str());
        return err;
    }
    err = BPTempFolder.FSEnterSubFolder(kTempFolderName, ZNTFileSpec::SubCreate);
    if (err != ZNTNoErr) {
        ZNT_REPORT(
            "err == ZNTNoErr", err,
            ("GetPrefAndLogFolder: Can't enter SubFolder: \"tmp\" from: " + BPTempFolder.GetPath()).c_str());
        return err;
    }
    gTempFolderReady = true;
    return ZNTNoErr;
}

void BPStartFromMenu(int32_t) {
    BPEngineStart();
}

void BPReleaseGlobals() {
    BPDeletedJobNames().clear();
    BPJobMap().clear();
    BPJobFolder = ZNTFileSpec();
    BPTempFolder = ZNTFileSpec();
    // Goes with the emptied path: the flag must not outlive the folder it vouches for.
    gTempFolderReady = false;
    BPCurrentJobName().clear();
    BPOriginalJobName().clear();
}
