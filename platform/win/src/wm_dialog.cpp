// Dialogs from templates: creation in Windows' message order, the dialog
// manager's default handling and keyboard, the modal loop (which asks the UI
// driver whenever nothing is queued, so it never waits), EndDialog and the
// item helpers.
#include "wm_internal.h"

#include <algorithm>
#include <cstring>

namespace winsi::files {
// Module, type and name of the resource whose locked data starts at `data`
// (files_modules.cpp).
bool resourceOfData(const void* data, uint32_t* module, uint32_t* typeNumber, uint32_t* nameNumber,
                    std::wstring* name, size_t* size);
} // namespace winsi::files

namespace winsi::wm {

namespace {

// Dialog units to pixels. A 16-bit unit times the cell of a font of up to
// 65535 points does not fit an int, so the product is formed in 64 bits and
// clamped to a range whose sums and differences still fit one.
int toPixels(int64_t units, int cell, int per) {
    // With the limit at 2^28, a left edge plus a width is at most 2^29, which still fits an int.
    // The division truncates toward zero: 50 units with a cell of 6 over 4 give 75, and -3 units
    // give -4, not -5.
    constexpr int64_t kLimit = int64_t(1) << 28;
    return int(std::clamp<int64_t>(units * cell / per, -kLimit, kLimit));
}

// Messages whose answer is the dialog procedure's own return value. defDlgProc passes that value
// through for these and answers other handled messages with the stored msgResult.
bool returnsValue(UINT msg) {
    switch (msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG: return true;
    default: return false;
    }
}

// The first match in child order wins, and null means the dialog has no default button.
// DM_GETDEFID relies on that null to report that there is none.
WindowPtr defaultButton(const WindowPtr& dlg) {
    for (auto& item : dialogItems(dlg))
        if (isButtonKind(*item, BS_DEFPUSHBUTTON))
            return item;
    return nullptr;
}

// Looks at direct children only and takes the first match, so of two items with the same id the
// later one cannot be reached this way.
WindowPtr itemById(const WindowPtr& dlg, LONG_PTR id) {
    for (uint32_t c : dlg->children)
        if (auto w = windowOf(c); w && w->id == id)
            return w;
    return nullptr;
}

// Tests the item's own WS_VISIBLE bit and not its parents'. buildDialog needs this, because it
// looks for the first tab item while the dialog itself is still hidden.
bool canTab(const Window& w) { return (w.style & WS_TABSTOP) && isEnabled(w) && (w.style & WS_VISIBLE); }

WindowPtr firstTabItem(const WindowPtr& dlg) {
    for (auto& item : dialogItems(dlg))
        if (canTab(*item))
            return item;
    return nullptr;
}

// Focus set by the dialog manager: an edit gets its whole text selected.
void dialogFocus(const WindowPtr& item) {
    if (!item)
        return;
    // Setting the focus can run window procedures that move it elsewhere, so the selection is sent
    // only if the edit really holds the focus afterwards. The range 0 to -1 selects everything.
    setFocus(item);
    if (item->cls && item->cls->builtin == Builtin::Edit && focusWindow() == item->self)
        send(item, EM_SETSEL, 0, -1);
}

// Returning to the remembered item uses plain setFocus, so an edit keeps the selection it had.
// Only the fallback to the first tab item goes through dialogFocus. If no item can take the focus,
// it stays where it is.
void restoreFocus(const WindowPtr& dlg) {
    auto last = windowOf(dlg->dlg->lastFocus);
    if (last && canTab(*last) && IsChild(hwndOf(*dlg), hwndOf(*last)))
        setFocus(last);
    else if (auto first = firstTabItem(dlg))
        dialogFocus(first);
}

// A null window means that creation failed or that the dialog was destroyed on the way.
// wantVisible carries the template's WS_VISIBLE bit, which is stripped before the window is made;
// createDialog acts on it, while a modal dialog is shown regardless.
struct Built {
    WindowPtr window;
    bool wantVisible = false;
};

// Creates the dialog window and its items and sends the creation messages.
Built buildDialog(uint32_t instance, const void* tmpl, HWND parentHandle, DLGPROC proc, LPARAM param, bool wide,
                  bool modal) {
    Built out;
    if (!tmpl || !proc) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return out;
    }
    uint32_t module = 0, typeNumber = 0, nameNumber = 0;
    std::wstring resName;
    // A template that is not found in a resource has no known length, so the parser then gets
    // SIZE_MAX as its bound.
    size_t size = SIZE_MAX;
    bool fromResource = files::resourceOfData(tmpl, &module, &typeNumber, &nameNumber, &resName, &size);
    DialogTemplate t;
    DWORD error = 0;
    if (!parseDialogTemplate(tmpl, size, t, &error)) {
        detail::setLastError(error);
        return out;
    }
    if (t.menu.present) {
        detail::setLastError(ERROR_INVALID_PARAMETER); // menus in dialogs are not provided
        return out;
    }
    WindowPtr parent;
    if (parentHandle) {
        parent = checkWindow(parentHandle);
        if (!parent)
            return out;
    }
    // A template without a class gets the standard dialog class #32770. An ordinal is looked up as
    // a class atom, and a name is looked up for the calling instance.
    std::shared_ptr<WndClass> cls;
    if (!t.cls.present)
        cls = findClass(L"#32770", 0);
    else if (t.cls.ordinal)
        cls = findClassAtom(t.cls.number);
    else
        cls = findClass(t.cls.name, instance);
    if (!cls) {
        detail::setLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return out;
    }
    auto state = std::make_unique<DialogState>();
    state->wideProc = wide;
    state->modal = modal;
    state->module = module;
    // The label prefers the resource number, then the resource name, then the title in quotes:
    // resource 101 gives 101, while a template built in memory and titled Setup gives "Setup" with
    // the quotes.
    if (fromResource && nameNumber) {
        state->templateId = nameNumber;
        state->name = std::to_string(nameNumber);
    } else if (fromResource && !resName.empty()) {
        state->name = detail::wideToUtf8(resName);
    } else {
        state->name = "\"" + detail::wideToUtf8(t.title) + "\"";
    }
    // 8 points stand in when the template names no font, gives a size of zero or gives 0x7FFF. The
    // dialog units below are scaled by this size.
    int points = t.hasFont && t.pointSize && t.pointSize != 0x7FFF ? t.pointSize : 8;
    state->cellW = cellWidth(points);
    state->cellH = cellHeight(points);
    if (t.hasFont) {
        state->fontFace = t.face;
        state->fontPoints = points;
        state->fontWeight = t.weight;
        state->fontItalic = t.italic != 0;
        std::wstring face = t.face;
        // The negative height asks for that character height, not a line cell height. The cell
        // width is passed too, so the font follows the same measures as the layout.
        state->font = CreateFontW(-state->cellH, state->cellW, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                                  t.charset, 0, 0, 0, 0, face.c_str());
        // WM_SETFONT can replace the font field later, so the font made here is also recorded
        // separately as the one the dialog owns.
        state->ownedFont = state->font;
    }
    int cw = state->cellW, ch = state->cellH;
    DWORD style = t.style;
    bool child = (style & WS_CHILD) != 0;
    // The window is created hidden, and its items and WM_INITDIALOG come before it is shown. The
    // caller shows it afterwards.
    out.wantVisible = (style & WS_VISIBLE) != 0;
    style &= ~DWORD(WS_VISIBLE);
    // The size from the template's size alone, as an item's: wherever the
    // dialog stands, its units give the same pixels.
    const int left = toPixels(t.x, cw, 4), top = toPixels(t.y, ch, 8);
    // Position and size are rounded separately. With x = 1, cx = 1 and a cell width of 6, each
    // gives 1 pixel and the right edge is 2; converting the sum would give 3, and the width would
    // then depend on the position.
    RECT client{left, top, left + toPixels(t.cx, cw, 4), top + toPixels(t.cy, ch, 8)};
    RECT in = frameInsets(style, child);
    // The template describes the client area, so the frame is added outward on each side to get
    // the window rectangle.
    RECT win{client.left - in.left, client.top - in.top, client.right + in.right, client.bottom + in.bottom};
    // A popup's template position is relative to the parent's client area and is moved to screen
    // coordinates here. DS_ABSALIGN means that it is in screen coordinates already.
    if (!child && parent && !(style & DS_ABSALIGN)) {
        RECT pc = clientRectScreen(*parent);
        OffsetRect(&win, pc.left, pc.top);
    }
    // Centring replaces the position worked out so far and keeps the size. In an area from 0 to
    // 800, a dialog 300 wide starts at (800 - 300) / 2 = 250.
    if (style & DS_CENTER) {
        RECT area{0, 0, kScreenW, kScreenH};
        if (parent)
            area = topLevelOf(parent)->rect;
        int w = win.right - win.left, h = win.bottom - win.top;
        int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
        win = RECT{x, y, x + w, y + h};
    }
    CreateParams p;
    p.exStyle = t.exStyle;
    p.cls = cls;
    p.text = t.title;
    p.style = style;
    // A child dialog's place is in its parent's client coordinates already.
    p.x = win.left;
    p.y = win.top;
    p.cx = win.right - win.left;
    p.cy = win.bottom - win.top;
    p.parent = parent ? parent->self : 0;
    p.instance = instance;
    p.param = nullptr;
    p.wide = wide;
    // Copied before the state is moved into the parameters, because state is null from then on.
    // The copy serves the failure path below and the WM_SETFONT messages.
    HFONT font = state->font;
    p.dlg = std::move(state);
    auto dlg = createWindow(p);
    if (!dlg) {
        if (font)
            DeleteObject(font);
        return out;
    }
    // Each message sent from here on can run code that destroys the dialog. The handle is
    // therefore kept and looked up again after such calls; the shared pointer alone would not show
    // that the window is gone.
    uint32_t dh = dlg->self;
    // The dialog procedure sees nothing before WM_SETFONT, as on Windows.
    dlg->dlg->proc = proc;
    dlg->wide = wide;
    if (t.hasFont)
        send(dlg, WM_SETFONT, WPARAM(HandleToUlong(font)), FALSE);
    for (auto& item : t.items) {
        if (!windowOf(dh))
            return out;
        std::shared_ptr<WndClass> icls;
        if (item.cls.ordinal)
            icls = findClass(predefinedClassName(item.cls.number), instance);
        else
            icls = findClass(item.cls.name, instance);
        // An unknown item class ends the whole creation, even with DS_NOFAILCREATE. That style
        // only forgives an item whose window could not be created.
        if (!icls) {
            detail::setLastError(ERROR_CANNOT_FIND_WND_CLASS);
            destroyWindow(dlg);
            return out;
        }
        CreateParams ip;
        // Keeps the items from sending WM_PARENTNOTIFY to the dialog while they are created and
        // destroyed.
        ip.exStyle = item.exStyle | WS_EX_NOPARENTNOTIFY;
        ip.cls = icls;
        // An ordinal title names a resource and not a text, so the item starts without text; the
        // title goes to loadTemplateImage once the window exists.
        if (item.title.present && !item.title.ordinal)
            ip.text = item.title.name;
        ip.style = item.style | WS_CHILD;
        ip.x = toPixels(item.x, cw, 4);
        ip.y = toPixels(item.y, ch, 8);
        ip.cx = toPixels(item.cx, cw, 4);
        ip.cy = toPixels(item.cy, ch, 8);
        ip.parent = dh;
        // An id that reads as -1 in 32 bits is stored as -1 at full LONG_PTR width, so that a
        // lookup with the int -1 finds it.
        ip.id = LONG_PTR(int32_t(item.id) == -1 ? -1 : LONG_PTR(item.id));
        ip.instance = instance;
        ip.param = item.creationData.empty() ? nullptr : const_cast<uint8_t*>(item.creationData.data());
        ip.wide = wide;
        auto iw = createWindow(ip);
        if (!iw) {
            if (!(t.style & DS_NOFAILCREATE)) {
                if (auto d = windowOf(dh))
                    destroyWindow(d);
                return out;
            }
            continue;
        }
        loadTemplateImage(iw, instance, item.title);
        if (!windowOf(dh))
            return out;
        // The item may have been destroyed during its own creation or while its image was loaded,
        // even though the dialog is still there.
        if (windowOf(iw->self) && t.hasFont)
            send(iw, WM_SETFONT, WPARAM(HandleToUlong(font)), FALSE);
    }
    if (!windowOf(dh))
        return out;
    auto first = firstTabItem(dlg);
    // The first tab item's handle goes along as wParam, or 0 if there is none. A procedure that
    // sets the focus itself answers FALSE, and the block below then leaves the focus alone.
    LRESULT r = send(dlg, WM_INITDIALOG, WPARAM(first ? first->self : 0), param);
    if (!windowOf(dh))
        return out;
    if (r) {
        // WM_INITDIALOG's answer asks for the focus on the first tab item.
        if (auto f = first && windowOf(first->self) ? first : firstTabItem(dlg))
            dialogFocus(f);
    }
    // The driver hears only of dialogs that survived WM_INITDIALOG. The window is looked up once
    // more afterwards, so a dialog gone by then is returned as null.
    driverDialogOpened(dlg);
    out.window = windowOf(dh);
    return out;
}

} // namespace

bool isDialog(const Window& w) { return w.dlg != nullptr; }

// Starts with the window itself and climbs the parents, so the nearest dialog wins: a control
// inside a child dialog belongs to that child and not to the outer dialog.
WindowPtr dialogOf(const WindowPtr& w) {
    for (auto cur = w; cur; cur = windowOf(cur->parent))
        if (cur->dlg)
            return cur;
    return nullptr;
}

// Returns a snapshot of owning pointers, so a caller can send messages while walking it even if
// the child list changes. A pointer in it may by then stand for a destroyed window.
std::vector<WindowPtr> dialogItems(const WindowPtr& dlg) {
    std::vector<WindowPtr> out;
    for (uint32_t c : dlg->children)
        if (auto w = windowOf(c))
            out.push_back(w);
    return out;
}

// Searches in a circle, and the last step returns to the start, so a lone tab item is its own
// successor. If from is not an item, the search begins at the first item, or at the last when
// going back.
WindowPtr nextTabItem(const WindowPtr& dlg, const WindowPtr& from, bool previous) {
    auto items = dialogItems(dlg);
    if (items.empty())
        return nullptr;
    int n = int(items.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (items[size_t(i)] == from)
            start = i;
    for (int k = 1; k <= n; ++k) {
        // The second modulo keeps the index positive: going back from item 0 of 4 gives -1 % 4 =
        // -1, then (-1 + 4) % 4 = 3.
        int i = start < 0 ? (previous ? n - k : k - 1) : ((start + (previous ? -k : k)) % n + n) % n;
        if (canTab(*items[size_t(i)]))
            return items[size_t(i)];
    }
    return nullptr;
}

// Returns a half-open range; self must point at an element, not at the end. WS_GROUP marks the
// first item of a group, so with A and D marked in A B C D, self at C gives A, B and C.
std::pair<WindowList::const_iterator, WindowList::const_iterator> groupAround(const WindowList& items,
                                                                            WindowList::const_iterator self) {
    auto first = self;
    while (first != items.begin() && !((*first)->style & WS_GROUP))
        --first;
    auto last = self + 1;
    while (last != items.end() && !((*last)->style & WS_GROUP))
        ++last;
    return {first, last};
}

// Moves in a circle inside the group and skips disabled and hidden items; WS_TABSTOP does not
// matter here. With no other candidate it returns from itself, and null only if from is not an
// item of the dialog.
WindowPtr nextGroupItem(const WindowPtr& dlg, const WindowPtr& from, bool previous) {
    auto items = dialogItems(dlg);
    auto self = std::find(items.begin(), items.end(), from);
    if (self == items.end())
        return nullptr;
    auto [first, last] = groupAround(items, self);
    std::vector<WindowPtr> group(first, last);
    int n = int(group.size());
    int at = int(std::find(group.begin(), group.end(), from) - group.begin());
    for (int k = 1; k < n; ++k) {
        auto& cand = group[size_t(((at + (previous ? -k : k)) % n + n) % n)];
        if (isEnabled(*cand) && (cand->style & WS_VISIBLE))
            return cand;
    }
    return from;
}

// Only notes the end, since the dialog procedure may still be running. For a modal dialog,
// runModal sees the flag and destroys the window; a modeless one is hidden and stays alive.
void endDialog(const WindowPtr& dlg, INT_PTR result) {
    dlg->dlg->ended = true;
    dlg->dlg->result = result;
    if (!dlg->dlg->modal)
        show(dlg, SW_HIDE);
}

LRESULT defDlgProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool wide) {
    if (!w->dlg)
        return defWindowProc(w, msg, wp, lp, wide);
    uint32_t h = w->self;
    if (w->dlg->proc) {
        // Cleared before the procedure runs, so that a result left by an earlier message is not
        // returned for this one.
        w->dlg->msgResult = 0;
        INT_PTR handled = w->dlg->proc(hwndOf(h), msg, wp, lp);
        // The procedure may have destroyed the window, so it is looked up again before its state
        // is used for the answer.
        auto still = windowOf(h);
        // The font the dialog manager made is freed when the window goes,
        // whatever the procedure answers here (destroyWindow).
        if (handled && msg == WM_NCDESTROY)
            return handled;
        if (handled) {
            // A WM_CTLCOLOR message returns its brush directly, for example. A window that is gone
            // has no stored result left to read, so the procedure's own answer is returned.
            if (returnsValue(msg) || !still || !still->dlg)
                return handled;
            return still->dlg->msgResult;
        }
        if (!still)
            return 0;
    }
    auto& d = *w->dlg;
    switch (msg) {
    case WM_CLOSE:
        // Closing becomes a Cancel command, sent even when there is no Cancel button, with 0 as
        // the control handle. The dialog stays open unless its procedure acts on the command. Once
        // it has ended, no further command is sent.
        if (!d.ended) {
            auto cancel = itemById(w, IDCANCEL);
            send(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel ? cancel->self : 0));
        }
        return 0;
    // DC_HASDEFID in the high word tells a default button whose id is 0 from having no default
    // button at all.
    case DM_GETDEFID: {
        if (auto def = defaultButton(w))
            return MAKELONG(WORD(def->id), DC_HASDEFID);
        return 0;
    }
    // Rewrites the type bits of every push button, so the former default loses its mark in the
    // same pass. Other style bits are kept, and the answer is TRUE even if no button has the id.
    case DM_SETDEFID: {
        for (auto& item : dialogItems(w))
            if (isPushButton(*item)) {
                DWORD kind = item->id == LONG_PTR(wp) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
                item->style = (item->style & ~DWORD(BS_TYPEMASK)) | kind;
            }
        return TRUE;
    }
    case WM_SETFOCUS: restoreFocus(w); return 0;
    // A hidden dialog does not take the focus when it is activated.
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && (w->style & WS_VISIBLE))
            restoreFocus(w);
        return 0;
    case WM_SETFONT: d.font = HFONT(static_cast<uint32_t>(wp)); return 0;
    case WM_GETFONT: return LRESULT(HandleToUlong(d.font));
    case WM_GETMINMAXINFO:
    case WM_SIZE:
    case WM_INITDIALOG: return 0;
    case WM_NCDESTROY: return 0;
    default: return defWindowProc(w, msg, wp, lp, wide);
    }
}

// Returns true when the key is used up; on false the caller has to translate and dispatch the
// message, as pressKey does. Keys for windows outside this dialog, or inside a nested one, are
// left alone.
bool dialogKeyboard(const WindowPtr& dlg, const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    auto target = windowOf(msg.hwnd);
    if (!target || dialogOf(target) != dlg)
        return false;
    auto focus = windowOf(focusWindow());
    // A focus outside this dialog counts as none, so Tab then starts at the first item, or at the
    // last with Shift.
    if (focus && dialogOf(focus) != dlg)
        focus = nullptr;
    bool alt = GetKeyState(VK_MENU) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    UINT vk = UINT(msg.wParam);
    // Of the Alt combinations only Alt+F4 is handled here; the rest go back to the caller for
    // normal dispatch.
    if (msg.message == WM_SYSKEYDOWN || alt) {
        if (vk == VK_F4) {
            send(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        return false;
    }
    Builtin fk = focus && focus->cls ? focus->cls->builtin : Builtin::None;
    switch (vk) {
    case VK_TAB:
        if (auto next = nextTabItem(dlg, focus, shift))
            dialogFocus(next);
        return true;
    case VK_RETURN: {
        // Such an edit takes Enter as a line break, so the key must reach it.
        if (fk == Builtin::Edit && (focus->style & ES_MULTILINE) && (focus->style & ES_WANTRETURN))
            return false;
        WORD id = IDOK;
        WindowPtr button;
        // A focused push button takes Enter ahead of the default button.
        if (focus && isPushButton(*focus)) {
            id = WORD(focus->id);
            button = focus;
        } else {
            // Asked by message, so the dialog procedure can give its own answer. Without a default
            // button the id stays IDOK.
            LRESULT def = send(dlg, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID)
                id = LOWORD(def);
            button = itemById(dlg, id);
        }
        // A disabled button swallows the key. If no item has the id, the command is still sent,
        // with 0 as the control handle.
        if (button && !isEnabled(*button))
            return true;
        send(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button ? button->self : 0));
        return true;
    }
    case VK_ESCAPE: {
        auto cancel = itemById(dlg, IDCANCEL);
        if (cancel && !isEnabled(*cancel))
            return true;
        send(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel ? cancel->self : 0));
        return true;
    }
    case VK_SPACE:
        if (fk == Builtin::Button) {
            userClick(focus);
            return true;
        }
        return false;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // Edits, lists and other controls need the arrows themselves, so only buttons and statics
        // move within their group.
        if (fk == Builtin::Button || fk == Builtin::Static) {
            auto next = nextGroupItem(dlg, focus, vk == VK_LEFT || vk == VK_UP);
            if (next && next != focus) {
                dialogFocus(next);
                // Arriving at an automatic radio button also clicks it, so the selection follows
                // the focus. The focus moves first.
                if (isButtonKind(*next, BS_AUTORADIOBUTTON))
                    userClick(next);
            }
            return true;
        }
        return false;
    default: return false;
    }
}

// Plays one key press through the same path as a queued message. The modifiers are set first,
// because dialogKeyboard reads Alt and Shift through GetKeyState, and they are released at the
// end.
void pressKey(const WindowPtr& dlg, UINT vk, bool alt, bool ctrl, bool shift) {
    setModifiers(alt, ctrl, shift);
    MSG m{};
    auto focus = windowOf(focusWindow());
    m.hwnd = focus && dialogOf(focus) == dlg ? hwndOf(*focus) : hwndOf(*dlg);
    m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    m.wParam = vk;
    if (!dialogKeyboard(dlg, m)) {
        translate(&m);
        dispatch(&m, true);
    }
    setModifiers(false, false, false);
}

namespace {

// Runs a modal dialog until it ends. Whenever nothing is queued the driver
// acts (script step, default answer or forced end), so the loop cannot wait.
INT_PTR runModal(const WindowPtr& dlg) {
    uint32_t h = dlg->self;
    auto owner = windowOf(dlg->owner);
    // An owner that was disabled already, for instance by another modal dialog, must stay disabled
    // afterwards, so only a change made here is undone.
    bool reenable = owner && isEnabled(*owner);
    if (reenable)
        enable(owner, false);
    if (auto d = windowOf(h))
        show(d, SW_SHOWNORMAL);
    // A focus set during WM_INITDIALOG is kept; the dialog picks an item only when nothing has the
    // focus.
    if (auto d = windowOf(h); d && !focusWindow())
        restoreFocus(d);
    int busy = 0;
    for (;;) {
        auto d = windowOf(h);
        if (!d || d->dlg->ended)
            break;
        MSG m;
        // A dialog that keeps posting messages to itself would never leave the queue empty. After
        // 100000 messages in a row the driver gets its turn anyway, and the count starts again.
        if (busy < 100000 && peek(&m, nullptr, 0, 0, PM_REMOVE)) {
            ++busy;
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam)); // for the loop outside
                endDialog(d, IDCANCEL);
                break;
            }
            serveMessage(m);
            continue;
        }
        busy = 0;
        driverNextAction(d);
    }
    // The result is read and the driver told while the window still exists. If the procedure
    // destroyed it already, the shared pointer dlg still holds the state with the result.
    INT_PTR result = 0;
    if (auto d = windowOf(h)) {
        result = d->dlg->result;
        driverDialogClosed(d);
        destroyWindow(d);
    } else {
        result = dlg->dlg->result;
        driverDialogClosed(dlg);
    }
    // The owner may have been destroyed while the loop ran. It is enabled before it is activated,
    // so that it accepts input once it is active.
    if (owner && windowOf(owner->self)) {
        if (reenable)
            enable(owner, true);
        activate(owner);
    }
    return result;
}

INT_PTR dialogBox(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param, bool wide) {
    if (!onUiThread())
        return -1;
    claimUiThread();
    Built b = buildDialog(HandleToUlong(instance), tmpl, parent, proc, param, wide, true);
    if (!b.window)
        return -1;
    // A dialog ended during WM_INITDIALOG still gets here: it is shown, the loop stops at its
    // first check, and its result is returned.
    return runModal(b.window);
}

HWND createDialog(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param, bool wide) {
    if (!onUiThread())
        return nullptr;
    claimUiThread();
    Built b = buildDialog(HandleToUlong(instance), tmpl, parent, proc, param, wide, false);
    if (!b.window)
        return nullptr;
    if (b.wantVisible)
        show(b.window, SW_SHOWNORMAL);
    // Showing the dialog can run a procedure that destroys it, so the handle is returned only if
    // the window is still there.
    return windowOf(b.window->self) ? hwndOf(*b.window) : nullptr;
}

// The name may also be an integer resource id; the casts only change its pointer type. The
// returned pointer is the locked data itself, by which buildDialog finds the resource's module and
// name again.
const void* templateByName(HINSTANCE instance, const void* name, bool wide) {
    HRSRC r = wide ? FindResourceW(instance, static_cast<LPCWSTR>(name), reinterpret_cast<LPCWSTR>(RT_DIALOG))
                   : FindResourceA(instance, static_cast<LPCSTR>(name), RT_DIALOG);
    if (!r)
        return nullptr;
    HGLOBAL g = LoadResource(instance, r);
    return g ? LockResource(g) : nullptr;
}

// Does not require the parent to be a dialog; any valid window with children will do. A missing
// item sets ERROR_INVALID_WINDOW_HANDLE.
WindowPtr dialogItem(HWND dialog, int id) {
    auto dlg = checkWindow(dialog);
    if (!dlg)
        return nullptr;
    auto item = itemById(dlg, id);
    if (!item)
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return item;
}

} // namespace

} // namespace winsi::wm

using namespace winsi::wm;
namespace detail = winsi::detail;

extern "C" {

// Template strings are Unicode in both variants. The A and W forms differ only in the flag that
// tells how the dialog procedure is called.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    return dialogBox(instance, tmpl, parent, proc, param, false);
}
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    return dialogBox(instance, tmpl, parent, proc, param, true);
}
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    return createDialog(instance, tmpl, parent, proc, param, false);
}
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    return createDialog(instance, tmpl, parent, proc, param, true);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    // Tested before the resource is touched, so a call from another thread does not load anything.
    if (!onUiThread())
        return -1;
    const void* t = templateByName(instance, name, false);
    return t ? dialogBox(instance, t, parent, proc, param, false) : -1;
}
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    if (!onUiThread())
        return -1;
    const void* t = templateByName(instance, name, true);
    return t ? dialogBox(instance, t, parent, proc, param, true) : -1;
}
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    if (!onUiThread())
        return nullptr;
    const void* t = templateByName(instance, name, false);
    return t ? createDialog(instance, t, parent, proc, param, false) : nullptr;
}
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    if (!onUiThread())
        return nullptr;
    const void* t = templateByName(instance, name, true);
    return t ? createDialog(instance, t, parent, proc, param, true) : nullptr;
}

LRESULT DefDlgProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = windowOf(h);
    return w ? defDlgProc(w, msg, wp, lp, false) : 0;
}
LRESULT DefDlgProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = windowOf(h);
    return w ? defDlgProc(w, msg, wp, lp, true) : 0;
}

BOOL EndDialog(HWND h, INT_PTR result) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    // Only a window with dialog state can be ended, because the flag and the result live there.
    if (!w->dlg) {
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    endDialog(w, result);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!onUiThread())
        return nullptr;
    // A null parent returns here, before any lookup that could set the last error.
    if (!dialog)
        return nullptr;
    auto item = dialogItem(dialog, id);
    return item ? hwndOf(*item) : nullptr;
}

int GetDlgCtrlID(HWND h) {
    auto w = uiWindow(h);
    // Only a window with a parent has a control id to report; the others give 0.
    return w && w->parent ? int(w->id) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
    if (!onUiThread())
        return 0;
    auto item = dialogItem(dialog, id);
    return item ? sendAs(item, msg, wp, lp, false) : 0;
}
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
    if (!onUiThread())
        return 0;
    auto item = dialogItem(dialog, id);
    return item ? sendAs(item, msg, wp, lp, true) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    if (!onUiThread())
        return FALSE;
    auto item = dialogItem(dialog, id);
    // A null text is sent as an empty string and so clears the item.
    return item ? BOOL(sendAs(item, WM_SETTEXT, 0, LPARAM(text ? text : ""), false)) : FALSE;
}
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    if (!onUiThread())
        return FALSE;
    auto item = dialogItem(dialog, id);
    return item ? BOOL(sendAs(item, WM_SETTEXT, 0, LPARAM(text ? text : L""), true)) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    if (!onUiThread())
        return 0;
    // Emptied first, so the caller finds an empty string if the item is missing. With a size of
    // zero or less the buffer is not touched.
    if (buffer && size > 0)
        buffer[0] = 0;
    auto item = dialogItem(dialog, id);
    return item && buffer && size > 0 ? UINT(sendAs(item, WM_GETTEXT, WPARAM(size), LPARAM(buffer), false)) : 0;
}
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
    if (!onUiThread())
        return 0;
    if (buffer && size > 0)
        buffer[0] = 0;
    auto item = dialogItem(dialog, id);
    return item && buffer && size > 0 ? UINT(sendAs(item, WM_GETTEXT, WPARAM(size), LPARAM(buffer), true)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits read differently: 0xFFFFFFFF becomes -1 when signed and 4294967295 when not.
    std::wstring text = isSigned ? std::to_wstring(int(value)) : std::to_wstring(value);
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// A return of 0 can be a real zero or a failure; only translated tells them apart, and it turns
// TRUE once the whole text has been accepted.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    wchar_t buf[64];
    if (!GetDlgItemTextW(dialog, id, buf, 64))
        return 0;
    std::wstring s(buf);
    size_t b = s.find_first_not_of(L" \t");
    if (b == std::wstring::npos)
        return 0;
    s = s.substr(b);
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t'))
        s.pop_back();
    bool negative = false;
    size_t i = 0;
    // A minus sign counts only in signed mode; otherwise it fails as a non-digit, as a plus sign
    // does in both modes. A lone minus is refused by the length check that follows.
    if (isSigned && !s.empty() && s[0] == L'-') {
        negative = true;
        i = 1;
    }
    if (i >= s.size())
        return 0;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9')
            return 0;
        v = v * 10 + uint64_t(s[i] - L'0');
        // Checked after each digit, so v stays small enough that the next multiplication cannot
        // overflow 64 bits. The negative limit is one higher, because -2147483648 is a valid int
        // while 2147483648 is not.
        if (v > (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull))
            return 0;
    }
    if (translated)
        *translated = TRUE;
    // Negated in 64 bits, where even 2147483648 has an opposite, then cut to 32: 5 becomes
    // 0xFFFFFFFB.
    return negative ? UINT(-int64_t(v)) : UINT(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    if (!onUiThread())
        return FALSE;
    auto item = dialogItem(dialog, id);
    if (!item)
        return FALSE;
    send(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    if (!onUiThread())
        return 0;
    auto item = dialogItem(dialog, id);
    // A missing item gives 0, the same value as BST_UNCHECKED.
    return item ? UINT(send(item, BM_GETCHECK, 0, 0)) : 0;
}

// Sets the one button and clears the others in the id range, both ends included. If check lies
// outside the range, all of them are cleared. FALSE means that no item was in the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    auto dlg = uiWindow(dialog);
    if (!dlg)
        return FALSE;
    bool any = false;
    for (auto& item : dialogItems(dlg))
        if (item->id >= first && item->id <= last) {
            send(item, BM_SETCHECK, item->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
            any = true;
        }
    return any ? TRUE : FALSE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    auto dlg = uiWindow(dialog);
    if (!dlg)
        return nullptr;
    // A control that is not a direct child is no error: the search then starts at the first item,
    // or at the last when going back.
    auto next = nextTabItem(dlg, windowOf(control), previous != FALSE);
    return next ? hwndOf(*next) : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    auto dlg = uiWindow(dialog);
    if (!dlg)
        return nullptr;
    auto from = windowOf(control);
    // Unlike the tab search, this one needs a starting control, since the group is defined by it.
    if (!from)
        return nullptr;
    auto next = nextGroupItem(dlg, from, previous != FALSE);
    return next ? hwndOf(*next) : nullptr;
}

BOOL MapDialogRect(HWND dialog, LPRECT r) {
    auto dlg = uiWindow(dialog);
    if (!dlg || !r)
        return FALSE;
    // The cell size is kept in the dialog state, so other windows have no units to convert with.
    if (!dlg->dlg) {
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // All four edges are scaled in place, horizontal ones by cell width / 4 and vertical ones by
    // cell height / 8. With a cell of 6 by 13, the point (4, 8) becomes (6, 13).
    int cw = dlg->dlg->cellW, ch = dlg->dlg->cellH;
    *r = RECT{toPixels(r->left, cw, 4), toPixels(r->top, ch, 8), toPixels(r->right, cw, 4), toPixels(r->bottom, ch, 8)};
    return TRUE;
}

// Width in the low word and height in the high word, for 8 points; a dialog with another font size
// has different units.
LONG GetDialogBaseUnits(void) { return MAKELONG(cellWidth(8), cellHeight(8)); }

} // extern "C"
