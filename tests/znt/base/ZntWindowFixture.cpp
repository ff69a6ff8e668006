/*
 * Gives dialog tests a real main window and publishes it as gHWND, which both parent functions
 * return. Tear-down destroys it and reports scripted steps that no dialog used.
 */
#include "ZntWindowFixture.h"

extern HWND gHWND;
HWND GetDialogParentWindow() {
    return gHWND;
}
HWND GetModalParentWindow() {
    return gHWND;
}

namespace zt {

void loadDataLibrary(const std::string& linuxFile, HMODULE& loaded) {
    // Cleared first because the assertions below return early.
    loaded = nullptr;
    auto windows = winsi::toWindowsPath(linuxFile);
    ASSERT_TRUE(windows.has_value()) << linuxFile;
    loaded = LoadLibraryExW(windows->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(loaded) << linuxFile;
}

void WindowTest::SetUp() {
    Test::SetUp();
    mMain = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_TRUE(mMain);
    gHWND = mMain;
}

void WindowTest::TearDown() {
    // TearDown also runs after a failed SetUp, when mMain may be null.
    if (mMain)
        DestroyWindow(mMain);
    gHWND = nullptr;
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u) << "scripted interactions left unused";
    Test::TearDown();
}

} // namespace zt
