// The window manager: the UI thread rule, window classes, the window model
// with its geometry, focus and activation, and the window functions.
#include "wm_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace winsi::wm {

namespace {

// The one thread allowed to use the window model. The mutex is needed because the check itself may
// be made from other threads.
struct ThreadRule {
    std::mutex mutex;
    bool claimed = false;
    std::thread::id thread;
};
ThreadRule& threadRule() {
    static auto* r = new ThreadRule;
    return *r;
}

// Classes are held by shared pointer, so a window keeps its class record alive even after the
// record has left this table.
struct ClassTable {
    std::vector<std::shared_ptr<WndClass>> classes; // registered and predefined
    // Registered classes count up from here: 0xC000, 0xC001 and so on. The predefined atoms below
    // are all smaller, so the two sets start apart.
    ATOM nextAtom = 0xC000;
};
ClassTable& classTable() {
    // The predefined classes are added while the table is first made, so every lookup finds them
    // without a separate setup call.
    static auto* t = [] {
        auto* table = new ClassTable;
        struct Predefined {
            const wchar_t* name;
            Builtin builtin;
            UINT style;
            ATOM atom;
        };
        const Predefined predefined[] = {
            {L"Button", Builtin::Button, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0x0080},
            {L"Edit", Builtin::Edit, CS_DBLCLKS, 0x0081},
            {L"Static", Builtin::Static, CS_DBLCLKS, 0x0082},
            {L"ListBox", Builtin::ListBox, CS_DBLCLKS, 0x0083},
            {L"ScrollBar", Builtin::ScrollBar, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0x0084},
            {L"ComboBox", Builtin::ComboBox, CS_DBLCLKS, 0x0085},
            {L"#32770", Builtin::Dialog, CS_SAVEBITS | CS_DBLCLKS, 0x8002},
            {L"HostStandInFrame", Builtin::Frame, CS_HREDRAW | CS_VREDRAW, 0xBFFF},
        };
        for (const auto& p : predefined) {
            auto c = std::make_shared<WndClass>();
            c->name = p.name;
            c->nameA = detail::wideToUtf8(p.name);
            c->builtin = p.builtin;
            c->style = p.style;
            c->atom = p.atom;
            table->classes.push_back(c);
        }
        return table;
    }();
    return *t;
}

// Windows are kept as handle numbers, with 0 for none. A number whose window is gone resolves to
// null through windowOf, so nothing here keeps a window alive.
struct UiState {
    uint32_t active = 0;
    uint32_t focus = 0;
    uint32_t desktop = 0;
    std::vector<uint32_t> topLevel; // creation order
};
UiState& ui() {
    static auto* s = new UiState;
    return *s;
}

struct DesktopWindow : Window {
    bool permanent() const override { return true; }
};

void removeFrom(std::vector<uint32_t>& v, uint32_t h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Rectangles are stored in screen coordinates, so moving a window must move its descendants too: a
// parent moved by 10 takes a child at 120 to 130.
void offsetTree(Window& w, LONG dx, LONG dy) {
    OffsetRect(&w.rect, dx, dy);
    for (uint32_t c : w.children)
        if (auto child = windowOf(c))
            offsetTree(*child, dx, dy);
}

// True for the ancestor itself as well. Only parent links are followed, so a dialog is not
// contained in the window that owns it.
bool contains(const WindowPtr& ancestor, uint32_t h) {
    for (auto w = windowOf(h); w; w = windowOf(w->parent))
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

// ---- thread rule ------------------------------------------------------------------

bool onUiThread() {
    // Until a thread is claimed, every thread passes. After that, a call from another thread sets
    // ERROR_INVALID_THREAD_ID and is refused.
    auto& r = threadRule();
    std::lock_guard lock(r.mutex);
    if (r.claimed && r.thread != std::this_thread::get_id()) {
        detail::setLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    return true;
}

// The first caller wins and later calls change nothing, until resetWindowManager gives the claim
// up.
void claimUiThread() {
    auto& r = threadRule();
    std::lock_guard lock(r.mutex);
    if (!r.claimed) {
        r.claimed = true;
        r.thread = std::this_thread::get_id();
    }
}

// ---- lookups ----------------------------------------------------------------------

std::string Window::describe() const {
    // A child with class Button, text OK and id 1 reads as: Button "OK" id 1. The id is left out
    // without a parent, and the text when it is empty.
    std::string out = cls ? detail::wideToUtf8(cls->name) : std::string("?");
    if (!text.empty())
        out += " \"" + detail::wideToUtf8(text) + "\"";
    if (parent)
        out += " id " + std::to_string(id);
    return out;
}

WindowPtr windowOf(uint32_t h) {
    if (!h)
        return nullptr;
    return detail::handleGetAs<Window>(h, detail::Kind::Window);
}
WindowPtr windowOf(HWND h) { return windowOf(HandleToUlong(h)); }

// Differs from windowOf in setting the last error, so it suits functions that must report a bad
// handle and not those that only ask.
WindowPtr checkWindow(HWND h) {
    auto w = windowOf(h);
    if (!w)
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The thread is checked first, so a foreign thread gets the thread error and never reaches the
// lookup.
WindowPtr uiWindow(HWND h) { return onUiThread() ? checkWindow(h) : nullptr; }

std::shared_ptr<WndClass> findClass(std::wstring_view name, uint32_t instance) {
    // Three passes set the precedence: the instance's own class, then a CS_GLOBALCLASS one of any
    // instance, then a predefined one. An application class named "button" therefore hides the
    // predefined Button for its own instance.
    auto& t = classTable();
    for (auto& c : t.classes)
        if (c->builtin == Builtin::None && c->instance == instance && detail::equalNoCase(c->name, name))
            return c;
    for (auto& c : t.classes)
        if (c->builtin == Builtin::None && (c->style & CS_GLOBALCLASS) && detail::equalNoCase(c->name, name))
            return c;
    for (auto& c : t.classes)
        if (c->builtin != Builtin::None && detail::equalNoCase(c->name, name))
            return c;
    return nullptr;
}

std::shared_ptr<WndClass> findClassAtom(ATOM atom) {
    for (auto& c : classTable().classes)
        if (c->atom == atom)
            return c;
    return nullptr;
}

// A window with WS_CHILD but no parent counts as top-level, and so does one that has a parent but
// lost the WS_CHILD bit.
bool isTopLevel(const Window& w) { return !(w.style & WS_CHILD) || !w.parent; }

// Gives the window itself when it is top-level already, and null when a parent on the way no
// longer exists.
WindowPtr topLevelOf(const WindowPtr& w) {
    WindowPtr cur = w;
    while (cur && !isTopLevel(*cur))
        cur = windowOf(cur->parent);
    return cur;
}

// Needs the visible bit on the window and on each parent up to the top-level one. An owner is not
// looked at, so hiding it does not change the answer for its dialogs.
bool isVisible(const Window& w) {
    if (!(w.style & WS_VISIBLE))
        return false;
    if (isTopLevel(w))
        return true;
    auto p = windowOf(w.parent);
    return p ? isVisible(*p) : true;
}

bool isEnabled(const Window& w) { return !(w.style & WS_DISABLED); }

// Returns a copy of strong pointers, so a caller may destroy windows while it walks the result, as
// destroyWindow does.
std::vector<WindowPtr> topLevelWindows() {
    std::vector<WindowPtr> out;
    for (uint32_t h : ui().topLevel)
        if (auto w = windowOf(h))
            out.push_back(w);
    return out;
}

// ---- metrics -------------------------------------------------------------------------

int cellWidth(int points) { return int(std::lround(6.0 * points / 8.0)); }
// Scales a height of 13 at 8 points, and lround takes halves away from zero: 10 points give 16.25,
// so 16, and 12 points give 19.5, so 20.
int cellHeight(int points) { return int(std::lround(13.0 * points / 8.0)); }

RECT frameInsets(DWORD style, bool child) {
    // The order left, top, right, bottom matches RECT. Children return this zero value whatever
    // border styles they have.
    RECT r{0, 0, 0, 0};
    if (child)
        return r;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set. A window
    // with WS_BORDER alone gets a border but no caption.
    bool caption = (style & WS_CAPTION) == WS_CAPTION;
    if (caption || (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (style & DS_MODALFRAME))
        r = RECT{kBorder, kBorder, kBorder, kBorder};
    // Added to the border already in top, so the client area starts kBorder + kCaption below the
    // window's upper edge.
    if (caption)
        r.top += kCaption;
    return r;
}

namespace {
RECT insetsOf(const Window& w) {
    bool dialogFrame = w.cls && w.cls->builtin == Builtin::Dialog;
    DWORD style = w.style;
    if (!dialogFrame)
        style &= ~DWORD(DS_MODALFRAME); // a class style bit elsewhere
    return frameInsets(style, !isTopLevel(w));
}
} // namespace

RECT clientRectScreen(const Window& w) {
    RECT in = insetsOf(w);
    RECT r{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
    // A window smaller than its frame gets an empty client area and not an inverted one, so widths
    // and heights taken from it are never negative.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

RECT clientRect(const Window& w) {
    RECT s = clientRectScreen(w);
    return RECT{0, 0, s.right - s.left, s.bottom - s.top};
}

// ---- focus and activation ---------------------------------------------------------------

uint32_t focusWindow() {
    // A stored number whose window is gone is cleared on reading, so callers get either a live
    // window or 0.
    auto& s = ui();
    if (s.focus && !windowOf(s.focus))
        s.focus = 0;
    return s.focus;
}

// The Frame window found as a fallback is returned but not stored. ui().active stays 0 then, and
// activate and show depend on that difference.
uint32_t activeWindow() {
    auto& s = ui();
    if (s.active && windowOf(s.active))
        return s.active;
    s.active = 0;
    // With no dialog open the host's main window is the active one, hidden or not.
    for (uint32_t h : s.topLevel)
        if (auto w = windowOf(h); w && w->cls && w->cls->builtin == Builtin::Frame && !w->destroying)
            return h;
    return 0;
}

// Moves the focus, or clears it when w is null, and returns the window that had it. Null can mean
// either a refusal or that nothing had the focus.
HWND setFocus(const WindowPtr& w) {
    auto& s = ui();
    uint32_t old = focusWindow();
    if (w) {
        // Refused before any state changes. Only the window's own bits are tested, not those of
        // its parents.
        if (!isEnabled(*w) || !(w->style & WS_VISIBLE) || w->destroying)
            return nullptr;
        if (old == w->self)
            return hwndOf(old);
        // The top-level window must be active before its child takes the focus.
        auto top = topLevelOf(w);
        if (top && activeWindow() != top->self)
            activate(top);
        // Read again, because activate may have cleared the focus, and the handlers it called may
        // have moved it, perhaps to this very window.
        old = focusWindow();
        if (old == w->self)
            return hwndOf(old);
    }
    uint32_t next = w ? w->self : 0;
    // Stored before the messages go out, so a handler of WM_KILLFOCUS that asks for the focus
    // already sees the new window.
    s.focus = next;
    // When the focus is only cleared there is no new window to name, so observers are told about
    // the one that lost it.
    if (auto told = windowOf(next ? next : old))
        tell(winsi::presenter::Change::Focus, *told);
    if (auto o = windowOf(old))
        send(o, WM_KILLFOCUS, WPARAM(next), 0);
    // The WM_KILLFOCUS handler may have destroyed this window or moved the focus elsewhere;
    // WM_SETFOCUS would then be wrong.
    if (w && windowOf(w->self) && s.focus == next) {
        // The dialog remembers the last focused window inside it, but not itself.
        if (auto dlg = dialogOf(w); dlg && dlg != w)
            dlg->dlg->lastFocus = w->self;
        send(w, WM_SETFOCUS, WPARAM(old), 0);
    }
    return hwndOf(old);
}

// Makes w the active window, or none when it is null. The old window loses the focus and hears
// WA_INACTIVE before the new one hears WA_ACTIVE.
void activate(const WindowPtr& w) {
    auto& s = ui();
    uint32_t old = activeWindow();
    uint32_t next = w ? w->self : 0;
    // Both tests are needed. When the Frame window is active only as the fallback, old equals next
    // while s.active is still 0, and the activation must go on to be stored and announced.
    if (old == next && s.active == next)
        return;
    s.active = next;
    if (auto told = windowOf(next ? next : old))
        tell(winsi::presenter::Change::Activated, *told);
    // In that fallback case old and new are the same window, which must not be told that it became
    // inactive.
    if (auto o = windowOf(old); o && o->self != next) {
        // Focus inside the window being left is dropped before that window hears WM_ACTIVATE.
        // Focus held elsewhere is kept.
        if (auto f = windowOf(focusWindow()); f && contains(o, f->self)) {
            s.focus = 0;
            tell(winsi::presenter::Change::Focus, *f);
            send(f, WM_KILLFOCUS, 0, 0);
        }
        send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(next));
    }
    // The handlers called above may have destroyed the new window.
    if (w && windowOf(next))
        send(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(old));
}

// Does nothing when the state is already as asked, so WM_ENABLE is sent only on a real change.
void enable(const WindowPtr& w, bool on) {
    bool was = isEnabled(*w);
    if (was == on)
        return;
    if (on)
        w->style &= ~DWORD(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    tell(winsi::presenter::Change::Enabled, *w);
    send(w, WM_ENABLE, WPARAM(on ? TRUE : FALSE), 0);
    // A disabled window must not keep the focus, nor may anything inside it. This is checked after
    // WM_ENABLE, whose handler may have moved the focus already.
    if (!on) {
        if (auto f = windowOf(focusWindow()); f && contains(w, f->self))
            setFocus(nullptr);
    }
    invalidate(w, nullptr, true);
}

// Adds an area to the window's pending update; a null rectangle means the whole client area.
// Nothing is painted here.
void invalidate(const WindowPtr& w, const RECT* r, bool erase) {
    RECT area = r ? *r : clientRect(*w);
    // An empty rectangle from the caller adds nothing. With a null one, even an empty client area
    // still marks the window for update.
    if (IsRectEmpty(&area) && r)
        return;
    // The region is one bounding rectangle, so it may cover more than was asked: (0,0,10,10) and
    // (20,20,30,30) become (0,0,30,30).
    if (w->hasUpdate)
        UnionRect(&w->update, &w->update, &area);
    else
        w->update = area;
    w->hasUpdate = true;
    // One request to erase is enough; a later call without it does not take it back.
    w->updateErase = w->updateErase || erase;
    tell(winsi::presenter::Change::Invalidated, *w);
}

// SW_HIDE hides, and every other command shows. The command also decides whether a top-level
// window is activated.
void show(const WindowPtr& w, int cmd) {
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (cmd == SW_HIDE) {
        if (!visible)
            return;
        w->style &= ~DWORD(WS_VISIBLE);
        tell(winsi::presenter::Change::Hidden, *w);
        send(w, WM_SHOWWINDOW, FALSE, 0);
        if (auto f = windowOf(focusWindow()); f && contains(w, f->self))
            setFocus(nullptr);
        // Tests the stored number and not activeWindow(), so hiding a Frame window that is active
        // only as the fallback sends no deactivation.
        if (isTopLevel(*w) && ui().active == w->self) {
            auto owner = windowOf(w->owner);
            // Cleared before the message and before the owner takes over, so activate does not
            // deactivate the hidden window a second time.
            ui().active = 0;
            send(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
            if (owner && !owner->destroying)
                activate(owner);
        }
        return;
    }
    if (!visible) {
        w->style |= WS_VISIBLE;
        tell(winsi::presenter::Change::Shown, *w);
        send(w, WM_SHOWWINDOW, TRUE, 0);
        invalidate(w, nullptr, true);
        // Children kept their own visible bit while the parent was hidden, so they get no
        // WM_SHOWWINDOW but do need painting again.
        for (uint32_t c : w->children)
            if (auto child = windowOf(c); child && (child->style & WS_VISIBLE))
                invalidate(child, nullptr, true);
    }
    bool noActivate = cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE;
    // Reached for a window that was visible already too, so showing it again still activates it.
    // The lookup covers a handler that destroyed it.
    if (isTopLevel(*w) && !noActivate && windowOf(w->self))
        activate(w);
}

// ---- creation and destruction ----------------------------------------------------------

WindowPtr createWindow(CreateParams& p) {
    // The thread that creates the first window becomes the UI thread; later calls leave the claim
    // as it is.
    claimUiThread();
    auto w = std::make_shared<Window>();
    w->cls = p.cls;
    w->style = p.style;
    w->exStyle = p.exStyle;
    w->text = p.text;
    w->instance = p.instance;
    // Predefined classes have no procedure of their own and always work with wide text.
    w->wide = p.cls->builtin == Builtin::None ? p.cls->wide : true;
    w->proc = p.cls->builtin == Builtin::None ? p.cls->proc : nullptr;
    if (p.cls->wndExtra > 0)
        w->extra.assign(size_t(p.cls->wndExtra), 0);
    // This range depends on the order of the enum: a new control kind must be declared between
    // Button and ScrollBar to get its ControlState here.
    if (p.cls->builtin >= Builtin::Button && p.cls->builtin <= Builtin::ScrollBar)
        w->ctl = std::make_unique<ControlState>();
    w->dlg = std::move(p.dlg);
    // A dialog takes wide or narrow from its dialog procedure and not from its class.
    if (w->dlg)
        w->wide = w->dlg->wideProc;
    WindowPtr parent;
    if (p.parent) {
        parent = windowOf(p.parent);
        if (!parent) {
            detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    bool child = (p.style & WS_CHILD) != 0;
    if (child && !parent) {
        detail::setLastError(1406); // a child window needs a parent
        return nullptr;
    }
    // Each CW_USEDEFAULT is replaced on its own: 0 for a position, 400 for the width, 300 for the
    // height.
    int x = p.x == CW_USEDEFAULT ? 0 : p.x, y = p.y == CW_USEDEFAULT ? 0 : p.y;
    int cx = p.cx == CW_USEDEFAULT ? 400 : p.cx, cy = p.cy == CW_USEDEFAULT ? 300 : p.cy;
    if (child) {
        w->parent = parent->self;
        w->id = p.id;
        // A child's position is given within the parent's client area but stored in screen
        // coordinates: x = 10 in a client area that starts at 110 is stored as 120.
        RECT pc = clientRectScreen(*parent);
        x += pc.left;
        y += pc.top;
    } else if (parent) {
        // An owner must be top-level, so passing a control as the parent makes the window around
        // that control the owner.
        auto top = topLevelOf(parent);
        w->owner = top ? top->self : 0;
    }
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    bool wantVisible = (w->style & WS_VISIBLE) != 0;
    if (!child)
        w->style &= ~DWORD(WS_VISIBLE); // shown below, with its messages
    // The handle and the list entry must exist before WM_NCCREATE, because the procedure may
    // already use the window. A failure here comes before anything is linked, so there is nothing
    // to undo.
    uint32_t h = detail::handleAdd(detail::Kind::Window, w);
    if (!h)
        return nullptr;
    w->self = h;
    if (child)
        parent->children.push_back(h);
    else
        ui().topLevel.push_back(h);

    // Narrow text from the caller is passed on as given, without a trip through wide text that
    // could lose characters.
    std::string nameA = p.narrowText ? p.textA : detail::wideToAcp(p.text);
    std::string classA = detail::wideToAcp(p.cls->name);
    // The structure stores height before width and y before x. Its strings are only borrowed, so a
    // procedure must not keep the pointers after the message.
    CREATESTRUCTW csw{p.param, HINSTANCE(p.instance), HMENU(nullptr), hwndOf(w->parent ? w->parent : w->owner),
                      cy, cx, p.y, p.x, LONG(p.style), w->text.c_str(), p.cls->name.c_str(), p.exStyle};
    CREATESTRUCTA csa{p.param, HINSTANCE(p.instance), HMENU(nullptr), hwndOf(w->parent ? w->parent : w->owner),
                      cy, cx, p.y, p.x, LONG(p.style), nameA.c_str(), classA.c_str(), p.exStyle};
    LPARAM cs = w->wide ? LPARAM(&csw) : LPARAM(&csa);
    // Zero from WM_NCCREATE refuses the window, while WM_CREATE refuses with -1. The last error is
    // set after destroyWindow, whose handlers could overwrite it.
    if (!callProc(w, WM_NCCREATE, 0, cs)) {
        destroyWindow(w);
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A procedure may destroy its own window during these messages. The shared pointer is still
    // valid then, so only the handle lookup shows it.
    if (!windowOf(h))
        return nullptr;
    if (callProc(w, WM_CREATE, 0, cs) == -1) {
        destroyWindow(w);
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!windowOf(h))
        return nullptr;
    // From here on destroyWindow owes the window a WM_DESTROY; before this it sends one only to
    // dialogs.
    w->created = true;
    RECT c = clientRect(*w);
    send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    // WM_MOVE carries the client area's origin, relative to the parent's client area for a child
    // and to the screen for others.
    RECT cs2 = clientRectScreen(*w);
    POINT origin{cs2.left, cs2.top};
    if (auto par = windowOf(w->parent)) {
        RECT pc = clientRectScreen(*par);
        origin.x -= pc.left;
        origin.y -= pc.top;
    }
    send(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if (!windowOf(h))
        return nullptr;
    // Told after WM_CREATE, so children made in that handler are announced before their parent.
    tell(winsi::presenter::Change::Created, *w);
    // A child kept its visible bit and only needs painting. A top-level window had it cleared, and
    // show sets it with the messages and the activation.
    if (wantVisible) {
        if (child)
            invalidate(w, nullptr, true);
        else
            show(w, SW_SHOW);
    }
    // Looked up once more, because handlers run by show may have destroyed the window; the caller
    // then gets null.
    return windowOf(h);
}

// Takes a window down in a fixed order: owned windows, activation and focus, WM_DESTROY, children,
// WM_NCDESTROY, and last the handle. Handlers run on the way can still resolve the handle.
void destroyWindow(const WindowPtr& w) {
    if (!w || w->destroying)
        return;
    // Set first, so that a DestroyWindow call from one of the handlers below returns at once and
    // does not start over.
    w->destroying = true;
    uint32_t h = w->self;
    // Owned top-level windows go first, as on Windows.
    for (auto& other : topLevelWindows())
        if (other->owner == h)
            destroyWindow(other);
    // A modal dialog destroyed before it was ended gets the result 0; a result set earlier is
    // kept.
    if (w->dlg && w->dlg->modal && !w->dlg->ended) {
        w->dlg->ended = true;
        w->dlg->result = 0;
    }
    // A modeless dialog ends here (a modal one whose loop has not told the
    // driver yet too): its record gets the items while they still exist.
    if (w->dlg)
        driverDialogClosed(w);
    // An active window is hidden first, which hands activation to its owner.
    if (isTopLevel(*w) && ui().active == h) {
        w->style &= ~DWORD(WS_VISIBLE);
        tell(winsi::presenter::Change::Hidden, *w);
        auto owner = windowOf(w->owner);
        if (owner && !owner->destroying) {
            // activate itself sends this window WA_INACTIVE and drops the focus inside it. The
            // other branch has no new window to activate, so it sends the message on its own.
            activate(owner);
        } else {
            ui().active = 0;
            send(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        }
    }
    // Focus still inside the window is cleared without WM_KILLFOCUS or a word to observers. This
    // also serves child windows, which skip the step above.
    if (focusWindow() && contains(w, focusWindow()))
        ui().focus = 0;
    // The parent hears WM_DESTROY while its children still exist, so a handler can still read its
    // controls.
    if (w->created || w->dlg)
        send(w, WM_DESTROY, 0, 0);
    // Walks a copy, because each destroyed child removes itself from this list.
    for (uint32_t c : std::vector<uint32_t>(w->children))
        if (auto child = windowOf(c))
            destroyWindow(child);
    // Told while the handle still resolves, so an observer can take a last view of the window.
    tell(winsi::presenter::Change::Destroyed, *w);
    callProc(w, WM_NCDESTROY, 0, 0);
    // The font made for a DS_SETFONT template is the dialog manager's own:
    // freed here whatever the window's class and procedure did with
    // WM_SETFONT and WM_NCDESTROY.
    if (w->dlg && w->dlg->ownedFont) {
        DeleteObject(w->dlg->ownedFont);
        w->dlg->ownedFont = nullptr;
        w->dlg->font = nullptr;
    }
    if (auto parent = windowOf(w->parent))
        removeFrom(parent->children, h);
    removeFrom(ui().topLevel, h);
    purgeQueue(h);
    detail::handleRemove(h, detail::Kind::Window);
    // Handlers since the first clearing may have named this window again, and activate does not
    // refuse one that is being destroyed. No stored number may outlive the handle.
    if (ui().focus == h)
        ui().focus = 0;
    if (ui().active == h) {
        ui().active = 0;
        auto owner = windowOf(w->owner);
        if (owner && !owner->destroying)
            activate(owner);
    }
}

// Drops the registered classes, the window bookkeeping and the thread claim, so another thread may
// create the next first window. Predefined classes stay and nextAtom runs on, so old atoms are not
// given out again.
void resetWindowManager() {
    auto& t = classTable();
    t.classes.erase(std::remove_if(t.classes.begin(), t.classes.end(),
                                   [](const std::shared_ptr<WndClass>& c) { return c->builtin == Builtin::None; }),
                    t.classes.end());
    ui().active = ui().focus = 0;
    ui().topLevel.clear();
    auto& r = threadRule();
    std::lock_guard lock(r.mutex);
    r.claimed = false;
}

} // namespace winsi::wm

// ---- the Windows functions ----------------------------------------------------------------

using namespace winsi::wm;
namespace detail = winsi::detail;

namespace {

std::shared_ptr<WndClass> classFromArg(const void* name, bool wide, uint32_t instance) {
    if (!name)
        return nullptr;
    // A value that fits in 16 bits is an atom and not a pointer. The instance plays no part in
    // that lookup.
    if (IS_INTRESOURCE(name))
        return findClassAtom(ATOM(reinterpret_cast<uintptr_t>(name)));
    std::wstring n = wide ? std::wstring(static_cast<const wchar_t*>(name))
                          : detail::acpToWide(static_cast<const char*>(name));
    return findClass(n, instance);
}

HWND createWindowEx(DWORD exStyle, const void* className, const void* text, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, bool wide) {
    if (!onUiThread())
        return nullptr;
    auto cls = classFromArg(className, wide, HandleToUlong(instance));
    if (!cls)
        return detail::fail(ERROR_CANNOT_FIND_WND_CLASS, HWND(nullptr));
    CreateParams p;
    p.exStyle = exStyle;
    p.cls = cls;
    if (text) {
        if (wide) {
            p.text = static_cast<const wchar_t*>(text);
        } else {
            p.textA = static_cast<const char*>(text);
            p.narrowText = true;
            p.text = detail::acpToWide(p.textA);
        }
    }
    p.style = style;
    p.x = x;
    p.y = y;
    p.cx = cx;
    p.cy = cy;
    p.parent = HandleToUlong(parent);
    // For a child the menu argument carries the control id, as in the Windows call; otherwise it
    // is not used.
    if (style & WS_CHILD)
        p.id = LONG_PTR(HandleToUlong(menu));
    p.instance = HandleToUlong(instance);
    p.param = param;
    p.wide = wide;
    auto w = createWindow(p);
    return w ? hwndOf(*w) : nullptr;
}

// Serves all four WNDCLASS forms. The small icon is passed separately because the plain forms have
// no such field.
template <class C>
ATOM registerClass(const C& wc, UINT style, HICON iconSm, bool wide) {
    if (!onUiThread())
        return 0;
    if (!wc.lpszClassName || !wc.lpfnWndProc)
        return detail::fail(ERROR_INVALID_PARAMETER, ATOM(0));
    if (IS_INTRESOURCE(wc.lpszClassName))
        return detail::fail(ERROR_INVALID_PARAMETER, ATOM(0));
    std::wstring name;
    // Chosen at compile time from the type of the name, so each form compiles only the conversion
    // that fits it.
    if constexpr (std::is_same_v<decltype(wc.lpszClassName), LPCWSTR>)
        name = wc.lpszClassName;
    else
        name = detail::acpToWide(wc.lpszClassName);
    uint32_t instance = HandleToUlong(wc.hInstance);
    auto& t = classTable();
    // Names must be unique only within an instance. The name of a predefined class may be used
    // again, and findClass then prefers the registered one.
    for (auto& c : t.classes)
        if (c->builtin == Builtin::None && c->instance == instance && detail::equalNoCase(c->name, name))
            return detail::fail(ERROR_CLASS_ALREADY_EXISTS, ATOM(0));
    auto c = std::make_shared<WndClass>();
    c->name = name;
    c->nameA = detail::wideToAcp(name);
    c->instance = instance;
    c->style = style;
    c->proc = wc.lpfnWndProc;
    c->wide = wide;
    // Negative sizes count as 0, which keeps the later conversion to size_t from giving a huge
    // number.
    c->clsExtra = std::max(wc.cbClsExtra, 0);
    c->wndExtra = std::max(wc.cbWndExtra, 0);
    c->icon = wc.hIcon;
    c->iconSm = iconSm;
    c->cursor = wc.hCursor;
    c->brush = wc.hbrBackground;
    c->atom = t.nextAtom++;
    t.classes.push_back(c);
    return c->atom;
}

template <class C>
BOOL classInfo(HINSTANCE instance, const void* name, C* out, bool wide) {
    if (!onUiThread())
        return FALSE;
    if (!out)
        return detail::fail(ERROR_INVALID_PARAMETER, FALSE);
    auto c = classFromArg(name, wide, HandleToUlong(instance));
    // An atom finds a class whatever its instance, so the instance is checked here again.
    // Predefined and global classes are open to everyone.
    if (!c || (c->builtin == Builtin::None && c->instance != HandleToUlong(instance) &&
               !(c->style & CS_GLOBALCLASS)))
        return detail::fail(1411, FALSE); // ERROR_CLASS_DOES_NOT_EXIST
    out->style = c->style;
    // A predefined class stores no procedure, so the default one in the caller's character form is
    // reported in its place.
    out->lpfnWndProc = c->proc ? c->proc : (wide ? DefWindowProcW : DefWindowProcA);
    out->cbClsExtra = c->clsExtra;
    out->cbWndExtra = c->wndExtra;
    out->hInstance = HINSTANCE(c->instance);
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->brush;
    out->lpszMenuName = nullptr;
    // The name points into the class record and is not a copy, so it is valid only as long as that
    // record.
    if constexpr (std::is_same_v<decltype(out->lpszClassName), LPCWSTR>)
        out->lpszClassName = c->name.c_str();
    else
        out->lpszClassName = c->nameA.c_str();
    return TRUE;
}

BOOL unregisterClass(const void* name, HINSTANCE instance, bool wide) {
    if (!onUiThread())
        return FALSE;
    auto c = classFromArg(name, wide, HandleToUlong(instance));
    // Only the registering instance may remove a class. One that findClass found as global for
    // another instance is refused here.
    if (!c || c->builtin != Builtin::None || c->instance != HandleToUlong(instance))
        return detail::fail(1411, FALSE);
    // A class still used by a window cannot go. The handle table is searched and not the top-level
    // list, so child windows count too.
    for (auto& [h, obj] : detail::handlesOf(detail::Kind::Window))
        if (auto w = std::dynamic_pointer_cast<Window>(obj); w && w->cls == c)
            return detail::fail(1412, FALSE); // ERROR_CLASS_HAS_WINDOWS
    auto& v = classTable().classes;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    return TRUE;
}

// Reads a pointer-sized value from the window's extra bytes.
bool extraSlot(const WindowPtr& w, int index, LONG_PTR** slot) {
    // The whole value must fit: with 16 extra bytes and 8-byte values index 8 is accepted, since 8
    // + 8 = 16, and index 9 is not. Negative indexes not handled earlier end here.
    if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extra.size())
        return false;
    *slot = reinterpret_cast<LONG_PTR*>(w->extra.data() + index);
    return true;
}

LONG_PTR getLongPtr(HWND h, int index, bool wide) {
    auto w = uiWindow(h);
    if (!w)
        return 0;
    switch (index) {
    // Passing through LONG extends the sign, so a style with the top bit set, such as WS_POPUP,
    // comes back negative where LONG_PTR has 64 bits.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_HINSTANCE: return LONG_PTR(w->instance);
    case GWLP_HWNDPARENT: return LONG_PTR(w->parent ? w->parent : w->owner);
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc ? w->proc : (wide ? DefWindowProcW : DefWindowProcA));
    default: break;
    }
    // Dialog slots are tried before the extra bytes, because both use indexes from 0 up. In a
    // window that is no dialog the same index means its extra bytes.
    if (w->dlg) {
        if (index == DWLP_MSGRESULT)
            return w->dlg->msgResult;
        if (index == DWLP_DLGPROC)
            return reinterpret_cast<LONG_PTR>(w->dlg->proc);
        if (index == DWLP_USER)
            return w->dlg->user;
    }
    LONG_PTR* slot;
    if (extraSlot(w, index, &slot))
        return *slot;
    return detail::fail(ERROR_INVALID_INDEX, LONG_PTR(0));
}

// A style set directly: shown, hidden or enabled with no message, as on
// Windows, and the look of a control (read-only, default button) may change.
void styleChanged(const Window& w, DWORD old) {
    // The exclusive or leaves just the bits that changed, so observers hear of visibility only
    // when it was really switched.
    if ((old ^ w.style) & WS_VISIBLE)
        tell((w.style & WS_VISIBLE) ? winsi::presenter::Change::Shown : winsi::presenter::Change::Hidden, w);
    if ((old ^ w.style) & WS_DISABLED)
        tell(winsi::presenter::Change::Enabled, w);
    tell(winsi::presenter::Change::Control, w);
}

LONG_PTR setLongPtr(HWND h, int index, LONG_PTR value) {
    auto w = uiWindow(h);
    if (!w)
        return 0;
    detail::setLastError(0); // a previous value of 0 must be told from a failure
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        old = LONG(w->style);
        w->style = DWORD(value);
        styleChanged(*w, DWORD(old));
        return old;
    case GWL_EXSTYLE:
        old = LONG(w->exStyle);
        w->exStyle = DWORD(value);
        tell(winsi::presenter::Change::Control, *w);
        return old;
    case GWLP_ID: old = w->id; w->id = value; return old;
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    case GWLP_HINSTANCE: old = LONG_PTR(w->instance); w->instance = uint32_t(value); return old;
    case GWLP_HWNDPARENT:
        old = LONG_PTR(w->owner);
        if (isTopLevel(*w))
            w->owner = uint32_t(value);
        return old;
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    default: break;
    }
    if (w->dlg) {
        if (index == DWLP_MSGRESULT) {
            old = w->dlg->msgResult;
            w->dlg->msgResult = value;
            return old;
        }
        if (index == DWLP_DLGPROC) {
            old = reinterpret_cast<LONG_PTR>(w->dlg->proc);
            w->dlg->proc = reinterpret_cast<DLGPROC>(value);
            return old;
        }
        if (index == DWLP_USER) {
            old = w->dlg->user;
            w->dlg->user = value;
            return old;
        }
    }
    LONG_PTR* slot;
    if (extraSlot(w, index, &slot)) {
        old = *slot;
        *slot = value;
        return old;
    }
    return detail::fail(ERROR_INVALID_INDEX, LONG_PTR(0));
}

LONG getLong(HWND h, int index, bool wide) {
    // Only the two 32-bit styles are served, since a pointer-sized value would not fit in a LONG.
    // The thread and handle are checked first, so that their errors are not replaced by the index
    // error.
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        if (onUiThread() && checkWindow(h))
            detail::setLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return LONG(getLongPtr(h, index, wide));
}

LONG setLong(HWND h, int index, LONG value) {
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        if (onUiThread() && checkWindow(h))
            detail::setLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return LONG(setLongPtr(h, index, LONG_PTR(DWORD(value))));
}

// Made on first use and again if its handle is gone. It is not put in the top-level list, so
// neither enumeration nor activation meets it.
WindowPtr desktop() {
    auto& s = ui();
    if (auto w = windowOf(s.desktop))
        return w;
    auto w = std::make_shared<DesktopWindow>();
    w->cls = findClass(L"HostStandInFrame", 0);
    w->style = WS_VISIBLE | WS_POPUP;
    w->rect = RECT{0, 0, kScreenW, kScreenH};
    w->created = true;
    s.desktop = detail::handleAdd(detail::Kind::Window, w);
    w->self = s.desktop;
    return w;
}

// Screen origin of a window's client area; the desktop (or NULL) is the screen.
bool clientOrigin(HWND h, POINT* origin) {
    if (!h || HandleToUlong(h) == ui().desktop) {
        *origin = POINT{0, 0};
        return true;
    }
    auto w = checkWindow(h);
    if (!w)
        return false;
    RECT c = clientRectScreen(*w);
    *origin = POINT{c.left, c.top};
    return true;
}

// Moves and sizes first, then tells observers and sends the messages, and shows or hides last. The
// position is relative to the parent's client area, or to the screen without a parent.
BOOL setWindowPos(const WindowPtr& w, int x, int y, int cx, int cy, UINT flags) {
    RECT old = w->rect;
    RECT r = old;
    if (!(flags & SWP_NOMOVE)) {
        POINT base{0, 0};
        if (auto parent = windowOf(w->parent)) {
            RECT pc = clientRectScreen(*parent);
            base = POINT{pc.left, pc.top};
        }
        // Shifts by the difference and so keeps the size: with a client area at 100, x = 10 and a
        // left edge at 130, the shift is -20 and the new edge 110.
        OffsetRect(&r, base.x + x - r.left, base.y + y - r.top);
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    // Carries the descendants along. The line after it stores the window's own final rectangle,
    // which may have a new size as well; children keep theirs.
    if (moved)
        offsetTree(*w, r.left - old.left, r.top - old.top);
    w->rect = r;
    // A call that changes neither place nor size sends no message, but the show and hide flags
    // below still count.
    if (moved || sized) {
        tell(winsi::presenter::Change::Moved, *w);
        WINDOWPOS wp{hwndOf(*w), HWND(nullptr), x, y, r.right - r.left, r.bottom - r.top, flags};
        send(w, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
        if (moved) {
            RECT cs = clientRectScreen(*w);
            POINT o{cs.left, cs.top};
            if (auto parent = windowOf(w->parent)) {
                RECT pc = clientRectScreen(*parent);
                o.x -= pc.left;
                o.y -= pc.top;
            }
            send(w, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        }
        if (sized) {
            RECT c = clientRect(*w);
            send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
            if (w->cls && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)))
                invalidate(w, nullptr, true);
        }
        if (!(flags & SWP_NOREDRAW) && windowOf(w->self))
            invalidate(w, nullptr, true);
    }
    // A handler may have destroyed the window. The move itself was done, so the call still
    // succeeds.
    if (!windowOf(w->self))
        return TRUE;
    // Showing wins when both flags are set. SWP_NOACTIVATE becomes SW_SHOWNA, the command that
    // keeps show from activating the window.
    if (flags & SWP_SHOWWINDOW)
        show(w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        show(w, SW_HIDE);
    return TRUE;
}

int getText(HWND h, void* buffer, int size, bool wide) {
    auto w = uiWindow(h);
    if (!w)
        return 0;
    if (!buffer || size <= 0)
        return 0;
    // Asked by message and not read from the field, so a window procedure that answers WM_GETTEXT
    // itself decides the text.
    return int(sendAs(w, WM_GETTEXT, WPARAM(size), LPARAM(buffer), wide));
}

} // namespace

extern "C" {

HWND GetActiveWindow(void) {
    if (!onUiThread())
        return nullptr;
    return hwndOf(activeWindow());
}

HWND GetFocus(void) {
    if (!onUiThread())
        return nullptr;
    return hwndOf(focusWindow());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return createWindowEx(exStyle, className, text, style, x, y, width, height, parent, menu, instance, param, false);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return createWindowEx(exStyle, className, text, style, x, y, width, height, parent, menu, instance, param, true);
}

BOOL DestroyWindow(HWND h) {
    auto w = uiWindow(h);
    // The desktop must not be destroyed. For a null w the last error is already set by uiWindow,
    // so nothing is added to it.
    if (!w || HandleToUlong(h) == ui().desktop)
        return w ? detail::fail(ERROR_ACCESS_DENIED, FALSE) : FALSE;
    destroyWindow(w);
    return TRUE;
}

BOOL IsWindow(HWND h) {
    if (!onUiThread())
        return FALSE;
    // A plain lookup, so asking about a dead handle is no error and leaves the last error alone.
    return windowOf(h) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND h) {
    if (!onUiThread())
        return FALSE;
    auto w = windowOf(h);
    return w && isVisible(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
    if (!onUiThread())
        return FALSE;
    auto w = windowOf(h);
    return w && isEnabled(*w) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND h) {
    if (!onUiThread())
        return FALSE;
    auto p = windowOf(parent);
    auto w = windowOf(h);
    if (!p || !w || p == w)
        return FALSE;
    // Starts at the parent, so a window is not its own child; owned windows are not found, because
    // only parent links are followed.
    for (auto cur = windowOf(w->parent); cur; cur = windowOf(cur->parent))
        if (cur == p)
            return TRUE;
    return FALSE;
}

HWND GetParent(HWND h) {
    auto w = uiWindow(h);
    if (!w)
        return nullptr;
    if (w->parent)
        return hwndOf(w->parent);
    // The owner is given only for a popup; an owned window without WS_POPUP gets null.
    return (w->style & WS_POPUP) ? hwndOf(w->owner) : nullptr;
}

HWND GetWindow(HWND h, UINT relation) {
    auto w = uiWindow(h);
    if (!w)
        return nullptr;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : hwndOf(w->children.front());
    if (relation == GW_OWNER)
        return w->parent ? nullptr : hwndOf(w->owner);
    // There is no separate stacking order: neighbours follow the stored order, in which new
    // windows are added at the end.
    std::vector<uint32_t> siblings;
    if (auto p = windowOf(w->parent))
        siblings = p->children;
    else
        siblings = ui().topLevel;
    // A window missing from the list, such as the desktop, has no position, so both neighbour
    // cases test for the end.
    auto it = std::find(siblings.begin(), siblings.end(), w->self);
    switch (relation) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : hwndOf(siblings.front());
    case GW_HWNDLAST: return siblings.empty() ? nullptr : hwndOf(siblings.back());
    case GW_HWNDNEXT: return it == siblings.end() || it + 1 == siblings.end() ? nullptr : hwndOf(*(it + 1));
    case GW_HWNDPREV: return it == siblings.begin() || it == siblings.end() ? nullptr : hwndOf(*(it - 1));
    default: return detail::fail(ERROR_INVALID_PARAMETER, HWND(nullptr));
    }
}

HWND GetDesktopWindow(void) { return hwndOf(*desktop()); }

int GetClassNameW(HWND h, LPWSTR buffer, int size) {
    auto w = uiWindow(h);
    if (!w || !buffer || size <= 0)
        return 0;
    // One place is kept for the terminator: size 4 turns "Button" into "But" and returns 3.
    std::wstring n = w->cls->name.substr(0, size_t(size - 1));
    std::copy(n.begin(), n.end(), buffer);
    buffer[n.size()] = 0;
    return int(n.size());
}

int GetClassNameA(HWND h, LPSTR buffer, int size) {
    auto w = uiWindow(h);
    if (!w || !buffer || size <= 0)
        return 0;
    // Converted first and cut afterwards, because size counts the bytes of the narrow form.
    std::string n = detail::wideToAcp(w->cls->name).substr(0, size_t(size - 1));
    std::memcpy(buffer, n.data(), n.size());
    buffer[n.size()] = 0;
    return int(n.size());
}

BOOL SetWindowTextW(HWND h, LPCWSTR text) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    // A null text is sent as an empty one, so a procedure handling WM_SETTEXT gets a valid
    // pointer.
    return BOOL(sendAs(w, WM_SETTEXT, 0, LPARAM(text ? text : L""), true));
}

BOOL SetWindowTextA(HWND h, LPCSTR text) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    return BOOL(sendAs(w, WM_SETTEXT, 0, LPARAM(text ? text : ""), false));
}

int GetWindowTextW(HWND h, LPWSTR buffer, int size) { return getText(h, buffer, size, true); }
int GetWindowTextA(HWND h, LPSTR buffer, int size) { return getText(h, buffer, size, false); }

int GetWindowTextLengthW(HWND h) {
    auto w = uiWindow(h);
    return w ? int(sendAs(w, WM_GETTEXTLENGTH, 0, 0, true)) : 0;
}

int GetWindowTextLengthA(HWND h) {
    auto w = uiWindow(h);
    return w ? int(sendAs(w, WM_GETTEXTLENGTH, 0, 0, false)) : 0;
}

// The two reading forms differ only in which default procedure they report for a window without
// its own.
LONG_PTR GetWindowLongPtrA(HWND h, int index) { return getLongPtr(h, index, false); }
LONG_PTR GetWindowLongPtrW(HWND h, int index) { return getLongPtr(h, index, true); }
LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) { return setLongPtr(h, index, value); }
LONG_PTR SetWindowLongPtrW(HWND h, int index, LONG_PTR value) { return setLongPtr(h, index, value); }
LONG GetWindowLongA(HWND h, int index) { return getLong(h, index, false); }
LONG GetWindowLongW(HWND h, int index) { return getLong(h, index, true); }
LONG SetWindowLongA(HWND h, int index, LONG value) { return setLong(h, index, value); }
LONG SetWindowLongW(HWND h, int index, LONG value) { return setLong(h, index, value); }

BOOL EnableWindow(HWND h, BOOL on) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    // Read before the change, because the result tells the earlier state and not success.
    bool wasDisabled = !isEnabled(*w);
    enable(w, on != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND h, int cmd) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    show(w, cmd);
    return was ? TRUE : FALSE;
}

HWND SetFocus(HWND h) {
    if (!onUiThread())
        return nullptr;
    if (!h)
        return setFocus(nullptr);
    auto w = checkWindow(h);
    if (!w)
        return nullptr;
    // Kept because setFocus may return null although a window had the focus: moving to another
    // top-level window makes activate clear it first. This number then supplies the result.
    uint32_t before = focusWindow();
    HWND old = setFocus(w);
    if (focusWindow() != w->self)
        return nullptr; // refused: disabled or hidden
    return old ? old : hwndOf(before);
}

HWND SetActiveWindow(HWND h) {
    auto w = uiWindow(h);
    if (!w)
        return nullptr;
    HWND old = hwndOf(activeWindow());
    // A child cannot be active, so its top-level window is activated instead.
    auto top = topLevelOf(w);
    activate(top);
    return old;
}

// A null result from SetActiveWindow can just mean that nothing was active before, so an existing
// window counts as success.
BOOL SetForegroundWindow(HWND h) { return SetActiveWindow(h) || windowOf(h) ? TRUE : FALSE; }

HWND GetForegroundWindow(void) { return GetActiveWindow(); }

BOOL GetWindowRect(HWND h, LPRECT r) {
    auto w = uiWindow(h);
    if (!w || !r)
        return w ? detail::fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    *r = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r) {
    auto w = uiWindow(h);
    if (!w || !r)
        return w ? detail::fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
    *r = clientRect(*w);
    return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
    if (!onUiThread())
        return FALSE;
    POINT o;
    // A null window stands for the screen, whose origin is (0, 0), so the point stays as it is.
    if (!p || !clientOrigin(h, &o))
        return FALSE;
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
    if (!onUiThread())
        return FALSE;
    POINT o;
    if (!p || !clientOrigin(h, &o))
        return FALSE;
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    if (!onUiThread())
        return 0;
    POINT a, b;
    if (!clientOrigin(from, &a) || !clientOrigin(to, &b))
        return 0;
    // The shift is the source origin less the target origin: from (100, 50) to (30, 20) adds 70
    // and 30 to each point.
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A shift of 0 is a valid result, so the error is cleared for callers who must tell it from a
    // failure.
    detail::setLastError(0);
    return MAKELONG(WORD(dx), WORD(dy));
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    return setWindowPos(w, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The insert-after window is ignored, so this call never changes the order.
BOOL SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    return setWindowPos(w, x, y, cx, cy, flags);
}

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
    if (!onUiThread())
        return FALSE;
    if (!h) {
        // Without a window, every top-level window is marked, but not their children.
        for (auto& w : topLevelWindows())
            invalidate(w, nullptr, erase != FALSE);
        return TRUE;
    }
    auto w = checkWindow(h);
    if (!w)
        return FALSE;
    invalidate(w, r, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* r) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    // If the union equals r, the update lies inside r: (0,0,50,50) covers an update of
    // (10,10,20,20) and clears it. A partly covered update is kept whole.
    RECT both;
    // The region is one rectangle: it goes when the validated area covers it.
    if (!r || (UnionRect(&both, r, &w->update) && EqualRect(&both, r))) {
        w->hasUpdate = false;
        w->updateErase = false;
        w->update = RECT{};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    if (!w->hasUpdate) {
        if (r)
            *r = RECT{};
        return FALSE;
    }
    if (r)
        *r = w->update;
    // Only reads the region, which stays pending; just the erase is used up. The flag is cleared
    // before the message, so a nested call does not erase again.
    if (erase && w->updateErase) {
        w->updateErase = false;
        send(w, WM_ERASEBKGND, 0, 0);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND h) {
    auto w = uiWindow(h);
    if (!w)
        return FALSE;
    if (w->hasUpdate) {
        // Sent directly and not queued, so the painting is done before this function returns.
        send(w, WM_PAINT, 0, 0);
        if (auto still = windowOf(w->self); still && still->hasUpdate)
            ValidateRect(h, nullptr); // a procedure that does not paint keeps no region
    }
    return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* r, HANDLE, UINT flags) {
    if (!onUiThread())
        return FALSE;
    auto w = h ? checkWindow(h) : desktop();
    if (!w)
        return FALSE;
    std::vector<WindowPtr> targets{w};
    // The list grows while it is walked, which collects descendants at every depth. An index is
    // used because adding to a vector can invalidate its iterators.
    if (flags & RDW_ALLCHILDREN)
        for (size_t i = 0; i < targets.size(); ++i)
            for (uint32_t c : targets[i]->children)
                if (auto child = windowOf(c))
                    targets.push_back(child);
    for (auto& t : targets) {
        // The rectangle is in the coordinates of w alone, so descendants are invalidated as a
        // whole.
        if (flags & RDW_INVALIDATE)
            invalidate(t, t == w ? r : nullptr, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE)
            ValidateRect(hwndOf(*t), t == w ? r : nullptr);
    }
    // RDW_UPDATENOW paints, and RDW_ERASENOW alone only erases. Each window is looked up again,
    // because painting an earlier one may have destroyed it.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (auto& t : targets)
            if (windowOf(t->self) && t->hasUpdate) {
                if (flags & RDW_UPDATENOW)
                    UpdateWindow(hwndOf(*t));
                else if (t->updateErase) {
                    t->updateErase = false;
                    send(t, WM_ERASEBKGND, 0, 0);
                }
            }
    return TRUE;
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
    auto w = uiWindow(h);
    if (!w || !ps)
        return nullptr;
    std::memset(ps, 0, sizeof *ps);
    // Copied out before the region is cleared below. It is cleared before any message is sent, so
    // whatever a handler invalidates while painting stays pending for the next round.
    ps->rcPaint = w->hasUpdate ? w->update : RECT{};
    bool erase = w->updateErase;
    w->hasUpdate = false;
    w->updateErase = false;
    w->update = RECT{};
    w->display.clear();
    ps->hdc = newPaintDC(w->self, true);
    // A nonzero answer means the procedure erased the background, so fErase becomes FALSE;
    // otherwise the painter is left to do it.
    if (erase)
        ps->fErase = send(w, WM_ERASEBKGND, WPARAM(HandleToUlong(ps->hdc)), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!onUiThread())
        return FALSE;
    if (!ps)
        return FALSE;
    // The DC is released even when the window was destroyed while painting; observers are told
    // only if it still exists.
    DeleteDC(ps->hdc);
    if (auto w = windowOf(h))
        tell(winsi::presenter::Change::Painted, *w);
    return TRUE;
}

ATOM RegisterClassA(const WNDCLASSA* wc) { return wc ? registerClass(*wc, wc->style, nullptr, false) : 0; }
ATOM RegisterClassW(const WNDCLASSW* wc) { return wc ? registerClass(*wc, wc->style, nullptr, true) : 0; }
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA))
        return detail::fail(ERROR_INVALID_PARAMETER, ATOM(0));
    return registerClass(*wc, wc->style, wc->hIconSm, false);
}
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW))
        return detail::fail(ERROR_INVALID_PARAMETER, ATOM(0));
    return registerClass(*wc, wc->style, wc->hIconSm, true);
}
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA wc) { return classInfo(instance, name, wc, false); }
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSW wc) { return classInfo(instance, name, wc, true); }
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA wc) {
    if (!wc)
        return detail::fail(ERROR_INVALID_PARAMETER, FALSE);
    // The shared lookup fills the plain form, which has no small icon, so the class is looked up
    // once more for that field.
    WNDCLASSA plain{};
    if (!classInfo(instance, name, &plain, false))
        return FALSE;
    auto c = classFromArg(name, false, HandleToUlong(instance));
    *wc = WNDCLASSEXA{sizeof(WNDCLASSEXA), plain.style, plain.lpfnWndProc, plain.cbClsExtra, plain.cbWndExtra,
                      plain.hInstance, plain.hIcon, plain.hCursor, plain.hbrBackground, plain.lpszMenuName,
                      plain.lpszClassName, c ? c->iconSm : HICON(nullptr)};
    return TRUE;
}
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSEXW wc) {
    if (!wc)
        return detail::fail(ERROR_INVALID_PARAMETER, FALSE);
    WNDCLASSW plain{};
    if (!classInfo(instance, name, &plain, true))
        return FALSE;
    auto c = classFromArg(name, true, HandleToUlong(instance));
    *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), plain.style, plain.lpfnWndProc, plain.cbClsExtra, plain.cbWndExtra,
                      plain.hInstance, plain.hIcon, plain.hCursor, plain.hbrBackground, plain.lpszMenuName,
                      plain.lpszClassName, c ? c->iconSm : HICON(nullptr)};
    return TRUE;
}
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) { return unregisterClass(name, instance, false); }
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) { return unregisterClass(name, instance, true); }

} // extern "C"
