// What a presenter attaches to: a person's actions run as their scripted
// twins (the same messages to the dialog in the same order, the same end
// state), and an observer is told of every kind of change of the model,
// inside the call that makes it, with the view already showing it.
#include "wm_fixture.h"

#include <winsi/presenter.h>

#include <algorithm>
#include <functional>

using namespace wmtest;
namespace pr = winsi::presenter;

namespace {

// Logs every message the dialog procedure gets, with what is the same from
// one run to the next (item ids for window handles, no device contexts).
INT_PTR everyMessageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The line starts with the message name, and a case below adds parameters where they help to
    // tell two runs apart. A message without its own case is logged by name alone.
    std::string line = msgName(m);
    switch (m) {
    // Returns before the push at the end, so this message leaves no line in the log. TRUE lets the
    // dialog manager give the focus to its default control, which gives both runs of a twin the
    // same starting focus.
    case WM_INITDIALOG:
        fillLists(h, {"red", "green"});
        return TRUE;
    case WM_COMMAND:
        // The low word of wParam is the item id and the high word the notification code. lParam is
        // the control's handle, which differs from run to run, so it is turned back into an id.
        // Window handles have 32 significant bits, so the narrowing loses nothing.
        line += " " + std::to_string(LOWORD(w)) + " " + hex(HIWORD(w)) + " from " +
                std::to_string(GetDlgCtrlID(HWND(uint32_t(l))));
        // OK and Cancel end the dialog with their own id as the result. The modal tests further
        // down get that id back from DialogBoxIndirectParamA, and a dialog without such a click
        // goes on running.
        if (HIWORD(w) == BN_CLICKED && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL))
            EndDialog(h, LOWORD(w));
        break;
    case WM_DRAWITEM: {
        // For this message lParam points to the structure and not to a control. Its window handle
        // and device context are left out because their values are not repeatable.
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        line += " " + std::to_string(di->CtlID) + " " + std::to_string(di->itemAction) + " " + hex(di->itemState);
        break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    // For the colour messages wParam is a device context, which is dropped, and lParam is the
    // control about to be drawn, which is logged by its id.
    case WM_CTLCOLORSCROLLBAR: line += " " + std::to_string(GetDlgCtrlID(HWND(uint32_t(l)))); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSCOMMAND:
    // The parameters of these messages are plain numbers such as key codes, packed coordinates or
    // flags, so they can be logged raw and still be equal in both runs.
    case WM_SHOWWINDOW: line += " " + hex(UINT(w)) + " " + hex(UINT(l)); break;
    case WM_VSCROLL: line += " " + hex(UINT(w)) + " from " + std::to_string(GetDlgCtrlID(HWND(uint32_t(l)))); break;
    // The low word says whether the window is being activated, and how. The high word (minimized
    // or not) and the other window's handle in lParam are not logged.
    case WM_ACTIVATE: line += " " + hex(LOWORD(w)); break;
    case WM_SETFOCUS:
    // wParam is the window on the other side of the focus change. It may be null, and then the id
    // logged is 0.
    case WM_KILLFOCUS: line += " " + std::to_string(GetDlgCtrlID(HWND(uint32_t(w)))); break;
    default: break;
    }
    // Reached by every message except WM_INITDIALOG. The FALSE after it leaves the message to the
    // dialog manager's default handling, so logging does not change how the dialog behaves.
    log().push_back(line);
    return FALSE;
}

// What one run leaves behind for comparison. If the action destroyed the dialog, items, visible
// and focus keep their defaults, so two twins that both destroy it still compare equal.
struct Outcome {
    std::vector<std::string> messages;
    std::vector<winsi::ui::ItemState> items;
    bool visible = false;
    // Both are item ids and not handles, so they can be compared across two separate dialogs.
    // focusBefore is there to show that an action such as Tab moved the focus even when the dialog
    // procedure got no message.
    int focusBefore = 0, focus = 0;
};

class PresenterTest : public WmTest {
protected:
    // Opens the template as a shown modeless dialog, runs `act` on it and
    // answers the messages its procedure got meanwhile and its state after.
    Outcome run(int templateId, const std::function<bool(HWND)>& act) {
        // A run has three phases: bring the dialog to a settled, painted state, clear the log and
        // act, then copy the log before anything else can add to it.
        Outcome o;
        HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(templateId)), nullptr,
                                              everyMessageProc, 0);
        EXPECT_TRUE(dlg);
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted by
        // the EXPECT above and an empty outcome is returned before the null handle is used.
        if (!dlg)
            return o;
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
        // UpdateWindow paints just the window it is given, so the direct children are updated one
        // by one. A paint still pending here would send its colour and draw messages during the
        // action and be logged as part of it.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            UpdateWindow(c);
        // Drops the messages of creating, showing and painting the dialog, so what is compared is
        // caused by the action alone.
        log().clear();
        o.focusBefore = GetDlgCtrlID(GetFocus());
        // The action must answer true. A test that expects a refusal therefore passes in a
        // function that negates the result.
        EXPECT_TRUE(act(dlg));
        // Taken before the state is read and before DestroyWindow, as both could send the
        // procedure more messages.
        o.messages = log();
        // The action may have destroyed the window, and then there is no state to read and nothing
        // left to destroy. A dialog that was merely hidden is still a window and is cleaned up
        // here.
        if (IsWindow(dlg)) {
            o.items = winsi::ui::dialogState(dlg);
            o.visible = IsWindowVisible(dlg);
            o.focus = GetDlgCtrlID(GetFocus());
            DestroyWindow(dlg);
        }
        return o;
    }
};

std::string itemsText(const std::vector<winsi::ui::ItemState>& items) {
    std::string out;
    for (auto& i : items) {
        out += std::to_string(i.id) + " '" + i.text + "' check=" + std::to_string(i.check) + " sel=";
        for (int s : i.selection)
            out += std::to_string(s) + ",";
        out += "\n";
    }
    return out;
}

// One action in its two forms. The script is data handed to winsi::ui::act, while person is a call
// into the presenter that fills in the error text if it is refused.
struct TwinRow {
    const char* name;
    int templateId;
    winsi::ui::DialogScript script;
    std::function<bool(HWND, std::string*)> person;
};

} // namespace

// Horizontal dialog units are quarters of the cell width and vertical ones eighths of its height:
// 100 * 6 / 4 = 150 and 10 * 13 / 8 = 16.25, cut to 16. The box is 90 pixels wide and 16 high, so
// the click at (155, 20) lands inside it, while (3, 3) hits no item.
TEST_F(PresenterTest, EachActionOfAPersonSendsWhatItsScriptedTwinSends) {
    using winsi::ui::DialogScript;
    // The check box 1006 of template 100 lies at dialog units (100, 10): at
    // the fake 6 x 13 cell that is client point (150, 16) and beyond.
    const TwinRow rows[] = {
        {"click a check box", 100, DialogScript().click(1006), [](HWND d, std::string* e) { return pr::click(d, 1006, e); }},
        {"click OK", 100, DialogScript().click(IDOK), [](HWND d, std::string* e) { return pr::click(d, IDOK, e); }},
        {"set an edit", 100, DialogScript().set(1001, "abc"),
         [](HWND d, std::string* e) { return pr::setText(d, 1001, L"abc", e); }},
        {"type into an edit", 100, DialogScript().type(1001, "x y"),
         [](HWND d, std::string* e) { return pr::type(d, 1001, L"x y", e); }},
        {"select a list line", 100, DialogScript().select(1003, 1),
         [](HWND d, std::string* e) { return pr::chooseLines(d, 1003, {1}, pr::Choose::Select, e); }},
        {"double-click a list line", 100, DialogScript().dblclick(1003, 2),
         [](HWND d, std::string* e) { return pr::chooseLines(d, 1003, {2}, pr::Choose::DoubleClick, e); }},
        {"choose in a drop-down", 100, DialogScript().dropdown(1004, 1),
         [](HWND d, std::string* e) { return pr::chooseLines(d, 1004, {1}, pr::Choose::DropDown, e); }},
        {"select a combo line", 100, DialogScript().select(1004, 0),
         [](HWND d, std::string* e) { return pr::chooseLines(d, 1004, {0}, pr::Choose::Select, e); }},
        {"scroll", 100, DialogScript().scroll(1005, SB_LINEDOWN),
         [](HWND d, std::string* e) { return pr::scroll(d, 1005, SB_LINEDOWN, e); }},
        {"tab", 100, DialogScript().tab(), [](HWND d, std::string* e) { return pr::key(d, "tab", e); }},
        {"shift+tab", 100, DialogScript().key("shift+tab"),
         [](HWND d, std::string* e) { return pr::key(d, "shift+tab", e); }},
        {"enter", 100, DialogScript().enter(), [](HWND d, std::string* e) { return pr::key(d, "enter", e); }},
        {"escape", 100, DialogScript().escape(), [](HWND d, std::string* e) { return pr::key(d, "escape", e); }},
        {"alt+f4", 100, DialogScript().key("alt+f4"), [](HWND d, std::string* e) { return pr::key(d, "alt+f4", e); }},
        {"close box", 100, DialogScript().closeBox(), [](HWND d, std::string* e) { return pr::close(d, e); }},
        {"click at a check box", 100, DialogScript().clickAt(155, 20),
         [](HWND d, std::string* e) { return pr::clickAt(d, 155, 20, false, e); }},
        {"click at empty client area", 100, DialogScript().clickAt(3, 3),
         [](HWND d, std::string* e) { return pr::clickAt(d, 3, 3, false, e); }},
        {"double-click at a list", 100, DialogScript().clickAt(20, 70, true),
         [](HWND d, std::string* e) { return pr::clickAt(d, 20, 70, true, e); }},
        {"click a radio button", 101, DialogScript().click(2002),
         [](HWND d, std::string* e) { return pr::click(d, 2002, e); }},
        {"click an owner-drawn button", 101, DialogScript().click(2008),
         [](HWND d, std::string* e) { return pr::click(d, 2008, e); }},
        {"select lines of a multiple list", 101, DialogScript().select(2010, std::vector<int>{0, 2}),
         [](HWND d, std::string* e) { return pr::chooseLines(d, 2010, {0, 2}, pr::Choose::Select, e); }},
        {"type a password", 101, DialogScript().type(2005, "pw"),
         [](HWND d, std::string* e) { return pr::type(d, 2005, L"pw", e); }},
        {"type letters into a number edit", 101, DialogScript().type(2004, "a1"),
         [](HWND d, std::string* e) { return pr::type(d, 2004, L"a1", e); }},
        {"type into a drop-down combo", 101, DialogScript().type(2011, "re"),
         [](HWND d, std::string* e) { return pr::type(d, 2011, L"re", e); }},
        {"key down in a list", 100, DialogScript().select(1003, 0).key("down"),
         [](HWND d, std::string* e) {
             return pr::chooseLines(d, 1003, {0}, pr::Choose::Select, e) && pr::key(d, "down", e);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string scriptError, personError;
        // The twins run on two separate dialogs of the same template, so the second does not start
        // from what the first changed.
        Outcome scripted = run(row.templateId, [&](HWND d) { return winsi::ui::act(d, row.script, &scriptError); });
        Outcome person = run(row.templateId, [&](HWND d) { return row.person(d, &personError); });
        EXPECT_EQ(scriptError, "");
        EXPECT_EQ(personError, "");
        // Without this check a row in which both twins do nothing would pass, since two empty logs
        // are equal. Either a logged message or a moved focus counts as an effect.
        EXPECT_TRUE(!scripted.messages.empty() || scripted.focus != scripted.focusBefore) << "the action does something";
        // Compares the whole sequence, so an extra message, a lacking one or a changed order fails
        // the row even if the end state is the same.
        EXPECT_EQ(person.messages, scripted.messages);
        EXPECT_EQ(itemsText(person.items), itemsText(scripted.items));
        EXPECT_EQ(person.visible, scripted.visible);
        EXPECT_EQ(person.focus, scripted.focus);
    }
}

TEST_F(PresenterTest, APersonsActionIsRefusedAsItsScriptedTwinIsAndWhereNoPersonCanAct) {
    // The text in why is a fragment to be found in the error and need not be the whole message.
    struct Row {
        const char* name;
        std::function<bool(HWND, std::string*)> person;
        const char* why;
    };
    const Row rows[] = {
        {"no such item", [](HWND d, std::string* e) { return pr::click(d, 4711, e); }, "no item 4711"},
        {"typing into a list", [](HWND d, std::string* e) { return pr::type(d, 2010, L"a", e); }, "takes no typing"},
        {"a line the list lacks", [](HWND d, std::string* e) { return pr::chooseLines(d, 2010, {7}, pr::Choose::Select, e); },
         "has no line 7"},
        {"no line at all", [](HWND d, std::string* e) { return pr::chooseLines(d, 2010, {}, pr::Choose::Select, e); },
         "no line"},
        {"an unknown key", [](HWND d, std::string* e) { return pr::key(d, "hyper+q", e); }, "unknown key"},
        {"a child window", [](HWND d, std::string* e) { return pr::click(GetDlgItem(d, IDOK), IDOK, e); },
         "no such window"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // The result is negated because run expects its action to succeed: here a refusal is the
        // success. The fresh dialog for each row keeps the cases apart.
        Outcome o = run(101, [&](HWND d) { return !row.person(d, &error); });
        EXPECT_NE(error.find(row.why), std::string::npos) << error;
    }
    // A window its modal loop disabled takes nothing from a person.
    HWND frame = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, self(), nullptr);
    ASSERT_TRUE(frame);
    // A modal dialog disables its owner in the same way while it runs, so this gives the owner's
    // state without running a loop.
    EnableWindow(frame, FALSE);
    std::string error;
    EXPECT_FALSE(pr::close(frame, &error));
    EXPECT_EQ(error, "the window is disabled");
    // The refused close must have had no effect at all, so the frame still exists and the test has
    // to destroy it itself.
    EXPECT_TRUE(IsWindow(frame));
    DestroyWindow(frame);
}

TEST_F(PresenterTest, APersonsActionsAreRecordedWithTheDialogAndPasswordsStayMasked) {
    // Starts from an empty record list, so the count and the index 0 below refer to the dialog of
    // this test.
    winsi::ui::clear();
    Outcome o = run(101, [](HWND d) {
        // The order matters: OK ends the dialog, so it comes last. With && a refused step makes
        // the whole action false, which run reports, though the null error pointers drop the
        // reason.
        return pr::type(d, 2005, L"secret", nullptr) && pr::click(d, 2009, nullptr) && pr::click(d, IDOK, nullptr);
    });
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, "modeless");
    // The password is recorded by its length, 6 for "secret", and the suffix "(person)" tells
    // these actions from scripted ones, which are recorded without it.
    EXPECT_EQ(recs[0].actions, (std::vector<std::string>{"type 2005 (password, 6 characters) (person)",
                                                         "click 2009 (person)", "click 1 (person)"}));
    EXPECT_EQ(recs[0].answer, IDOK);
    // The journal is a second place where the text could leak, so its entries are searched as well
    // as the record.
    for (auto& j : winsi::journal("ui"))
        EXPECT_EQ(j.text.find("secret"), std::string::npos) << j.text;
}

namespace {

struct Seen {
    pr::Change what;
    HWND window;
    // Stored as a snapshot, because the window may have changed again or be gone by the time the
    // test looks. It is empty if the window could not be read when the change was told.
    std::optional<pr::WindowView> view; // as the observer read it when told
};

// Attached for exactly as long as it lives. The destructor has to detach it, or the presenter
// would go on calling an object that is gone.
struct Recorder : pr::Observer {
    Recorder() { pr::attach(this); }
    ~Recorder() override { pr::detach(this); }
    std::vector<Seen> seen;
    bool triedInput = false;
    std::string inputError;
    void changed(pr::Change what, HWND window) override {
        // The view is read inside the call, and this is what lets the tests check that the model
        // already shows the change when the observer hears of it.
        seen.push_back({what, window, pr::view(window)});
        if (!triedInput) {
            // Set before the attempt, so a change told during the close would not start another
            // one. The attempt is made for the first change alone, and only if that is about a
            // window without a parent; otherwise inputError stays empty.
            triedInput = true;
            if (auto top = pr::view(window); top && !top->parent)
                pr::close(window, &inputError);
        }
    }
    // The last time `what` was told of `window`.
    const Seen* find(pr::Change what, HWND window) const {
        // Searches from the end, because one action may tell the same change of a window several
        // times and the last one shows the final state. The pointer is valid until seen is changed
        // or cleared.
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->what == what && it->window == window)
                return &*it;
        return nullptr;
    }
};

} // namespace

TEST_F(PresenterTest, AnObserverIsToldOfEveryKindOfChangeWithTheViewShowingIt) {
    Recorder rec;
    HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(100)), nullptr, everyMessageProc, 0);
    ASSERT_TRUE(dlg);
    // A failed ASSERT leaves the test at once, and this guard then still destroys the dialog. It
    // is declared after rec and so is destroyed before it, while the observer is still alive.
    // After the test's own DestroyWindow it finds no window and does nothing.
    struct DestroyAtEnd {
        HWND h;
        ~DestroyAtEnd() {
            if (IsWindow(h))
                DestroyWindow(h);
        }
    } destroyAtEnd{dlg};
    HWND check = GetDlgItem(dlg, 1006), edit = GetDlgItem(dlg, 1001), list = GetDlgItem(dlg, 1003);
    HWND combo = GetDlgItem(dlg, 1004), bar = GetDlgItem(dlg, 1005), picture = GetDlgItem(dlg, 1007);
    EXPECT_EQ(rec.inputError, "input while an observer is told of a change") << "the first change told refuses input";
    // The close tried from inside the observer must have been refused without effect, since the
    // rest of the test works on this dialog.
    ASSERT_TRUE(IsWindow(dlg));
    {
        const Seen* c = rec.find(pr::Change::Created, dlg);
        ASSERT_TRUE(c && c->view);
        EXPECT_EQ(c->view->kind, "dialog");
        EXPECT_EQ(c->view->text, "Classic");
        EXPECT_EQ(c->view->dialogName, "100");
        EXPECT_EQ(c->view->cellW, 6);
        EXPECT_EQ(c->view->cellH, 13);
        const Seen* item = rec.find(pr::Change::Created, check);
        ASSERT_TRUE(item && item->view);
        EXPECT_EQ(item->view->kind, "button");
        EXPECT_EQ(item->view->id, 1006);
        EXPECT_EQ(item->view->parent, dlg);
        EXPECT_EQ(item->view->text, "Check");
        // Dialog units (100, 10, 60, 10) at the 6 x 13 cell, from the client origin.
        EXPECT_EQ(item->view->rect.left - c->view->client.left, 150);
        // Subtracting the origin of the dialog's client area makes the check independent of where
        // the dialog was placed. The height unit gives 10 * 13 / 8 = 16.25, cut to 16, and the
        // width below is 60 * 6 / 4 = 90.
        EXPECT_EQ(item->view->rect.top - c->view->client.top, 16);
        EXPECT_EQ(item->view->rect.right - item->view->rect.left, 90);
        EXPECT_EQ(pr::children(dlg).front(), GetDlgItem(dlg, IDOK)) << "children in template order";
        EXPECT_NE(std::find(pr::topLevelWindows().begin(), pr::topLevelWindows().end(), dlg),
                  pr::topLevelWindows().end());
    }
    // The rows run in order on one dialog, and later ones build on earlier ones: the selection 1
    // to 3 needs the text "hello", the person's click unchecks the box that the "check" row
    // checked, and "enabled again" needs the disabled box. Take care when moving or removing a
    // row.
    struct Row {
        const char* name;
        std::function<void()> act;
        pr::Change what;
        HWND window;
        std::function<bool(const pr::WindowView&)> shows;
    };
    const Row rows[] = {
        {"shown", [&] { ShowWindow(dlg, SW_SHOWNORMAL); }, pr::Change::Shown, dlg,
         [](const pr::WindowView& v) { return v.visible; }},
        {"activated", [&] { ShowWindow(dlg, SW_HIDE); ShowWindow(dlg, SW_SHOWNORMAL); }, pr::Change::Activated, dlg,
         [](const pr::WindowView& v) { return v.active; }},
        {"focus", [&] { SetFocus(edit); }, pr::Change::Focus, edit, [](const pr::WindowView& v) { return v.focused; }},
        {"dialog text", [&] { SetWindowTextA(dlg, "Renamed"); }, pr::Change::Text, dlg,
         [](const pr::WindowView& v) { return v.text == "Renamed"; }},
        {"edit text", [&] { SetWindowTextA(edit, "hello"); }, pr::Change::Text, edit,
         [](const pr::WindowView& v) { return v.text == "hello"; }},
        {"edit selection", [&] { SendMessageA(edit, EM_SETSEL, 1, 3); }, pr::Change::Control, edit,
         [](const pr::WindowView& v) { return v.selStart == 1 && v.selEnd == 3; }},
        {"check", [&] { SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0); }, pr::Change::Control, check,
         [](const pr::WindowView& v) { return v.check == BST_CHECKED; }},
        {"list lines", [&] { SendMessageA(list, LB_ADDSTRING, 0, LPARAM("w")); }, pr::Change::Control, list,
         [](const pr::WindowView& v) { return v.lines.size() == 4 && v.lines[3] == "w"; }},
        {"list selection", [&] { SendMessageA(list, LB_SETCURSEL, 2, 0); }, pr::Change::Control, list,
         [](const pr::WindowView& v) { return v.selection == std::vector<int>{2}; }},
        {"combo line added", [&] { SendMessageA(combo, CB_ADDSTRING, 0, LPARAM("blue")); }, pr::Change::Control, combo,
         [](const pr::WindowView& v) { return v.lines.back() == "blue"; }},
        {"combo selection shows its line", [&] { SendMessageA(combo, CB_SETCURSEL, 0, 0); }, pr::Change::Text, combo,
         [](const pr::WindowView& v) { return v.text == "red" && v.selection == std::vector<int>{0}; }},
        {"scroll position", [&] { SendMessageA(bar, SBM_SETPOS, 40, TRUE); }, pr::Change::Control, bar,
         [](const pr::WindowView& v) { return v.pos == 40; }},
        {"a person's click", [&] { pr::click(dlg, 1006); }, pr::Change::Control, check,
         [](const pr::WindowView& v) { return v.check == BST_UNCHECKED; }},
        {"disabled", [&] { EnableWindow(check, FALSE); }, pr::Change::Enabled, check,
         [](const pr::WindowView& v) { return !v.enabled; }},
        {"enabled again", [&] { EnableWindow(check, TRUE); }, pr::Change::Enabled, check,
         [](const pr::WindowView& v) { return v.enabled; }},
        {"style set directly", [&] { SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | WS_DISABLED); },
         pr::Change::Enabled, edit, [](const pr::WindowView& v) { return !v.enabled; }},
        {"moved", [&] { SetWindowPos(dlg, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, pr::Change::Moved, dlg,
         [](const pr::WindowView& v) { return v.rect.left == 40 && v.rect.top == 50; }},
        {"resized", [&] { MoveWindow(list, 0, 0, 70, 30, FALSE); }, pr::Change::Moved, list,
         [](const pr::WindowView& v) { return v.rect.right - v.rect.left == 70; }},
        {"invalidated", [&] { ValidateRect(picture, nullptr); InvalidateRect(picture, nullptr, TRUE); },
         pr::Change::Invalidated, picture, [](const pr::WindowView&) { return true; }},
        {"painted with its display list",
         [&] {
             // Draws outside a paint message, through a device context of its own. The text must
             // still appear in the window's display list when Painted is told.
             HDC dc = GetDC(picture);
             TextOutA(dc, 2, 3, "drawn", 5);
             ReleaseDC(picture, dc);
         },
         pr::Change::Painted, picture,
         [](const pr::WindowView& v) {
             return std::any_of(v.display.begin(), v.display.end(),
                                [](const winsi::ui::DrawRecord& d) { return d.op == "TextOut" && d.text == "drawn"; });
         }},
        {"hidden", [&] { ShowWindow(dlg, SW_HIDE); }, pr::Change::Hidden, dlg,
         [](const pr::WindowView& v) { return !v.visible; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this a row could be satisfied by a change that an earlier row caused. It also
        // ends the life of pointers that find returned before.
        rec.seen.clear();
        row.act();
        const Seen* s = rec.find(row.what, row.window);
        // An ASSERT and not an EXPECT, because s is dereferenced next.
        ASSERT_TRUE(s) << pr::changeName(row.what) << " not told";
        ASSERT_TRUE(s->view);
        EXPECT_TRUE(row.shows(*s->view));
    }
    // Destroyed: children first, each still readable when told.
    rec.seen.clear();
    // All changes of the destruction are collected before find is called, so the two pointers
    // below stay valid together.
    DestroyWindow(dlg);
    const Seen* gone = rec.find(pr::Change::Destroyed, dlg);
    const Seen* item = rec.find(pr::Change::Destroyed, check);
    ASSERT_TRUE(gone && item);
    // Both pointers lie in the same vector, so their distances from its start are positions in the
    // order of telling: the smaller one was told first.
    EXPECT_LT(item - rec.seen.data(), gone - rec.seen.data());
    ASSERT_TRUE(gone->view);
    // The text was set by the "dialog text" row, so the dying window is still read with its
    // current state and not with that of its creation.
    EXPECT_EQ(gone->view->text, "Renamed");
    EXPECT_FALSE(pr::view(dlg)) << "gone after the call";
    // The recorder's destructor detaches once more at the end of the test, so detach is also
    // called for an observer that is no longer attached.
    pr::detach(&rec);
    // Detached, nothing is told.
    rec.seen.clear();
    HWND again = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(100)), nullptr, everyMessageProc, 0);
    // Creating the same dialog while attached told at least a Created change for the dialog and
    // its items, so an empty list here shows that the detaching took effect.
    EXPECT_TRUE(rec.seen.empty());
    DestroyWindow(again);
}

TEST_F(PresenterTest, AViewShowsAPasswordOnlyAsItsMaskAndAMultipleListsSelection) {
    Outcome o = run(101, [](HWND d) {
        pr::type(d, 2005, L"abc");
        pr::chooseLines(d, 2010, {0, 2});
        auto pw = pr::view(GetDlgItem(d, 2005));
        auto list = pr::view(GetDlgItem(d, 2010));
        EXPECT_TRUE(pw && list);
        // The views are dereferenced below, and an ASSERT cannot leave a lambda that returns bool.
        // Returning false ends it early and also fails the check in run.
        if (!pw || !list)
            return false;
        // One star for each of the three characters typed: the view gives away the length but not
        // the text.
        EXPECT_EQ(pw->text, "***");
        EXPECT_EQ(pw->kind, "edit");
        EXPECT_EQ(list->selection, (std::vector<int>{0, 2}));
        EXPECT_EQ(list->lines, (std::vector<std::string>{"x", "y", "z"}));
        return true;
    });
}

namespace {

// A person at the presenter: each wait runs the next of its actions on the
// dialog; boxes and questions get the answers it was given.
struct Person : pr::Waiter {
    std::vector<std::function<void(HWND)>> steps;
    // Counts every wait, also those after the last step. While a step runs it still equals that
    // step's index, as it is raised afterwards.
    size_t waits = 0;
    int button = IDOK;
    std::optional<std::string> text;
    std::vector<std::string> asked;
    // Registered for the life of the object. The destructor sets the waiter to null and does not
    // restore an earlier one, so two of these must not overlap.
    Person() { pr::setWaiter(this); }
    ~Person() override { pr::setWaiter(nullptr); }
    void wait(HWND dialog) override {
        if (waits < steps.size())
            steps[waits](dialog);
        ++waits;
        // A person who has nothing left to do closes the box, so no test hangs.
        if (waits > steps.size() + 3)
            pr::close(dialog);
    }
    int answer(const std::string& kind, HWND, const std::wstring&, const std::wstring&, unsigned) override {
        // Only the kind is logged, which is enough to show which questions reached the person and
        // which were answered by a script. The same button is given to every box until a test
        // changes it.
        asked.push_back(kind);
        return button;
    }
    std::optional<std::string> answerText(const std::string& kind, HWND, const std::wstring&, bool) override {
        asked.push_back(kind);
        // An empty optional stands for a person who cancelled the question, which differs from an
        // empty text.
        return text;
    }
    winsi::ui::CommandDialogAnswer command{IDOK, {}};
    std::vector<winsi::ui::CommandParameter> offered;
    winsi::ui::CommandDialogAnswer answerCommand(const std::string& handler, HWND, const std::wstring&,
                                                 const std::vector<winsi::ui::CommandParameter>& parameters) override {
        asked.push_back("command " + handler);
        // Keeps a copy of the form, so a test can look at it after the call. The next question
        // overwrites it.
        offered = parameters;
        return command;
    }
};

} // namespace

TEST_F(PresenterTest, WithAWaiterAModalDialogWaitsForThePersonInsteadOfTheDefaultAnswer) {
    CaptureFailures failures; // strict mode: an unscripted dialog would be reported
    Person person;
    // One step for each wait: type, do nothing, click OK. Only the last one ends the dialog, so
    // the call below returns after the third wait.
    person.steps = {[](HWND d) { pr::type(d, 2004, L"42"); }, [](HWND) {}, [](HWND d) { pr::click(d, IDOK); }};
    INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, everyMessageProc, 0);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(person.waits, 3u) << "an empty round (the person thinking) just waits again";
    EXPECT_TRUE(failures.seen.empty());
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].how, "person");
    EXPECT_EQ(recs[0].actions, (std::vector<std::string>{"type 2004 \"42\" (person)", "click 1 (person)"}));
    ASSERT_FALSE(recs[0].closed.empty());
}

TEST_F(PresenterTest, ScriptStepsAnswerFirstAndThePersonTakesOverWhenTheyAreUsedUp) {
    CaptureFailures failures; // strict mode: a script used up while the dialog runs would be reported
    Person person;
    person.steps = {[](HWND d) { pr::click(d, IDCANCEL); }};
    // The script types but does not close the dialog, so it is used up while the dialog is still
    // running and the person's step has to end it.
    winsi::ui::expectDialog("101", winsi::ui::DialogScript().type(2004, "7"));
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, everyMessageProc, 0),
              IDCANCEL);
    EXPECT_TRUE(failures.seen.empty());
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    // The dialog counts as scripted although a person finished it. Who did what can be seen from
    // the actions, where the person's part has the suffix.
    EXPECT_EQ(recs[0].how, "script");
    EXPECT_EQ(recs[0].actions, (std::vector<std::string>{"type 2004 \"7\"", "click 2 (person)"}));
    // A scripted box is answered by its step; the next one by the person.
    winsi::ui::expectMessageBox(IDYES, "first");
    person.button = IDNO;
    EXPECT_EQ(MessageBoxA(nullptr, "first", "Q", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "second", "Q", MB_YESNO), IDNO);
    // A single entry for two boxes: the first was answered by its expected step without asking the
    // person.
    EXPECT_EQ(person.asked, (std::vector<std::string>{"messagebox"}));
    recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].how, "script");
    EXPECT_EQ(recs[2].how, "person");
}

TEST_F(PresenterTest, APersonsAnswersToBoxesAndQuestionsAreRecordedAsTheirs) {
    CaptureFailures failures;
    Person person;
    person.button = IDOK; // not a button of a Yes/No box: its default counts, and the presenter's fault is reported
    // MB_DEFBUTTON2 makes No the default of a Yes/No box, so the unusable IDOK turns into IDNO.
    EXPECT_EQ(MessageBoxA(nullptr, "Really?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_NE(failures.seen[0].find("no such button"), std::string::npos);
    person.text = "C:\\Hot\\In";
    EXPECT_EQ(winsi::ui::askText("host.file-open", nullptr, L"Open"), std::optional<std::string>("C:\\Hot\\In"));
    person.text = "secret";
    // The last argument marks the answer as a password. The caller gets the real text back, while
    // the record below holds a placeholder instead.
    EXPECT_EQ(winsi::ui::askText("host.password", nullptr, L"Password", true), std::optional<std::string>("secret"));
    person.text.reset();
    EXPECT_EQ(winsi::ui::askText("host.file-save", nullptr, L"Save"), std::nullopt);
    auto recs = winsi::ui::records();
    // The box and the three text questions, in the order asked. The indexes below rely on it: 1 is
    // the opened path, 2 the password and 3 the cancelled save.
    ASSERT_EQ(recs.size(), 4u);
    for (auto& r : recs)
        EXPECT_EQ(r.how, "person");
    EXPECT_EQ(recs[1].path, "C:\\Hot\\In");
    EXPECT_EQ(recs[2].path, "(password given)");
    EXPECT_EQ(recs[3].answer, IDCANCEL);
    for (auto& j : winsi::journal("ui"))
        EXPECT_EQ(j.text.find("secret"), std::string::npos) << j.text;
    // A batch command's dialog: the person fills in the form of its
    // parameters; their values go back as a script's "set" would give them.
    winsi::ui::clear();
    // Good for one dialog: the first call below uses this step up, and the second, with the same
    // arguments, reaches the person.
    winsi::ui::expectCommandDialog("RotatePages", {{"Angle", "270"}});
    person.command = {IDOK, {{"Angle", "180"}, {"Pages", "1-2"}}};
    const std::vector<winsi::ui::CommandParameter> form = {{"Angle", "int", "90"}, {"Pages", "string", "all"}};
    auto scripted = winsi::ui::askCommandDialog("RotatePages", nullptr, L"Rotate Pages", L"RotatePages", form);
    EXPECT_EQ(scripted.assignments, (winsi::ui::CommandAssignments{{"Angle", "270"}})) << "the script's step first";
    auto personal = winsi::ui::askCommandDialog("RotatePages", nullptr, L"Rotate Pages", L"RotatePages", form);
    EXPECT_EQ(personal.answer, IDOK);
    // Both values come back as the person gave them, "180" and "1-2", and not the 90 and "all" of
    // the form.
    EXPECT_EQ(personal.assignments, person.command.assignments);
    EXPECT_EQ(person.offered.size(), 2u);
    EXPECT_EQ(person.offered[0].kind, "int");
    person.command = {IDNO, {{"Angle", "0"}}}; // anything but OK is a cancel, and sets nothing
    auto cancelled = winsi::ui::askCommandDialog("RotatePages", nullptr, L"Rotate Pages", L"RotatePages", form);
    EXPECT_EQ(cancelled.answer, IDCANCEL);
    EXPECT_TRUE(cancelled.assignments.empty());
    recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].how, "script");
    EXPECT_EQ(recs[1].how, "person");
    EXPECT_EQ(recs[2].answer, IDCANCEL);
    // Still the one failure from the wrong button at the start: none of the questions since then
    // was reported, the cancelled ones included.
    EXPECT_EQ(failures.seen.size(), 1u);
    // Without the waiter the driver answers again (strict here, so reported).
    pr::setWaiter(nullptr);
    // With no script and no person to answer, strict mode cancels the box and reports it, which
    // brings the failures to 2.
    EXPECT_EQ(MessageBoxA(nullptr, "Alone", "Q", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(winsi::ui::records().back().how, "strict");
    EXPECT_EQ(failures.seen.size(), 2u);
}
