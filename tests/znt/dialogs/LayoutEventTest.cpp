// The parts of the native dialog no template of this system needs but the
// library offers: messages turned into events, the owner-drawn pop-up
// button, and a dialog without a template whose windows the library makes.
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "ZNTDialog.h"
#include "ZNT_Native_Control.h"
#include "ZNT_Native_Dialog.h"

namespace {

using zd::DialogTest;

// Keeps the events that HandleEvent receives, apart from those coded Other, and still hands each
// one to ZNTDialog, so the dialog behaves as usual while a test reads what a window message
// became.
class Events : public ZNTDialog {
public:
    explicit Events(int32_t templateID = DLG_ALL_KINDS) : ZNTDialog(templateID, 1) {}
    // A test may leave with its modeless dialog still open, also by a failed ASSERT, so the window
    // is closed here. IsOpen covers a dialog that was never opened.
    ~Events() override {
        if (GetNativeDialog()->IsOpen())
            EndDialog(true);
    }
    bool HandleEvent(const ZNTEvent& e) override {
        if (e.Code != ZNTEvent::Other)
            seen.push_back(e);
        return ZNTDialog::HandleEvent(e);
    }
    std::vector<ZNTEvent> seen;
};

TEST_F(DialogTest, WindowMessagesBecomeEventsWithTheirDetails) {
    Events d;
    ASSERT_TRUE(d.DoModeless());
    HWND w = d.GetWindow();
    // The first three fields are the message as sent, the others the event expected from it.
    // WORD(-5) packs as 0xFFFB and must come back as -5, so coordinates and the thumb position
    // have to be read from their words as signed numbers; an unsigned reading would give 65531.
    struct Case {
        UINT message;
        WPARAM wp;
        LPARAM lp;
        int32_t code, detail, mouseX, mouseY, value;
        char ch;
    } cases[] = {
        {WM_KEYDOWN, VK_DOWN, 0, 13, 15, 0, 0, 0, 0},
        {WM_KEYDOWN, VK_RETURN, 0, 13, 10, 0, 0, 0, 0},
        {WM_KEYDOWN, 'A', 0, 13, 18, 0, 0, 0, 'A'},
        {WM_KEYDOWN, VK_F4, 0, 13, 0, 0, 0, 0, 0},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(-5), 7), 10, 0, -5, 7, 0, 0},
        {WM_LBUTTONDBLCLK, 0, MAKELPARAM(3, WORD(-2)), 11, 0, 3, -2, 0, 0},
        {WM_LBUTTONUP, 0, MAKELPARAM(1, 2), 12, 0, 1, 2, 0, 0},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, WORD(-2)), 0, 9, 6, 0, 0, -2, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 9, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Opening the dialog and the cases before this one leave events behind; without clearing,
        // the count of one per message would not hold.
        d.seen.clear();
        SendMessageA(w, c.message, c.wp, c.lp);
        ASSERT_EQ(d.seen.size(), 1u) << c.message;
        const ZNTEvent& e = d.seen[0];
        EXPECT_EQ(e.Code, c.code) << c.message;
        EXPECT_EQ(e.Detail, c.detail) << c.message << " " << c.wp;
        EXPECT_EQ(e.MouseX, c.mouseX) << c.message;
        EXPECT_EQ(e.MouseY, c.mouseY) << c.message;
        EXPECT_EQ(e.Value, c.value) << c.message;
        EXPECT_EQ(e.Char, c.ch) << c.message;
    }
    // The size limits a handler gives, -1 leaving one pair alone.
    class Limits : public Events {
    public:
        bool HandleEvent(const ZNTEvent& e) override {
            if (e.Code != ZNTEvent::SizeLimits)
                return Events::HandleEvent(e);
            // The event arrives const but is also the way back for the answer, hence the cast.
            // Rect[0] and Rect[1] end up in ptMinTrackSize; the -1 in Rect[2] keeps the maximum as
            // Windows passed it, although Rect[3] holds 900.
            ZNTEvent& answer = const_cast<ZNTEvent&>(e);
            answer.Rect[0] = 200;
            answer.Rect[1] = 100;
            answer.Rect[2] = -1;
            answer.Rect[3] = 900;
            return true;
        }
    } limits;
    ASSERT_TRUE(limits.DoModeless());
    MINMAXINFO info{};
    // Values other than zero, so that a maximum left alone can be told from one that was cleared.
    info.ptMaxTrackSize = POINT{1, 2};
    SendMessageA(limits.GetWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 200);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
    EXPECT_EQ(info.ptMaxTrackSize.x, 1);
}

TEST_F(DialogTest, PopUpButtonIsDrawnAndItsPressReportsTheMissingMenu) {
    Events d;
    d.AddButton(1);
    ASSERT_TRUE(d.DoModeless());
    HWND button = GetDlgItem(d.GetWindow(), IT_POPUPBUTTON);
    ASSERT_TRUE(button);
    HDC dc = GetDC(button);
    // The draw request is built by hand and sent straight to the dialog, so the state bits and the
    // rectangle are known exactly and do not depend on a real paint.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = IT_POPUPBUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED | ODS_FOCUS;
    item.hwndItem = button;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 20, 16};
    SendMessageA(d.GetWindow(), WM_DRAWITEM, IT_POPUPBUTTON, reinterpret_cast<LPARAM>(&item));
    std::vector<winsi::ui::DrawRecord> drawn = winsi::ui::displayList(button);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].op, "DrawFrameControl");
    EXPECT_EQ(drawn[0].values.at(1), DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_EQ(drawn[1].op, "DrawFocusRect");
    // The focus rectangle lies 3 pixels inside the item: a width of 20 gives 3 to 17.
    EXPECT_EQ(drawn[1].rect.left, 3);
    EXPECT_EQ(drawn[1].rect.right, 17);
    EXPECT_EQ(drawn[2].op, "Polygon");
    // Pressed: the centre (10, 8) moves one pixel right and down.
    ASSERT_GE(drawn[2].values.size(), 6u);
    // The values are x, y pairs. From the moved centre (11, 9) the arrow reaches 3 pixels each
    // way: (8, 6) and (8, 12) form its left edge and (14, 9) is the tip, pointing right.
    EXPECT_EQ(std::vector<LONG>(drawn[2].values.begin(), drawn[2].values.begin() + 6),
              (std::vector<LONG>{8, 6, 8, 12, 14, 9}));

    // The press itself asks for the item's pop-up menu, which no control is.
    item.itemAction = ODA_SELECT;
    // One press gives two reports in this order: the lookup by id fails first, then the check that
    // the result is a pop-up menu.
    zd::expectReport("Control not in List");
    zd::expectReport("Control is not a PopUpMenu");
    SendMessageA(d.GetWindow(), WM_DRAWITEM, IT_POPUPBUTTON, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(button, dc);
    EXPECT_EQ(zd::reportCount(), 2u);
}

TEST_F(DialogTest, DialogWithoutTemplateMakesItsOwnWindowsAndFindsThemByHandle) {
    // Static, so the handler can set it without a capture. It outlives the test, which is why it
    // is set back to 0 on the next line.
    static int clicked;
    clicked = 0;
    Events d(0);
    d.AddButton(IT_ACTION, [](ZNTDialog*, const ZNTEvent& e) { clicked = e.Item.GetID(); });
    // The text is given before a window exists and waits in the control until DoModeless makes the
    // button.
    d.FindControl(IT_ACTION)->SetStoredText("Go");
    d.AddEditText(IT_NAME);
    d.AddListBox(IT_LIST, nullptr, 0);
    ASSERT_TRUE(d.DoModeless());
    ZNTCoreControl* button = d.FindControl(IT_ACTION);
    ASSERT_TRUE(button->HasWindow());
    HWND made = button->GetNativeControl()->ControlHwnd();
    EXPECT_EQ(GetDlgCtrlID(made), 0) << "the library's windows carry no id";
    // A button's size: the text's width plus 10, at least 75 x 24; a list
    // box by characters of "0" (6 x 13 in the 8-point font).
    RECT size = button->CalcSize(0, 0);
    // "Go" plus 10 pixels stays below the minimum, so the minimum width shows here.
    EXPECT_EQ(size.right, 75);
    EXPECT_EQ(size.bottom, 24);
    RECT list = d.FindControl(IT_LIST)->CalcSize(0, 0);
    EXPECT_EQ(list.right, 20 * 6);
    EXPECT_EQ(list.bottom, 7 * 13 + 6);
    // For 30 characters and 2 lines the box measures 34 characters, 204 pixels, and 3 lines plus
    // 6, 45 pixels.
    RECT wide = d.FindControl(IT_LIST)->CalcSize(30, 2);
    EXPECT_EQ(wide.right, 34 * 6);
    EXPECT_EQ(wide.bottom, 3 * 13 + 6);
    // The id in the message is 0, as for each window the library makes, so the handle in lParam is
    // all that leads back to the control. The handler then sees the id given to AddButton.
    SendMessageA(d.GetWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), LPARAM(HandleToUlong(made)));
    EXPECT_EQ(clicked, IT_ACTION);
    RECT placed{};
    button->GetRect(placed);
    EXPECT_EQ(placed.left, 4);
    EXPECT_EQ(placed.right - placed.left, 75);
}

} // namespace
