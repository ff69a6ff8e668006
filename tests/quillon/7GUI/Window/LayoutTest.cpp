// The sizer grammar on the real toolkit: equal label widths, equal button
// sizes in the bottom row, the grammar's assertions, small fonts and static
// boxes, all without a toolkit assertion.
#include "Window/WindowBase.h"

#include "Control/ControlButton.h"
#include "Control/ControlEditText.h"
#include "Control/ControlStaticText.h"

#include "Error/ErrorExc.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <array>

namespace {

// The using declarations make the sizer's members public here, so that the tests can look into the
// boxes and lists that the layout calls fill.
class LayoutDialog : public Window::Base {
public:
    explicit LayoutDialog(uint32_t style = 0) : Window::Base(nullptr, L"Layout", style) {}
    using Window::Sizer::m_ButtonVector;
    using Window::Sizer::m_ControlList;
    using Window::Sizer::m_pDefaultButtonBS;
    using Window::Sizer::m_pElementBS;
    using Window::Sizer::m_pPushButtonBS;
};

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
        guitest::startDictionary();
    }
};

TEST_F(Layout, LabelsBegunInOneBoxGetEqualWidthsInEveryOrder) {
    std::array<std::wstring, 3> texts = {L"A", L"A much longer label", L"Medium label"};
    // std::next_permutation stops after the last order in sorted sequence, so only a sorted start
    // visits all 3! = 6 orders.
    std::sort(texts.begin(), texts.end());
    do {
        LayoutDialog d;
        d.beginVertical(1);
        std::vector<Control::StaticText*> labels;
        for (const std::wstring& text : texts) {
            labels.push_back(d.BeginLabel(text, true));
            d.addEditText(0, wxID_ANY, 100, -1);
            d.endLabel();
        }
        d.endVertical();
        // The widths are read only after this final fit, when all three labels are known and laid
        // out.
        d.CallLastFitForWin();
        const int width = labels[0]->GetSize().x;
        for (Control::StaticText* l : labels)
            EXPECT_EQ(l->GetSize().x, width) << std::string(texts[0].begin(), texts[0].end());
        EXPECT_GE(width, labels[0]->GetBestSize().x);
    } while (std::next_permutation(texts.begin(), texts.end()));
}

// The second argument of AddButton selects the part of the row: 0 puts a button into the
// push-button part, 1 into the default-button part. The final true takes a button out of the equal
// sizing, so of the four buttons only three are in m_ButtonVector.
TEST_F(Layout, BottomRowButtonsAreEquallySizedButTheOptedOutKeepsItsSize) {
    LayoutDialog d;
    d.addStaticText(L"Some content", 0, wxID_ANY, 0);
    Control::Button* shortOne = d.AddButton(L"OK", 0, wxID_OK);
    Control::Button* longOne = d.AddButton(L"A button with a long text", 0, 4711);
    Control::Button* own = d.AddButton(L"Own", 1, 4712, true);
    Control::Button* keyed = d.AddButton(Dict::CEntryKey("CMD", "CANCEL", ""), 1, wxID_CANCEL);
    d.CallLastFitForWin();
    EXPECT_EQ(shortOne->GetSize(), longOne->GetSize());
    EXPECT_EQ(keyed->GetSize(), longOne->GetSize());
    // The label comes from the dictionary, group CMD, key CANCEL with the empty variant, so the
    // fixture must have started it.
    EXPECT_EQ(keyed->GetLabel(), L"Cancel");
    EXPECT_LT(own->GetSize().x, longOne->GetSize().x);
    EXPECT_EQ(d.m_ButtonVector.size(), 3u);
    ASSERT_NE(d.m_pDefaultButtonBS, nullptr);
    EXPECT_NE(d.m_pDefaultButtonBS->GetItem(own), nullptr);
    EXPECT_NE(d.m_pPushButtonBS->GetItem(longOne), nullptr);
    d.Show();
    guitest::processPending();
    // The default-button part ends at the dialog's right margin.
    EXPECT_GT(keyed->GetPosition().x, longOne->GetPosition().x);
    // GetRight names the last pixel inside the button, hence the client width minus 1. The
    // tolerance of 2 * 5 + 5 + 2 = 17 pixels leaves room for the margins.
    EXPECT_NEAR(keyed->GetRect().GetRight(), d.GetClientSize().x - 1, 2 * 5 + 5 + 2);
}

TEST_F(Layout, TheGrammarsMisuseFailsItsAssertions) {
    LayoutDialog d;
    d.beginVertical();
    try {
        d.endHorizontal();
        FAIL() << "no assertion";
    } catch (const Error::TExcErrorAssert& x) {
        // The message must contain the failed condition word for word, so rewording that assertion
        // in the sizer also means changing this text.
        EXPECT_NE(x.getData().message.getText(true).find(L"orient == getOrientation( m_BoxSizerVector.back())"),
                  std::wstring::npos)
            << x.getData().message.getText(true);
    }
    d.endVertical();
    // The only open box was closed just before, so nothing is left to end, and there is no top box
    // to return either.
    EXPECT_THROW(d.endVertical(), Error::TExcErrorAssert);
    EXPECT_THROW(d.GetTopBoxSizer(), Error::TExcErrorAssert);
}

TEST_F(Layout, ItemsGoToTheOpenBoxAndControlsAreKeptForTheirValues) {
    LayoutDialog d(Window::styleSmallFont);
    d.AddSpace(10, 10);
    // With no box open, the space goes directly to the dialog's element sizer.
    EXPECT_EQ(d.m_pElementBS->GetItemCount(), 1u);
    wxSizer* row = d.beginHorizontal();
    auto* field = d.addEditText(0, wxID_ANY, 50, -1);
    auto* fixed = d.addEditText(0x0040, wxID_ANY, 50, -1);
    d.endHorizontal();
    // A field normally takes a share of the row's spare width; the style 0x0040 gives it
    // proportion 0, and it keeps its own width.
    EXPECT_EQ(row->GetItem(field)->GetProportion(), 1);
    EXPECT_EQ(row->GetItem(fixed)->GetProportion(), 0);
    EXPECT_EQ(field->GetFont().GetPointSize(), 8);
    ASSERT_EQ(d.m_ControlList.size(), 2u);
    // Each control is listed together with the sizer that was open when it was added.
    EXPECT_EQ(d.m_ControlList.front().second, row);

    wxStaticBox* box = new wxStaticBox(&d, wxID_ANY, L"Group");
    d.beginVertical(0, 0, 0, 0, box);
    Control::StaticText* inBox = d.addStaticText(L"Inside", 4 | 8, wxID_ANY, 0);
    d.endVertical();
    // While a box with a static box is open, new controls become children of the static box and
    // not of the dialog.
    EXPECT_EQ(inBox->GetParent(), box);
    d.CallLastFitForWin();
}

// A dialog made with the splitter style has a splitter in place of the top sizer, whereas
// styleNoTopSizer merely leaves the sizer out.
TEST_F(Layout, ASplitterDialogHasNoTopSizer) {
    LayoutDialog d(Window::styleSplitter);
    ASSERT_NE(d.getSplitter(), nullptr);
    EXPECT_EQ(d.getSplitter()->GetName(), L"splitter");
    EXPECT_EQ(d.GetSizer(), nullptr);
    LayoutDialog noTop(Window::styleNoTopSizer);
    EXPECT_EQ(noTop.GetSizer(), nullptr);
    LayoutDialog normal;
    EXPECT_NE(normal.GetSizer(), nullptr);
}

TEST_F(Layout, ALaidOutDialogAsAPersonSeesIt) {
    LayoutDialog* d = new LayoutDialog;
    d->beginVertical(1);
    d->BeginLabel(L"Name:", true);
    d->addEditText(0, wxID_ANY, 200, -1);
    d->endLabel();
    d->BeginLabel(L"A longer caption:", true);
    d->addEditText(0, wxID_ANY, 200, -1);
    d->endLabel();
    d->endVertical();
    d->AddButton(L"Help", 0, 4711);
    d->AddButton(L"OK", 1, wxID_OK);
    d->AddButton(L"Cancel", 1, wxID_CANCEL);
    d->CallLastFitForWin();
    d->Show();
    guitest::processPending();
    // The picture is written only when the variable is set, and its value is the path. Without it
    // the test just checks that the client area is wider than one 200 pixel field.
    if (const char* shot = std::getenv("QLN_GUI_SCREENSHOT"))
        guitest::saveScreenshot(*d, shot);
    EXPECT_GT(d->GetClientSize().x, 200);
    d->Destroy();
    guitest::processPending();
}

} // namespace
