// A ZNT plug-in carrying the restart service as Ferrow's set-up does: the
// service created at load, its launch item registered for the viewer's
// initialise notification. Its menu items stand in for the batch engine:
// "Start" (the launch item) leaves a marker file, "Schedule" makes the
// restart scheduler fire at the current minute, "Release" is the engine
// stopping between two files.
#include <windows.h>

#include "PIHeaders.h"
#include "ZNTAcrobat3App.h"
#include "ZNTPrefs.h"
#include "ZNTRestart.h"
#include "ZNTString.h"

namespace {

void start(int32_t) {
    HANDLE f = CreateFileA("C:\\Ferrow\\launched.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        SetFilePointer(f, 0, nullptr, FILE_END);
        DWORD n = 0;
        WriteFile(f, "x", 1, &n, nullptr);
        CloseHandle(f);
    }
}

void schedule(int32_t) {
    ZNTRestart* r = ZNTRestart::GetInstance();
    ZNTScheduler& s = *r->mRestartScheduler;
    s.mCurrentEntry = ZNTString::FromResource(30201, -1);
    s.ReadLocalTime();
    s.mEveryDay = true;
    s.mDailyTimes = {s.mHour * 60 + s.mMinute};
    s.Enable(true);
    s.Start();
}

void release(int32_t) { ZNTRestart::GetInstance()->mImmediate = true; }

bool Setup() {
    ZNTPrefs prefs;
    prefs.mLanguageLibraryName = "ZntRestartApp";
    if (!prefs.LoadLanguageDLL())
        return false;
    prefs.SetCurrent();
    gZNTApplication->AddMenuCommand(ZNTMenuExtensions, ZNTSimpleMenuCommand("Start", &start), 0);
    gZNTApplication->AddMenuCommand(ZNTMenuExtensions, ZNTSimpleMenuCommand("Schedule", &schedule), 0);
    gZNTApplication->AddMenuCommand(ZNTMenuExtensions, ZNTSimpleMenuCommand("Release", &release), 0);
    if (!ZNTRestart::GetInstance())
        return false;
    ZNTRestart::RegisterLaunchAtInit("VELT:Start1");
    return true;
}

} // namespace

const ZNTSetupHook gZNTSetupHook = &Setup;
