/*
 * Creates native Windows controls for the program's control objects and carries text, position,
 * state and list operations to them, mostly as window messages. ControlHwnd decides which window
 * an operation reaches: the handle kept by Create, or the dialog item looked up by id. Edit texts,
 * list boxes, pop-up lists and buttons build on this base, and both list kinds read their lines
 * through one shared helper. Many failures go to ZNTReportInternalError, after which the methods
 * carry on or return an empty or zero result rather than throw.
 */
#include "ZNT_Native_Control.h"

#include <algorithm>
#include <vector>

#include "ZNTControl.h"
#include "ZNTDialog.h"
#include "ZNTErrors.h"
#include "ZNT_Native_Dialog.h"

// A macro rather than a function, so that __LINE__ gives the line of the failing check.
#define ZNT_CTL_REPORT(expression, code, message) \
    ZNTReportInternalError((expression), (code), (message), "ZNT_Win_Control", __LINE__)

// Null is reported here already. Create and GetTextExtent still go on with it.
HWND ZNT_Native_Control::ParentWindow() {
    HWND parent = mControl->GetParent() ? mControl->GetParent()->GetWindow() : nullptr;
    if (!parent)
        ZNTReportInternalError("mWin", 0, nullptr, "ZNT_Native_Window", __LINE__);
    return parent;
}

HWND ZNT_Native_Control::ControlHwnd() {
    // A template id of 0 stands for a dialog whose controls come from Create. That call passes no
    // child id to CreateWindowExA, so GetDlgItem could not find them and the kept handle is the
    // only way. Other controls are looked up afresh by id on each call.
    ZNTDialog* dialog = mControl->GetDialog();
    if (dialog && dialog->GetTemplateID() == 0)
        return mHwnd;
    HWND parent = ParentWindow();
    if (!parent)
        return nullptr; // already reported: the dialog has no window
    HWND item = GetDlgItem(parent, mControl->mID.GetID());
    if (!item)
        ZNT_CTL_REPORT("hwnd", mControl->mID.GetID(), "Control does not Exist");
    return item;
}

// Picks window class and styles by kind, then makes the window and stores it in mHwnd. The id is
// used only for styles: value 1 makes a push button the default one, and for kind 6 its mere
// presence limits input to digits. A kind with no case is reported and no window is made.
void ZNT_Native_Control::Create(const RECT& rect, const ZNTControlID* id) {
    const char* cls = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    RECT r = rect;
    switch (mControl->GetKind()) {
    case 1: cls = "Button"; style |= WS_TABSTOP | ((id && id->GetID() == 1) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON); break;
    case 2: cls = "Button"; style |= WS_TABSTOP | BS_CHECKBOX; break;
    case 3:
    case 4: cls = "Button"; style |= WS_TABSTOP | BS_RADIOBUTTON; break;
    case 5: cls = "Static"; style |= SS_LEFT; break;
    case 6:
        cls = "Edit";
        style |= WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (id ? ES_NUMBER : 0);
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case 7: cls = "Scrollbar"; style |= WS_TABSTOP | SBS_VERT; break;
    case 8:
        cls = "Listbox";
        style |= WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_DISABLENOSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case 9:
        cls = "Combobox";
        style |= WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case 11:
        cls = "Combobox";
        style |= WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_OEMCONVERT;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case 15: cls = "Button"; style |= BS_GROUPBOX; break;
    default: ZNT_CTL_REPORT("Case Invalid", 0, nullptr); break;
    }
    if (cls) {
        // The height given for a combo box includes its drop-down list, hence the 200 extra
        // pixels. A rectangle from (10, 10) to (130, 30) becomes 11 to 129 across and 10 to 230
        // down.
        if (mControl->GetKind() == 9 || mControl->GetKind() == 11) {
            r.left += 1;
            r.right -= 1;
            r.bottom += 200;
        }
        HWND parent = ParentWindow();
        std::string text = mControl->GetStoredText();
        mHwnd = CreateWindowExA(exStyle, cls, text.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                parent, nullptr, nullptr, nullptr);
    }
    if (!mHwnd) {
        ZNT_CTL_REPORT("mHwnd", 0, nullptr);
        return;
    }
    // A new control starts with the system font, so it is given the one its parent uses.
    LRESULT font = SendMessageA(GetParent(mHwnd), WM_GETFONT, 0, 0);
    SendMessageA(mHwnd, WM_SETFONT, WPARAM(font), TRUE);
}

// Gives a size only, with the corner at 0, 0: the text extent plus a margin by kind, held to a
// minimum for most. A push button whose text is 50 wide gets max(60, 75) = 75, one with 90 gets
// 100.
RECT ZNT_Native_Control::GetPreferredRect() {
    LONG w = 0, h = 0;
    GetTextExtent(mControl->GetStoredText(), &w, &h);
    LONG width, height;
    switch (mControl->GetKind()) {
    case 1: width = std::max<LONG>(w + 10, 75); height = std::max<LONG>(h, 24); break;
    case 2:
    case 3:
    case 4: width = w + 20; height = std::max<LONG>(h, 12); break;
    case 5: width = w + 10; height = std::max<LONG>(h, 12); break;
    case 6: width = w + 2; height = std::max<LONG>(h, 22); break;
    case 13:
    case 14:
    case 15: width = w + 20; height = std::max<LONG>(h, 12); break;
    default: width = std::max<LONG>(w + 20, 120); height = std::max<LONG>(h, 20); break;
    }
    return RECT{0, 0, width, height};
}

void ZNT_Native_Control::GetRect(RECT& rect) {
    mHwnd = ControlHwnd();
    if (!mHwnd) {
        ZNT_CTL_REPORT("mHwnd", 0, nullptr);
        return;
    }
    RECT r{};
    GetWindowRect(mHwnd, &r);
    // GetWindowRect answers in screen coordinates. Converting both corners to the parent's client
    // area gives the form that SetRect takes. Without a window the caller's rectangle is left
    // unchanged.
    MapWindowPoints(nullptr, GetParent(mHwnd), reinterpret_cast<POINT*>(&r), 2);
    rect = r;
}

void ZNT_Native_Control::SetRect(const RECT& rect) {
    mHwnd = ControlHwnd();
    if (!mHwnd) {
        ZNT_CTL_REPORT("mHwnd", 0, nullptr);
        return;
    }
    // The last argument suppresses repainting, so whoever moves the control has to see to the
    // redraw.
    MoveWindow(mHwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

LONG ZNT_Native_Control::GetTextExtent(const std::string& text, LONG* width, LONG* height) {
    HWND parent = ParentWindow();
    // With no parent window this is the screen's device context, so a measurement is still
    // possible.
    HDC dc = GetDC(parent);
    ZNT_Native_Dialog* native = mControl->GetParent() ? mControl->GetParent()->GetNativeDialog() : nullptr;
    HFONT font = native ? native->GetFont() : nullptr;
    // A fresh device context holds the system font; without selecting the dialog's own, the width
    // would not match what is shown. The old font goes back before the release.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    // Measures the text as a single line; line breaks in it do not add height.
    if (!GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size)) {
        ZNT_CTL_REPORT("Cant get Textsize", 0, nullptr);
        size = SIZE{0, 0};
    }
    if (font)
        SelectObject(dc, old);
    ReleaseDC(parent, dc);
    if (width)
        *width = size.cx;
    if (height)
        *height = size.cy;
    return size.cx;
}

std::string ZNT_Native_Control::GetText() {
    std::vector<char> buffer(65534, '\0');
    // The size passed includes the closing NUL, so at most 65533 characters come back. Without a
    // window the message yields 0 and the result is empty.
    LRESULT n = SendMessageA(ControlHwnd(), WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    if (n <= 0)
        return {};
    return std::string(buffer.data(), std::min<size_t>(size_t(n), buffer.size() - 1));
}

void ZNT_Native_Control::SetText(const std::string& text) {
    HWND item = ControlHwnd();
    if (!item)
        return; // reported: no window to take the text
    // Cleared first, because an error left by an earlier call would otherwise be taken for this
    // one's.
    SetLastError(0);
    LRESULT ok = SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    DWORD error = GetLastError();
    if (ok != TRUE && error != 0)
        ZNT_CTL_REPORT("Can't Set Text", LONG(error), nullptr);
}

void ZNT_Native_Control::Enable(bool enable) { EnableWindow(ControlHwnd(), enable ? TRUE : FALSE); }

void ZNT_Native_Control::Show(bool show) {
    // Recorded before the window is looked up, so mShown keeps the wish even if there is no
    // window.
    mShown = show;
    ShowWindow(ControlHwnd(), show ? SW_SHOW : SW_HIDE);
}

void ZNT_Native_Control::SetFocus() { ::SetFocus(ControlHwnd()); }

// ---- edit text -----------------------------------------------------------------------

void ZNT_Native_EditText::SetSelection(int32_t start, int32_t end) { Send(EM_SETSEL, WPARAM(start), LPARAM(end)); }

bool ZNT_Native_EditText::GetSelection(int32_t& start, int32_t& end) {
    DWORD s = 0, e = 0;
    // The positions are fetched through pointers, since the packed return value has only 16 bits
    // for each.
    Send(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = int32_t(s);
    end = int32_t(e);
    return start != end;
}

// Rebuilds the whole text around the selection, sets it anew and leaves the inserted part
// selected. With "abcdef", selection 2 to 4 and "xyz", the text becomes "abxyzef" and the
// selection 2 to 5. An empty selection makes it a plain insertion.
void ZNT_Native_EditText::ReplaceSelection(const std::string& text) {
    std::string whole = GetText();
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    // Both ends are held within the text and the end is kept at or after the start, so substr
    // cannot throw.
    size_t s = std::min<size_t>(size_t(std::max(start, 0)), whole.size());
    size_t e = std::min<size_t>(std::max<size_t>(size_t(std::max(end, 0)), s), whole.size());
    SetText(whole.substr(0, s) + text + whole.substr(e));
    int32_t caret = int32_t(s + text.size());
    SetSelection(int32_t(s), caret);
}

bool ZNT_Native_EditText::GetState() { return false; }

std::string ZNT_Native_EditText::GetSelectedText() {
    std::string whole = GetText();
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    // Without a selection the whole text is the answer, so a non-empty result does not prove that
    // something was selected.
    if (start == end)
        return whole;
    size_t s = std::min<size_t>(size_t(std::max(start, 0)), whole.size());
    size_t e = std::min<size_t>(std::max<size_t>(size_t(std::max(end, 0)), s), whole.size());
    return whole.substr(s, e - s);
}

// ---- lists -------------------------------------------------------------------------------

void ZNT_Native_VisibleList::SetLine(int32_t line, const std::string& text) {
    // The order matters: inserting first would push the old line to line + 1, and the deletion
    // would then take the new one. The replacement is a fresh item, so a selection on the old line
    // is not carried over.
    DeleteLine(line);
    InsertLine(line, text);
}

namespace {
// Reads line `pos` of a list through its length and text messages; a line of
// 4012 characters or more is not read.
std::string readLine(HWND h, int32_t pos, UINT lenMsg, UINT textMsg, const char* lenExpr, const char* textExpr,
                     const char* file) {
    constexpr LRESULT MAXLEN = 4012;
    LRESULT l = SendMessageA(h, lenMsg, WPARAM(pos), 0);
    // LB_ERR and CB_ERR are both -1, so this one test serves list boxes and combo boxes alike.
    if (l == LB_ERR) {
        ZNTReportInternalError(lenExpr, 0, nullptr, file, __LINE__);
        return {};
    }
    if (l >= MAXLEN) {
        ZNTReportInternalError("l < MAXLEN", 0, nullptr, file, __LINE__);
        return {};
    }
    // One more than the length, for the NUL that the text message writes.
    std::vector<char> tx(size_t(l) + 1, '\0');
    l = SendMessageA(h, textMsg, WPARAM(pos), reinterpret_cast<LPARAM>(tx.data()));
    if (l == LB_ERR) {
        ZNTReportInternalError(textExpr, 0, nullptr, file, __LINE__);
        return {};
    }
    return std::string(tx.data(), std::min<size_t>(size_t(l), tx.size() - 1));
}
} // namespace

#define ZNT_LB_REPORT(expression) ZNTReportInternalError((expression), 0, nullptr, "ZNT_Win_ListBox", __LINE__)
#define ZNT_CB_REPORT(expression) ZNTReportInternalError((expression), 0, nullptr, "ZNT_Win_PopUpList", __LINE__)

void ZNT_Native_ListBox::InsertLine(int32_t line, const std::string& text) {
    if (Send(LB_INSERTSTRING, WPARAM(line), reinterpret_cast<LPARAM>(text.c_str())) == LB_ERR)
        ZNT_LB_REPORT("SendMessage(ControlHwnd(), LB_INSERTSTRING, Line, (LPARAM)MyString.c_str()) != LB_ERR");
}

void ZNT_Native_ListBox::DeleteLine(int32_t line) {
    if (Send(LB_DELETESTRING, WPARAM(line), 0) == LB_ERR)
        ZNT_LB_REPORT("SendMessage(ControlHwnd(), LB_DELETESTRING, Line, 0) != LB_ERR");
}

void ZNT_Native_ListBox::Clear() {
    // Runs from the end, as deleting a line shifts those after it. A failed Count gives 0, and
    // then nothing is deleted.
    for (int32_t i = Count() - 1; i >= 0; --i)
        DeleteLine(i);
}

// List boxes that allow several selections need LB_SETSEL, where line -1 addresses all lines at
// once; others use LB_SETCURSEL, where -1 removes the selection. The on argument counts only for
// the first sort.
void ZNT_Native_ListBox::Select(int32_t line, bool on) {
    HWND h = ControlHwnd();
    LONG style = GetWindowLongA(h, GWL_STYLE);
    LRESULT l;
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        l = SendMessageA(h, LB_SETSEL, on ? TRUE : FALSE, LPARAM(line));
        // The caret follows the line just set; -1 names no single line, so it stays where it was.
        if (line != -1)
            SendMessageA(h, LB_SETCARETINDEX, WPARAM(line), FALSE);
    } else {
        l = SendMessageA(h, LB_SETCURSEL, WPARAM(line), 0);
    }
    // LB_SETCURSEL returns LB_ERR for -1 even when it has cleared the selection, so that case is
    // no failure.
    if (l == LB_ERR && line != -1)
        ZNT_LB_REPORT("l != LB_ERR");
}

int32_t ZNT_Native_ListBox::Count() {
    LRESULT l = Send(LB_GETCOUNT, 0, 0);
    if (l == LB_ERR) {
        ZNT_LB_REPORT("(l = SendMessage(ControlHwnd(), LB_GETCOUNT, 0, 0)) != LB_ERR");
        return 0;
    }
    return int32_t(l);
}

std::string ZNT_Native_ListBox::GetLine(int32_t pos) {
    return readLine(ControlHwnd(), pos, LB_GETTEXTLEN, LB_GETTEXT,
                    "(l = SendMessage(ControlHwnd(), LB_GETTEXTLEN, Pos, 0)) != LB_ERR",
                    "(l = SendMessage(ControlHwnd(), LB_GETTEXT , Pos, (LPARAM)&tx)) != LB_ERR", "ZNT_Win_ListBox");
}

bool ZNT_Native_ListBox::IsSelected(int32_t line) {
    LRESULT l = Send(LB_GETSEL, WPARAM(line), 0);
    if (l == LB_ERR) {
        ZNT_LB_REPORT("(l = SendMessage(ControlHwnd(), LB_GETSEL, Line, 0)) != LB_ERR");
        return false;
    }
    return l > 0;
}

void ZNT_Native_PopUpList::InsertLine(int32_t line, const std::string& text) {
    if (Send(CB_INSERTSTRING, WPARAM(line), reinterpret_cast<LPARAM>(text.c_str())) == CB_ERR)
        ZNT_CB_REPORT("SendMessage(ControlHwnd(), CB_INSERTSTRING, Line, (LPARAM)MyString.c_str()) != CB_ERR");
}

void ZNT_Native_PopUpList::DeleteLine(int32_t line) {
    if (Send(CB_DELETESTRING, WPARAM(line), 0) == CB_ERR)
        ZNT_CB_REPORT("SendMessage(ControlHwnd(), CB_DELETESTRING, Line, 0) != CB_ERR");
}

void ZNT_Native_PopUpList::Clear() {
    for (int32_t i = Count() - 1; i >= 0; --i)
        DeleteLine(i);
    // Also empties the edit field, which deleting the lines need not do.
    Send(CB_SETCURSEL, WPARAM(-1), 0);
}

// A combo box has at most one current line, so the flag is ignored. As with list boxes, the error
// answer to -1 is expected.
void ZNT_Native_PopUpList::Select(int32_t line, bool) {
    if (Send(CB_SETCURSEL, WPARAM(line), 0) == CB_ERR && line != -1)
        ZNT_CB_REPORT("SendMessage(ControlHwnd(), CB_SETCURSEL, Line, 0) != CB_ERR");
}

int32_t ZNT_Native_PopUpList::Count() {
    LRESULT l = Send(CB_GETCOUNT, 0, 0);
    if (l == CB_ERR) {
        ZNT_CB_REPORT("(l = SendMessage(ControlHwnd(), CB_GETCOUNT, 0, 0)) != CB_ERR");
        return 0;
    }
    return int32_t(l);
}

std::string ZNT_Native_PopUpList::GetLine(int32_t pos) {
    return readLine(ControlHwnd(), pos, CB_GETLBTEXTLEN, CB_GETLBTEXT,
                    "(l = SendMessage(ControlHwnd(), CB_GETLBTEXTLEN, Pos, 0)) != CB_ERR",
                    "(l = SendMessage(ControlHwnd(), CB_GETLBTEXT , Pos, (LPARAM)&tx)) != CB_ERR",
                    "ZNT_Win_PopUpList");
}

// With nothing selected the answer is CB_ERR, which is -1, so asking for line -1 tells whether
// there is no selection.
bool ZNT_Native_PopUpList::IsSelected(int32_t line) { return Send(CB_GETCURSEL, 0, 0) == LRESULT(line); }

// ---- check boxes and radio buttons ------------------------------------------------------

namespace {
// The button-type bits alone: other style bits (left text, multi-line) do
// not make an automatic button manual.
bool hasButtonType(HWND h, LONG type) { return h && (GetWindowLongA(h, GWL_STYLE) & 0xF) == type; }
} // namespace

void ZNT_Native_CheckBox::SetChecked(bool checked) { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
// A box in the indeterminate state counts as not checked.
bool ZNT_Native_CheckBox::IsChecked() { return Send(BM_GETCHECK, 0, 0) == BST_CHECKED; }
// True when Windows flips the mark on a click by itself. Boxes made by Create have the manual
// style and give false, so their mark changes only through SetChecked.
bool ZNT_Native_CheckBox::IsAutoCheck() { return hasButtonType(ControlHwnd(), BS_AUTOCHECKBOX); }

// Changes this button alone; the others of its group keep their marks and have to be cleared
// separately.
void ZNT_Native_RadioButton::SetChecked(bool checked) { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
bool ZNT_Native_RadioButton::IsChecked() { return Send(BM_GETCHECK, 0, 0) == BST_CHECKED; }
// An automatic radio button clears its group when clicked; the manual style that Create uses does
// not, and gives false here.
bool ZNT_Native_RadioButton::IsAutoCheck() { return hasButtonType(ControlHwnd(), BS_AUTORADIOBUTTON); }
