#include "DialogFixture.h"

#include "ZNT_Native_Dialog.h"

// What the host binding provides: its main window and the parents it offers.
HWND gHWND{};
HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

namespace zd {

void expectReport(const std::string& expression) {
    winsi::ui::expectMessageBox(IDOK, "Internal Error: \"" + expression + "\"");
}

std::vector<std::string> reportTexts() {
    std::vector<std::string> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "messagebox" && r.text.find("Internal Error") != std::string::npos)
            out.push_back(r.text);
    return out;
}

size_t reportCount() { return reportTexts().size(); }

void useFerrowLibrary(const std::string& suffix) {
    std::string file = std::string(FERROW_LIBRARY_DIR) + "/Ferrow_" + suffix + ".dll";
    auto windows = winsi::toWindowsPath(file);
    ASSERT_TRUE(windows.has_value());
    HMODULE h = LoadLibraryExW(windows->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h) << file;
    ZNTPrefs p;
    p.mLanguageHandle = h;
    p.SetCurrent();
}

void useTestLibrary() {
    auto windows = winsi::toWindowsPath(std::string(DIALOG_LIBRARY));
    ASSERT_TRUE(windows.has_value());
    HMODULE h = LoadLibraryExW(windows->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h);
    ZNTPrefs p;
    p.mLanguageHandle = h;
    p.SetCurrent();
}

std::vector<winsi::ui::Record> dialogRecords() {
    std::vector<winsi::ui::Record> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "dialog" || r.kind == "modeless")
            out.push_back(r);
    return out;
}

void DialogTest::SetUp() {
    zt::Test::SetUp();
    mMain = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(mMain);
    gHWND = mMain;
}

void DialogTest::TearDown() {
    if (mMain)
        DestroyWindow(mMain);
    gHWND = nullptr;
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u) << "scripted interactions left unused";
    zt::Test::TearDown();
}

} // namespace zd
