#pragma once
// The window manager's model, shared by its source files (windows and
// messages, dialogs, controls, drawing, the UI driver's dialog scripts).
// Everything here runs on the UI thread only: the entry points check the
// thread first, so the model itself needs no lock.
#include "winsi_internal.h"
#include "wm_template.h"

#include <winsi/presenter.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace winsi::wm {

enum class Builtin { None, Button, Edit, Static, ListBox, ComboBox, ScrollBar, Dialog, Frame };

struct WndClass {
    std::wstring name;
    std::string nameA; // for GetClassInfoA
    uint32_t instance = 0; // 0 for the predefined classes
    UINT style = 0;
    WNDPROC proc = nullptr; // null for the predefined classes
    bool wide = true;
    int clsExtra = 0, wndExtra = 0;
    HICON icon = nullptr, iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    std::wstring menuName;
    ATOM atom = 0;
    Builtin builtin = Builtin::None;
};

// State of the standard controls, kept in the window.
struct ControlState {
    // Button
    int check = BST_UNCHECKED;
    bool pushed = false;
    // Edit
    DWORD selStart = 0, selEnd = 0;
    DWORD limit = 30000;
    wchar_t passwordChar = 0;
    bool modified = false;
    // ListBox / ComboBox
    std::vector<std::wstring> lines;
    std::vector<LPARAM> data;
    std::vector<bool> selected; // multiple-selection lists
    int current = -1;           // single selection (list) or the combo's selection
    int caret = 0;
    int top = 0;
    bool dropped = false;
    // ScrollBar
    int pos = 0, rangeMin = 0, rangeMax = 100;
    // Static with SS_BITMAP: its bitmap, freed with it when it loaded it itself
    uint32_t image = 0;
    bool ownsImage = false;
};

struct DialogState {
    DLGPROC proc = nullptr;
    bool wideProc = false;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    uint32_t lastFocus = 0;
    HFONT font = nullptr;      // the current one (WM_SETFONT may replace it)
    HFONT ownedFont = nullptr; // the one made for a DS_SETFONT template, freed with the window
    int cellW = 6, cellH = 13; // the dialog font's cell
    std::wstring fontFace;     // the template's font; no points: none
    int fontPoints = 0, fontWeight = 0;
    bool fontItalic = false;
    std::string name;        // template id, or the title in quotes
    uint32_t templateId = 0; // 0 for a template without a resource id
    uint32_t module = 0;
};

// One recorded drawing call.
struct DrawOp {
    DrawOp(std::string op, std::wstring text, RECT rect, std::vector<LONG> values)
        : op(std::move(op)), text(std::move(text)), rect(rect), values(std::move(values)) {}
    std::string op;   // "TextOut", "StretchBlt", ...
    std::wstring text;
    RECT rect{};      // destination, in client coordinates of the window
    std::vector<LONG> values;
    std::shared_ptr<const ui::Image> image; // a blit's source pixels
};

struct Window : detail::HandleObject {
    uint32_t self = 0;
    std::shared_ptr<WndClass> cls;
    DWORD style = 0, exStyle = 0;
    LONG_PTR id = 0;
    uint32_t parent = 0; // child windows
    uint32_t owner = 0;  // top-level windows
    uint32_t instance = 0;
    std::wstring text;
    RECT rect{}; // window rectangle in screen coordinates
    HFONT font = nullptr;
    LONG_PTR userData = 0;
    WNDPROC proc = nullptr; // null: the built-in procedure of the class
    bool wide = true;       // the procedure takes wide texts
    bool hasUpdate = false;
    bool updateErase = false;
    RECT update{}; // client coordinates
    std::vector<uint32_t> children; // in z-order = creation order
    std::unique_ptr<ControlState> ctl;
    std::unique_ptr<DialogState> dlg;
    bool destroying = false;
    bool created = false;
    std::vector<DrawOp> display; // drawing since the last BeginPaint of this window
    std::vector<uint8_t> extra;  // the class's extra window bytes

    std::string describe() const override;
};
using WindowPtr = std::shared_ptr<Window>;

// ---- thread rule ------------------------------------------------------------
// False (last error 1444) on any thread but the UI thread, once one exists.
bool onUiThread();
// Claims the UI thread when no window exists yet.
void claimUiThread();

// ---- windows -----------------------------------------------------------------
WindowPtr windowOf(HWND h); // null for anything but a live window
WindowPtr windowOf(uint32_t h);
// As windowOf, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
WindowPtr checkWindow(HWND h);
// checkWindow on the UI thread; null on any other (last error as onUiThread
// leaves it), so a call from the wrong thread fails as for a dead handle.
WindowPtr uiWindow(HWND h);
inline HWND hwndOf(const Window& w) { return HWND(w.self); }
inline HWND hwndOf(uint32_t v) { return HWND(v); }

struct CreateParams {
    DWORD exStyle = 0;
    std::shared_ptr<WndClass> cls;
    std::wstring text;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // x, y relative to the parent's client area for children
    uint32_t parent = 0;
    LONG_PTR id = 0;
    uint32_t instance = 0;
    LPVOID param = nullptr;
    bool wide = true; // the caller's character set (for CREATESTRUCT)
    bool narrowText = false;
    std::string textA; // the caller's narrow text, when narrowText
    // Dialogs: the state is attached before the first message.
    std::unique_ptr<DialogState> dlg;
};
// Creates a window and sends its creation messages; null on failure (last
// error set).
WindowPtr createWindow(CreateParams& p);
void destroyWindow(const WindowPtr& w);

std::shared_ptr<WndClass> findClass(std::wstring_view name, uint32_t instance);
std::shared_ptr<WndClass> findClassAtom(ATOM atom);

// ---- messages ----------------------------------------------------------------
// Sends `msg` as a wide caller; texts are converted for narrow procedures.
LRESULT send(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT send(uint32_t h, UINT msg, WPARAM wp, LPARAM lp);
// Sends with the caller's character set given.
LRESULT sendAs(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool callerWide);
// The procedure of the window itself (no conversion): the class's built-in
// procedure or the registered one.
LRESULT callProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp);
// Default handling in the window's own character set.
LRESULT defWindowProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool wide);
void notifyParent(const WindowPtr& control, WORD code);
bool peek(MSG* msg, HWND filter, UINT first, UINT last, UINT remove);
LRESULT dispatch(const MSG* msg, bool wide);
void translate(const MSG* msg);
// Runs every waiting message (as the host's idle loop and modal loops do).
void drainQueue();
// One message taken off the queue, served as a message loop serves it: a
// key for a dialog's window goes to its dialog manager first.
void serveMessage(const MSG& m);
// Drops what is queued for a window that goes away.
void purgeQueue(uint32_t h);
// Keyboard state of the current scripted action.
void setModifiers(bool alt, bool ctrl, bool shift);

// ---- focus, activation, geometry ---------------------------------------------
uint32_t focusWindow();
uint32_t activeWindow();
HWND setFocus(const WindowPtr& w); // answers the previous focus window
void activate(const WindowPtr& w);
void enable(const WindowPtr& w, bool on);
void show(const WindowPtr& w, int cmd);
RECT clientRectScreen(const Window& w); // client area in screen coordinates
RECT clientRect(const Window& w);       // 0, 0, width, height
void invalidate(const WindowPtr& w, const RECT* r, bool erase);
bool isTopLevel(const Window& w);
WindowPtr topLevelOf(const WindowPtr& w);
bool isVisible(const Window& w); // itself and every ancestor
bool isEnabled(const Window& w);
std::vector<WindowPtr> topLevelWindows();

// ---- metrics ------------------------------------------------------------------
constexpr int kScreenW = 1024, kScreenH = 768, kCaption = 18, kBorder = 3;
int cellWidth(int points);
int cellHeight(int points);
// Non-client border and caption of a window with that style.
RECT frameInsets(DWORD style, bool child);

// ---- controls -----------------------------------------------------------------
LRESULT controlProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp);
ControlState& state(const WindowPtr& w);
void loadTemplateImage(const WindowPtr& w, uint32_t instance, const NameOrOrdinal& title);
bool isButtonKind(const Window& w, DWORD kind);
DWORD buttonKind(const Window& w);
bool isPushButton(const Window& w);
// User actions, with the notifications that users cause.
void userClick(const WindowPtr& w);
void clickButton(const WindowPtr& w, bool byUser);
void userTypeChar(const WindowPtr& w, wchar_t c);
void userClearText(const WindowPtr& w);
void userSelectLines(const WindowPtr& w, const std::vector<int>& lines, bool dropDown, bool doubleClick);
void userScroll(const WindowPtr& w, int code);
// Control state texts for records.
std::wstring controlText(const WindowPtr& w);

// ---- dialogs --------------------------------------------------------------------
bool isDialog(const Window& w);
LRESULT defDlgProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool wide);
bool dialogKeyboard(const WindowPtr& dlg, const MSG& msg); // true when the dialog manager took the key
// The WS_GROUP group `self` stands in among `items`: from the nearest item
// at or before it that has WS_GROUP to the item before the next one that has.
using WindowList = std::vector<WindowPtr>;
std::pair<WindowList::const_iterator, WindowList::const_iterator> groupAround(const WindowList& items,
                                                                            WindowList::const_iterator self);
WindowPtr dialogOf(const WindowPtr& w);                    // the dialog a window belongs to, or null
void endDialog(const WindowPtr& dlg, INT_PTR result);
std::vector<WindowPtr> dialogItems(const WindowPtr& dlg); // children in z-order
WindowPtr nextTabItem(const WindowPtr& dlg, const WindowPtr& from, bool previous);
WindowPtr nextGroupItem(const WindowPtr& dlg, const WindowPtr& from, bool previous);
void pressKey(const WindowPtr& dlg, UINT vk, bool alt, bool ctrl, bool shift);

// ---- drawing ---------------------------------------------------------------------
void recordDraw(uint32_t window, DrawOp op);
// A bitmap's size in pixels; false for a handle that is no bitmap.
bool bitmapSize(HBITMAP bitmap, SIZE* size);
HDC newPaintDC(uint32_t window, bool paint);

// ---- presenter ------------------------------------------------------------------
// Tells the attached observers of a change; costs a test when none is attached.
void tell(presenter::Change what, const Window& w);
// True while an observer is being told (its input is refused then).
bool telling();

// ---- UI driver ------------------------------------------------------------------
// Called at the end of WM_INITDIALOG and when a dialog ends.
void driverDialogOpened(const WindowPtr& dlg);
void driverDialogClosed(const WindowPtr& dlg);
// One step of a modal loop with nothing queued: the next scripted action, a
// default answer or the forced end. Never leaves the dialog waiting.
void driverNextAction(const WindowPtr& dlg);
// Resets per-test state of the window manager (classes of modules, UI thread).
void resetWindowManager();

} // namespace winsi::wm

namespace winsi::ui {
// Turns the last record's answer into a refusal (a chooser that cannot take
// the scripted path): recorded, and a failure in strict mode.
void refuseLastAnswer(const std::string& why);
} // namespace winsi::ui
