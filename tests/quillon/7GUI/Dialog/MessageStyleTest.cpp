// The message box's style word without a toolkit, and its fall-back to the
// host's message box when no toolkit runs.
#include "Dialog/DialogMessageStyle.h"
#include "Window/WindowHost.h"

#include "Error/ErrorExc.h"

#include "GuiDictionary.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsi/standin.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The expected buttons in order, and the default's id, or 0 for no default.
struct PlanCase {
    int32_t style;
    std::vector<int> ids;
    int defaultId;
};

TEST(MessageStyle, ButtonsAndDefaultFollowTheStyleWord) {
    using namespace Dialog;
    // Yes and No win over OK when both are asked for, and 0x10 alone yields no button, as Cancel
    // only joins others. A lone No from 0x40 does not become the default.
    const PlanCase cases[] = {
        {0x4 | 0x10, {idOK, idCancel}, idOK},
        {0x8 | 0x80, {idYes, idNo}, idNo},
        {0x20 | 0x40 | 0x10, {idYes, idNo, idCancel}, idYes},
        {0x40, {idNo}, 0},
        {0x4 | 0x8, {idYes, idNo}, idYes},
        {0, {}, 0},
        {0x10, {}, 0},
        {517, {idOK}, idOK},
    };
    for (const PlanCase& c : cases) {
        const CButtonPlan plan = planButtons(c.style);
        EXPECT_EQ(plan.ids, c.ids) << std::hex << c.style;
        EXPECT_EQ(plan.defaultId, c.defaultId) << std::hex << c.style;
    }
}

// 0x80 wants No as the default while 0x20 brings only Yes, so planButtons throws. FAIL() is
// reached only if it returns.
TEST(MessageStyle, NoAsDefaultWithoutANoButtonFailsTheAssertion) {
    try {
        Dialog::planButtons(0x80 | 0x20);
        FAIL() << "no assertion";
    } catch (const Error::TExcErrorAssert& x) {
        EXPECT_NE(x.getData().message.getText(true).find(L"buNo"), std::wstring::npos);
    }
}

TEST(MessageStyle, ResultsIconsAndWrapWidth) {
    using namespace Dialog;
    EXPECT_EQ(mapResult(resultOK), 4);
    EXPECT_EQ(mapResult(resultYes), 32);
    EXPECT_EQ(mapResult(resultNo), 64);
    EXPECT_EQ(mapResult(resultCancel), 16);
    // A code that is none of the known results counts as Cancel.
    EXPECT_EQ(mapResult(0), 16);
    EXPECT_EQ(iconOf(0x100), EIcon::warning);
    EXPECT_EQ(iconOf(0x200), EIcon::error);
    EXPECT_EQ(iconOf(0x800), EIcon::information);
    // Only a single known icon bit chooses its icon. Mixed bits such as 0x300 (0x100 with 0x200)
    // or 0xA00 fall back to the warning icon.
    for (int32_t other : {0x0, 0x400, 0x300, 0xA00})
        EXPECT_EQ(iconOf(other), EIcon::warning) << std::hex << other;

    // The width doubles above 1000 characters. 1000 at 50 make 20 lines with 19 breaks; 1001 at
    // 100 make ten full lines and one of a single character, so 10 breaks.
    EXPECT_EQ(wrapWidthFor(1000), 50);
    EXPECT_EQ(wrapWidthFor(1001), 100);
    const std::wstring wrapped1000 = wrapMessageText(std::wstring(1000, L'a'));
    const std::wstring wrapped1001 = wrapMessageText(std::wstring(1001, L'a'));
    EXPECT_EQ(wrapped1000.find(L'\n'), 50u);
    EXPECT_EQ(std::count(wrapped1000.begin(), wrapped1000.end(), L'\n'), 19);
    EXPECT_EQ(wrapped1001.find(L'\n'), 100u);
    EXPECT_EQ(std::count(wrapped1001.begin(), wrapped1001.end(), L'\n'), 10);
}

TEST(MessageStyle, ALineThatEndsInALineFeedGetsNoSecondOne) {
    EXPECT_EQ(Dialog::wrapMessageText(L"first\nsecond"), L"first\nsecond");
}

// type is the flag word the host's box must receive, answer the button it reports, and result the
// style bit that comes of it.
struct HostBoxCase {
    int32_t style;
    unsigned type;
    int answer;
    int result;
};

TEST(MessageStyle, WithoutAToolkitTheHostsMessageBoxShowsTheText) {
    guitest::startDictionary();
    Window::setHostWindow(0x2a);
    // No is the second button, so 0x80 turns into MB_DEFBUTTON2. Style 0 plans no buttons, yet
    // here it becomes an OK box that answers 4.
    const HostBoxCase cases[] = {
        {517, MB_OK | MB_ICONERROR, IDOK, 4},
        {0x4 | 0x10 | 0x800, MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL, 16},
        {0x8 | 0x80, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, IDNO, 64},
        {0x20 | 0x40 | 0x10 | 0x100, MB_YESNOCANCEL | MB_ICONWARNING, IDYES, 32},
        {0, MB_OK | MB_ICONWARNING, IDOK, 4},
    };
    for (const HostBoxCase& c : cases) {
        // Clearing first leaves just this case's box in the records, and the answer must be set up
        // before the box is shown.
        winsi::ui::clear();
        winsi::ui::expectMessageBox(c.answer, "the text", "the caption");
        EXPECT_EQ(Dialog::showMessage(L"the text", L"the caption", c.style, nullptr), c.result) << std::hex << c.style;
        const auto records = winsi::ui::records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, c.type) << std::hex << c.style;
        // The owner is the host window 0x2a, written with eight hex digits.
        EXPECT_EQ(records[0].owner, "0x0000002A");
    }
}

} // namespace
