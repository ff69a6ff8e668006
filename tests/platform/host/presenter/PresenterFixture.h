#pragma once
// A presenter over the process's toolkit for one test, which skips without
// a display, the rounds that let the model's queue (paints) and the
// toolkit's events settle, and the test dialogs' templates. Include after
// the toolkit's headers.
#include <wx/window.h>

#include "GuiToolkit.h"

#undef _T // the Windows headers define their own
#include "Presenter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace presentertest {

class PresenterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        std::string error;
        presenter_ = HostPresenter::Presenter::start(&error);
        ASSERT_TRUE(presenter_) << error;
        guitest::failOnToolkitAssertions();
    }
    void TearDown() override {
        if (presenter_)
            settle();
        presenter_.reset();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            presenter_->pump();
        }
    }

    std::unique_ptr<HostPresenter::Presenter> presenter_;
};

// The test dialogs' templates: their language library loaded as data, and
// the window class "PresenterPicture" that one of them names for a control,
// drawn by the test's procedure. close() (or the end of the object) gives
// both back, the library first.
class DialogTemplates {
public:
    DialogTemplates() = default;
    DialogTemplates(const DialogTemplates&) = delete;
    DialogTemplates& operator=(const DialogTemplates&) = delete;
    ~DialogTemplates() { close(); }

    // A test failure when the library does not load or the class cannot be registered.
    void open(const char* library, WNDPROC pictureProc) {
        module_ = LoadLibraryExA(library, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = pictureProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PresenterPicture";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // The template of that id; nullptr when the library has none.
    LPCDLGTEMPLATEA get(int id) const {
        HRSRC r = module_ ? FindResourceA(module_, MAKEINTRESOURCEA(id), RT_DIALOG) : nullptr;
        return r ? static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(module_, r))) : nullptr;
    }
    void close() {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
        UnregisterClassA("PresenterPicture", GetModuleHandleA(nullptr));
    }

private:
    HMODULE module_ = nullptr;
};

// A native item stands where dialog units put it in its dialog's real units
// (one pixel of rounding between the model's cell and them); a closed
// drop-down list is one line high, so no lower than its template's bottom.
inline void expectAtUnits(wxWindow* dialog, wxWindow* item, int x, int y, int cx, int cy, bool dropDown) {
    const wxPoint at = dialog->ConvertDialogToPixels(wxPoint(x, y));
    const wxPoint end = dialog->ConvertDialogToPixels(wxPoint(x + cx, y + cy));
    const wxRect r = item->GetRect();
    EXPECT_NEAR(r.x, at.x, 1);
    EXPECT_NEAR(r.y, at.y, 1);
    EXPECT_NEAR(r.GetRight() + 1, end.x, 1);
    if (dropDown)
        EXPECT_LE(r.GetBottom() + 1, end.y) << "closed, a drop-down list is one line high";
    else
        EXPECT_NEAR(r.GetBottom() + 1, end.y, 1);
}

} // namespace presentertest
