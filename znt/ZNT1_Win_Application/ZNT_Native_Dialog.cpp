/*
 * Runs the Win32 window behind a portable ZNTDialog and turns its messages into ZNTEvents. A run
 * picks a template, parks the object in creating() and calls the system; the window's first
 * message ties that object to the window, and later messages find it there. Handle offers each
 * message to the dialog first and acts on it only when the dialog does not take it. Close requests
 * and the ids 1 and 2 lead to End, which marks the run as over before the window goes. A set
 * mDlgHwnd stands for a usable window, while mEnded mutes one that is on its way out.
 */
#include "ZNT_Native_Dialog.h"

#include <vector>

#include "ZNTDialog.h"
#include "ZNTErrorMessage.h"
#include "ZNTErrors.h"
#include "ZNTPrefs.h"
#include "ZNT_Native_Control.h"

// The expression is only text for the report and is not evaluated, so each caller makes its own
// test and its own return.
#define ZNT_DLG_REPORT(expression, message) ZNTReportInternalError((expression), 0, (message), "ZNT_Win_Dialog", __LINE__)

namespace {

// The dialog whose window is being created: set just before the system call
// and taken by the window's first message.
ZNT_Native_Dialog*& creating() {
    // One slot without a lock is enough: the system calls the dialog procedure on the same thread,
    // from inside the create call.
    static ZNT_Native_Dialog* pending = nullptr;
    return pending;
}

RECT& stampRect() {
    static RECT r{0, 0, 0, 0};
    return r;
}

INT_PTR ZNTDialogProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ZNT_Native_Dialog::DialogProc(window, message, w, l);
}

// Template id 0: an empty captioned window of 100 x 100 dialog units.
std::vector<WORD> emptyTemplate(bool modal) {
    std::vector<WORD> t;
    // DS_SETFONT obliges the template to carry a point size and a font name after the title;
    // without them the system would misread its end.
    DWORD style = WS_CAPTION | WS_SYSMENU | DS_SETFONT | (modal ? DS_MODALFRAME : 0);
    auto dword = [&](DWORD v) {
        // Low word first, as a DWORD lies in memory. The modal style 0x00C800C0 goes in as 0x00C0,
        // then 0x00C8.
        t.push_back(WORD(v & 0xFFFF));
        t.push_back(WORD(v >> 16));
    };
    dword(style);
    dword(0);
    t.push_back(0);                                   // items
    for (WORD v : {WORD(50), WORD(50), WORD(100), WORD(100)})
        t.push_back(v);
    t.push_back(0); // menu
    t.push_back(0); // class
    t.push_back(0); // title
    t.push_back(8); // points
    // The font name is stored as 16-bit characters, one word each, and needs the zero word that
    // follows the loop.
    for (char c : std::string("MS Sans Serif"))
        t.push_back(WORD(c));
    t.push_back(0);
    return t;
}

// Answers the event detail for a virtual key. *ch is written only together with 18, the detail for
// a key that yields a character; 0 means a key with neither a detail nor a character.
int32_t keyDetail(WPARAM key, char* ch) {
    switch (key) {
    case VK_SPACE: return 9;
    case VK_RETURN: return 10;
    case VK_TAB: return 11;
    case VK_LEFT: return 12;
    case VK_RIGHT: return 13;
    case VK_UP: return 14;
    case VK_DOWN: return 15;
    case VK_PRIOR: return 16;
    case VK_NEXT: return 17;
    case VK_DELETE: return 19;
    case VK_INSERT: return 20;
    default: break;
    }
    // The mapping ignores Shift, so the A key gives 'A' either way. Dead keys are flagged in the
    // top bit, which the 0xFF mask below drops.
    UINT c = MapVirtualKeyA(UINT(key), MAPVK_VK_TO_CHAR);
    if (c == 0)
        return 0;
    *ch = char(c & 0xFF);
    return 18;
}

int32_t scrollDetail(WORD code) {
    switch (code) {
    case SB_LINEUP: return 1;
    case SB_LINEDOWN: return 2;
    case SB_PAGEUP: return 3;
    case SB_PAGEDOWN: return 4;
    case SB_THUMBPOSITION: return 5;
    case SB_THUMBTRACK: return 6;
    default: return 0;
    }
}

// The event every message first becomes.
ZNTEvent translate(UINT message, WPARAM w, LPARAM l) {
    ZNTEvent e;
    // The high bit of GetKeyState means the key was down when this message was queued. The bits
    // add up: Ctrl with Shift gives 2 + 4 = 6.
    if (GetKeyState(VK_MENU) & 0x8000)
        e.Modifiers |= 1;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        e.Modifiers |= 2;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        e.Modifiers |= 4;
    switch (message) {
    case WM_CLOSE: e.Code = ZNTEvent::CloseSeen; break;
    case WM_KEYDOWN:
        e.Code = ZNTEvent::KeyDown;
        e.Detail = keyDetail(w, &e.Char);
        break;
    case WM_VSCROLL:
        e.Code = ZNTEvent::VScroll;
        e.Detail = scrollDetail(LOWORD(w));
        // Only the two thumb codes carry a position in the high word. It is 16 bits wide and read
        // as signed, so 0xFFFF becomes -1.
        if (e.Detail == 5 || e.Detail == 6)
            e.Value = int16_t(HIWORD(w));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        e.Code = message == WM_LBUTTONDOWN ? ZNTEvent::MouseDown
                 : message == WM_LBUTTONUP ? ZNTEvent::MouseUp
                                           : ZNTEvent::MouseDouble;
        // Client coordinates can be negative, for instance while the mouse is captured, hence the
        // signed cast: 0xFFFE is -2, not 65534.
        e.MouseX = int16_t(LOWORD(l));
        e.MouseY = int16_t(HIWORD(l));
        break;
    default: e.Code = ZNTEvent::Other; break;
    }
    return e;
}

} // namespace

ZNT_Native_Dialog::ZNT_Native_Dialog(ZNTDialog* dialog, int32_t parentKind)
    : mDialog(dialog), mParentKind(parentKind) {}

// A dialog that dies before its window has claimed it must leave the slot, or the next window
// would be tied to a dead object.
ZNT_Native_Dialog::~ZNT_Native_Dialog() {
    if (creating() == this)
        creating() = nullptr;
}

RECT ZNT_Native_Dialog::StampRect() { return stampRect(); }

// For an empty template the answer points into `memory`, so the caller must keep that vector alive
// and unchanged until the create call has read it.
const void* ZNT_Native_Dialog::ChooseTemplate(bool modal, std::vector<WORD>& memory, bool* loadFailed) {
    if (mDialog->GetTemplateID() != 0)
        return FindTemplate(loadFailed);
    *loadFailed = false;
    memory = emptyTemplate(modal);
    return memory.data();
}

// A null answer has two meanings: with loadFailed false neither module has the template, with
// loadFailed true it was found but could not be loaded.
const void* ZNT_Native_Dialog::FindTemplate(bool* loadFailed) {
    *loadFailed = false;
    const int32_t id = mDialog->GetTemplateID();
    HMODULE language = ZNTPrefs::GetResourceHandle();
    HMODULE module = ZNTPrefs::GetModuleHandle();
    HMODULE from = nullptr;
    HRSRC found = nullptr;
    // An empty handle is skipped: the system would search the host program.
    if (language)
        found = FindResourceA(from = language, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!found && module)
        found = FindResourceA(from = module, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!found)
        return nullptr;
    HGLOBAL data = LoadResource(from, found);
    const void* tmpl = data ? LockResource(data) : nullptr;
    if (!tmpl)
        *loadFailed = true;
    return tmpl;
}

ZNTControlID ZNT_Native_Dialog::RunModal() {
    // The owner is the first window available: the host's dialog parent for kind 5 only, then the
    // active window, then the host's main window.
    HWND parent = mParentKind == 5 ? GetDialogParentWindow() : nullptr;
    if (!parent)
        parent = GetActiveWindow();
    if (!parent)
        parent = gHWND;
    mModeless = false;
    mEnded = false;
    creating() = this;
    std::vector<WORD> memory;
    bool loadFailed = false;
    const void* tmpl = ChooseTemplate(true, memory, &loadFailed);
    if (!tmpl) {
        creating() = nullptr;
        ZNT_DLG_REPORT("hrsrc", "Unable to find Dialogresource");
        return 0;
    }
    // Must come before creation: a template item whose window class is not registered makes the
    // system refuse the whole dialog.
    ZNTRegisterPictureClass();
    // Blocks in the system's own message loop until End hands its item to EndDialog. That number
    // comes back here, so a cancelled run answers 2.
    INT_PTR item = DialogBoxIndirectParamA(ZNTPrefs::GetModuleHandle(), static_cast<LPCDLGTEMPLATEA>(tmpl), parent,
                                           ZNTDialogProc, 0);
    // Still set only when no message arrived to claim it; left there, it would be taken by the
    // next dialog window.
    if (creating() == this)
        creating() = nullptr;
    mDlgHwnd = nullptr;
    return ZNTControlID(int32_t(item));
}

bool ZNT_Native_Dialog::RunModeless() {
    // One object serves one window at a time, so a second start is refused while the first window
    // is open.
    if (mDlgHwnd) {
        ZNT_DLG_REPORT("mDlgHwnd == NULL", nullptr);
        return false;
    }
    HWND parent = gHWND;
    if (!parent)
        parent = GetModalParentWindow();
    if (!parent) {
        ZNT_DLG_REPORT("myParentWin != NULL", nullptr);
        return false;
    }
    mModeless = true;
    mEnded = false;
    std::vector<WORD> memory;
    bool loadFailed = false;
    const void* tmpl = ChooseTemplate(false, memory, &loadFailed);
    if (!tmpl) {
        if (loadFailed)
            ZNT_DLG_REPORT("hglobal", "Unable to load Dialogresource");
        else
            ZNT_DLG_REPORT("hrsrc", "Unable to find Dialogresource");
        return false;
    }
    ZNTRegisterPictureClass();
    creating() = this;
    HWND dlg = CreateDialogIndirectParamA(ZNTPrefs::GetModuleHandle(), static_cast<LPCDLGTEMPLATEA>(tmpl), parent,
                                          ZNTDialogProc, 0);
    if (creating() == this)
        creating() = nullptr;
    if (!dlg) {
        mDlgHwnd = nullptr;
        ZNT_DLG_REPORT("dlg", "Cannot display Dialog");
        return false;
    }
    mDlgHwnd = dlg;
    // The empty template has no WS_VISIBLE, and CreateDialogIndirectParam, unlike the modal call,
    // does not show such a window itself.
    ShowWindow(dlg, SW_SHOWNORMAL);
    return true;
}

void ZNT_Native_Dialog::CloseAsCancel() {
    // Cancel, which the dialog may refuse, and nothing stored.
    ZNTEvent e;
    e.Code = ZNTEvent::ItemHit;
    e.Item = 2;
    if (!mDialog->HandleEvent(e))
        End(2);
}

// Ends the run with `item`. Any item but 2 first sends CloseRequest to the dialog, whose answer is
// not consulted; Cancel skips that event. Without an open window nothing happens, so a second call
// is harmless.
void ZNT_Native_Dialog::End(ZNTControlID item) {
    if (!mDlgHwnd)
        return;
    if (item != 2) {
        ZNTEvent e;
        e.Code = ZNTEvent::CloseRequest;
        mDialog->HandleEvent(e);
        if (!mDlgHwnd)
            return; // the handler ended the run itself
    }
    HWND window = mDlgHwnd;
    // Both fields change before the window is touched, because DestroyWindow sends messages back
    // into Handle before it returns. Handle must by then see an ended run, and a nested End must
    // find no window.
    mDlgHwnd = nullptr;
    mEnded = true;
    // A modal window has to go through EndDialog, which stops the loop RunModal waits in and
    // supplies its result; a modeless one has no such loop.
    if (mModeless)
        DestroyWindow(window);
    else
        ::EndDialog(window, item.GetID());
}

void ZNT_Native_Dialog::SetTitle(const std::string& title) {
    if (mDlgHwnd)
        SetWindowTextA(mDlgHwnd, title.c_str());
}

void ZNT_Native_Dialog::GetClientRect(RECT& rect) {
    if (!mDlgHwnd) {
        ZNT_DLG_REPORT("mDlgHwnd", nullptr);
        return;
    }
    RECT r{};
    ::GetClientRect(mDlgHwnd, &r);
    // A RECT is mapped as two points. A 200 x 80 client area whose corner lies at (100, 130) on
    // the screen becomes {100, 130, 300, 210}.
    MapWindowPoints(mDlgHwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    rect = r;
}

void ZNT_Native_Dialog::SetClientRect(const RECT& requested, bool centre) {
    if (centre)
        gZNTErrorMessage().Error("'centerOnMainScreen' noch nicht implementiert!!!");
    if (!mDlgHwnd) {
        ZNT_DLG_REPORT("mDlgHwnd", nullptr);
        return;
    }
    RECT window{}, client{};
    GetWindowRect(mDlgHwnd, &window);
    ::GetClientRect(mDlgHwnd, &client);
    MapWindowPoints(mDlgHwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Each window edge moves by the distance its client edge has to travel, which keeps caption
    // and borders as they are. With the window at left 100, its client at 108 and 208 requested,
    // the new left is 100 + (208 - 108) = 200.
    RECT target{window.left + (requested.left - client.left), window.top + (requested.top - client.top),
                window.right + (requested.right - client.right), window.bottom + (requested.bottom - client.bottom)};
    // When nothing moves, a repaint of the client area is all that is asked for.
    if (EqualRect(&target, &window))
        InvalidateRect(mDlgHwnd, nullptr, TRUE);
    else
        SetWindowPos(mDlgHwnd, nullptr, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, SWP_NOZORDER | SWP_SHOWWINDOW);
}

void ZNT_Native_Dialog::PaintStamp() {
    if (!mDlgHwnd)
        return;
    ZNTPrefs prefs;
    std::string text = prefs.mProductName + " " + prefs.mVersionText;
    // GetDC, unlike BeginPaint, leaves the update region alone, so a paint in progress can still
    // query it afterwards.
    HDC dc = GetDC(mDlgHwnd);
    if (!dc)
        return;
    HFONT font = CreateFontA(6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // With TA_BOTTOM the y given to TextOutA is the lower edge of the text, not its top.
    SetTextAlign(dc, TA_BOTTOM);
    SetTextColor(dc, COLORREF(0xFFFFFFFF));
    RECT client{};
    ::GetClientRect(mDlgHwnd, &client);
    TextOutA(dc, 2, client.bottom - 2, text.c_str(), int(text.size()));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    // For a client bottom of 200 and a text of 80 x 10 this is {2, 188, 82, 200}.
    RECT area{2, client.bottom - size.cy - 2, size.cx + 2, client.bottom};
    // A different top means the stamp has moved, so the old area is erased. Storing the new area
    // below lets a repaint at the same height find equal tops and invalidate nothing.
    if (area.top != stampRect().top)
        InvalidateRect(mDlgHwnd, &stampRect(), TRUE);
    stampRect() = area;
    if (font) {
        // The old font goes back first, since a font still selected into a device context must not
        // be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(mDlgHwnd, dc);
}

INT_PTR ZNT_Native_Dialog::DialogProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The test for empty user data keeps a dialog that is already open, and gets messages while
    // another is created, from taking the parked object. The slot is emptied at once so that only
    // one window claims it.
    if (creating() && GetWindowLongPtrA(window, GWLP_USERDATA) == 0) {
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating()));
        creating() = nullptr;
    }
    auto* self = reinterpret_cast<ZNT_Native_Dialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) {
        ZNT_DLG_REPORT("theDlg", nullptr);
        return TRUE;
    }
    return self->Handle(window, message, w, l);
}

INT_PTR ZNT_Native_Dialog::Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    // An ended window still hears from its items while it goes (the focus
    // leaves them when its owner is activated again), but the dialog has no
    // window left for its controls: only the destroy event reaches it.
    if (mEnded && message != WM_DESTROY)
        return 0;
    ZNTEvent first = translate(message, w, l);
    // A taken message skips the switch below, WM_INITDIALOG included, so a dialog must not claim
    // ZNTEvent::Other wholesale: mDlgHwnd would not be set there. The 0 lets the system's default
    // dialog handling go ahead.
    if (mDialog->HandleEvent(first))
        return 0;

    switch (message) {
    case WM_SETFONT: mFont = HFONT(w); return 0;
    // The 1 marks the close as handled, so the default dialog procedure does not act on it as
    // well.
    case WM_CLOSE: CloseAsCancel(); return 1;
    case WM_DESTROY: {
        ZNTEvent e;
        e.Code = ZNTEvent::Destroyed;
        mDialog->HandleEvent(e);
        // Cleared after the Destroyed event, so a handler still has the window if it was destroyed
        // without End. After End the field is already null.
        if (mDlgHwnd == window)
            mDlgHwnd = nullptr;
        mEnded = true;
        return 0;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (item && item->CtlType == ODT_BUTTON)
            DrawPopUpButton(window, *item);
        return 0;
    }
    case WM_PAINT: {
        mDialog->PaintStamp();
        RECT update{};
        // FALSE reads the update area without erasing the background. The area is not validated
        // here; the returned 0 leaves that to the default procedure.
        if (!GetUpdateRect(window, &update, FALSE)) {
            ZNT_DLG_REPORT("::GetUpdateRect(hDlg,&updateRect,false)", nullptr);
            return 0;
        }
        ZNTEvent e;
        e.Code = ZNTEvent::Paint;
        e.Rect[0] = update.left;
        e.Rect[1] = update.top;
        e.Rect[2] = update.right;
        e.Rect[3] = update.bottom;
        mDialog->HandleEvent(e);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        ZNTEvent e;
        e.Code = ZNTEvent::SizeLimits;
        if (mDialog->HandleEvent(e)) {
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            // A -1 in either half of a pair leaves the system's limit: {300, 200, -1, -1} sets a
            // minimum of 300 x 200 and no maximum.
            if (info && e.Rect[0] != -1 && e.Rect[1] != -1)
                info->ptMinTrackSize = POINT{e.Rect[0], e.Rect[1]};
            if (info && e.Rect[2] != -1 && e.Rect[3] != -1)
                info->ptMaxTrackSize = POINT{e.Rect[2], e.Rect[3]};
        }
        return 1;
    }
    case WM_SIZE: {
        ZNTEvent e;
        e.Code = ZNTEvent::Sized;
        mDialog->HandleEvent(e);
        // The stamp hangs on the bottom edge, so a new height moves it and the whole client area
        // is repainted.
        InvalidateRect(window, nullptr, TRUE);
        return 1;
    }
    case WM_INITDIALOG: {
        // Set before Init is sent, so that handlers can reach the window and its items. In a modal
        // run this is the only place that learns the handle.
        mDlgHwnd = window;
        ZNTEvent e;
        e.Code = ZNTEvent::Init;
        mDialog->HandleEvent(e);
        return 1;
    }
    case WM_COMMAND: return Command(window, w, l);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Returning 1 stops it from following up with a WM_CLOSE and a second Cancel.
        if ((w & 0xFFF0) == SC_CLOSE) {
            CloseAsCancel();
            return 1;
        }
        return 0;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: mDialog->PaintStamp(); return 0;
    case WM_USER + 1: {
        ZNTEvent e;
        e.Code = ZNTEvent::ItemHit;
        e.Detail = ZNTEvent::Private1;
        e.Item = int32_t(w);
        mDialog->HandleEvent(e);
        // A dialog procedure hands a result to the sender through DWLP_MSGRESULT and a nonzero
        // return. It is set last because messages handled in between could overwrite it.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, e.Result);
        return 1;
    }
    case WM_USER + 2:
    case WM_USER + 3:
    case WM_USER + 4:
    case WM_USER + 5: {
        // Indexed by distance from WM_USER + 2: WM_USER + 4 gives index 2 and so detail 27. The
        // order is not ascending and must be kept.
        static const int32_t details[] = {26, 28, 27, 29};
        ZNTEvent e;
        e.Code = ZNTEvent::ItemHit;
        e.Item = int32_t(w);
        e.Detail = details[message - (WM_USER + 2)];
        if (message != WM_USER + 2)
            e.Value = int32_t(l);
        mDialog->HandleEvent(e);
        return 1;
    }
    default: return 0;
    }
}

INT_PTR ZNT_Native_Dialog::Command(HWND, WPARAM w, LPARAM l) {
    int32_t item = LOWORD(w); // ids above 32767 stay positive
    const WORD notification = HIWORD(w);
    if (item == 0 && l) {
        // A window the library made itself carries no id: find its control.
        for (auto& [id, r] : mDialog->Registrations())
            if (r.control && r.control->GetNativeControl()->ControlHwnd() == HWND(l)) {
                item = id.GetID();
                break;
            }
    }
    // The press of a pop-up menu is picked up from its WM_DRAWITEM, so its command makes no item
    // hit.
    if (mDialog->FindControl(item) && mDialog->GetControlKind(item) == kZNTPopUpMenu)
        return 0;
    ZNTEvent e;
    e.Code = ZNTEvent::ItemHit;
    e.Item = item;
    // Codes overlap between control classes: 1 and 2 are the selection change and double click of
    // list and combo boxes alike, 4 is a combo box losing focus and 0x200 an edit losing it. A
    // button click is 0 and falls to Plain.
    switch (notification) {
    case 1: e.Detail = ZNTEvent::SelectionChanged; break;
    case 2: e.Detail = ZNTEvent::DoubleClick; break;
    case 4:
    case 0x200: e.Detail = ZNTEvent::FocusLost; break;
    default: e.Detail = ZNTEvent::Plain; break;
    }
    // Typing changes an edit's text at every key: no item hit for those.
    if (notification == 0x300 || notification == 0x400)
        return 0;
    if (mDialog->HandleEvent(e))
        return 0;
    // Default action when the dialog did not take the hit. Esc arrives here too, as item 2.
    if (item == 1 || item == 2)
        End(item);
    return 0;
}

void ZNT_Native_Dialog::DrawPopUpButton(HWND, const DRAWITEMSTRUCT& item) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT r = item.rcItem;
    DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    if (item.itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(item.hDC, &f);
    }
    LONG cx = (r.right - r.left) / 2 + (pressed ? 1 : 0);
    LONG cy = (r.bottom - r.top) / 2 + (pressed ? 1 : 0);
    HGDIOBJ oldBrush = SelectObject(item.hDC, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(item.hDC, GetStockObject(BLACK_PEN));
    // A triangle pointing right: on a 20 x 20 button the centre is (10, 10) and the corners are
    // (7, 7), (7, 13) and (13, 10), all one pixel further right and down while pressed.
    POINT triangle[3] = {{cx - 3, cy - 3}, {cx - 3, cy + 3}, {cx + 3, cy}};
    Polygon(item.hDC, triangle, 3);
    // The device context belongs to the system and must go back with the objects it came with.
    SelectObject(item.hDC, oldBrush);
    SelectObject(item.hDC, oldPen);
    // The exact comparison admits only the redraw in which the button becomes pressed; the one for
    // its release lacks ODS_SELECTED.
    if (item.itemAction == ODA_SELECT && item.itemState == (ODS_SELECTED | ODS_FOCUS)) {
        ZNTEvent e;
        e.Code = ZNTEvent::PopUpRequest;
        e.Detail = ZNTEvent::PopUpPressed;
        e.Item = int32_t(item.CtlID);
        // No pop-up menu control exists here; GetPopUpMenu reports that.
        mDialog->GetPopUpMenu(e.Item);
        // Release the pushed look once the press is served.
        InvalidateRect(item.hwndItem, nullptr, FALSE);
        // Posted rather than sent, so this draw finishes before the button changes state and is
        // drawn again.
        PostMessageA(item.hwndItem, BM_SETSTATE, FALSE, 0);
    }
}
