// The presenter under a display: every item of a template is a native
// control of its kind, where the template puts it in the toolkit's dialog
// units, enabled and shown as the model says; the controls follow what the
// model does; what is done on them reaches the model as a person's input.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PresenterFixture.h"

#include <winsi/presenter.h>
#include <winsi/standin.h>

#undef GetClassInfo

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>


namespace {

// One list for the whole process: dialogProc appends to it and the tests read it. It outlives a
// test, so SetUp clears it once the dialog stands, and a test clears it again before asserting
// that nothing arrived.
std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

// The strings added at WM_INITDIALOG are what the tests count on: two rows in list box 1003, and
// "green" at index 1 of list 1004.
INT_PTR dialogProc(HWND h, UINT m, WPARAM w, LPARAM) {
    switch (m) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(h, 1003, LB_ADDSTRING, 0, LPARAM("first"));
        SendDlgItemMessageA(h, 1003, LB_ADDSTRING, 0, LPARAM("second"));
        SendDlgItemMessageA(h, 1004, CB_ADDSTRING, 0, LPARAM("red"));
        SendDlgItemMessageA(h, 1004, CB_ADDSTRING, 0, LPARAM("green"));
        return TRUE;
    case WM_COMMAND:
        // The low word is the control's id and the high word its notification code, so a change in
        // edit 1001 (EN_CHANGE, 0x300) is logged as "cmd 1001 768".
        log().push_back("cmd " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
        if (HIWORD(w) == BN_CLICKED && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL))
            EndDialog(h, LOWORD(w));
        return TRUE;
    case WM_CLOSE:
        log().push_back("close");
        // The dialog is modeless here, so this hides it and leaves the handle valid: the close
        // test still asks for its native window afterwards, and TearDown destroys it.
        EndDialog(h, IDCANCEL);
        return TRUE;
    default: return FALSE;
    }
}

// BeginPaint validates the update region. Without it WM_PAINT would be posted again and again, and
// the message loop in settle() would not run dry.
LRESULT pictureProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        TextOutA(dc, 2, 2, "pic", 3);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

class PresenterTest : public presentertest::PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function alone. Going
        // on from here would reach settle() with no presenter.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window class has to be registered before the dialog is created, since the template
        // names it for a control. An ASSERT inside open() leaves just open(), hence the wrapper
        // that stops SetUp too.
        ASSERT_NO_FATAL_FAILURE(templates_.open(DIALOG_MODULE, pictureProc));
        LPCDLGTEMPLATEA t = templates_.get(100);
        ASSERT_TRUE(t);
        dlg_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, dialogProc, 0);
        ASSERT_TRUE(dlg_);
        ShowWindow(dlg_, SW_SHOWNORMAL);
        // Paints and toolkit events of the first showing are served before the log is cleared, so
        // a test sees what it caused itself.
        settle();
        log().clear();
    }
    void TearDown() override {
        // The dialog goes while the presenter still lives, so the base's settle() can serve what
        // its destruction queues. The templates close last, as a window class cannot be
        // unregistered while a window uses it. After a skip dlg_ is null.
        if (dlg_ && IsWindow(dlg_))
            DestroyWindow(dlg_);
        PresenterFixture::TearDown();
        templates_.close();
    }
    wxWindow* native(int id) { return presenter_->nativeOf(GetDlgItem(dlg_, id)); }
    template <class W>
    W* nativeAs(int id) {
        // Null both when the item has no native window and when that window is of another class.
        return dynamic_cast<W*>(native(id));
    }

    presentertest::DialogTemplates templates_;
    HWND dlg_ = nullptr;
};

// The cast to the expected toolkit class is held as a function, so one loop can check items of
// different classes.
struct ItemRow {
    int id;
    std::function<bool(wxWindow*)> isKind;
    const char* kind;
    int x, y, cx, cy; // the template's dialog units
};

template <class W>
bool is(wxWindow* w) {
    return dynamic_cast<W*>(w) != nullptr;
}

} // namespace

TEST_F(PresenterTest, EachItemIsANativeControlOfItsKindWhereItsTemplatePutsIt) {
    auto* top = dynamic_cast<wxDialog*>(presenter_->nativeOf(dlg_));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetTitle(), "Every kind");
    EXPECT_TRUE(top->IsShown());
    // The template's client size in the toolkit's dialog units.
    EXPECT_EQ(top->GetClientSize(), top->ConvertDialogToPixels(wxSize(220, 130)));
    // Units of template 100, which expectAtUnits turns into pixels: edit 1001 starts at x 10 and
    // is 80 wide, so its right edge is checked at unit 90, give or take a pixel.
    const ItemRow rows[] = {
        {IDOK, is<wxButton>, "button", 10, 110, 50, 14},
        {IDCANCEL, is<wxButton>, "button", 70, 110, 50, 14},
        {1001, is<wxTextCtrl>, "edit", 10, 10, 80, 12},
        {1002, is<wxStaticText>, "static text", 10, 25, 40, 8},
        {1003, is<wxListBox>, "list box", 10, 40, 80, 40},
        {1004, is<wxChoice>, "drop-down list", 100, 40, 80, 60},
        {1005, is<wxScrollBar>, "scroll bar", 200, 10, 8, 80},
        {1006, is<wxCheckBox>, "check box", 100, 10, 60, 10},
        {1008, is<wxRadioButton>, "radio button", 100, 60, 40, 10},
        {1009, is<wxRadioButton>, "radio button", 100, 72, 40, 10},
        {1010, is<wxStaticBox>, "group box", 150, 55, 45, 40},
        {1011, is<wxTextCtrl>, "password edit", 100, 25, 60, 12},
        {1007, is<wxPanel>, "drawn picture", 150, 100, 40, 20},
        {1012, is<wxButton>, "disabled button", 130, 110, 10, 14},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind + std::string(" ") + std::to_string(row.id));
        wxWindow* w = native(row.id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(row.isKind(w));
        EXPECT_EQ(w->GetParent(), top);
        // True for 1004 alone. Its height of 60 includes the dropped list, so the closed control
        // has to end at or above unit 40 + 60 = 100 instead of exactly there.
        presentertest::expectAtUnits(top, w, row.x, row.y, row.cx, row.cy, row.id == 1004);
        HWND model = GetDlgItem(dlg_, row.id);
        EXPECT_EQ(w->IsEnabled(), bool(IsWindowEnabled(model)));
        EXPECT_EQ(w->IsShown(), bool(IsWindowVisible(model)));
    }
    // The loop compares the native state with the model's, which would also agree if both were
    // enabled; this pins the disabled one.
    EXPECT_FALSE(native(1012)->IsEnabled());
    EXPECT_TRUE(nativeAs<wxTextCtrl>(1011)->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(nativeAs<wxListBox>(1003)->GetCount(), 2u);
    EXPECT_EQ(nativeAs<wxChoice>(1004)->GetString(1), "green");
}

// No settle() stands between a call on the model and its check, so the presenter has to update the
// native control within the call itself.
TEST_F(PresenterTest, TheNativeControlsFollowTheModel) {
    SendDlgItemMessageA(dlg_, 1006, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(nativeAs<wxCheckBox>(1006)->GetValue());
    SendDlgItemMessageA(dlg_, 1003, LB_ADDSTRING, 0, LPARAM("third"));
    SendDlgItemMessageA(dlg_, 1003, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(nativeAs<wxListBox>(1003)->GetCount(), 3u);
    EXPECT_EQ(nativeAs<wxListBox>(1003)->GetSelection(), 2);
    SendDlgItemMessageA(dlg_, 1004, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(nativeAs<wxChoice>(1004)->GetSelection(), 1);
    SetDlgItemTextA(dlg_, 1001, "typed by the program");
    EXPECT_EQ(nativeAs<wxTextCtrl>(1001)->GetValue(), "typed by the program");
    SetDlgItemTextA(dlg_, 1011, "secret");
    EXPECT_EQ(nativeAs<wxTextCtrl>(1011)->GetValue(), "******") << "only the mask reaches the screen";
    EnableWindow(GetDlgItem(dlg_, 1006), FALSE);
    EXPECT_FALSE(native(1006)->IsEnabled());
    ShowWindow(GetDlgItem(dlg_, 1002), SW_HIDE);
    EXPECT_FALSE(native(1002)->IsShown());
    SetWindowTextA(dlg_, "Renamed");
    EXPECT_EQ(presenter_->nativeOf(dlg_)->GetLabel(), "Renamed");
    SendDlgItemMessageA(dlg_, 1009, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(nativeAs<wxRadioButton>(1009)->GetValue());
    // The handle is kept because GetDlgItem finds nothing once the item is destroyed, and the
    // presenter must no longer know that handle.
    HWND item = GetDlgItem(dlg_, 1010);
    DestroyWindow(item);
    EXPECT_FALSE(presenter_->nativeOf(item));
    ShowWindow(dlg_, SW_HIDE);
    EXPECT_FALSE(presenter_->nativeOf(dlg_)->IsShown());
}

TEST_F(PresenterTest, WhatIsDoneOnTheNativeControlsReachesTheModel) {
    // Setting a check box, radio button or list from code sends no toolkit event, so the event a
    // person's action would cause is delivered by hand, and its handlers run before fire returns.
    // A text control's SetValue does send one, so the edits below need no fire.
    auto fire = [](wxWindow* w, wxEventType type, int selection = -1) {
        wxCommandEvent e(type, w->GetId());
        e.SetEventObject(w);
        if (selection >= 0)
            e.SetInt(selection);
        w->ProcessWindowEvent(e);
    };
    nativeAs<wxCheckBox>(1006)->SetValue(true);
    fire(native(1006), wxEVT_CHECKBOX);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, 1006, BM_GETCHECK, 0, 0), BST_CHECKED);
    nativeAs<wxRadioButton>(1009)->SetValue(true);
    fire(native(1009), wxEVT_RADIOBUTTON);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, 1009, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, 1008, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Typing: each change of the toolkit's edit is the smallest typing in the model.
    nativeAs<wxTextCtrl>(1001)->SetValue("ab");
    // From "ab" this inserts an "x" in the middle; the next line then removes the "a" at the
    // start.
    nativeAs<wxTextCtrl>(1001)->SetValue("axb");
    nativeAs<wxTextCtrl>(1001)->SetValue("xb");
    char text[32] = {};
    GetDlgItemTextA(dlg_, 1001, text, sizeof text);
    EXPECT_STREQ(text, "xb");
    // A password is typed into the model while the screen shows its mask.
    nativeAs<wxTextCtrl>(1011)->SetValue("p");
    // After "p" the screen holds "*", so typing "w" behind it gives "*w". The star stands for the
    // character the model already has, and "w" is the new one, which makes "pw".
    nativeAs<wxTextCtrl>(1011)->SetValue("*w");
    GetDlgItemTextA(dlg_, 1011, text, sizeof text);
    EXPECT_STREQ(text, "pw");
    EXPECT_EQ(nativeAs<wxTextCtrl>(1011)->GetValue(), "**");
    nativeAs<wxListBox>(1003)->SetSelection(1);
    fire(native(1003), wxEVT_LISTBOX, 1);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, 1003, LB_GETCURSEL, 0, 0), 1);
    // The native list's selection is left alone, so index 0 reaches the model through the event's
    // value.
    fire(native(1004), wxEVT_CHOICE, 0);
    EXPECT_EQ(SendDlgItemMessageA(dlg_, 1004, CB_GETCURSEL, 0, 0), 0);
    const std::vector<std::string> notified(log().begin(), log().end());
    // The codes are 0 for BN_CLICKED, 768 for EN_CHANGE and 1 for LBN_SELCHANGE. Looking for each
    // entry leaves order and repeats open.
    EXPECT_NE(std::find(notified.begin(), notified.end(), "cmd 1006 0"), notified.end()) << "BN_CLICKED";
    EXPECT_NE(std::find(notified.begin(), notified.end(), "cmd 1001 768"), notified.end()) << "EN_CHANGE";
    EXPECT_NE(std::find(notified.begin(), notified.end(), "cmd 1003 1"), notified.end()) << "LBN_SELCHANGE";
    // A click on a disabled item does nothing in the model either.
    log().clear();
    fire(native(1012), wxEVT_BUTTON);
    EXPECT_TRUE(log().empty());
    // The close box asks the model, which closes the dialog: the native one goes out of sight.
    presenter_->nativeOf(dlg_)->Close();
    // Fatal, because front() on an empty vector is undefined; the check on the records below is
    // fatal for the same reason with back().
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().front(), "close");
    EXPECT_FALSE(IsWindowVisible(dlg_));
    EXPECT_FALSE(presenter_->nativeOf(dlg_)->IsShown());
    // The person's actions are in the dialog's record, the password masked.
    auto recs = winsi::ui::records();
    ASSERT_FALSE(recs.empty());
    bool maskedSeen = false;
    for (auto& a : recs.back().actions) {
        EXPECT_EQ(a.find("pw"), std::string::npos) << a;
        // A find result of 0 means the action starts with this text, so a mention further along
        // would not count.
        maskedSeen = maskedSeen || a.find("type 1011 (password") == 0;
    }
    EXPECT_TRUE(maskedSeen);
}
