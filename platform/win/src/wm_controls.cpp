// The standard controls: Button, Edit, Static, ListBox, ComboBox and
// ScrollBar. State changes made by messages notify nobody (except an edit's
// WM_SETTEXT, as on Windows); user actions produce the notifications a user
// causes.
#include "wm_internal.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace winsi::wm {

namespace {

// A window with a null class counts as Builtin::None, so callers that switch on the result fall
// into their default branch instead of dereferencing it.
Builtin kindOf(const Window& w) { return w.cls ? w.cls->builtin : Builtin::None; }

// The presenter's view of a control follows its state: told at each change.
void stateChanged(const WindowPtr& w) { tell(presenter::Change::Control, *w); }
// Text is reported apart from the other control state, so code that changes both, such as
// showSelected in comboProc, has to call this and stateChanged.
void textChanged(const WindowPtr& w) { tell(presenter::Change::Text, *w); }

// A null pointer reads as empty text. The result is a copy, so the caller can overwrite the
// control's own text or lines afterwards without depending on the sender's buffer.
std::wstring textArg(LPARAM lp) { return lp ? std::wstring(reinterpret_cast<const wchar_t*>(lp)) : std::wstring(); }

// The message carries no buffer size, so the sender must provide room for the text and its NUL,
// having asked for the length first. A null buffer copies nothing and still answers the length,
// which excludes the NUL.
LRESULT copyLine(const std::wstring& text, LPARAM buffer) {
    if (buffer)
        std::wcscpy(reinterpret_cast<wchar_t*>(buffer), text.c_str());
    return LRESULT(text.size());
}

// The control draws nothing itself here. It lets the parent see the DC through the colour message,
// and the brush the parent answers is not used. The BeginPaint/EndPaint pair is needed even so,
// because it validates the update region and without it WM_PAINT would keep coming.
void paintControl(const WindowPtr& w, UINT ctlColor) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwndOf(*w), &ps);
    if (auto parent = windowOf(w->parent))
        send(parent, ctlColor, WPARAM(HandleToUlong(dc)), LPARAM(w->self));
    EndPaint(hwndOf(*w), &ps); // also when the parent destroyed the control: the DC is freed
}

// Asks the parent to draw an owner-draw button. The structure lives on this stack frame and the DC
// is released right after the synchronous send, so the parent can use both only while it handles
// the message. Without a parent nothing is drawn.
void drawItem(const WindowPtr& w, UINT action, UINT itemState) {
    auto parent = windowOf(w->parent);
    if (!parent)
        return;
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = UINT(w->id);
    di.itemAction = action;
    // The disabled flag is added here for every action, so callers pass only focus and selection
    // bits.
    di.itemState = itemState | (isEnabled(*w) ? 0 : ODS_DISABLED);
    di.hwndItem = hwndOf(*w);
    di.hDC = GetDC(hwndOf(*w));
    di.rcItem = clientRect(*w);
    send(parent, WM_DRAWITEM, WPARAM(w->id), LPARAM(&di));
    ReleaseDC(hwndOf(*w), di.hDC); // also when the parent destroyed the button
}

// A line index travels in the low 32 bits of wParam, as on Windows; the
// check and every access use that same value.
size_t lineAt(WPARAM wp) { return size_t(int(wp)); }

// Rejects negative values as well as those past the end, so -1 is never a line and an empty list
// has no valid index. Check with this before using lineAt, which converts without testing.
bool isLineIndex(const ControlState& s, WPARAM wp) {
    int i = int(wp);
    return i >= 0 && size_t(i) < s.lines.size();
}

// Both sides are folded first and then compared by character value, so the order follows no
// locale's collation rules.
int compareNoCase(const std::wstring& a, const std::wstring& b) {
    std::wstring fa = detail::foldCase(a), fb = detail::foldCase(b);
    return fa.compare(fb);
}

// Decides which field holds a list box's selection: with either style it is the `selected` flags,
// otherwise the single index `current`. Code that reads or changes the selection has to branch on
// this.
bool multiSelect(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Inserts a line at `at` (already checked), keeping the parallel state.
void insertLine(const WindowPtr& w, int at, const std::wstring& text) {
    // `lines`, `data` and `selected` must stay the same length, because one index check against
    // `lines` guards access to all three.
    auto& s = *w->ctl;
    s.lines.insert(s.lines.begin() + at, text);
    s.data.insert(s.data.begin() + at, 0);
    s.selected.insert(s.selected.begin() + at, false);
    // Keeps the selection on the same line of text. With current 2, an insert at 1 moves it to 3,
    // while an insert at 3 leaves it alone. A cleared selection (-1) is below every valid position
    // and stays cleared.
    if (s.current >= at)
        ++s.current;
    stateChanged(w);
}

// Walks past every line that sorts before or equal to the text, so equal lines keep the order in
// which they were added. With "apple" and "Pear" present, "PEAR" gets position 2. The result is
// meaningful only while the lines are already sorted.
int sortedPosition(const ControlState& s, const std::wstring& text) {
    int i = 0;
    while (size_t(i) < s.lines.size() && compareNoCase(s.lines[size_t(i)], text) <= 0)
        ++i;
    return i;
}

// Shared by list and combo boxes. It answers the number of lines left, or -1 for a bad index,
// which is the value of both LB_ERR and CB_ERR.
LRESULT deleteLine(const WindowPtr& w, WPARAM wp, bool combo) {
    auto& s = *w->ctl;
    if (!isLineIndex(s, wp))
        return -1;
    int i = int(wp);
    s.lines.erase(s.lines.begin() + i);
    s.data.erase(s.data.begin() + i);
    s.selected.erase(s.selected.begin() + i);
    if (s.current == i) {
        s.current = -1;
        if (combo) {
            w->text.clear();
            textChanged(w);
        }
    } else if (s.current > i) {
        --s.current;
    }
    // The caret must stay on an existing line, or at 0 in an empty list. With three lines and the
    // caret on 2, deleting one leaves it on 1.
    if (s.caret >= int(s.lines.size()))
        s.caret = std::max(0, int(s.lines.size()) - 1);
    stateChanged(w);
    invalidate(w, nullptr, true);
    return LRESULT(s.lines.size());
}

// Searches circularly, beginning after `start` and looking at `start` itself last. With four lines
// and start 2 the order is 3, 0, 1, 2. Case is ignored, and unless `exact` is set a line matches
// when it begins with the text.
int findLine(const ControlState& s, WPARAM start, const std::wstring& text, bool exact) {
    int n = int(s.lines.size());
    if (n == 0)
        return -1;
    int from = int(start);
    // Any start outside the list means "from the top". Using -1 for that makes the first index (-1
    // + 1) % n = 0 and keeps the modulo from ever going negative.
    if (from < -1 || from >= n)
        from = -1;
    std::wstring want = detail::foldCase(text);
    for (int k = 1; k <= n; ++k) {
        int i = (from + k) % n;
        std::wstring line = detail::foldCase(s.lines[size_t(i)]);
        if (exact ? line == want : line.compare(0, want.size(), want) == 0)
            return i;
    }
    return -1;
}

// Edits and combo boxes report focus changes unconditionally, while buttons and list boxes do so
// only with their notify style. An owner-draw button is redrawn first, whether or not it has
// BS_NOTIFY.
void focusNotify(const WindowPtr& w, bool gained) {
    switch (kindOf(*w)) {
    case Builtin::Button:
        if ((buttonKind(*w)) == BS_OWNERDRAW)
            drawItem(w, ODA_FOCUS, gained ? ODS_FOCUS : 0);
        if (w->style & BS_NOTIFY)
            notifyParent(w, gained ? BN_SETFOCUS : BN_KILLFOCUS);
        break;
    case Builtin::Edit: notifyParent(w, gained ? EN_SETFOCUS : EN_KILLFOCUS); break;
    case Builtin::ListBox:
        if (w->style & LBS_NOTIFY)
            notifyParent(w, gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
        break;
    case Builtin::ComboBox: notifyParent(w, gained ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
    default: break;
    }
}

// Text of an edit or of a combo box's edit field.
void editChanged(const WindowPtr& w) {
    if (kindOf(*w) == Builtin::ComboBox) {
        // The parent may destroy the control while handling the first notification, so the second
        // goes out only if the handle still resolves. The edit branch below follows the same
        // pattern.
        notifyParent(w, CBN_EDITUPDATE);
        if (windowOf(w->self))
            notifyParent(w, CBN_EDITCHANGE);
        return;
    }
    // Set before notifying, so a parent that sends EM_GETMODIFY from its handler already sees the
    // change. The combo branch returns earlier and leaves the flag alone.
    w->ctl->modified = true;
    notifyParent(w, EN_UPDATE);
    if (windowOf(w->self))
        notifyParent(w, EN_CHANGE);
}

// Brings the selection back inside the text and into order. It is called before the selection is
// used because other paths replace the text without adjusting it. With three characters, 7..2 is
// clamped to 3..2 and then swapped to 2..3.
void normaliseSel(const WindowPtr& w) {
    auto& s = *w->ctl;
    DWORD n = DWORD(w->text.size());
    s.selStart = std::min(s.selStart, n);
    s.selEnd = std::min(s.selEnd, n);
    if (s.selStart > s.selEnd)
        std::swap(s.selStart, s.selEnd);
}

void replaceSelection(const WindowPtr& w, const std::wstring& with) {
    // std::wstring::replace throws when its start lies past the end, so the positions have to be
    // clamped first.
    normaliseSel(w);
    auto& s = *w->ctl;
    w->text.replace(s.selStart, s.selEnd - s.selStart, with);
    s.selStart = s.selEnd = s.selStart + DWORD(with.size());
    textChanged(w);
    invalidate(w, nullptr, true);
}

LRESULT buttonProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& s = *w->ctl;
    DWORD kind = buttonKind(*w);
    switch (msg) {
    case BM_GETCHECK: return s.check;
    case BM_SETCHECK:
        // Kinds without a check mark, such as push buttons and group boxes, ignore the message and
        // still answer 0.
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
            kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            int v = int(wp);
            bool three = kind == BS_3STATE || kind == BS_AUTO3STATE;
            // Values other than checked and indeterminate count as unchecked. Indeterminate (2) is
            // kept by three-state kinds, while a two-state box takes it as checked, which the next
            // test handles.
            s.check = v == BST_CHECKED ? BST_CHECKED : (v == BST_INDETERMINATE && three ? BST_INDETERMINATE : 0);
            if (v == BST_INDETERMINATE && !three)
                s.check = BST_CHECKED;
            stateChanged(w);
            invalidate(w, nullptr, true);
        }
        return 0;
    case BM_GETSTATE:
        // The check value fills the low two bits and the flags sit above it, so a checked, pushed
        // and focused button answers 1 | 4 | 8 = 13.
        return s.check | (s.pushed ? BST_PUSHED : 0) | (focusWindow() == w->self ? BST_FOCUS : 0);
    case BM_SETSTATE:
        s.pushed = wp != 0;
        stateChanged(w);
        invalidate(w, nullptr, true);
        return 0;
    case BM_SETSTYLE:
        // Button styles occupy the low 16 bits. The upper half holds general window styles such as
        // WS_VISIBLE and must survive the change.
        w->style = (w->style & 0xFFFF0000u) | DWORD(wp & 0xFFFF);
        stateChanged(w);
        if (lp)
            invalidate(w, nullptr, true);
        return 0;
    // A click by message passes false and so works on a hidden button too, whereas the mouse path
    // through userClick needs a visible one. Both notify the parent.
    case BM_CLICK: clickButton(w, false); return 0;
    case WM_LBUTTONUP: userClick(w); return 0;
    case WM_PAINT:
        if (kind == BS_OWNERDRAW) {
            PAINTSTRUCT ps;
            // The empty pair only validates the update region. drawItem then gets a DC of its own,
            // so the parent redraws the whole button and is not clipped to the invalid part.
            BeginPaint(hwndOf(*w), &ps);
            EndPaint(hwndOf(*w), &ps);
            drawItem(w, ODA_DRAWENTIRE, (focusWindow() == w->self ? ODS_FOCUS : 0) | (s.pushed ? ODS_SELECTED : 0));
            return 0;
        }
        paintControl(w, WM_CTLCOLORBTN);
        return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

LRESULT editProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& s = *w->ctl;
    switch (msg) {
    case WM_CREATE:
        if (w->style & ES_PASSWORD)
            s.passwordChar = L'*';
        return 0;
    case WM_SETTEXT: {
        std::wstring t = textArg(lp);
        // Too long a text is cut to the limit silently, without the EN_MAXTEXT that refused typing
        // produces.
        if (t.size() > s.limit)
            t.resize(s.limit);
        w->text = t;
        s.selStart = s.selEnd = 0;
        // Text set by the program counts as unmodified, in contrast to typing, which sets the flag
        // in editChanged.
        s.modified = false;
        textChanged(w);
        invalidate(w, nullptr, true);
        // As on Windows, a multiline edit does not report text set by this message.
        if (!(w->style & ES_MULTILINE)) {
            notifyParent(w, EN_UPDATE);
            if (windowOf(w->self))
                notifyParent(w, EN_CHANGE);
        }
        return TRUE;
    }
    case EM_GETSEL: {
        normaliseSel(w);
        if (wp)
            *reinterpret_cast<DWORD*>(wp) = s.selStart;
        if (lp)
            *reinterpret_cast<DWORD*>(lp) = s.selEnd;
        // Each half of the answer holds 16 bits, so positions above 65535 are capped there. The
        // full values go out through the two optional pointers.
        return MAKELONG(std::min<DWORD>(s.selStart, 0xFFFF), std::min<DWORD>(s.selEnd, 0xFFFF));
    }
    case EM_SETSEL: {
        int start = int(LONG(wp)), end = int(LONG(lp));
        DWORD n = DWORD(w->text.size());
        // A start of -1 removes the selection and leaves the caret at its end; the `end` argument
        // is ignored.
        if (start == -1) {
            s.selStart = s.selEnd;
            stateChanged(w);
            return 0;
        }
        // A negative end means the end of the text, and normaliseSel settles the rest. In "hello",
        // (0, -1) selects 0..5, (4, 2) becomes 2..4 and (1, 99) becomes 1..5.
        s.selStart = DWORD(std::max(start, 0));
        s.selEnd = end < 0 ? n : DWORD(end);
        normaliseSel(w);
        stateChanged(w);
        return 0;
    }
    case EM_REPLACESEL: replaceSelection(w, textArg(lp)); return 0;
    // Zero selects a very large limit instead of forbidding input. Text already longer than the
    // new limit is kept; the limit takes effect on later typing and WM_SETTEXT.
    case EM_LIMITTEXT: s.limit = wp ? DWORD(wp) : 0x7FFFFFFEu; return 0;
    case EM_GETLIMITTEXT: return LRESULT(s.limit);
    case EM_SETPASSWORDCHAR:
        s.passwordChar = wchar_t(wp);
        stateChanged(w);
        return 0;
    case EM_GETPASSWORDCHAR: return LRESULT(s.passwordChar);
    case EM_SETREADONLY:
        if (wp)
            w->style |= ES_READONLY;
        else
            w->style &= ~DWORD(ES_READONLY);
        stateChanged(w);
        return TRUE;
    case EM_GETMODIFY: return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY: s.modified = wp != 0; return 0;
    case EM_GETLINECOUNT: {
        if (!(w->style & ES_MULTILINE))
            return 1;
        // Counts line breaks in the text, not wrapped display lines: "a\r\nb" has 2 and an empty
        // text has 1.
        return LRESULT(std::count(w->text.begin(), w->text.end(), L'\n') + 1);
    }
    case WM_CHAR: userTypeChar(w, wchar_t(wp)); return 0;
    case WM_KEYDOWN:
        normaliseSel(w);
        if (wp == VK_DELETE && !(w->style & ES_READONLY)) {
            // Without a selection, Delete takes the character after the caret by selecting it
            // first. At the end of the text the range stays empty, so nothing changes and the
            // parent is not notified.
            if (s.selStart == s.selEnd && s.selEnd < w->text.size())
                ++s.selEnd;
            if (s.selStart != s.selEnd) {
                replaceSelection(w, L"");
                editChanged(w);
            }
        } else if (wp == VK_LEFT && s.selStart > 0) {
            s.selEnd = --s.selStart;
        } else if (wp == VK_RIGHT) {
            s.selStart = s.selEnd = std::min<DWORD>(s.selEnd + 1, DWORD(w->text.size()));
        } else if (wp == VK_HOME) {
            s.selStart = s.selEnd = 0;
        } else if (wp == VK_END) {
            s.selStart = s.selEnd = DWORD(w->text.size());
        }
        stateChanged(w);
        return 0;
    case WM_PAINT:
        // A read-only or disabled edit asks for its colours as a static does, which is how Windows
        // tells the two looks apart.
        paintControl(w, (w->style & ES_READONLY) || !isEnabled(*w) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

LRESULT listProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& s = *w->ctl;
    // Taken once on entry, so it is the number of lines before any insert or delete done below.
    // LB_ADDSTRING relies on that to append.
    int count = int(s.lines.size());
    switch (msg) {
    case LB_ADDSTRING: {
        std::wstring t = textArg(lp);
        int at = (w->style & LBS_SORT) ? sortedPosition(s, t) : count;
        insertLine(w, at, t);
        invalidate(w, nullptr, true);
        return at;
    }
    case LB_INSERTSTRING: {
        int at = int(wp);
        // -1 appends, and `at == count` is valid for the same purpose. The given position is used
        // as it is, even in a sorted list, so a later LB_ADDSTRING may find the lines out of
        // order.
        if (at == -1)
            at = count;
        if (at < 0 || at > count)
            return LB_ERR;
        insertLine(w, at, textArg(lp));
        invalidate(w, nullptr, true);
        return at;
    }
    case LB_DELETESTRING: return deleteLine(w, wp, false);
    case LB_RESETCONTENT:
        s.lines.clear();
        s.data.clear();
        s.selected.clear();
        s.current = -1;
        s.caret = s.top = 0;
        stateChanged(w);
        invalidate(w, nullptr, true);
        return 0;
    case LB_SETSEL: {
        if (!multiSelect(*w))
            return LB_ERR;
        int i = int(LONG(lp));
        // -1 sets or clears every line at once and leaves the caret where it was, while a single
        // index also moves the caret there.
        if (i == -1) {
            std::fill(s.selected.begin(), s.selected.end(), wp != 0);
            stateChanged(w);
            return 0;
        }
        if (i < 0 || i >= count)
            return LB_ERR;
        s.selected[size_t(i)] = wp != 0;
        s.caret = i;
        stateChanged(w);
        invalidate(w, nullptr, true);
        return 0;
    }
    case LB_SETCURSEL: {
        if (multiSelect(*w))
            return LB_ERR;
        int i = int(wp);
        if (i == -1) {
            s.current = -1;
            stateChanged(w);
            invalidate(w, nullptr, true);
            return LB_ERR; // the normal answer of a cleared selection
        }
        // An index out of range fails without touching the current selection. CB_SETCURSEL
        // differs: there it clears the selection.
        if (i < 0 || i >= count)
            return LB_ERR;
        s.current = s.caret = i;
        stateChanged(w);
        invalidate(w, nullptr, true);
        return i;
    }
    case LB_GETSEL:
        if (!isLineIndex(s, wp))
            return LB_ERR;
        return multiSelect(*w) ? (s.selected[lineAt(wp)] ? 1 : 0) : (s.current == int(wp) ? 1 : 0);
    case LB_GETCURSEL:
        // With multiple selection there is no single selected line, so the answer is the caret
        // line, whether or not that line is selected.
        if (multiSelect(*w))
            return count ? s.caret : LB_ERR;
        return s.current >= 0 ? s.current : LB_ERR;
    case LB_GETTEXT: return isLineIndex(s, wp) ? copyLine(s.lines[lineAt(wp)], lp) : LB_ERR;
    case LB_GETTEXTLEN: return isLineIndex(s, wp) ? LRESULT(s.lines[lineAt(wp)].size()) : LB_ERR;
    case LB_GETCOUNT: return count;
    case LB_GETSELCOUNT:
        if (!multiSelect(*w))
            return LB_ERR;
        return LRESULT(std::count(s.selected.begin(), s.selected.end(), true));
    case LB_GETSELITEMS: {
        if (!multiSelect(*w))
            return LB_ERR;
        int n = 0;
        int* out = reinterpret_cast<int*>(lp);
        for (int i = 0; i < count && n < int(wp); ++i)
            if (s.selected[size_t(i)]) {
                if (out)
                    out[n] = i;
                ++n;
            }
        return n;
    }
    case LB_SETTOPINDEX:
        // Index 0 is accepted for an empty list, where isLineIndex would refuse it.
        if (!isLineIndex(s, wp) && !(count == 0 && wp == 0))
            return LB_ERR;
        s.top = int(wp);
        stateChanged(w);
        return 0;
    case LB_GETTOPINDEX: return s.top;
    case LB_SETCARETINDEX:
        if (!isLineIndex(s, wp))
            return LB_ERR;
        s.caret = int(wp);
        stateChanged(w);
        return 0;
    case LB_GETCARETINDEX: return s.caret;
    case LB_FINDSTRING: return findLine(s, wp, textArg(lp), false);
    case LB_FINDSTRINGEXACT: return findLine(s, wp, textArg(lp), true);
    case LB_SELECTSTRING: {
        int i = findLine(s, wp, textArg(lp), false);
        if (i < 0 || multiSelect(*w))
            return LB_ERR;
        s.current = s.caret = i;
        stateChanged(w);
        return i;
    }
    case LB_GETITEMDATA: return isLineIndex(s, wp) ? s.data[lineAt(wp)] : LB_ERR;
    case LB_SETITEMDATA:
        if (!isLineIndex(s, wp))
            return LB_ERR;
        s.data[lineAt(wp)] = lp;
        return 0;
    case WM_KEYDOWN:
        // The test of `count` also protects the clamp below, whose upper bound would be -1 for an
        // empty list, below its lower bound.
        if ((wp == VK_DOWN || wp == VK_UP) && count) {
            int base = multiSelect(*w) ? s.caret : s.current;
            int next = std::clamp(base + (wp == VK_DOWN ? 1 : -1), 0, count - 1);
            if (base < 0)
                next = 0;
            if (next != base)
                userSelectLines(w, {next}, false, false);
        }
        return 0;
    case WM_PAINT: paintControl(w, WM_CTLCOLORLISTBOX); return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

LRESULT comboProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& s = *w->ctl;
    int count = int(s.lines.size());
    // Copies the selected line into the edit field, or empties the field when nothing is selected.
    // Callers set `current` first. The parent is not notified, because these are changes made by
    // messages.
    auto showSelected = [&] {
        w->text = s.current >= 0 ? s.lines[size_t(s.current)] : std::wstring();
        stateChanged(w);
        textChanged(w);
    };
    switch (msg) {
    case CB_ADDSTRING: {
        std::wstring t = textArg(lp);
        int at = (w->style & CBS_SORT) ? sortedPosition(s, t) : count;
        insertLine(w, at, t);
        return at;
    }
    case CB_INSERTSTRING: {
        int at = int(wp);
        if (at == -1)
            at = count;
        if (at < 0 || at > count)
            return CB_ERR;
        insertLine(w, at, textArg(lp));
        return at;
    }
    case CB_DELETESTRING: return deleteLine(w, wp, true);
    case CB_RESETCONTENT:
        s.lines.clear();
        s.data.clear();
        s.selected.clear();
        s.current = -1;
        w->text.clear();
        stateChanged(w);
        textChanged(w);
        invalidate(w, nullptr, true);
        return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return s.current >= 0 ? s.current : CB_ERR;
    case CB_GETLBTEXT: return isLineIndex(s, wp) ? copyLine(s.lines[lineAt(wp)], lp) : CB_ERR;
    case CB_GETLBTEXTLEN: return isLineIndex(s, wp) ? LRESULT(s.lines[lineAt(wp)].size()) : CB_ERR;
    case CB_FINDSTRING: return findLine(s, wp, textArg(lp), false);
    case CB_FINDSTRINGEXACT: return findLine(s, wp, textArg(lp), true);
    case CB_SELECTSTRING: {
        int i = findLine(s, wp, textArg(lp), false);
        if (i < 0)
            return CB_ERR;
        s.current = i;
        showSelected();
        return i;
    }
    case CB_SETCURSEL: {
        int i = int(wp);
        // Every index out of range, not just -1, clears selection and text and answers CB_ERR.
        if (i < 0 || i >= count) {
            s.current = -1;
            w->text.clear();
            stateChanged(w);
            textChanged(w);
            invalidate(w, nullptr, true);
            return CB_ERR;
        }
        s.current = i;
        showSelected();
        invalidate(w, nullptr, true);
        return i;
    }
    case CB_SHOWDROPDOWN:
        s.dropped = wp != 0;
        stateChanged(w);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped ? TRUE : FALSE;
    case CB_LIMITTEXT: s.limit = wp ? DWORD(wp) : 0x7FFFFFFEu; return TRUE;
    case CB_GETEDITSEL:
        normaliseSel(w);
        if (wp)
            *reinterpret_cast<DWORD*>(wp) = s.selStart;
        if (lp)
            *reinterpret_cast<DWORD*>(lp) = s.selEnd;
        return MAKELONG(std::min<DWORD>(s.selStart, 0xFFFF), std::min<DWORD>(s.selEnd, 0xFFFF));
    case CB_SETEDITSEL: {
        // Both positions arrive in lParam, 16 bits each. Reading them as signed turns 0xFFFF into
        // -1, which means "remove the selection" as a start and "to the end of the text" as an
        // end.
        int start = short(LOWORD(lp)), end = short(HIWORD(lp));
        if (start == -1) {
            s.selStart = s.selEnd;
            stateChanged(w);
            return TRUE;
        }
        s.selStart = DWORD(std::max(start, 0));
        s.selEnd = end < 0 ? DWORD(w->text.size()) : DWORD(end);
        normaliseSel(w);
        stateChanged(w);
        return TRUE;
    }
    case CB_GETITEMDATA: return isLineIndex(s, wp) ? s.data[lineAt(wp)] : CB_ERR;
    case CB_SETITEMDATA:
        if (!isLineIndex(s, wp))
            return CB_ERR;
        s.data[lineAt(wp)] = lp;
        return CB_OKAY;
    case WM_CHAR: userTypeChar(w, wchar_t(wp)); return 0;
    case WM_KEYDOWN:
        if ((wp == VK_DOWN || wp == VK_UP) && count) {
            int next = std::clamp(s.current + (wp == VK_DOWN ? 1 : -1), 0, count - 1);
            if (s.current < 0)
                next = 0;
            if (next != s.current)
                userSelectLines(w, {next}, false, false);
        }
        return 0;
    case WM_PAINT: paintControl(w, WM_CTLCOLOREDIT); return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

LRESULT scrollProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& s = *w->ctl;
    switch (msg) {
    case SBM_SETPOS: {
        int old = s.pos;
        // std::clamp needs its lower bound not above its upper one. Taking the larger of the two
        // limits as the upper bound ensures that and pins a reversed range to its minimum: for
        // 10..3 the position is always 10.
        s.pos = std::clamp(int(wp), s.rangeMin, std::max(s.rangeMin, s.rangeMax));
        stateChanged(w);
        return old;
    }
    case SBM_GETPOS: return s.pos;
    case SBM_SETRANGE: {
        // The answer is the position before the change, and the new range may move it. At position
        // 80, setting 0..50 answers 80 and leaves the position at 50.
        int old = s.pos;
        s.rangeMin = int(wp);
        s.rangeMax = int(lp);
        s.pos = std::clamp(s.pos, s.rangeMin, std::max(s.rangeMin, s.rangeMax));
        stateChanged(w);
        return old;
    }
    case SBM_GETRANGE:
        if (wp)
            *reinterpret_cast<int*>(wp) = s.rangeMin;
        if (lp)
            *reinterpret_cast<int*>(lp) = s.rangeMax;
        return 0;
    case WM_PAINT: paintControl(w, WM_CTLCOLORSCROLLBAR); return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

// The static's type is a number inside the style, not a flag, so it has to be masked out and
// compared whole.
bool isBitmapStatic(const Window& w) { return (w.style & SS_TYPEMASK) == SS_BITMAP; }

// A bitmap static shows its bitmap at its top left and takes its size, or
// centres it (SS_CENTERIMAGE) or stretches it over itself
// (SS_REALSIZECONTROL) keeping its own size.
LRESULT setImage(const WindowPtr& w, WPARAM type, HBITMAP bitmap) {
    if (type != IMAGE_BITMAP || !isBitmapStatic(*w))
        return 0;
    ControlState& s = state(w);
    // Both values are read before they are overwritten, since the answer depends on who owned the
    // previous bitmap. One set by the program is handed back and stays the program's to delete;
    // one the static owned is deleted here.
    const uint32_t old = s.image;
    const bool oldOwned = s.ownsImage;
    if (oldOwned && old)
        DeleteObject(HBITMAP(old));
    s.image = HandleToUlong(bitmap);
    // A bitmap set by message belongs to the sender. loadTemplateImage is the one caller that
    // claims ownership, and it has to do so after this call.
    s.ownsImage = false;
    SIZE size{};
    if (bitmap && bitmapSize(bitmap, &size) && !(w->style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)))
        SetWindowPos(hwndOf(*w), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    stateChanged(w);
    invalidate(w, nullptr, true);
    return oldOwned ? 0 : LRESULT(old); // one it loaded itself is gone
}

void paintBitmap(const WindowPtr& w) {
    PAINTSTRUCT ps;
    // The handle is saved because the parent may destroy the control during the colour message,
    // and EndPaint still needs it to free the DC.
    const HWND self = hwndOf(*w);
    HDC dc = BeginPaint(self, &ps);
    if (auto parent = windowOf(w->parent))
        send(parent, WM_CTLCOLORSTATIC, WPARAM(HandleToUlong(dc)), LPARAM(w->self));
    // Read only after the parent has run, since its handler can replace the image or destroy the
    // control. In the latter case nothing is drawn.
    const HBITMAP bitmap = windowOf(w->self) ? HBITMAP(state(w).image) : nullptr;
    SIZE size{};
    if (bitmap && bitmapSize(bitmap, &size)) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const RECT c = clientRect(*w);
        const int cw = c.right - c.left, ch = c.bottom - c.top;
        if (w->style & SS_REALSIZECONTROL)
            StretchBlt(dc, 0, 0, cw, ch, memory, 0, 0, size.cx, size.cy, SRCCOPY);
        else if (w->style & SS_CENTERIMAGE)
            BitBlt(dc, (cw - size.cx) / 2, (ch - size.cy) / 2, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        else
            BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        // The bitmap must be deselected before the memory DC goes, because GDI does not delete a
        // bitmap that is still selected into a DC.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(self, &ps);
}

LRESULT staticProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case STM_SETIMAGE: return setImage(w, wp, HBITMAP(static_cast<uint32_t>(lp)));
    case STM_GETIMAGE: return wp == IMAGE_BITMAP && isBitmapStatic(*w) ? LRESULT(state(w).image) : 0;
    case WM_DESTROY:
        // Only a bitmap loaded from a template is freed; one set by the program is left to it. The
        // handle is cleared either way, so STM_GETIMAGE no longer answers it.
        if (state(w).ownsImage && state(w).image)
            DeleteObject(HBITMAP(state(w).image));
        state(w).image = 0;
        return defWindowProc(w, msg, wp, lp, true);
    case WM_LBUTTONUP:
        if (w->style & SS_NOTIFY)
            notifyParent(w, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            notifyParent(w, STN_DBLCLK);
        return 0;
    case WM_PAINT:
        if (isBitmapStatic(*w))
            paintBitmap(w);
        else
            paintControl(w, WM_CTLCOLORSTATIC);
        return 0;
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

} // namespace

// A bitmap static of a template names its bitmap in the dialog's module, by
// number or by name; the static loads it and frees it with itself.
void loadTemplateImage(const WindowPtr& w, uint32_t instance, const NameOrOrdinal& title) {
    // Controls without state, other control types and templates with no title are left alone, so a
    // caller may pass any window of a template.
    if (!w->ctl || kindOf(*w) != Builtin::Static || !isBitmapStatic(*w) || !title.present)
        return;
    // Zero sizes without LR_DEFAULTSIZE load the bitmap at its own size, which setImage then gives
    // to the static.
    HANDLE image = title.ordinal ? LoadImageW(HINSTANCE(instance), MAKEINTRESOURCEW(title.number), IMAGE_BITMAP, 0, 0, 0)
                                 : LoadImageW(HINSTANCE(instance), title.name.c_str(), IMAGE_BITMAP, 0, 0, 0);
    if (!image)
        return;
    setImage(w, IMAGE_BITMAP, HBITMAP(image));
    // setImage resizes the window, which can run handlers that destroy it. Its WM_DESTROY would
    // then have seen an image not owned and left it, so the bitmap is deleted here. Otherwise
    // ownership is recorded now, since setImage has just reset it.
    if (windowOf(w->self))
        state(w).ownsImage = true;
    else
        DeleteObject(HBITMAP(image));
}

// Requires a window with control state. controlProc checks this before it reaches the handlers
// that use it.
ControlState& state(const WindowPtr& w) { return *w->ctl; }

// The kinds are numbers, not bits: BS_AUTOCHECKBOX (3) contains the bits of BS_CHECKBOX (2).
// Compare the result with ==.
DWORD buttonKind(const Window& w) { return w.style & BS_TYPEMASK; }

bool isButtonKind(const Window& w, DWORD kind) { return kindOf(w) == Builtin::Button && buttonKind(w) == kind; }

bool isPushButton(const Window& w) {
    return kindOf(w) == Builtin::Button && (buttonKind(w) == BS_PUSHBUTTON || buttonKind(w) == BS_DEFPUSHBUTTON);
}

// Entry point for messages to the standard controls. Focus, font, enabling and mouse press are
// treated alike for all of them first; the rest goes to the handler of the control's type, which
// passes what it does not know to defWindowProc. A window without control state goes there
// directly.
LRESULT controlProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w->ctl)
        return defWindowProc(w, msg, wp, lp, true);
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
        // The text may have become shorter since the selection was last used, so it is brought
        // into range before the parent hears of the focus.
        if (msg == WM_SETFOCUS && kindOf(*w) == Builtin::Edit)
            normaliseSel(w);
        focusNotify(w, msg == WM_SETFOCUS);
        return 0;
    }
    if (msg == WM_SETFONT) {
        w->font = HFONT(static_cast<uint32_t>(wp));
        if (lp)
            invalidate(w, nullptr, true);
        return 0;
    }
    if (msg == WM_ENABLE) {
        invalidate(w, nullptr, true);
        return 0;
    }
    if (msg == WM_LBUTTONDOWN) {
        // A press gives the control the focus, as a user's click does.
        Builtin k = kindOf(*w);
        if (k == Builtin::Edit || k == Builtin::ListBox || k == Builtin::ComboBox || k == Builtin::Button)
            setFocus(w);
        // The press ends here for everything but a button, which passes it on to buttonProc. The
        // click itself happens on WM_LBUTTONUP.
        if (k != Builtin::Button)
            return 0;
    }
    switch (kindOf(*w)) {
    case Builtin::Button: return buttonProc(w, msg, wp, lp);
    case Builtin::Edit: return editProc(w, msg, wp, lp);
    case Builtin::Static: return staticProc(w, msg, wp, lp);
    case Builtin::ListBox: return listProc(w, msg, wp, lp);
    case Builtin::ComboBox: return comboProc(w, msg, wp, lp);
    case Builtin::ScrollBar: return scrollProc(w, msg, wp, lp);
    default: return defWindowProc(w, msg, wp, lp, true);
    }
}

void userClick(const WindowPtr& w) { clickButton(w, true); }

// Carries out a click for both BM_CLICK and simulated users. The order is focus, then the new
// check state, then BN_CLICKED, so a parent reading BM_GETCHECK in its handler gets the new value.
// A disabled control ignores both kinds of click.
void clickButton(const WindowPtr& w, bool byUser) {
    // A user cannot click what is hidden; BM_CLICK can.
    if (!w || !isEnabled(*w) || (byUser && !isVisible(*w)))
        return;
    Builtin k = kindOf(*w);
    // Statics report clicks only with SS_NOTIFY and never take the focus; the other controls that
    // are not buttons only take the focus.
    if (k == Builtin::Static) {
        if (w->style & SS_NOTIFY)
            notifyParent(w, STN_CLICKED);
        return;
    }
    if (k != Builtin::Button) {
        setFocus(w);
        return;
    }
    DWORD kind = buttonKind(*w);
    if (kind == BS_GROUPBOX)
        return;
    setFocus(w);
    // Moving the focus runs the parent's handlers, which may destroy the button. The same test
    // follows each drawItem below.
    if (!windowOf(w->self))
        return;
    auto& s = *w->ctl;
    switch (kind) {
    case BS_OWNERDRAW:
        s.pushed = true;
        stateChanged(w);
        drawItem(w, ODA_SELECT, ODS_SELECTED | ODS_FOCUS);
        if (!windowOf(w->self))
            return;
        s.pushed = false;
        stateChanged(w);
        drawItem(w, ODA_SELECT, ODS_FOCUS);
        if (!windowOf(w->self))
            return;
        break;
    // An indeterminate box becomes checked as well, since only the checked state toggles to
    // unchecked.
    case BS_AUTOCHECKBOX: s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0. Kinds without AUTO have no
    // case here: they are only notified, and the program sets their check itself.
    case BS_AUTO3STATE: s.check = (s.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
        s.check = BST_CHECKED;
        auto parent = windowOf(w->parent);
        if (!parent)
            break;
        // The group: from the nearest WS_GROUP item at or before this one to
        // the item before the next WS_GROUP item.
        std::vector<WindowPtr> items;
        // Children that no longer resolve to a window are left out. The list keeps the order of
        // `children`, on which the grouping depends.
        for (uint32_t c : parent->children)
            if (auto cw = windowOf(c))
                items.push_back(cw);
        auto [first, last] = groupAround(items, std::find(items.cbegin(), items.cend(), w));
        for (auto it = first; it != last; ++it)
            if (*it != w && isButtonKind(**it, BS_AUTORADIOBUTTON) && (*it)->ctl->check != BST_UNCHECKED) {
                (*it)->ctl->check = BST_UNCHECKED;
                // Only the buttons that lose their check are reported to the presenter; the
                // clicked one follows after the switch.
                stateChanged(*it);
            }
        break;
    }
    default: break;
    }
    if (kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON)
        stateChanged(w);
    invalidate(w, nullptr, true);
    // Comes last because the handler may destroy the button, and nothing after it touches the
    // window.
    notifyParent(w, BN_CLICKED);
}

void userTypeChar(const WindowPtr& w, wchar_t c) {
    if (!w || !isEnabled(*w))
        return;
    Builtin k = kindOf(*w);
    // A combo box takes typing unless it is a drop-down list, which has no editable field. The low
    // two style bits hold that type as a number, hence the mask and comparison.
    if (k != Builtin::Edit && !(k == Builtin::ComboBox && (w->style & 3) != CBS_DROPDOWNLIST))
        return;
    if (k == Builtin::Edit && (w->style & ES_READONLY))
        return;
    auto& s = *w->ctl;
    normaliseSel(w);
    if (c == L'\b') {
        // Without a selection, Backspace selects the character before the caret and removes it. At
        // the start of the text the range stays empty, and neither a change nor a notification
        // follows.
        if (s.selStart == s.selEnd && s.selStart > 0)
            --s.selStart;
        if (s.selStart == s.selEnd)
            return;
        replaceSelection(w, L"");
        editChanged(w);
        return;
    }
    std::wstring insert(1, c);
    if (c == L'\r' || c == L'\n') {
        // Only a multiline edit accepts Enter. It is stored as two characters, and both count
        // towards the limit below.
        if (k != Builtin::Edit || !(w->style & ES_MULTILINE))
            return;
        insert = L"\r\n";
    } else if (c < 0x20) {
        return;
    }
    if (k == Builtin::Edit && (w->style & ES_NUMBER) && !(c >= L'0' && c <= L'9'))
        return; // refused, as the control refuses a typed non-digit
    if (k == Builtin::Edit && (w->style & ES_UPPERCASE))
        insert[0] = wchar_t(std::towupper(wint_t(insert[0])));
    if (k == Builtin::Edit && (w->style & ES_LOWERCASE))
        insert[0] = wchar_t(std::towlower(wint_t(insert[0])));
    // The selected characters are about to go, so they do not count. With limit 5 and five
    // characters, two of them selected, one more gives 5 - 2 + 1 = 4 and is accepted. Enter after
    // four characters gives 6 and is refused.
    if (w->text.size() - (s.selEnd - s.selStart) + insert.size() > s.limit) {
        if (k == Builtin::Edit)
            notifyParent(w, EN_MAXTEXT);
        return;
    }
    replaceSelection(w, insert);
    editChanged(w);
}

// Selects everything and deletes it like a user would, so the parent gets the usual change
// notifications. An empty text or a read-only edit produces none.
void userClearText(const WindowPtr& w) {
    if (!w || w->text.empty())
        return;
    if (kindOf(*w) == Builtin::Edit && (w->style & ES_READONLY))
        return;
    auto& s = *w->ctl;
    s.selStart = 0;
    s.selEnd = DWORD(w->text.size());
    replaceSelection(w, L"");
    editChanged(w);
}

// Plays a user's choice of lines in a list or combo box, also for the arrow keys. All indexes are
// checked before anything changes, so one bad index leaves the control untouched. A combo box uses
// the first line given, a single-selection list the last, and a multiple-selection list all of
// them.
void userSelectLines(const WindowPtr& w, const std::vector<int>& lines, bool dropDown, bool doubleClick) {
    if (!w || !isEnabled(*w) || lines.empty())
        return;
    auto& s = *w->ctl;
    int count = int(s.lines.size());
    for (int l : lines)
        if (l < 0 || l >= count)
            return;
    if (focusWindow() != w->self)
        setFocus(w);
    if (!windowOf(w->self))
        return;
    if (kindOf(*w) == Builtin::ComboBox) {
        int line = lines.front();
        if (dropDown) {
            s.dropped = true;
            stateChanged(w);
            notifyParent(w, CBN_DROPDOWN);
            if (!windowOf(w->self))
                return;
        }
        // Compared before `current` is overwritten. Choosing the line already selected still
        // refreshes the text but sends no CBN_SELCHANGE.
        bool changed = s.current != line;
        s.current = line;
        w->text = s.lines[size_t(line)];
        stateChanged(w);
        textChanged(w);
        invalidate(w, nullptr, true);
        if (changed && windowOf(w->self))
            notifyParent(w, CBN_SELCHANGE);
        // The list closes only if this call opened it. The parent hears CBN_SELENDOK while
        // `dropped` is still true, and CBN_CLOSEUP once it is false.
        if (dropDown && windowOf(w->self)) {
            notifyParent(w, CBN_SELENDOK);
            s.dropped = false;
            if (windowOf(w->self))
                stateChanged(w);
            if (windowOf(w->self))
                notifyParent(w, CBN_CLOSEUP);
        }
        return;
    }
    if (kindOf(*w) != Builtin::ListBox)
        return;
    bool notify = (w->style & LBS_NOTIFY) != 0;
    bool changed = false;
    if (multiSelect(*w)) {
        // The given lines replace the old selection instead of adding to it. In a list of four,
        // {1, 3} leaves exactly those two selected with the caret on 3; repeated indexes do no
        // harm.
        std::vector<bool> want(size_t(count), false);
        for (int l : lines)
            want[size_t(l)] = true;
        changed = want != s.selected;
        s.selected = want;
        s.caret = lines.back();
    } else {
        changed = s.current != lines.back();
        s.current = s.caret = lines.back();
    }
    stateChanged(w);
    invalidate(w, nullptr, true);
    if (notify && changed)
        notifyParent(w, LBN_SELCHANGE);
    // A double click is reported even when the selection did not change, as happens when the line
    // was already selected.
    if (notify && doubleClick && windowOf(w->self))
        notifyParent(w, LBN_DBLCLK);
}

// Only tells the parent about the scroll; the position does not move until the parent answers with
// SBM_SETPOS.
void userScroll(const WindowPtr& w, int code) {
    if (!w || !isEnabled(*w) || kindOf(*w) != Builtin::ScrollBar)
        return;
    auto parent = windowOf(w->parent);
    if (!parent)
        return;
    UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The position shares wParam with the scroll code and keeps just its low 16 bits, so 70000
    // arrives as 4464. A parent with a larger range has to ask with SBM_GETPOS.
    send(parent, msg, MAKEWPARAM(WORD(code), WORD(w->ctl->pos)), LPARAM(w->self));
}

// The stored text as it is, also for a password edit, whose mask character is not applied.
std::wstring controlText(const WindowPtr& w) { return w->text; }

} // namespace winsi::wm
