// Dialogs from the templates of a data-file language library: creation
// order, items, nesting, the notifications of scripted user actions, the
// driver's default answers and strict mode.
#include "wm_fixture.h"

#include <commdlg.h>

#include <algorithm>

using namespace wmtest;

namespace {

// Runs dialogs built from the test templates under scripted user actions and compares what the
// dialog procedures wrote to log() with the driver's records and journal. A test queues a script
// with expectDialog or expectModeless before it opens the dialog; the driver performs the actions
// while the dialog runs, and the procedure logs the messages they cause. Closing item states are
// taken when a dialog ends, so tests read the records after that. The dialog procedures are plain
// functions or lambdas without captures, so they share data through globals or statics, such as
// this template, which must be set before item 2007 is clicked.
const void* g_inner = nullptr; // template 102, opened by item 2007

// Ends with 55 for OK and 66 for any other button. The values differ from the button ids, so a
// test can tell that the result came from this EndDialog and not from a default.
INT_PTR innerProc(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        log().push_back("inner cmd " + std::to_string(LOWORD(w)));
        EndDialog(h, LOWORD(w) == IDOK ? 55 : 66);
        return TRUE;
    }
    return FALSE;
}

// Logs commands (with the check state of check boxes and radio buttons at
// the time of BN_CLICKED), owner-drawing and closing; OK and Cancel end.
INT_PTR recordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG:
        fillLists(h, {"red", "green", "blue"});
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(w), code = HIWORD(w);
        std::string line = "cmd " + std::to_string(id) + " " + hex(code);
        // The check state is read inside the handler, because an automatic button must have
        // changed before its BN_CLICKED arrives. lParam holds the control's handle, taken from its
        // low 32 bits. The suffix makes a line such as "cmd 2009 0x0 =1".
        if (code == BN_CLICKED && ((id >= 2001 && id <= 2003) || id == 2009 || id == 1006))
            line += " =" + std::to_string(SendMessageA(HWND(uint32_t(l)), BM_GETCHECK, 0, 0));
        log().push_back(line);
        // The command is logged before the dialog ends, so the closing click is part of the
        // expected lines.
        if (code == BN_CLICKED && (id == IDOK || id == IDCANCEL))
            EndDialog(h, id);
        if (code == BN_CLICKED && id == 2007) {
            // This call runs the inner dialog to its end inside the outer WM_COMMAND, so "inner
            // returned" follows the inner dialog's own lines and the outer script goes on only
            // after it.
            INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(g_inner), h, innerProc, 0);
            log().push_back("inner returned " + std::to_string(r));
        }
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        // The line holds the control id, the draw action in decimal and the item state in hex, for
        // example "draw 2008 2 0x11".
        log().push_back("draw " + std::to_string(di->CtlID) + " " + std::to_string(di->itemAction) + " " +
                        hex(di->itemState));
        return TRUE;
    }
    // Returning FALSE leaves the message to the default handling, which turns it into an IDCANCEL
    // command; TRUE here would keep the dialog open.
    case WM_CLOSE: log().push_back("WM_CLOSE"); return FALSE;
    // Left to the default handling as well, so that the close command goes on to WM_CLOSE.
    case WM_SYSCOMMAND: log().push_back("WM_SYSCOMMAND " + hex(UINT(w))); return FALSE;
    case DM_SETDEFID: log().push_back("DM_SETDEFID"); return TRUE; // private to the system's dialogs
    default: return FALSE;
    }
}

// Returns the log lines that begin with one of the prefixes, in log order. A trailing blank in a
// prefix matters: "cmd 1 " takes the OK button's lines but not those of 1003.
std::vector<std::string> filtered(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (auto& line : log())
        for (auto& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                // Stops at the first matching prefix, so a line that fits two of them is not added
                // twice.
                break;
            }
    return out;
}

// Checks the creation order from inside: at the dialog's WM_SETFONT no item
// exists; when the picture item is created the items before it exist with
// the dialog font already set.
HFONT g_font = nullptr;
INT_PTR orderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETFONT) {
        // Kept so that the test can see that the template's font was handed over and was not null.
        g_font = HFONT(uint32_t(w));
        log().push_back(std::string("dlg WM_SETFONT items=") + (GetWindow(h, GW_CHILD) ? "some" : "none"));
    } else if (m == WM_INITDIALOG) {
        // In WM_INITDIALOG wParam is the control that is to get the focus and lParam is the value
        // passed by the caller, 42 in the test.
        log().push_back("dlg WM_INITDIALOG param=" + std::to_string(l) +
                        " first=" + std::to_string(GetDlgCtrlID(HWND(uint32_t(w)))));
        // Ending the dialog during its initialisation means that no scripted action is needed,
        // which is why the test queues an empty script.
        EndDialog(h, 7);
        return TRUE;
    } else if (m == WM_DESTROY) {
        log().push_back("dlg WM_DESTROY");
    }
    return FALSE;
}

// What one item of template 100 must look like once it is created.
struct ItemRow {
    int id;
    const char* cls;
    DWORD kindBits; // style bits that must be set
    const char* text;
};

} // namespace

// Runs the same check on template 100 and template 101, which differ in the id of the picture
// item.
TEST_F(WmTest, CreationMessagesArriveInWindowsOrderForBothTemplateForms) {
    for (int id : {100, 101}) {
        SCOPED_TRACE(id);
        log().clear();
        g_font = nullptr;
        winsi::ui::expectDialog(std::to_string(id), winsi::ui::DialogScript()); // it ends itself in WM_INITDIALOG
        INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(id)), nullptr, orderProc, 42);
        EXPECT_EQ(r, 7);
        int picture = id == 100 ? 1007 : 2012;
        int first = IDOK;
        // The "picture" lines come from the picture control's own window procedure and the "dlg"
        // lines from orderProc; both write to one log, which is what makes their order comparable.
        // On the way out the dialog gets WM_DESTROY before its child does.
        std::vector<std::string> want = {"dlg WM_SETFONT items=none",
                                         "picture " + std::to_string(picture) + " WM_CREATE",
                                         "picture " + std::to_string(picture) + " WM_SETFONT",
                                         "dlg WM_INITDIALOG param=42 first=" + std::to_string(first),
                                         "dlg WM_DESTROY",
                                         "picture " + std::to_string(picture) + " WM_DESTROY"};
        EXPECT_EQ(log(), want);
        EXPECT_TRUE(g_font);
    }
}

TEST_F(WmTest, ItemsHaveTheirClassStyleIdTextAndPlace) {
    // Static, because the lambda must not capture anything to convert to a dialog procedure.
    static HWND seen = nullptr;
    auto proc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG)
            seen = h;
        return FALSE;
    };
    HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(100)), nullptr, proc, 0);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(seen, dlg);
    const ItemRow rows[] = {
        {IDOK, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
        {IDCANCEL, "Button", WS_TABSTOP, "Cancel"},
        {1001, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, ""},
        {1002, "Static", SS_LEFT, "Name:"},
        {1003, "ListBox", LBS_NOTIFY | WS_VSCROLL, ""},
        {1004, "ComboBox", CBS_DROPDOWNLIST, ""},
        {1005, "ScrollBar", SBS_VERT, ""},
        {1006, "Button", BS_AUTOCHECKBOX, "Check"},
        {1007, "ZNT_Win_Picture", WS_VISIBLE, "/h/v"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HWND item = GetDlgItem(dlg, row.id);
        ASSERT_TRUE(item);
        char cls[64], text[64];
        GetClassNameA(item, cls, sizeof cls);
        GetWindowTextA(item, text, sizeof text);
        EXPECT_STREQ(cls, row.cls);
        EXPECT_STREQ(text, row.text);
        // Tests that the wanted bits are set and ignores others. SS_LEFT is 0, so for the label
        // this checks WS_CHILD alone.
        EXPECT_EQ(DWORD(GetWindowLongA(item, GWL_STYLE)) & (row.kindBits | WS_CHILD), row.kindBits | WS_CHILD);
        EXPECT_EQ(GetDlgCtrlID(item), row.id);
        EXPECT_EQ(GetParent(item), dlg);
    }
    // Dialog units with the 8-point cell of 6 x 13 pixels.
    RECT client;
    GetClientRect(dlg, &client);
    // A horizontal unit is a quarter of the cell width and a vertical one an eighth of its height:
    // 200 units give 300 pixels and 120 give 195.
    EXPECT_EQ(client.right, 200 * 6 / 4);
    EXPECT_EQ(client.bottom, 120 * 13 / 8);
    RECT edit;
    GetWindowRect(GetDlgItem(dlg, 1001), &edit);
    // The window rectangle is in screen coordinates; mapping its two corners into the dialog makes
    // it comparable with the template's position.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_EQ(edit.left, 15);
    // 10 units down make 10 * 13 / 8 = 16.25, which becomes 16 pixels; 10 units across make
    // exactly 15.
    EXPECT_EQ(edit.top, 16);
    EXPECT_EQ(edit.right - edit.left, 80 * 6 / 4);
    EXPECT_FALSE(GetDlgItem(dlg, 4242));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(GetDlgItem(nullptr, IDOK));
    EXPECT_TRUE(winsi::ui::findDialog(100u) == dlg);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(winsi::ui::findDialog(100u));
}

TEST_F(WmTest, ADialogOpenedFromAHandlerRunsAndEndsFirst) {
    // Has to be set before the dialog runs, because recordingProc reads it when item 2007 is
    // clicked.
    g_inner = tmpl(102);
    winsi::ui::expectDialog("101", winsi::ui::DialogScript().click(2007).click(IDOK));
    // The quotes make this a match by caption; the outer dialog is matched by its template number.
    winsi::ui::expectDialog("\"Inner\"", winsi::ui::DialogScript().click(IDOK));
    INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, recordingProc, 0);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(filtered({"cmd 2007", "inner", "cmd 1 "}),
              (std::vector<std::string>{"cmd 2007 0x0", "inner cmd 1", "inner returned 55", "cmd 1 0x0"}));
    auto recs = winsi::ui::records();
    // The records stand in the order in which the dialogs opened, so the outer one is first
    // although the inner one ended first.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].name, "101");
    EXPECT_EQ(recs[0].answer, IDOK);
    EXPECT_EQ(recs[1].name, "102");
    EXPECT_EQ(recs[1].caption, "Inner");
    EXPECT_EQ(recs[1].answer, 55);
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
}

TEST_F(WmTest, ScriptedActionsGiveTheNotificationsOfUserActions) {
    // One case: the template, the actions in the script's text form, the value DialogBox must
    // return and the filtered log lines in exact order.
    struct Row {
        const char* name;
        int dialog;
        std::string actions;
        INT_PTR result;
        std::vector<std::string> want;
    };
    // The edit codes are EN_SETFOCUS 0x100, EN_KILLFOCUS 0x200, EN_CHANGE 0x300 and EN_UPDATE
    // 0x400. In the first row "1" and "2" each give an update and a change while the refused "a"
    // gives neither, and clicking OK takes the focus away. In the owner-drawn row action 2 is a
    // change of selection, with state 0x11 for selected and focused and 0x10 for focused alone.
    // 0xF060 is SC_CLOSE.
    const Row rows[] = {
        {"typing, a refused letter, leaving", 101, "type 2004 \"1a2\"; click 1", IDOK,
         {"cmd 2004 0x100", "cmd 2004 0x400", "cmd 2004 0x300", "cmd 2004 0x400", "cmd 2004 0x300",
          "cmd 2004 0x200", "cmd 1 0x0"}},
        {"set replaces the text as typing", 101, "set 2004 \"7\"; set 2004 \"8\"; escape", IDCANCEL,
         {"cmd 2004 0x100", "cmd 2004 0x400", "cmd 2004 0x300", "cmd 2004 0x400", "cmd 2004 0x300",
          "cmd 2004 0x400", "cmd 2004 0x300", "cmd 2 0x0"}},
        {"automatic radio buttons clear their group", 101, "click 2002; click 2001; click 1", IDOK,
         {"cmd 2002 0x0 =1", "cmd 2001 0x0 =1", "cmd 1 0x0"}},
        {"an automatic check box toggles before BN_CLICKED", 101, "click 2009; click 2009; click 1", IDOK,
         {"cmd 2009 0x0 =1", "cmd 2009 0x0 =0", "cmd 1 0x0"}},
        {"a disabled button ignores the click", 101, "click 2006; click 1", IDOK, {"cmd 1 0x0"}},
        {"WM_CLOSE with default handling becomes IDCANCEL", 101, "wmclose", IDCANCEL, {"WM_CLOSE", "cmd 2 0x0"}},
        {"the close box", 101, "close", IDCANCEL, {"WM_SYSCOMMAND 0xF060", "WM_CLOSE", "cmd 2 0x0"}},
        {"Alt+F4", 101, "key alt+f4", IDCANCEL, {"WM_SYSCOMMAND 0xF060", "WM_CLOSE", "cmd 2 0x0"}},
        {"Enter in an edit gives the default button", 101, "type 2004 \"5\"; enter", IDOK,
         {"cmd 2004 0x100", "cmd 2004 0x400", "cmd 2004 0x300", "cmd 1 0x0"}},
        {"a list without LBS_NOTIFY tells nothing", 101, "select 2010 0,2; click 1", IDOK, {"cmd 1 0x0"}},
        {"a list with LBS_NOTIFY", 100, "select 1003 1; click 1", IDOK,
         {"cmd 1003 0x4", "cmd 1003 0x1", "cmd 1003 0x5", "cmd 1 0x0"}},
        {"a closed combo box", 100, "select 1004 2; click 1", IDOK,
         {"cmd 1004 0x3", "cmd 1004 0x1", "cmd 1004 0x4", "cmd 1 0x0"}},
        {"a combo box's drop-down", 101, "dropdown 2011 1; click 1", IDOK,
         {"cmd 2011 0x3", "cmd 2011 0x7", "cmd 2011 0x1", "cmd 2011 0x9", "cmd 2011 0x8", "cmd 2011 0x4",
          "cmd 1 0x0"}},
        {"an owner-drawn button is pressed, released, then clicked", 101, "click 2008; click 1", IDOK,
         {"draw 2008 2 0x11", "draw 2008 2 0x10", "cmd 2008 0x0", "cmd 1 0x0"}},
        {"arrows move within the group and check", 101, "click 2001; key down; key down; click 1", IDOK,
         {"cmd 2001 0x0 =1", "cmd 2002 0x0 =1", "cmd 2003 0x0 =1", "cmd 1 0x0"}},
        {"typing into a drop-down combo box", 101, "type 2011 \"a\"; click 1", IDOK,
         {"cmd 2011 0x3", "cmd 2011 0x6", "cmd 2011 0x5", "cmd 2011 0x4", "cmd 1 0x0"}},
        {"Tab moves along the tab stops", 101, "tab; tab; escape", IDCANCEL, {"cmd 2004 0x100", "cmd 2 0x0"}},
        {"Space clicks the focused button", 101, "click 2009; key space; escape", IDCANCEL,
         {"cmd 2009 0x0 =1", "cmd 2009 0x0 =0", "cmd 2 0x0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log().clear();
        // Drops the records and steps of the previous row, so that a row that failed halfway does
        // not feed its leftover actions to the next.
        winsi::ui::clear();
        winsi::ui::DialogScript script;
        std::string error;
        // The actions go through the text parser, so the table covers the text form as well as the
        // driver.
        ASSERT_TRUE(winsi::ui::DialogScript::parse(row.actions, script, &error)) << error;
        winsi::ui::expectDialog(std::to_string(row.dialog), script);
        INT_PTR r =
            DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(row.dialog)), nullptr, recordingProc, 0);
        EXPECT_EQ(r, row.result);
        // The prefix "draw 2008 2" leaves out the button's ordinary paints, whose number depends
        // on when the window is repainted. "DM_" is included so that an unwanted DM_SETDEFID would
        // show up as an extra line.
        EXPECT_EQ(filtered({"cmd", "draw 2008 2", "WM_CLOSE", "WM_SYSCOMMAND", "DM_"}), row.want)
            << "the dialog manager never sends DM_SETDEFID itself";
        EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    }
}

TEST_F(WmTest, RecordsHoldTheItemsAtInitAndAtTheEndWithPasswordsMasked) {
    // The text expectation is a step like the others, which makes six actions in the record. It is
    // placed before the OK click because it needs the dialog to be open still.
    winsi::ui::expectDialog("101", winsi::ui::DialogScript()
                                       .type(2004, "12")
                                       .set(2005, "secret")
                                       .click(2003)
                                       .select(2010, std::vector<int>{0, 2})
                                       .expectText(2004, "12")
                                       .click(IDOK));
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, recordingProc, 0),
              IDOK);
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    const auto& r = recs[0];
    EXPECT_EQ(r.kind, "dialog");
    EXPECT_EQ(r.caption, "Extended");
    EXPECT_EQ(r.how, "script");
    EXPECT_EQ(r.actions.size(), 6u);
    // Gives an empty state when the id is missing, so a missing item shows up as a failed
    // comparison and not as a read past the end.
    auto find = [](const std::vector<winsi::ui::ItemState>& items, int id) {
        auto it = std::find_if(items.begin(), items.end(), [id](auto& s) { return s.id == id; });
        return it == items.end() ? winsi::ui::ItemState{} : *it;
    };
    EXPECT_EQ(find(r.opened, 2004).text, "");
    EXPECT_EQ(find(r.opened, 2010).lines, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(find(r.opened, 2006).enabled, false);
    EXPECT_EQ(find(r.closed, 2004).text, "12");
    // The mask keeps the length, 6 for "secret", so a test can still see that something was
    // entered.
    EXPECT_EQ(find(r.closed, 2005).text, "(password, 6 characters)");
    EXPECT_EQ(find(r.closed, 2003).check, BST_CHECKED);
    // Choosing 2003 leaves 2001 unchecked, as the two belong to one group of radio buttons.
    EXPECT_EQ(find(r.closed, 2001).check, BST_UNCHECKED);
    EXPECT_EQ(find(r.closed, 2010).selection, (std::vector<int>{0, 2}));
    EXPECT_EQ(find(r.closed, 2011).lines.size(), 3u);
    for (auto& j : winsi::journal("ui"))
        EXPECT_EQ(j.text.find("secret"), std::string::npos) << j.text;
}

namespace {
// Writes item 3 twice, once on opening and once just before ending. The two texts differ so that
// the record shows at which moment it was taken.
INT_PTR reportProc(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) {
        SetDlgItemTextA(h, 3, "Job: A\r\nThe folder C:\\Hot\\In is missing.\r\n");
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        SetDlgItemTextA(h, 3, "read");
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}
} // namespace

// A dialog's record holds what a person reads in it, as a message box's
// does; the journal keeps each record on one line.
TEST_F(WmTest, ADialogsRecordHoldsItsTextAsAMessageBoxsDoes) {
    // Item 6 is filled so that the journal check at the end has a value that must not appear
    // there.
    winsi::ui::expectDialog("105", winsi::ui::DialogScript().set(6, "secret").click(IDOK));
    EXPECT_EQ(
        DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(105)), nullptr, reportProc, 0),
        IDOK);
    winsi::ui::expectMessageBox(IDOK, "two");
    // The text mixes CRLF, LF and a lone CR; in the journal each of the three becomes one \n,
    // while the record keeps them as they are.
    MessageBoxA(nullptr, "two\r\nlines\nand\rmore", "Box", MB_OK);
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].caption, "Report");
    // "Please repair:" is not set by the procedure and so comes from the template; "read" is the
    // text of item 3 written just before EndDialog.
    EXPECT_EQ(recs[0].text, "Please repair:\r\nread") << "the text at the end of the run";
    EXPECT_EQ(recs[1].text, "two\r\nlines\nand\rmore") << "the record keeps the text as shown";
    std::vector<std::string> lines;
    for (auto& j : winsi::journal("ui"))
        lines.push_back(j.text);
    // Compares whole lines, so the form of a journal line is checked together with its text and
    // answer.
    auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(logged("dialog 105 [Report] Please repair:\\nread -> 1 (script)"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(logged("messagebox [Box] two\\nlines\\nand\\nmore -> 1 (script)"))
        << ::testing::PrintToString(lines);
    for (auto& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // Two CRLF pairs give two \n marks, not one. A backslash and n already in the text stay as
    // they are, so the result cannot be turned back without doubt.
    EXPECT_EQ(winsi::ui::oneLine("a\r\n\r\nb\\n"), "a\\n\\nb\\n");
}

TEST_F(WmTest, APasswordStaysMaskedInFailedExpectationsAndUnreadableActions) {
    CaptureFailures failures;
    // The expectation is wrong on purpose: the field holds "secret", so the failure report has
    // both the real and the expected value to mask.
    winsi::ui::DialogScript script = winsi::ui::DialogScript().set(2005, "secret").expectText(2005, "wrong9");
    script.steps.push_back("set 2005 hunter two"); // unquoted blanks: not performed
    script.steps.push_back("type 2005 \"qwerty");  // unterminated quote
    // The OK click still runs after three failed steps, so a failure is reported but does not stop
    // the script.
    script.click(IDOK);
    winsi::ui::expectDialog("101", script);
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, recordingProc, 0),
              IDOK);
    EXPECT_EQ(failures.seen.size(), 3u) << "the expectation and both unreadable actions are reported";
    // Gathers the places where a value could show up, namely failure messages, recorded actions
    // and journal lines, and searches them together below.
    std::vector<std::string> seen = failures.seen;
    for (auto& r : winsi::ui::records())
        seen.insert(seen.end(), r.actions.begin(), r.actions.end());
    for (auto& j : winsi::journal("ui"))
        seen.push_back(j.text);
    for (auto& text : seen)
        for (const char* secret : {"secret", "wrong9", "hunter", "qwerty"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

namespace {
// A dialog that refuses to end by OK or Cancel: only the driver's forced end
// can stop it.
INT_PTR stubbornProc(HWND, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    // Answers the command without calling EndDialog, so OK and Cancel are logged but leave the
    // dialog running.
    if (m == WM_COMMAND) {
        log().push_back("cmd " + std::to_string(LOWORD(w)));
        return TRUE;
    }
    return FALSE;
}
} // namespace

TEST_F(WmTest, WithoutAScriptEnterThenEscapeThenAForcedCancelEndTheDialog) {
    // The dialog ends the same way in both modes; strict mode differs only in reporting one
    // failure.
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        log().clear();
        winsi::ui::clear();
        winsi::configure(winsi::Config().set("ui.strict", strict ? "true" : "false"));
        CaptureFailures failures;
        INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(102)), nullptr, stubbornProc, 0);
        EXPECT_EQ(r, IDCANCEL);
        // Enter gives the default button's IDOK (1) and Escape gives IDCANCEL (2). The forced end
        // adds no third command, since it does not go through the procedure's WM_COMMAND.
        EXPECT_EQ(log(), (std::vector<std::string>{"cmd 1", "cmd 2"}));
        auto recs = winsi::ui::records();
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].how, "forced");
        EXPECT_EQ(recs[0].actions,
                  (std::vector<std::string>{"enter (default)", "escape (default)", "forced IDCANCEL"}));
        EXPECT_EQ(failures.seen.size(), strict ? 1u : 0u);
    }
}

TEST_F(WmTest, AScriptThatRunsOutFailsInStrictModeAndTheDialogStillEnds) {
    CaptureFailures failures;
    // The script has no step that closes the dialog, so it runs out while the dialog is still
    // open.
    winsi::ui::expectDialog("101", winsi::ui::DialogScript().type(2004, "3"));
    INT_PTR r = DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, recordingProc, 0);
    EXPECT_EQ(r, IDOK) << "the default Enter ends it";
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_NE(failures.seen[0].find("still runs after its scripted actions"), std::string::npos);
    // A bad action is a script error, reported, and the loop goes on.
    failures.seen.clear();
    // Two steps are bad: 4711 is no item of the dialog, and OK is a button whose text cannot be
    // set. The last step still runs and gives IDCANCEL, so there are exactly two failures.
    winsi::ui::expectDialog("101", winsi::ui::DialogScript().click(4711).set(IDOK, "x").click(IDCANCEL));
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, recordingProc, 0),
              IDCANCEL);
    EXPECT_EQ(failures.seen.size(), 2u);
    // An unscripted dialog in strict mode is reported, and ends by default.
    failures.seen.clear();
    // With no script queued the default Enter presses OK, which innerProc turns into 55.
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(102)), nullptr, innerProc, 0), 55);
    EXPECT_EQ(failures.seen.size(), 1u);
}

TEST_F(WmTest, ACutOffTemplateFailsCleanly) {
    // Counts the calls to the procedure; static because the lambda cannot capture.
    static int calls = 0;
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR {
        ++calls;
        return FALSE;
    };
    // A modal call reports failure as -1, because 0 can be a dialog's own result; the modeless
    // call below reports it as a null window.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(103), nullptr, proc, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_FALSE(CreateDialogParamA(module_, MAKEINTRESOURCEA(103), nullptr, proc, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    // The template is refused before any message is sent, so a procedure never sees a half-built
    // dialog.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(104), nullptr, proc, 0), -1) << "a template with a menu";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(999), nullptr, proc, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(WmTest, AModalDialogDisablesItsOwnerAndIsTheActiveWindowWhileItRuns) {
    HWND frame = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                 self(), nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(GetActiveWindow(), frame) << "the host's window is active even while hidden";
    // The handler stores what it sees while the dialog runs. ownerEnabled starts as true, so the
    // later check for false also proves that the handler was reached.
    static HWND owner = nullptr;
    static bool ownerEnabled = true;
    static HWND active = nullptr;
    owner = frame;
    auto proc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG)
            return TRUE;
        if (m == WM_COMMAND) {
            // Has to be read before EndDialog, after which the owner is enabled again.
            ownerEnabled = IsWindowEnabled(owner);
            active = GetActiveWindow();
            EndDialog(h, 9);
            // Reduces the window that was active before EndDialog to the dialog or null, so the
            // test can check it without knowing the dialog's handle.
            active = active == h ? h : nullptr;
            return TRUE;
        }
        return FALSE;
    };
    winsi::ui::expectDialog("102", winsi::ui::DialogScript().click(IDOK));
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(102)), frame, proc, 0), 9);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(active);
    // After the modal call has returned, the owner is enabled and active once more.
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(winsi::ui::records()[0].owner.empty(), false);
    DestroyWindow(frame);
}

TEST_F(WmTest, AModelessDialogIsServedBetweenIdleStepsAndByIsDialogMessage) {
    HWND frame = CreateWindowExA(0, "HostStandInFrame", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                 self(), nullptr);
    // A modeless dialog has no loop of its own, so this script waits until serveModeless() is
    // called.
    winsi::ui::expectModeless("101", winsi::ui::DialogScript().type(2004, "9").click(2009));
    HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), frame, recordingProc, 0);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(IsWindowVisible(dlg)) << "shown by its owner, the template has no WS_VISIBLE";
    ShowWindow(dlg, SW_SHOWNORMAL);
    EXPECT_EQ(GetActiveWindow(), dlg);
    EXPECT_TRUE(IsWindowEnabled(frame)) << "a modeless dialog leaves its owner enabled";
    // Leaves out what creating and showing the dialog logged.
    log().clear();
    // Each call performs one step of the script, so the two actions give true twice and the third
    // call finds nothing to do.
    EXPECT_TRUE(winsi::ui::serveModeless());
    EXPECT_TRUE(winsi::ui::serveModeless());
    EXPECT_FALSE(winsi::ui::serveModeless());
    EXPECT_EQ(winsi::ui::itemState(dlg, 2004).text, "9");
    EXPECT_EQ(winsi::ui::itemState(dlg, 2009).check, BST_CHECKED);
    // The host's loop hands keys to IsDialogMessage: Escape becomes IDCANCEL.
    log().clear();
    // Built by hand in place of a message from the queue. It is addressed to the focused control,
    // as a real key press would be.
    MSG m{};
    m.hwnd = GetFocus();
    m.message = WM_KEYDOWN;
    m.wParam = VK_ESCAPE;
    EXPECT_TRUE(IsDialogMessageA(dlg, &m));
    EXPECT_EQ(filtered({"cmd"}), (std::vector<std::string>{"cmd 2 0x0"}));
    EXPECT_FALSE(IsWindowVisible(dlg)) << "EndDialog only hides a modeless dialog";
    std::string error;
    // act() reports a bad action through its result and the error text, which names the missing
    // item.
    EXPECT_FALSE(winsi::ui::act(dlg, winsi::ui::DialogScript().click(4711), &error));
    EXPECT_NE(error.find("4711"), std::string::npos);
    DestroyWindow(dlg);
    EXPECT_FALSE(winsi::ui::findDialog(101u));
    DestroyWindow(frame);
    // Its record ends when it is destroyed, with the items as they were then.
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, "modeless");
    // The answer is the value given to EndDialog when Escape was handled, although the record was
    // not closed until DestroyWindow.
    EXPECT_EQ(recs[0].answer, IDCANCEL) << "the EndDialog value";
    ASSERT_FALSE(recs[0].closed.empty());
    auto closed = std::find_if(recs[0].closed.begin(), recs[0].closed.end(), [](auto& s) { return s.id == 2004; });
    ASSERT_NE(closed, recs[0].closed.end());
    EXPECT_EQ(closed->text, "9");
}

TEST_F(WmTest, AModalDialogDestroyedByItsOwnHandlerEndsItsRecordWithItsItems) {
    auto proc = [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG)
            return TRUE;
        if (m == WM_COMMAND && LOWORD(w) == IDOK) {
            // Destroys the dialog without EndDialog, so no result is set and the modal call
            // returns 0.
            DestroyWindow(h);
            return TRUE;
        }
        return FALSE;
    };
    winsi::ui::expectDialog("101", winsi::ui::DialogScript().type(2004, "4").click(IDOK));
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, proc, 0), 0);
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    auto closed = std::find_if(recs[0].closed.begin(), recs[0].closed.end(), [](auto& s) { return s.id == 2004; });
    ASSERT_NE(closed, recs[0].closed.end());
    // The items are gone by the time the call returns, so their states must have been taken while
    // the window was being destroyed.
    EXPECT_EQ(closed->text, "4");
}

namespace {
// The message on which destroyingProc destroys its dialog; the test sets it before creating the
// window.
UINT g_destroyOn = 0;
INT_PTR destroyingProc(HWND h, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    // Destroying the window sends further messages to this same procedure, and the IsWindow check
    // keeps it from destroying a window that is already gone.
    if (m == g_destroyOn && IsWindow(h))
        DestroyWindow(h);
    return FALSE;
}
} // namespace

TEST_F(WmTest, AControlWhoseDialogIsDestroyedWhileItPaintsFreesItsDeviceContext) {
    // The owner-drawn button's press, and a push button's paint, hand a DC to
    // the dialog procedure, which destroys the dialog there.
    for (UINT on : {UINT(WM_DRAWITEM), UINT(WM_CTLCOLORBTN)}) {
        SCOPED_TRACE(msgName(on));
        g_destroyOn = on;
        HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr,
                                              destroyingProc, 0);
        ASSERT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOWNORMAL);
        std::string error;
        // The result is not checked, because the dialog may vanish before or during the click;
        // what counts is that the window is gone and no device context is left.
        winsi::ui::act(dlg, winsi::ui::DialogScript().click(2008), &error);
        EXPECT_FALSE(IsWindow(dlg));
        for (auto& line : winsi::liveHandles())
            EXPECT_EQ(line.rfind("device context", 0), std::string::npos) << line;
    }
    // Put back so that a later use of the procedure does not destroy its dialog on the last
    // message tried here.
    g_destroyOn = 0;
}

TEST_F(WmTest, TheDialogFontIsFreedEvenWhenTheProcedureAnswersWmNcDestroy) {
    // A TRUE answer to WM_NCDESTROY keeps the default dialog handling from seeing it, so the
    // font's release must not depend on that handling.
    auto proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG || m == WM_NCDESTROY; };
    HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, proc, 0);
    ASSERT_TRUE(dlg);
    // Shows that there was a font to free; without it the loop below would pass for a dialog that
    // never had one.
    EXPECT_TRUE(SendMessageA(dlg, WM_GETFONT, 0, 0)) << "the template has DS_SETFONT";
    DestroyWindow(dlg);
    for (auto& line : winsi::liveHandles())
        EXPECT_EQ(line.rfind("font", 0), std::string::npos) << line;
}

namespace {
// Global because the dialog procedure in the test cannot capture; the test creates the font,
// deletes it and sets this back to null.
HFONT g_appFont = nullptr;
}

// The template's font belongs to the dialog manager: freed with the window
// also when the procedure gave the dialog a font of its own (which stays the
// caller's) or the template named a class that is no dialog's.
TEST_F(WmTest, TheTemplateFontIsFreedAndAFontOfTheCallersKept) {
    g_appFont = CreateFontA(-13, 6, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Caller");
    ASSERT_TRUE(g_appFont);
    auto proc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // Replaces the template's font after the dialog manager has set it, so the window no
        // longer refers to the font that must be freed with it.
        if (m == WM_INITDIALOG)
            SendMessageA(h, WM_SETFONT, WPARAM(HandleToUlong(g_appFont)), FALSE);
        return m == WM_INITDIALOG;
    };
    HWND dlg = CreateDialogIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, proc, 0);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(HFONT(static_cast<uint32_t>(SendMessageA(dlg, WM_GETFONT, 0, 0))), g_appFont);
    DestroyWindow(dlg);
    std::vector<std::string> fonts;
    for (auto& line : winsi::liveHandles())
        if (line.rfind("font", 0) == 0)
            fonts.push_back(line);
    // Two fonts here would mean that the template's was kept, and none that the caller's was
    // deleted along with the dialog.
    EXPECT_EQ(fonts.size(), 1u) << "only the caller's font is left";
    // Proves that the handle is still valid and also frees it, as the test owns the font.
    EXPECT_TRUE(DeleteObject(g_appFont)) << "the caller's font is still valid";
    g_appFont = nullptr;
}

namespace {
// Logs mouse messages with their client coordinates next to the commands, so a test can tell a
// click that reached the dialog itself from one that a control turned into a notification. It
// fills no list, which leaves list box 1003 empty.
INT_PTR mouseProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG: return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        log().push_back(msgName(m) + " " + std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)));
        return TRUE;
    case WM_COMMAND:
        log().push_back("cmd " + std::to_string(LOWORD(w)) + " " + hex(HIWORD(w)));
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)
            EndDialog(h, LOWORD(w));
        return TRUE;
    default: return FALSE;
    }
}
} // namespace

TEST_F(WmTest, ClicksAtAPointReachTheControlUnderItOrPassStaticTextToTheDialog) {
    // Template 100 at 6 x 13 cells: the static "Name:" spans x 15..75, y 40..53; OK is at 15, 162.
    winsi::ui::expectDialog("100", winsi::ui::DialogScript()
                                       .clickAt(20, 45)   // static text without SS_NOTIFY
                                       .clickAt(290, 5)   // empty client area
                                       .clickAt(20, 66)   // list box line 0 (y 65..)
                                       .clickAt(20, 165)); // the OK button
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(100)), nullptr, mouseProc, 0), IDOK);
    // The first two clicks arrive at the dialog with their coordinates unchanged. The third gives
    // the list the focus (0x4), and the fourth takes it away (0x5) before OK reports its click.
    // The point 20,165 lies inside the button that starts at 15,162.
    EXPECT_EQ(filtered({"WM_L", "cmd"}), (std::vector<std::string>{"WM_LBUTTONDOWN 20,45", "WM_LBUTTONUP 20,45", "WM_LBUTTONDOWN 290,5",
                                                "WM_LBUTTONUP 290,5", "cmd 1003 0x4", "cmd 1003 0x5", "cmd 1 0x0"}))
        << "an empty list has no line to select; its focus notifications still come";
}
