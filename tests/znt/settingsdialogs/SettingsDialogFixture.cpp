#include "SettingsDialogFixture.h"

#include "ZNTPrefs.h"

extern HWND gHWND;
HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

namespace sd {

winsi::ui::Record dialogRecord(const std::string& name, size_t index) {
    auto all = dialogRecords(name);
    if (all.size() != index + 1) {
        ADD_FAILURE() << all.size() << " runs of dialog " << name << ", expected " << index + 1;
        return {};
    }
    return all[index];
}

void Test::SetUp() {
    zt::Test::SetUp();
    mMain = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(mMain);
    gHWND = mMain;
    useLanguage("en");
}

void Test::TearDown() {
    if (mMain)
        DestroyWindow(mMain);
    gHWND = nullptr;
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u) << "scripted interactions left unused";
    zt::Test::TearDown();
}

void Test::useLanguage(const std::string& suffix) {
    std::string file = std::string(FERROW_LIBRARY_DIR) + "/Ferrow_" + suffix + ".dll";
    auto windows = winsi::toWindowsPath(file);
    ASSERT_TRUE(windows.has_value());
    HMODULE h = LoadLibraryExW(windows->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h) << file;
    ZNTPrefs p;
    if (p.mLanguageHandle && p.mLanguageHandle != p.mModuleHandle)
        FreeLibrary(p.mLanguageHandle);
    p.mLanguageHandle = h;
    p.mAppName = "Ferrow";
    p.SetCurrent();
}

} // namespace sd
