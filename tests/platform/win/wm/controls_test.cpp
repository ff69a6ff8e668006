// Messages to the standard controls and their answers. Changes made by
// messages notify nobody (an edit's WM_SETTEXT excepted, as on Windows).
#include "wm_fixture.h"

using namespace wmtest;

namespace {

// Sends messages to real control windows and compares the return values, the resulting state and
// the notifications that reach the parent. The Controls fixture registers a "Parent" class whose
// procedure appends each WM_COMMAND to log() as "cmd id code", with the code in hex. Tests create
// controls under that parent with make(), clear the log to drop what creation caused, and then
// send messages singly or as a table through run(). An empty log therefore proves that a message
// notified nobody.
LRESULT parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND)
        log().push_back("cmd " + std::to_string(LOWORD(w)) + " " + hex(HIWORD(w)));
    return DefWindowProcA(h, m, w, l);
}

struct Msg {
    UINT msg;
    WPARAM w;
    const char* text; // as lParam when not null
    LRESULT want;
};

class Controls : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        wc.hInstance = self();
        wc.lpszClassName = "Parent";
        ASSERT_NE(RegisterClassA(&wc), 0);
        parent_ = CreateWindowExA(0, "Parent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, self(),
                                  nullptr);
        ASSERT_TRUE(parent_);
    }
    void TearDown() override {
        // Destroying the parent destroys its child controls too, so tests need not destroy what
        // make() returned. It comes before the base TearDown, while the window system is still
        // there.
        DestroyWindow(parent_);
        WmTest::TearDown();
    }
    // For a child window the menu argument carries the control id, which comes back in the low
    // word of wParam in WM_COMMAND. The caller's style is added to WS_CHILD and WS_VISIBLE.
    HWND make(const char* cls, DWORD style, int id) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, parent_, HMENU(UINT(id)),
                               self(), nullptr);
    }
    // Sends the rows in order to one control, so a row sees the state left by those before it, and
    // moving or removing a row can change later answers. The trace gives the row's index, from 0,
    // and the message in hex.
    void run(HWND h, const std::vector<Msg>& rows) {
        int n = 0;
        for (const auto& r : rows) {
            SCOPED_TRACE("message " + std::to_string(n++) + " " + hex(r.msg));
            EXPECT_EQ(SendMessageA(h, r.msg, r.w, LPARAM(r.text)), r.want);
        }
    }
    HWND parent_ = nullptr;
};

} // namespace

TEST_F(Controls, ListBoxMessagesAndTheirAnswers) {
    HWND list = make("ListBox", LBS_NOTIFY, 10);
    log().clear();
    run(list, {
                  {LB_ADDSTRING, 0, "b", 0},
                  {LB_ADDSTRING, 0, "a", 1},
                  {LB_INSERTSTRING, 5, "beyond", LB_ERR},
                  {LB_INSERTSTRING, WPARAM(-1), "c", 2},
                  {LB_INSERTSTRING, 2, "z", 2}, // never sorted: b a z c
                  {LB_GETCOUNT, 0, nullptr, 4},
                  {LB_SETCURSEL, WPARAM(-1), nullptr, LB_ERR},
                  {LB_GETCURSEL, 0, nullptr, LB_ERR},
                  {LB_SETCURSEL, 2, nullptr, 2},
                  {LB_SETSEL, TRUE, nullptr, LB_ERR}, // single selection
                  {LB_GETSEL, 2, nullptr, 1},
                  {LB_GETSEL, 9, nullptr, LB_ERR},
                  {LB_GETTEXTLEN, 9, nullptr, LB_ERR},
                  {LB_GETTEXTLEN, 3, nullptr, 1},
                  {LB_FINDSTRINGEXACT, WPARAM(-1), "Z", 2},
                  {LB_DELETESTRING, 2, nullptr, 3}, // the selected line
                  {LB_GETCURSEL, 0, nullptr, LB_ERR},
                  {LB_DELETESTRING, 7, nullptr, LB_ERR},
                  {LB_GETSELCOUNT, 0, nullptr, LB_ERR},
              });
    char buf[16];
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 2, LPARAM(buf)), 1);
    EXPECT_STREQ(buf, "c");
    EXPECT_TRUE(log().empty()) << "messages notify nobody";

    HWND sorted = make("ListBox", LBS_SORT | LBS_MULTIPLESEL, 11);
    // The sorted list answers with the position the line got: "A" goes before "b" and so returns
    // 0, and "c" lands at 2.
    run(sorted, {
                    {LB_ADDSTRING, 0, "b", 0},
                    {LB_ADDSTRING, 0, "A", 0},
                    {LB_ADDSTRING, 0, "c", 2},
                    {LB_SETCURSEL, 1, nullptr, LB_ERR}, // multiple selection
                    {LB_SETSEL, TRUE, nullptr, 0},       // lParam 0: line 0
                });
    EXPECT_EQ(SendMessageA(sorted, LB_SETSEL, TRUE, 2), 0);
    EXPECT_EQ(SendMessageA(sorted, LB_SETSEL, TRUE, LPARAM(-1)), 0);
    EXPECT_EQ(SendMessageA(sorted, LB_GETSELCOUNT, 0, 0), 3);
    int items[4] = {};
    // wParam is the room in the array, so two of the three selected lines are returned: 0 and 1.
    EXPECT_EQ(SendMessageA(sorted, LB_GETSELITEMS, 2, LPARAM(items)), 2);
    EXPECT_EQ(items[1], 1);
}

TEST_F(Controls, ComboBoxMessagesKeepTheWindowTextOfTheSelection) {
    HWND combo = make("ComboBox", CBS_DROPDOWNLIST, 20);
    log().clear();
    run(combo, {
                   {CB_ADDSTRING, 0, "red", 0},
                   {CB_ADDSTRING, 0, "green", 1},
                   {CB_ADDSTRING, 0, "blue", 2},
                   {CB_INSERTSTRING, 9, "x", CB_ERR},
                   {CB_GETLBTEXTLEN, 5, nullptr, CB_ERR},
                   {CB_SETCURSEL, 1, nullptr, 1},
               });
    char text[16];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "green");
    // Clearing the selection answers CB_ERR even though it works, so the return value cannot tell
    // it from a failure. The empty window text shows that it took effect.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0), CB_ERR);
    EXPECT_EQ(GetWindowTextLengthA(combo), 0) << "a cleared selection shows an empty field";
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    // Deleting the selected "red" returns the 2 lines left and drops the selection together with
    // its text, rather than moving it to the next line.
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(GetWindowTextLengthA(combo), 0);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, WPARAM(-1), LPARAM("BL")), 1);
    EXPECT_TRUE(log().empty());
}

TEST_F(Controls, ALineIndexIsTheLow32BitsOfWParam) {
    // Bits above 32 are not part of the index: the answers are those of the
    // index in the low half, never a line outside the list.
    const WPARAM high = WPARAM(1) << 32;
    for (const char* cls : {"ListBox", "ComboBox"}) {
        SCOPED_TRACE(cls);
        bool list = std::string(cls) == "ListBox";
        HWND h = make(cls, list ? LBS_MULTIPLESEL : CBS_DROPDOWNLIST, 30);
        SendMessageA(h, list ? LB_ADDSTRING : CB_ADDSTRING, 0, LPARAM("one"));
        SendMessageA(h, list ? LB_ADDSTRING : CB_ADDSTRING, 0, LPARAM("three"));
        // The messages of the two classes have different numbers but the same arguments here, so
        // one body serves both by choosing the constants from `list`.
        UINT setData = list ? LB_SETITEMDATA : CB_SETITEMDATA, getData = list ? LB_GETITEMDATA : CB_GETITEMDATA;
        // high + 1 is 0x100000001; its low 32 bits are 1, so this sets the data of "three".
        // Reading it back with a plain 1 proves that the same line was meant.
        EXPECT_NE(SendMessageW(h, setData, high + 1, 77), LB_ERR);
        EXPECT_EQ(SendMessageW(h, getData, 1, 0), 77);
        EXPECT_EQ(SendMessageW(h, getData, high + 1, 0), 77);
        EXPECT_EQ(SendMessageW(h, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, high + 1, 0), 5);
        wchar_t buf[16] = {};
        EXPECT_EQ(SendMessageW(h, list ? LB_GETTEXT : CB_GETLBTEXT, high + 1, LPARAM(buf)), 5);
        EXPECT_STREQ(buf, L"three");
        if (list) {
            // LB_SETSEL takes the line in lParam and the state in wParam, so the large index is
            // tried with LB_GETSEL instead.
            SendMessageW(h, LB_SETSEL, TRUE, 1);
            EXPECT_EQ(SendMessageW(h, LB_GETSEL, high + 1, 0), 1);
        }
        DestroyWindow(h);
    }
}

TEST_F(Controls, TextsCrossBetweenNarrowAndWideCallersInTheCodePage) {
    HWND list = make("ListBox", 0, 30);
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow,
    // and "\xDFe" would be read as one character out of range.
    SendMessageA(list, LB_ADDSTRING, 0, LPARAM("Gr\xFC\xDF" "e"));
    wchar_t wide[16];
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 0, LPARAM(wide)), 5);
    EXPECT_STREQ(wide, L"Gr\u00FC\u00DFe");
    // The euro sign is one byte, 0x80, in the Windows code page 1252, so the narrow length of this
    // text is 3, the same as its wide length.
    SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"\u20AC 5"));
    char narrow[16];
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 1, 0), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, LPARAM(narrow)), 3);
    EXPECT_STREQ(narrow, "\x80 5");
    SetWindowTextW(parent_, L"Caf\u00E9");
    // The size of 4 counts the null, which leaves three characters, so the cut falls just before
    // the accented letter.
    char title[8];
    EXPECT_EQ(GetWindowTextA(parent_, title, 4), 3) << "cut to the buffer";
    EXPECT_STREQ(title, "Caf");
}

TEST_F(Controls, EditMessagesSelectionLimitAndWhatSetTextTells) {
    HWND edit = make("Edit", ES_NUMBER, 40);
    log().clear();
    EXPECT_TRUE(SetWindowTextA(edit, "abc")) << "ES_NUMBER refuses only typed letters";
    // Setting the text tells the parent EN_UPDATE (0x400) and then EN_CHANGE (0x300), in that
    // order.
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 40 0x400", "cmd 40 0x300"}));
    // An end of -1 means the end of the text, so with "abc" the selection is 1 to 3. EM_GETSEL
    // gives it twice: through the two pointers and packed into the return value. The replacement
    // below then swaps "bc" for "XY".
    SendMessageA(edit, EM_SETSEL, 1, -1);
    DWORD start = 9, end = 9;
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end)), MAKELONG(1, 3));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    SendMessageA(edit, EM_REPLACESEL, FALSE, LPARAM("XY"));
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "aXY");
    SendMessageA(edit, EM_SETSEL, 3, 0); // start above end is normalised
    SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    // The text already has 3 characters; the new limit of 2 does not cut it but stops further
    // typing.
    SendMessageA(edit, EM_LIMITTEXT, 2, 0);
    log().clear();
    // The selection is collapsed to the end first, since a typed character would otherwise replace
    // selected text and could fit the limit. The refused character gives EN_MAXTEXT (0x501) and no
    // change notification.
    SendMessageA(edit, EM_SETSEL, 3, 3);
    SendMessageA(edit, WM_CHAR, '7', 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 40 0x501"})) << "the limit refuses typing past it";
    HWND multi = make("Edit", ES_MULTILINE, 41);
    log().clear();
    SetWindowTextA(multi, "a\r\nb");
    EXPECT_TRUE(log().empty()) << "multi-line edits tell nothing for WM_SETTEXT";
    EXPECT_EQ(SendMessageA(multi, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(Controls, ButtonsKeepTheirCheckStateAndScrollBarsTheirPosition) {
    HWND check = make("Button", BS_AUTOCHECKBOX, 50);
    HWND three = make("Button", BS_3STATE, 51);
    HWND push = make("Button", BS_PUSHBUTTON, 52);
    log().clear();
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    // A push button has no check state, so this message leaves it unchecked.
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(log().empty());
    // The box was checked by message above, so the click turns it off and, unlike BM_SETCHECK,
    // sends BN_CLICKED (code 0).
    SendMessageA(check, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 50 0x0"})) << "BM_CLICK is a click";
    SendMessageA(push, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    HWND bar = make("ScrollBar", SBS_VERT, 53);
    SendMessageA(bar, SBM_SETRANGE, 0, 10);
    // SBM_SETPOS answers the previous position, 0, while the new position 20 is brought down to
    // the range's end of 10.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 20, TRUE), 0);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 10) << "kept inside the range";
}

TEST_F(Controls, ButtonsTellFocusChangesOnlyWithBsNotify) {
    HWND plain = make("Button", BS_PUSHBUTTON, 60);
    HWND notify = make("Button", BS_PUSHBUTTON | BS_NOTIFY, 61);
    ShowWindow(parent_, SW_SHOW);
    log().clear();
    SetFocus(plain);
    SetFocus(notify);
    SetFocus(plain);
    // Focus goes plain, notify, plain. Only the middle button reports, with BN_SETFOCUS (0x6) when
    // it gains the focus and BN_KILLFOCUS (0x7) when it loses it.
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 61 0x6", "cmd 61 0x7"}));
}
