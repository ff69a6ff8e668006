// Messages: sending with the text conversion between narrow and wide
// procedures, default handling, the posted-message queue with generated
// WM_PAINT, translation, dispatch and the keyboard state.
#include "wm_internal.h"

#include <algorithm>
#include <cstring>

namespace winsi::wm {

namespace {

// What peek draws from, plus the keyboard state. `quit` is a flag and not an entry in `posted`, so
// WM_QUIT can surface only after no posted message matches the caller's filter. The three
// modifiers hold what setModifiers last stored; translate reads `shift`, GetKeyState reads all
// three.
struct Queue {
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    bool alt = false, ctrl = false, shift = false;
};
// Allocated on first use and not deleted, so a call made during static destruction at exit still
// finds a live queue.
Queue& queue() {
    static auto* q = new Queue;
    return *q;
}

// In: `lp` points at zero-terminated text. GetText: `wp` is the buffer size in characters, `lp`
// the buffer. ListGetText: `wp` is the item index and `lp` a buffer whose size the message does
// not carry. The two Length kinds return a count only.
enum class TextKind { None, In, GetText, GetTextLength, ListGetText, ListGetTextLength };

// How a message carries text, for the conversion between character sets.
TextKind textKind(const Window& w, UINT msg) {
    // These three mean text for every class. The list, combo and edit messages below are tested
    // against the built-in class first, because a registered class may use the same numbers for
    // something that carries no pointer.
    switch (msg) {
    case WM_SETTEXT: return TextKind::In;
    case WM_GETTEXT: return TextKind::GetText;
    case WM_GETTEXTLENGTH: return TextKind::GetTextLength;
    default: break;
    }
    Builtin b = w.cls ? w.cls->builtin : Builtin::None;
    if (b == Builtin::ListBox) {
        switch (msg) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: return TextKind::In;
        case LB_GETTEXT: return TextKind::ListGetText;
        case LB_GETTEXTLEN: return TextKind::ListGetTextLength;
        default: return TextKind::None;
        }
    }
    if (b == Builtin::ComboBox) {
        switch (msg) {
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: return TextKind::In;
        case CB_GETLBTEXT: return TextKind::ListGetText;
        case CB_GETLBTEXTLEN: return TextKind::ListGetTextLength;
        default: return TextKind::None;
        }
    }
    if (b == Builtin::Edit && msg == EM_REPLACESEL)
        return TextKind::In;
    return TextKind::None;
}

// The window's text of a "get" message in its own character set, converted
// to wide.
std::wstring fetchText(const WindowPtr& w, UINT msg, WPARAM wp, bool* ok) {
    *ok = true;
    // Goes through callProc rather than send: the request is already in the window's own character
    // set, and sendAs would come back here.
    if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
        LRESULT n = callProc(w, WM_GETTEXTLENGTH, 0, 0);
        if (n < 0)
            n = 0;
        if (w->wide) {
            std::wstring buf(size_t(n) + 1, L'\0');
            LRESULT got = callProc(w, WM_GETTEXT, WPARAM(buf.size()), LPARAM(buf.data()));
            // The procedure may be the application's, so its return value is held to 0..n. With n
            // = 5, an answer of 9 gives 5 characters and an answer of -1 gives none.
            buf.resize(size_t(std::clamp<LRESULT>(got, 0, n)));
            return buf;
        }
        std::string buf(size_t(n) + 1, '\0');
        LRESULT got = callProc(w, WM_GETTEXT, WPARAM(buf.size()), LPARAM(buf.data()));
        buf.resize(size_t(std::clamp<LRESULT>(got, 0, n)));
        return detail::acpToWide(buf);
    }
    bool combo = w->cls && w->cls->builtin == Builtin::ComboBox;
    UINT lenMsg = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    UINT getMsg = combo ? CB_GETLBTEXT : LB_GETTEXT;
    LRESULT n = callProc(w, lenMsg, wp, 0);
    // A negative length means there is no such item. `ok` carries that to sendAs, since an empty
    // string alone could also be a valid item.
    if (n < 0) {
        *ok = false;
        return {};
    }
    if (w->wide) {
        std::wstring buf(size_t(n) + 1, L'\0');
        callProc(w, getMsg, wp, LPARAM(buf.data()));
        // The length comes from the terminator here, not from the procedure's return value.
        buf.resize(std::wcslen(buf.c_str()));
        return buf;
    }
    std::string buf(size_t(n) + 1, '\0');
    callProc(w, getMsg, wp, LPARAM(buf.data()));
    buf.resize(std::strlen(buf.c_str()));
    return detail::acpToWide(buf);
}

// Needs a window with a class. Called only when the window has no procedure of its own; the
// standard controls all share controlProc.
LRESULT builtinProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (w->cls->builtin) {
    case Builtin::Dialog: return defDlgProc(w, msg, wp, lp, w->wide);
    case Builtin::Frame:
    case Builtin::None: return defWindowProc(w, msg, wp, lp, w->wide);
    default: return controlProc(w, msg, wp, lp);
    }
}

// `size` counts characters of type Ch including the terminator. "Hello" with size 4 copies "Hel",
// writes the zero and returns 3. With size 0 or no buffer nothing is written, not even the
// terminator.
template <class Ch>
LRESULT copyText(const std::basic_string<Ch>& text, WPARAM size, LPARAM buffer) {
    if (!buffer || size == 0)
        return 0;
    size_t n = std::min(text.size(), size_t(size) - 1);
    Ch* out = reinterpret_cast<Ch*>(buffer);
    std::copy(text.begin(), text.begin() + n, out);
    out[n] = 0;
    return LRESULT(n);
}

// A window filter also accepts messages for the window's descendants, found by walking up the
// parents. A message without a window, or for one that is gone, never passes such a filter.
// `first` and `last` both 0 mean any message; otherwise the range includes both ends.
bool matchesFilter(const MSG& m, uint32_t filter, UINT first, UINT last) {
    if (filter) {
        auto w = windowOf(m.hwnd);
        bool mine = false;
        for (; w; w = windowOf(w->parent))
            if (w->self == filter) {
                mine = true;
                break;
            }
        if (!mine)
            return false;
    }
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

} // namespace

// Converts nothing: text in `lp` must already be in the set that `w->wide` names. Callers with the
// other set go through sendAs.
LRESULT callProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w)
        return 0;
    // `w` is a reference to a pointer held elsewhere, which may be reset during the call; this
    // copy keeps the object alive until the return.
    WindowPtr keep = w; // the procedure may destroy the window
    if (w->proc)
        return w->proc(hwndOf(*w), msg, wp, lp);
    return builtinProc(keep, msg, wp, lp);
}

// Text is converted only when caller and window differ in character set. Incoming text is
// converted before the call; outgoing text is fetched whole in the window's set, converted, then
// cut to the caller's buffer.
LRESULT sendAs(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool callerWide) {
    if (!w)
        return 0;
    if (callerWide == w->wide)
        return callProc(w, msg, wp, lp);
    switch (textKind(*w, msg)) {
    case TextKind::None: return callProc(w, msg, wp, lp);
    case TextKind::In: {
        // Null stays null, so a WM_SETTEXT without text still reaches the procedure as a request
        // to clear.
        if (!lp)
            return callProc(w, msg, wp, lp);
        if (callerWide) {
            // The converted text lives only until callProc returns; a procedure that wants to keep
            // it must copy it.
            std::string a = detail::wideToAcp(reinterpret_cast<const wchar_t*>(lp));
            return callProc(w, msg, wp, LPARAM(a.c_str()));
        }
        std::wstring u = detail::acpToWide(reinterpret_cast<const char*>(lp));
        return callProc(w, msg, wp, LPARAM(u.c_str()));
    }
    case TextKind::GetText:
    case TextKind::GetTextLength: {
        bool ok;
        std::wstring text = fetchText(w, msg, wp, &ok);
        // The length is that of the converted text, because the count can change: a wide character
        // may take two bytes in a double-byte code page. Hence the whole text is fetched even when
        // only its length is asked for.
        if (msg == WM_GETTEXTLENGTH)
            return callerWide ? LRESULT(text.size()) : LRESULT(detail::wideToAcp(text).size());
        if (callerWide)
            return copyText(text, wp, lp);
        return copyText(detail::wideToAcp(text), wp, lp);
    }
    case TextKind::ListGetText:
    case TextKind::ListGetTextLength: {
        bool ok;
        std::wstring text = fetchText(w, msg, wp, &ok);
        if (!ok)
            return -1; // LB_ERR and CB_ERR
        bool length = textKind(*w, msg) == TextKind::ListGetTextLength;
        // With no size in the message, the caller must have sized the buffer from the matching
        // length message. A null buffer just yields the length.
        if (callerWide) {
            if (!length && lp)
                std::wcscpy(reinterpret_cast<wchar_t*>(lp), text.c_str());
            return LRESULT(text.size());
        }
        std::string a = detail::wideToAcp(text);
        if (!length && lp)
            std::strcpy(reinterpret_cast<char*>(lp), a.c_str());
        return LRESULT(a.size());
    }
    }
    return 0;
}

LRESULT send(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) { return sendAs(w, msg, wp, lp, true); }

// A handle that is no live window becomes a null pointer, for which sendAs returns 0.
LRESULT send(uint32_t h, UINT msg, WPARAM wp, LPARAM lp) { return send(windowOf(h), msg, wp, lp); }

// `w->text` is stored wide for every window. `wide` describes only this call: how `lp` is encoded
// and in which units lengths and buffer sizes count.
LRESULT defWindowProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool wide) {
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
        if (!lp)
            w->text.clear();
        else
            w->text = wide ? std::wstring(reinterpret_cast<const wchar_t*>(lp))
                           : detail::acpToWide(reinterpret_cast<const char*>(lp));
        // Told after the text is stored, so an observer reads the new one.
        tell(presenter::Change::Text, *w);
        return TRUE;
    case WM_GETTEXT:
        if (wide)
            return copyText(w->text, wp, lp);
        return copyText(detail::wideToAcp(w->text), wp, lp);
    case WM_GETTEXTLENGTH: return wide ? LRESULT(w->text.size()) : LRESULT(detail::wideToAcp(w->text).size());
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwndOf(*w), &ps);
        EndPaint(hwndOf(*w), &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Closing destroys the window unless its own procedure handles WM_CLOSE and keeps it from
    // getting here.
    case WM_CLOSE: destroyWindow(w); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of `wp` are reserved for the system and masked off: 0xF063 still
        // counts as SC_CLOSE (0xF060). Sending WM_CLOSE instead of destroying directly lets the
        // window's procedure refuse.
        if ((wp & 0xFFF0) == SC_CLOSE)
            send(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFONT:
        w->font = HFONT(static_cast<uint32_t>(wp));
        return 0;
    case WM_GETFONT: return LRESULT(HandleToUlong(w->font));
    case WM_ACTIVATE:
        // Focus moves only to a visible top-level window, and only when no window has it yet, so
        // activation does not take it from a control that was already given it.
        if (LOWORD(wp) != WA_INACTIVE && !isTopLevel(*w))
            return 0;
        if (LOWORD(wp) != WA_INACTIVE && (w->style & WS_VISIBLE) && !focusWindow())
            setFocus(w);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return LRESULT(HandleToUlong(GetSysColorBrush(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX
                                                          ? COLOR_WINDOW
                                                          : COLOR_BTNFACE)));
    default: return 0;
    }
}

// Sent, not posted: the parent has handled the notification when this returns, and may have
// destroyed the control by then. The id fills the low word and the code the high word, so id 1001
// (0x3E9) with EN_CHANGE (0x0300) gives 0x030003E9. Does nothing without a live parent.
void notifyParent(const WindowPtr& control, WORD code) {
    auto parent = windowOf(control->parent);
    if (!parent)
        return;
    send(parent, WM_COMMAND, MAKEWPARAM(WORD(control->id), code), LPARAM(control->self));
}

// Matches this exact handle; messages for child windows stay until they are purged by their own
// handles.
void purgeQueue(uint32_t h) {
    auto& q = queue().posted;
    q.erase(std::remove_if(q.begin(), q.end(), [h](const MSG& m) { return HandleToUlong(m.hwnd) == h; }), q.end());
}

// Tries three sources in order: posted messages, the quit flag, then generated painting. Without
// PM_REMOVE the first two stay for the next call.
bool peek(MSG* out, HWND filterHwnd, UINT first, UINT last, UINT remove) {
    auto& q = queue();
    uint32_t filter = HandleToUlong(filterHwnd);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matchesFilter(*it, filter, first, last))
            continue;
        *out = *it;
        // The erase invalidates `it`, so the function must return without touching the iterator
        // again.
        if (remove & PM_REMOVE)
            q.posted.erase(it);
        return true;
    }
    // The quit message ignores `first` and `last`, but is held back while a window filter is
    // given.
    if (q.quit && !filter) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = WPARAM(q.quitCode);
        if (remove & PM_REMOVE)
            q.quit = false;
        return true;
    }
    // Painting is generated when nothing else waits, parents before children.
    if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
        std::vector<WindowPtr> pending;
        for (auto& top : topLevelWindows())
            pending.push_back(top);
        // Breadth first: all top-level windows, then their children, and so on. The loop uses an
        // index because `pending` grows while it is walked.
        for (size_t i = 0; i < pending.size(); ++i) {
            auto& w = pending[i];
            // hasUpdate is not cleared here, even with PM_REMOVE, so WM_PAINT comes again until
            // something validates the window. A hidden window keeps its flag and is painted once
            // it becomes visible.
            if (w->hasUpdate && isVisible(*w)) {
                MSG m{};
                m.hwnd = hwndOf(*w);
                m.message = WM_PAINT;
                if (matchesFilter(m, filter, first, last)) {
                    *out = m;
                    return true;
                }
            }
            // The loop binds to the window's own `children`, which stays put. The push_back may
            // move the elements of `pending` and leave `w` dangling, so `w` must not be used
            // inside this loop.
            for (uint32_t c : w->children)
                if (auto child = windowOf(c))
                    pending.push_back(child);
        }
    }
    return false;
}

LRESULT dispatch(const MSG* msg, bool wide) {
    auto w = windowOf(msg->hwnd);
    if (!w)
        return 0;
    // The procedure may destroy the window, which is why the handle is looked up again below
    // instead of relying on `w`.
    LRESULT r = sendAs(w, msg->message, msg->wParam, msg->lParam, wide);
    if (msg->message == WM_PAINT) {
        // A procedure that does not validate would be asked to paint forever.
        if (auto still = windowOf(msg->hwnd); still && still->hasUpdate) {
            still->hasUpdate = false;
            still->updateErase = false;
        }
    }
    return r;
}

// Turns a key press into a posted character message. Only letters look at shift: 'Q' (0x51)
// without it becomes 0x51 - 0x41 + 0x61 = 0x71, 'q'.
void translate(const MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return;
    UINT vk = UINT(msg->wParam);
    wchar_t c = 0;
    auto& q = queue();
    if (vk >= 'A' && vk <= 'Z')
        c = q.shift ? wchar_t(vk) : wchar_t(vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9')
        c = wchar_t(vk);
    else if (vk == VK_SPACE)
        c = L' ';
    else if (vk == VK_RETURN)
        c = L'\r';
    else if (vk == VK_BACK)
        c = L'\b';
    else if (vk == VK_TAB)
        c = L'\t';
    else if (vk == VK_ESCAPE)
        c = 0x1B;
    // Arrows, function keys and the like have no character here and post nothing.
    if (!c)
        return;
    MSG ch = *msg;
    ch.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    ch.wParam = WPARAM(c);
    // Appended at the end, so the character is served after whatever was already waiting.
    q.posted.push_back(ch);
}

void drainQueue() {
    // A procedure that posts on every message could keep this going for ever.
    for (int served = 0; served < 100000; ++served) {
        MSG m;
        if (!peek(&m, nullptr, 0, 0, PM_REMOVE))
            return;
        if (m.message == WM_QUIT) {
            // peek has just cleared the quit flag. Setting it again with the same code lets an
            // enclosing message loop see the quit too.
            PostQuitMessage(int(m.wParam));
            return;
        }
        serveMessage(m);
    }
}

void serveMessage(const MSG& m) {
    auto target = windowOf(m.hwnd);
    auto dlg = target ? dialogOf(target) : nullptr;
    // Must come before translate: a key the dialog manager takes, such as one that moves the
    // focus, must not also post a character to the control.
    if (dlg && dialogKeyboard(dlg, m))
        return;
    translate(&m);
    dispatch(&m, true);
}

// The state stays in force until the next call, so a scripted action has to set all three.
void setModifiers(bool alt, bool ctrl, bool shift) {
    auto& q = queue();
    q.alt = alt;
    q.ctrl = ctrl;
    q.shift = shift;
}

// Drops posted messages, a pending quit and the modifiers together.
void resetQueue() { queue() = Queue{}; }

} // namespace winsi::wm

using namespace winsi::wm;
namespace detail = winsi::detail;

namespace {

BOOL post(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool wide) {
    if (!onUiThread())
        return FALSE;
    // A null window is allowed and queues a message for the loop itself; dispatch ignores it.
    if (h && !checkWindow(h))
        return FALSE;
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wp;
    // Only the value is stored: if `lp` is a pointer, what it points to must live until the
    // message is served.
    m.lParam = lp;
    // Narrow texts in posted messages are not converted; the Parts post none.
    (void)wide;
    queue().posted.push_back(m);
    return TRUE;
}

BOOL peekMessage(LPMSG msg, HWND h, UINT first, UINT last, UINT remove) {
    if (!onUiThread())
        return FALSE;
    if (!msg)
        return FALSE;
    return peek(msg, h, first, last, remove) ? TRUE : FALSE;
}

// Returns -1 for a wrong thread or a null `msg`. The usual `while (GetMessage(...))` loop takes
// that as true, so callers who can hit it must test for it.
BOOL getMessage(LPMSG msg, HWND h, UINT first, UINT last) {
    if (!onUiThread())
        return -1;
    if (!msg) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!peek(msg, h, first, last, PM_REMOVE)) {
        // Nothing can arrive while we wait: no other thread posts here.
        *msg = MSG{};
        // Ends a message loop just as a quit does; the zeroed message tells the two apart, since
        // its number is not WM_QUIT.
        return FALSE;
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// TRUE means the message was for the dialog or a window inside it and has been fully served, by
// the dialog manager or by the dispatch here. The caller must then not translate or dispatch it
// again.
BOOL isDialogMessage(HWND dialog, LPMSG msg, bool wide) {
    if (!onUiThread())
        return FALSE;
    auto dlg = windowOf(dialog);
    if (!dlg || !msg)
        return FALSE;
    auto target = windowOf(msg->hwnd);
    if (!target)
        return FALSE;
    bool mine = false;
    for (auto w = target; w; w = windowOf(w->parent))
        if (w == dlg) {
            mine = true;
            break;
        }
    if (!mine)
        return FALSE;
    if (!dialogKeyboard(dlg, *msg)) {
        translate(msg);
        dispatch(msg, wide);
    }
    return TRUE;
}

} // namespace

extern "C" {

LRESULT SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = uiWindow(h);
    return w ? sendAs(w, msg, wp, lp, false) : 0;
}

LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = uiWindow(h);
    return w ? sendAs(w, msg, wp, lp, true) : 0;
}

BOOL PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return post(h, msg, wp, lp, false); }
BOOL PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return post(h, msg, wp, lp, true); }

void PostQuitMessage(int code) {
    if (!onUiThread())
        return;
    // Nothing is queued: messages already posted are still delivered first, and a second call
    // before that merely replaces the code.
    queue().quit = true;
    queue().quitCode = code;
}

BOOL PeekMessageA(LPMSG msg, HWND h, UINT first, UINT last, UINT remove) {
    return peekMessage(msg, h, first, last, remove);
}
BOOL PeekMessageW(LPMSG msg, HWND h, UINT first, UINT last, UINT remove) {
    return peekMessage(msg, h, first, last, remove);
}
BOOL GetMessageA(LPMSG msg, HWND h, UINT first, UINT last) { return getMessage(msg, h, first, last); }
BOOL GetMessageW(LPMSG msg, HWND h, UINT first, UINT last) { return getMessage(msg, h, first, last); }

BOOL TranslateMessage(const MSG* msg) {
    if (!onUiThread() || !msg)
        return FALSE;
    translate(msg);
    // The answer tells that it was a key press, not that a character was posted: an arrow key
    // returns TRUE as well.
    return msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!onUiThread() || !msg)
        return 0;
    return dispatch(msg, false);
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!onUiThread() || !msg)
        return 0;
    return dispatch(msg, true);
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) { return isDialogMessage(dialog, msg, false); }
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) { return isDialogMessage(dialog, msg, true); }

SHORT GetKeyState(int key) {
    auto& q = queue();
    bool down = (key == VK_MENU && q.alt) || (key == VK_CONTROL && q.ctrl) || (key == VK_SHIFT && q.shift);
    // 0x8000 - 0x10000 is -32768, a SHORT with only the top bit set, so both the `< 0` and the `&
    // 0x8000` tests see the key as down. The toggle bit is never set.
    return down ? SHORT(0x8000 - 0x10000) : SHORT(0);
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

UINT MapVirtualKeyA(UINT code, UINT mapType) {
    if (mapType != MAPVK_VK_TO_CHAR)
        return 0;
    // Letters and digits have virtual-key codes equal to their characters, so the code is its own
    // answer; letters come back in upper case.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        return code;
    return code == VK_SPACE ? UINT(' ') : 0;
}

UINT MapVirtualKeyW(UINT code, UINT mapType) { return MapVirtualKeyA(code, mapType); }

// The character set follows the entry point called, not the window's `wide`. A procedure must
// therefore pass its messages on through the variant that matches the texts it receives.
LRESULT DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = windowOf(h);
    return w ? defWindowProc(w, msg, wp, lp, false) : 0;
}

LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = windowOf(h);
    return w ? defWindowProc(w, msg, wp, lp, true) : 0;
}

} // extern "C"
