#pragma once
// A presenter over the process's toolkit for one test, which skips without
// a display, and the rounds that let the model's queue (paints) and the
// toolkit's events settle. Include after the toolkit's headers.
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
