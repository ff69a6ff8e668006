#pragma once
// What an on-screen presenter attaches to (never included by system code):
// an observer of every change of the window model, a view of one window's
// state, and the input of a person's actions, each of which runs as the UI
// driver's dialog action of the same name runs (the same messages in the
// same order), so a person and a script drive a dialog alike. Everything
// here is for the UI thread only; other threads get false or nothing.
#include <windows.h>
#include <winsi/standin.h>

#include <optional>
#include <string>
#include <vector>

namespace winsi::presenter {

enum class Change {
    Created,     // after WM_CREATE and its first WM_SIZE and WM_MOVE
    Destroyed,   // after WM_DESTROY, its children gone; the window is still readable
    Shown,       // WS_VISIBLE set
    Hidden,      // WS_VISIBLE cleared
    Enabled,     // WS_DISABLED set or cleared (the view says which)
    Moved,       // window rectangle moved or resized
    Text,        // window text (an edit's text, a combo box's shown line)
    Control,     // control state: check, pushed, lines, selection, edit selection, scroll position, style
    Focus,       // the focus moved: the window is the new focus one, or the one that lost it when none has it
    Activated,   // the active top-level window changed: the window is the new one, or the one left
    Invalidated, // its update region grew
    Painted,     // a paint or a GetDC drawing ended: its display list is what was drawn since BeginPaint
};
const char* changeName(Change what);

class Observer {
public:
    virtual ~Observer() = default;
    // Told after the change, inside the call that made it. It may read views;
    // it must not change the model and cannot hand input in (refused).
    virtual void changed(Change what, HWND window) = 0;
};
// Observers are told in the order they were attached; detaching one that is
// not attached does nothing.
void attach(Observer* observer);
void detach(Observer* observer);

// One window as the model holds it. Rectangles in screen coordinates of the
// model's own metrics.
struct WindowView {
    HWND window = nullptr;
    HWND parent = nullptr; // child windows
    HWND owner = nullptr;  // top-level windows
    std::string cls;       // class name
    // The built-in kind: "button", "edit", "static", "listbox", "combobox",
    // "scrollbar", "dialog" (the dialog class), "frame" (the host's main
    // window); empty for a registered class.
    std::string kind;
    DWORD style = 0, exStyle = 0;
    int id = 0;
    std::string text; // UTF-8; a password edit's reads as its password character repeated
    bool visible = false; // its own WS_VISIBLE
    bool enabled = true;  // its own WS_DISABLED cleared
    bool focused = false;
    bool active = false;
    RECT rect{};   // window rectangle
    RECT client{}; // client area
    // Controls.
    int check = 0;
    bool pushed = false;
    std::vector<std::string> lines;
    std::vector<int> selection; // selected lines
    int top = 0;                // first line shown
    DWORD selStart = 0, selEnd = 0;
    int pos = 0, rangeMin = 0, rangeMax = 0;
    // Dialogs: the template's name (id, or title in quotes), modal or not,
    // the cell of the dialog font its dialog units are measured in, and the
    // template's font (no points: the template names none).
    std::string dialogName;
    bool modal = false;
    int cellW = 0, cellH = 0;
    std::string fontFace;
    int fontPoints = 0, fontWeight = 0;
    bool fontItalic = false;
    std::vector<ui::DrawRecord> display;
};
std::optional<WindowView> view(HWND window);
std::vector<HWND> topLevelWindows(); // in creation order
std::vector<HWND> children(HWND window); // in z-order

// A person's actions on a top-level window (a dialog): items by id, lines
// from 0, points in the window's client coordinates. Each runs as the
// scripted action named beside it, is recorded with the dialog's record
// (password texts masked) and in the journal as "(person)", and ends by
// serving what it queued. False with *error when it cannot run, as the
// script's action would be refused.
bool click(HWND window, int item, std::string* error = nullptr);                            // click
bool setText(HWND window, int item, const std::wstring& text, std::string* error = nullptr); // set
bool type(HWND window, int item, const std::wstring& text, std::string* error = nullptr);    // type
enum class Choose { Select, DropDown, DoubleClick };                                         // select, dropdown, dblclick
bool chooseLines(HWND window, int item, const std::vector<int>& lines, Choose how = Choose::Select,
                 std::string* error = nullptr);
bool scroll(HWND window, int item, int code, std::string* error = nullptr); // scroll
// A key with modifiers ("enter", "shift+tab", "alt+f4", "a", "down"), as key.
bool key(HWND window, const std::string& key, std::string* error = nullptr);
bool clickAt(HWND window, int x, int y, bool doubleClick = false, std::string* error = nullptr); // clickat
bool close(HWND window, std::string* error = nullptr); // the close box: close

// Waiting for a person. With a waiter set, a modal interaction that no
// script step answers is a person's: a modal dialog's loop, whenever
// nothing is queued and no scripted action is left, calls wait() instead of
// taking a default answer, and again after each return until the dialog
// ends; a message box or host alert asks answer(), a chooser or host text
// question answerText(), a batch command's dialog answerCommand(). Script steps still come first, and strict mode
// does not fail what the person answers. Records say "person". Without a
// waiter (the default) nothing waits.
class Waiter {
public:
    virtual ~Waiter() = default;
    // One round of the presenter's event loop, in which the person may act
    // through the input above; it returns so the loop can see what changed.
    virtual void wait(HWND dialog) = 0;
    // The button pressed (IDOK ...); one the box lacks counts as its default.
    virtual int answer(const std::string& kind, HWND owner, const std::wstring& caption, const std::wstring& text,
                       unsigned type) = 0;
    // The chosen path (Windows or Linux form) or text, nullopt for cancel.
    virtual std::optional<std::string> answerText(const std::string& kind, HWND owner, const std::wstring& title,
                                                  bool password) = 0;
    // A batch command's dialog: IDOK with the values set (as a script's
    // "set <name> <value>" would give them), or IDCANCEL.
    virtual ui::CommandDialogAnswer answerCommand(const std::string& handler, HWND owner, const std::wstring& title,
                                                  const std::vector<ui::CommandParameter>& parameters) = 0;
};
void setWaiter(Waiter* waiter); // null: the default answers again

} // namespace winsi::presenter
