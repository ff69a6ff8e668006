#pragma once
// Shared pieces of the window-manager tests: the test language library with
// its templates, a message log that dialog procedures and the picture class
// write, and a collector for the UI driver's failure reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include "ui_records.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace wmtest {

inline std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

inline std::string hex(UINT v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Messages worth naming in the logs.
inline std::string msgName(UINT m) {
    switch (m) {
    case WM_SETFONT: return "WM_SETFONT";
    case WM_CREATE: return "WM_CREATE";
    case WM_INITDIALOG: return "WM_INITDIALOG";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    case WM_DRAWITEM: return "WM_DRAWITEM";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_VSCROLL: return "WM_VSCROLL";
    default: return hex(m);
    }
}

// The picture class as the system registers it: it only logs.
inline LRESULT pictureProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE || m == WM_SETFONT || m == WM_DESTROY)
        log().push_back("picture " + std::to_string(GetDlgCtrlID(h)) + " " + msgName(m));
    return DefWindowProcA(h, m, w, l);
}

inline HINSTANCE self() { return GetModuleHandleA(nullptr); }

// The lines of the test templates' lists at WM_INITDIALOG: x, y and z in the
// list boxes 1003 and 2010, these colours in the drop-down lists 1004 and 2011.
inline void fillLists(HWND dialog, std::initializer_list<const char*> colours) {
    for (int id : {1003, 2010})
        for (const char* line : {"x", "y", "z"})
            SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, LPARAM(line));
    for (int id : {1004, 2011})
        for (const char* colour : colours)
            SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, LPARAM(colour));
}

inline void registerPicture() {
    WNDCLASSA probe;
    if (GetClassInfoA(self(), "ZNT_Win_Picture", &probe))
        return;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = pictureProc;
    wc.hInstance = self();
    wc.lpszClassName = "ZNT_Win_Picture";
    ASSERT_NE(RegisterClassA(&wc), 0);
}

inline const void* dialogTemplate(HMODULE module, int id) {
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!r)
        return nullptr;
    return LockResource(LoadResource(module, r));
}

using testsupport::CaptureFailures;

class WmTest : public ::testing::Test {
protected:
    void SetUp() override {
        log().clear();
        module_ = LoadLibraryExA(DIALOG_MODULE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module_) << GetLastError();
        registerPicture();
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
        for (auto& line : winsi::liveHandles())
            if (line.rfind("window", 0) == 0)
                ADD_FAILURE() << "window left open: " << line;
    }
    const void* tmpl(int id) { return dialogTemplate(module_, id); }
    HMODULE module_ = nullptr;
};

} // namespace wmtest
