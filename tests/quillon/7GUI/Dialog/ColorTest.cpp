// The colour dialog: its arithmetic without a display, and the dialog on
// the toolkit.
#include "Dialog/DialogColor.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

using Dialog::CRgb;

#ifdef COLOR_ARITHMETIC_ONLY
// Checks the colour arithmetic with fixed numbers. The hue field has its full colours in row 0.
// Column 20 of the field is a third of the way round and gives pure green. Column 59 is one step
// short of red again, so a trace of blue, 25, is left.
TEST(ColorArithmetic, HueFieldLuminanceAndHitTests) {
    EXPECT_EQ(Dialog::hueColour(0, 0), (CRgb{255, 0, 0}));
    EXPECT_EQ(Dialog::hueColour(0, 29), (CRgb{143, 119, 112}));
    EXPECT_EQ(Dialog::hueColour(20, 0), (CRgb{0, 255, 0}));
    EXPECT_EQ(Dialog::hueColour(59, 0), (CRgb{255, 0, 25}));
    // Each luminance is rounded down, so the three weights for full red, green and blue add up to
    // 54 + 182 + 18 = 254, not 255.
    EXPECT_EQ(Dialog::luminance({255, 0, 0}), 54);
    EXPECT_EQ(Dialog::luminance({0, 255, 0}), 182);
    EXPECT_EQ(Dialog::luminance({0, 0, 255}), 18);
    // Mode 1 is the basic grid, 2 the custom grid and 0 a miss. Cells start at x = 10 and repeat
    // every 25 pixels, eight to a row, so x = 35 opens cell 1 and the last basic cell is 5 * 8 + 7
    // = 47.
    const struct {
        int x, y, mode, index;
    } hits[] = {
        {205, 152, 1, 47}, {205, 230, 2, 15}, {10, 25, 1, 0}, {32, 25, 1, 0} /* a gap: the cell before */,
        {35, 25, 1, 1},    {9, 25, 0, 0},     {206, 100, 0, 0}, {100, 160, 0, 0},
    };
    for (const auto& h : hits) {
        const Dialog::CColourHit hit = Dialog::hitTestColourGrids(h.x, h.y);
        EXPECT_EQ(hit.mode, h.mode) << h.x << "," << h.y;
        // The index is compared for hits only; on a miss the test sets no rule for it.
        if (h.mode) {
            EXPECT_EQ(hit.index, h.index) << h.x << "," << h.y;
        }
    }
    EXPECT_EQ(Dialog::c_BasicColours[47], (CRgb{255, 255, 255}));
    EXPECT_EQ(Dialog::c_BasicColours[8], (CRgb{255, 0, 0}));
}
#endif

#ifndef COLOR_ARITHMETIC_ONLY
// The dialog tests build only without COLOR_ARITHMETIC_ONLY and need a running toolkit. The skip
// in SetUp also keeps the test body from running.
class ColorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
        guitest::startDictionary();
    }
    // Sends the click straight to the dialog's handler, so it has been handled in full when this
    // returns. The position is in the dialog's own client coordinates.
    static void leftDown(Dialog::Color& d, int x, int y) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = x;
        down.m_y = y;
        down.SetEventObject(&d);
        d.GetEventHandler()->ProcessEvent(down);
    }
};

TEST_F(ColorDialog, ItIsRegisteredAndBuildsItsControls) {
    const wxClassInfo* info = wxClassInfo::FindClass(L"Color");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(wxString(info->GetBaseClassName1()), L"wxDialog");
    wxObject* made = info->CreateObject();
    ASSERT_NE(dynamic_cast<Dialog::Color*>(made), nullptr);
    delete made; // default construction makes no window

    // A dialog that is destroyed through Destroy() must live on the heap, since the toolkit
    // deletes it.
    auto* d = new Dialog::Color;
    ASSERT_TRUE(d->create(nullptr, wxColourData()));
    EXPECT_EQ(d->GetClientSize(), wxSize(574, 299));
    std::vector<std::pair<int, std::wstring>> buttons;
    for (wxButton* b : guitest::childrenOf<wxButton>(*d))
        buttons.emplace_back(b->GetId(), b->GetLabel().ToStdWstring());
    // Stops the test here on a wrong count, because the lines below index the list.
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0], (std::pair<int, std::wstring>{3000, L"Define Custom Colors >>"}));
    EXPECT_EQ(buttons[1].first, 5100);
    EXPECT_EQ(buttons[2], (std::pair<int, std::wstring>{5101, L"Cancel"}));
    // Two buttons share the id 3000, so only their order and label tell them apart.
    EXPECT_EQ(buttons[3], (std::pair<int, std::wstring>{3000, L"Add to Custom Colors"}));
    EXPECT_FALSE(guitest::childrenOf<wxButton>(*d)[0]->IsEnabled());
    EXPECT_EQ(d->GetDefaultItem()->GetId(), 5100);
    const auto sliders = guitest::childrenOf<wxSlider>(*d);
    ASSERT_EQ(sliders.size(), 3u);
    EXPECT_EQ(sliders[0]->GetPosition().x, 439);
    EXPECT_EQ(sliders[2]->GetMax(), 255);
    EXPECT_TRUE(sliders[0]->HasFlag(wxSL_VERTICAL) && sliders[0]->HasFlag(wxSL_VALUE_LABEL));
    d->Destroy();
    // Destroy() puts off the deletion of a top-level window; this lets it happen within the test.
    guitest::processPending();
}

TEST_F(ColorDialog, ClicksSlidersAndTheAddButtonMoveTheColour) {
    auto* d = new Dialog::Color;
    ASSERT_TRUE(d->create(nullptr, wxColourData()));
    d->Show();
    guitest::processPending();
    leftDown(*d, 12, 50); // basic cell 8: red
    EXPECT_EQ(d->getSelectionMode(), 1);
    EXPECT_EQ(d->getSelectionIndex(), 8);
    EXPECT_EQ(d->getPreviewColour(), (CRgb{255, 0, 0}));
    // The last of the six texts is the luminance, 54 for pure red as in the arithmetic test.
    EXPECT_EQ(d->getNumberTexts(), (std::array<std::wstring, 6>{L"255", L"0", L"0", L"0", L"0", L"54"}));

    // The event alone carries the new value; the slider itself is not moved. Red stays at 255 from
    // the click before, so the mix becomes yellow.
    wxCommandEvent green(wxEVT_SLIDER, Dialog::Color::idGreenSlider);
    green.SetInt(255);
    d->GetEventHandler()->ProcessEvent(green);
    EXPECT_EQ(d->getPreviewColour(), (CRgb{255, 255, 0}));

    // Adding stores the preview colour in custom slot 0 and moves the selection there, from mode 1
    // to mode 2.
    wxCommandEvent add(wxEVT_BUTTON, Dialog::Color::idColourButton);
    d->GetEventHandler()->ProcessEvent(add);
    EXPECT_EQ(d->getSelectionMode(), 2);
    EXPECT_EQ(d->getSelectionIndex(), 0);
    EXPECT_EQ(d->getColourData().GetCustomColour(0), wxColour(255, 255, 0));

    leftDown(*d, 205, 230);
    EXPECT_EQ(d->getSelectionIndex(), 15);
    guitest::processPending();
    if (const char* shot = std::getenv("QLN_GUI_SCREENSHOT"))
        guitest::saveScreenshot(*d, shot);
    // A modeless dialog closed by its close box is destroyed, never ended.
    d->Close();
    // Carries out the pending deletion; d must not be used after it.
    guitest::processPending();
}

TEST_F(ColorDialog, TheCloseBoxEndsAModalDialogWithCancel) {
    Dialog::Color d;
    ASSERT_TRUE(d.create(nullptr, wxColourData()));
    guitest::ModalAnswers answers([](wxDialog& shown) {
        // The close is queued, so it runs once the modal loop is up. Returning wxID_NONE lets the
        // dialog run for real instead of answering for it.
        shown.CallAfter([&shown] { shown.Close(); });
        return wxID_NONE;
    });
    EXPECT_EQ(d.ShowModal(), 5101);
}
#endif

} // namespace
