/*
 * Event tables and thunks for the further controls, with the press, hover and Tab handling of the
 * bitmap button. An event goes from the table to a thunk, which may notify the dialog, and on to
 * the virtual handler. The bitmap buttons share one process-wide pointer to the pressed button:
 * OnMouseDown sets it, OnIdle normally clears it, and the other buttons show no hover while it is
 * set.
 */
#include "Control/ControlOther.h"

#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowBase.h"
#include "Window/WindowEvents.h"

#include <wx/utils.h>

namespace Control {

// The control must not be null. The dialog is looked up at each call, from the parent upwards, so
// these wrappers hold no dialog pointer that could go stale.
void notifyFocus(wxWindow* control, bool gained) {
    auto* asControl = dynamic_cast<wxControl*>(control);
    Window::Base* dialog = findDialog(control->GetParent());
    // A window that is not a wxControl is ignored, as is one outside a dialog.
    if (!dialog || !asControl)
        return;
    if (gained)
        dialog->controlGotFocus(asControl);
    else
        dialog->controlLostFocus(asControl);
}

// Defines one thunk per use and builds the guard's label from the names, for example
// "Control::OwnWxCheckBox::eventClick". The handler call is virtual, so an override in a derived
// class is reached.
#define QLN_THUNK(Class, Thunk, Handler, EventType)                                                                \
    void Class::Thunk(EventType& event) { QLN_GUI_GUARD("Control::" #Class "::" #Thunk, Handler(event)); }
// The dialog is told first and the handler runs second, both inside the same guard. Swapping them
// would let a handler act before the dialog knows where the focus is.
#define QLN_FOCUS_THUNK(Class, Thunk, Handler, gained)                                                             \
    void Class::Thunk(wxFocusEvent& event) {                                                                       \
        QLN_GUI_GUARD("Control::" #Class "::" #Thunk, {                                                          \
            notifyFocus(this, gained);                                                                             \
            Handler(event);                                                                                        \
        });                                                                                                        \
    }

// ---- check box
wxBEGIN_EVENT_TABLE(OwnWxCheckBox, wxCheckBox)
    EVT_CHECKBOX(wxID_ANY, OwnWxCheckBox::eventClick)
    EVT_SET_FOCUS(OwnWxCheckBox::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxCheckBox::eventKillFocus)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxCheckBox, eventClick, OnClick, wxCommandEvent)
QLN_FOCUS_THUNK(OwnWxCheckBox, eventSetFocus, OnSetFocus, true)
QLN_FOCUS_THUNK(OwnWxCheckBox, eventKillFocus, OnKillFocus, false)

// ---- bitmap button
namespace {
// At most one button is pressed in the whole process. OnMouseUp leaves this set, and the next idle
// pass clears it.
OwnWxBitmapButton* g_PressedButton = nullptr;
}

bool CDropDownZone::contains(int x, int clientWidth) const {
    switch (mode) {
    case 2: return true;
    // With a client width of 100 and w1, w2, w3 of 6, 8 and 2, the border is 100 - 3 - 8 - 2 - 1 =
    // 86, so x from 86 on belongs to the drop-down part.
    case 1: return x >= clientWidth - w1 / 2 - w2 - w3 - 1;
    default: return false;
    }
}

wxBEGIN_EVENT_TABLE(OwnWxBitmapButton, wxBitmapButton)
    EVT_LEFT_DOWN(OwnWxBitmapButton::eventMouseDown)
    EVT_LEFT_UP(OwnWxBitmapButton::eventMouseUp)
    EVT_IDLE(OwnWxBitmapButton::eventIdle)
    EVT_MENU(wxID_ANY, OwnWxBitmapButton::eventMenu)
    EVT_KEY_UP(OwnWxBitmapButton::eventKeyUp)
    EVT_CHAR(OwnWxBitmapButton::eventCharFn)
    EVT_PAINT(OwnWxBitmapButton::eventPaintFn)
    EVT_SET_FOCUS(OwnWxBitmapButton::eventSetFocusFn)
    EVT_KILL_FOCUS(OwnWxBitmapButton::eventKillFocusFn)
wxEND_EVENT_TABLE()

OwnWxBitmapButton::~OwnWxBitmapButton() {
    // The process-wide pointer must not outlive the button.
    if (g_PressedButton == this)
        g_PressedButton = nullptr;
}

OwnWxBitmapButton* OwnWxBitmapButton::pressedButton() { return g_PressedButton; }

// Refresh() only marks the window for painting; the new look appears when the paint event is
// handled.
void OwnWxBitmapButton::repaint() {
    ++repaints;
    Refresh();
}

bool OwnWxBitmapButton::leftButtonDown() const { return wxGetMouseState().LeftIsDown(); }
wxPoint OwnWxBitmapButton::mousePosition() const { return ScreenToClient(wxGetMousePosition()); }

// Marks the button as pressed before looking at the zone, so a drop-down press also shows the
// pushed look while its callback runs.
void OwnWxBitmapButton::OnMouseDown(wxMouseEvent& event) {
    if (!IsEnabled())
        return;
    pressed = pressedLook = true;
    g_PressedButton = this;
    repaint();
    if (zone.contains(event.GetX(), GetClientSize().x)) {
        // The callback must leave this button alive, as its fields are written right after the
        // return.
        if (dropDownCallback)
            dropDownCallback(dropDownContext);
        // The press is over once the callback returns, so a later release finds pressed false and
        // gives no click.
        pressed = pressedLook = false;
        g_PressedButton = nullptr;
        repaint();
    }
}

void OwnWxBitmapButton::OnMouseUp(wxMouseEvent& event) {
    // A release that belongs to a press begun elsewhere, or to a drop-down press, is ignored here.
    if (!IsEnabled() || !pressed)
        return;
    // State and look are reset before OnClick, so the click handler already finds the button
    // released.
    pressed = pressedLook = false;
    repaint();
    // A press outside the zone that is dragged into it and released there gives no click.
    if (!zone.contains(event.GetX(), GetClientSize().x))
        OnClick(event);
}

// Nothing here captures the mouse, so a release outside the button may not reach OnMouseUp;
// polling the mouse state closes the press in that case. Idle events come often, so a repaint is
// asked for only when the look changes.
void OwnWxBitmapButton::OnIdle(wxIdleEvent& event) {
    const wxPoint at = mousePosition();
    const bool inside = wxRect(GetClientSize()).Contains(at);
    if (g_PressedButton == this) {
        // The press has ended, seen by OnMouseUp or not. No click is given here.
        if (!leftButtonDown()) {
            g_PressedButton = nullptr;
            pressed = false;
            // Already false if OnMouseUp ran or the mouse had left the button, and then no second
            // repaint is needed.
            if (pressedLook) {
                pressedLook = false;
                repaint();
            }
        } else if (pressedLook != inside) {
            // Dragging off the button lifts it and dragging back pushes it in again; pressed stays
            // true, so a release back on the button still clicks.
            pressedLook = inside;
            repaint();
        }
    } else {
        // Hover is held back while some button is pressed, so dragging from one button over others
        // does not light them up.
        const bool wantHover = !g_PressedButton && IsEnabled() && inside;
        if (wantHover != hover) {
            hover = wantHover;
            repaint();
        }
    }
    // Lets other idle processing go on.
    event.Skip();
}

// Turns Tab into a navigation event, since the key arrives here as an ordinary character.
void OwnWxBitmapButton::OnCharFn(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB) {
        OnChar(event);
        return;
    }
    wxNavigationKeyEvent nav;
    // Tab goes forward and Shift+Tab backward; with Ctrl the event asks for a change of window or
    // page.
    nav.SetDirection(!event.ShiftDown());
    nav.SetWindowChange(event.ControlDown());
    nav.SetFromTab(true);
    // Names this button as the place the navigation starts from.
    nav.SetEventObject(this);
    // The dialog handles the navigation if there is one, otherwise the direct parent does.
    wxWindow* target = findDialog(GetParent());
    if (!target)
        target = GetParent();
    if (target)
        target->GetEventHandler()->ProcessEvent(nav);
}

void OwnWxBitmapButton::OnSetFocusFn(wxFocusEvent& event) {
    // A focus change under a hidden parent needs no repaint.
    if (GetParent() && GetParent()->IsShown())
        repaint();
    event.Skip();
}
void OwnWxBitmapButton::OnKillFocusFn(wxFocusEvent& event) {
    if (GetParent() && GetParent()->IsShown())
        repaint();
    event.Skip();
}

// Through the focus thunks below, the dialog hears of a focus change before the button asks for
// its repaint.
QLN_THUNK(OwnWxBitmapButton, eventMouseDown, OnMouseDown, wxMouseEvent)
QLN_THUNK(OwnWxBitmapButton, eventMouseUp, OnMouseUp, wxMouseEvent)
QLN_THUNK(OwnWxBitmapButton, eventIdle, OnIdle, wxIdleEvent)
QLN_THUNK(OwnWxBitmapButton, eventMenu, OnMenu, wxCommandEvent)
QLN_THUNK(OwnWxBitmapButton, eventKeyUp, OnKeyUp, wxKeyEvent)
QLN_THUNK(OwnWxBitmapButton, eventCharFn, OnCharFn, wxKeyEvent)
QLN_THUNK(OwnWxBitmapButton, eventPaintFn, OnPaintFn, wxPaintEvent)
QLN_FOCUS_THUNK(OwnWxBitmapButton, eventSetFocusFn, OnSetFocusFn, true)
QLN_FOCUS_THUNK(OwnWxBitmapButton, eventKillFocusFn, OnKillFocusFn, false)

// ---- list box
wxBEGIN_EVENT_TABLE(OwnWxListBox, wxListBox)
    EVT_LISTBOX(wxID_ANY, OwnWxListBox::eventListBox)
    EVT_LISTBOX_DCLICK(wxID_ANY, OwnWxListBox::eventListBoxDClick)
    EVT_KEY_DOWN(OwnWxListBox::eventKeyDown)
    EVT_KEY_UP(OwnWxListBox::eventKeyUp)
    EVT_SET_FOCUS(OwnWxListBox::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxListBox::eventKillFocus)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxListBox, eventListBox, OnListBox, wxCommandEvent)
QLN_THUNK(OwnWxListBox, eventListBoxDClick, OnListBoxDClick, wxCommandEvent)
QLN_THUNK(OwnWxListBox, eventKeyDown, OnKeyDown, wxKeyEvent)
QLN_THUNK(OwnWxListBox, eventKeyUp, OnKeyUp, wxKeyEvent)
QLN_FOCUS_THUNK(OwnWxListBox, eventSetFocus, OnSetFocus, true)
QLN_FOCUS_THUNK(OwnWxListBox, eventKillFocus, OnKillFocus, false)

// ---- choice: the kill-focus handler is reached without a guard.
wxBEGIN_EVENT_TABLE(OwnWxChoice, wxChoice)
    EVT_CHOICE(wxID_ANY, OwnWxChoice::eventChoice)
    EVT_KILL_FOCUS(OwnWxChoice::OnKillFocus)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxChoice, eventChoice, OnChoice, wxCommandEvent)

// ---- radio button
wxBEGIN_EVENT_TABLE(OwnWxRadioButton, wxRadioButton)
    EVT_RADIOBUTTON(wxID_ANY, OwnWxRadioButton::eventClick)
    EVT_SET_FOCUS(OwnWxRadioButton::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxRadioButton::eventKillFocus)
    EVT_KEY_DOWN(OwnWxRadioButton::eventKeyDown)
    EVT_KEY_UP(OwnWxRadioButton::eventKeyUp)
    EVT_CHAR(OwnWxRadioButton::eventChar)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxRadioButton, eventClick, OnClick, wxCommandEvent)
QLN_FOCUS_THUNK(OwnWxRadioButton, eventSetFocus, OnSetFocus, true)
QLN_FOCUS_THUNK(OwnWxRadioButton, eventKillFocus, OnKillFocus, false)
QLN_THUNK(OwnWxRadioButton, eventKeyDown, OnKeyDown, wxKeyEvent)
QLN_THUNK(OwnWxRadioButton, eventKeyUp, OnKeyUp, wxKeyEvent)
QLN_THUNK(OwnWxRadioButton, eventChar, OnChar, wxKeyEvent)

// ---- multi-state control
wxBEGIN_EVENT_TABLE(OwnWxMultiState, wxPanel)
    EVT_KEY_DOWN(OwnWxMultiState::eventKeyDown)
    EVT_KEY_UP(OwnWxMultiState::eventKeyUp)
    EVT_SET_FOCUS(OwnWxMultiState::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxMultiState::eventKillFocus)
    EVT_MENU(wxID_ANY, OwnWxMultiState::eventMenu)
    EVT_SIZE(OwnWxMultiState::eventSize)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxMultiState, eventKeyDown, OnKeyDown, wxKeyEvent)
QLN_THUNK(OwnWxMultiState, eventKeyUp, OnKeyUp, wxKeyEvent)
QLN_THUNK(OwnWxMultiState, eventSetFocus, OnSetFocus, wxFocusEvent)
QLN_THUNK(OwnWxMultiState, eventKillFocus, OnKillFocus, wxFocusEvent)
QLN_THUNK(OwnWxMultiState, eventMenu, OnMenu, wxCommandEvent)
QLN_THUNK(OwnWxMultiState, eventSize, OnSize, wxSizeEvent)

// ---- tree
wxBEGIN_EVENT_TABLE(OwnWxTree, wxTreeCtrl)
    EVT_KEY_DOWN(OwnWxTree::eventKeyDownFn)
    EVT_KEY_UP(OwnWxTree::eventKeyUpFn)
    EVT_PAINT(OwnWxTree::eventPaintFn)
    EVT_MOUSE_EVENTS(OwnWxTree::eventMouseFn)
    wx__DECLARE_EVT0(Window::EVT_END_MOVE_SIZE, wxMouseEventHandler(OwnWxTree::eventMouseFn))
    EVT_SIZE(OwnWxTree::eventSizeFn)
    EVT_CHAR(OwnWxTree::eventCharFn)
    EVT_SCROLLWIN_LINEUP(OwnWxTree::eventScrollFn)
    EVT_SCROLLWIN_LINEDOWN(OwnWxTree::eventScrollFn)
    EVT_SCROLLWIN_PAGEUP(OwnWxTree::eventScrollFn)
    EVT_SCROLLWIN_PAGEDOWN(OwnWxTree::eventScrollFn)
    EVT_SCROLLWIN_THUMBTRACK(OwnWxTree::eventScrollFn)
    EVT_SET_FOCUS(OwnWxTree::eventSetFocusFn)
    EVT_KILL_FOCUS(OwnWxTree::eventKillFocusFn)
    EVT_MENU(wxID_ANY, OwnWxTree::eventMenuFn)
wxEND_EVENT_TABLE()
QLN_THUNK(OwnWxTree, eventKeyDownFn, OnKeyDownFn, wxKeyEvent)
QLN_THUNK(OwnWxTree, eventKeyUpFn, OnKeyUpFn, wxKeyEvent)
QLN_THUNK(OwnWxTree, eventPaintFn, OnPaintFn, wxPaintEvent)
QLN_THUNK(OwnWxTree, eventMouseFn, OnMouseFn, wxMouseEvent)
QLN_THUNK(OwnWxTree, eventSizeFn, OnSizeFn, wxSizeEvent)
QLN_THUNK(OwnWxTree, eventCharFn, OnCharFn, wxKeyEvent)
QLN_THUNK(OwnWxTree, eventScrollFn, OnScrollFn, wxScrollWinEvent)
QLN_FOCUS_THUNK(OwnWxTree, eventSetFocusFn, OnSetFocusFn, true)
QLN_FOCUS_THUNK(OwnWxTree, eventKillFocusFn, OnKillFocusFn, false)
QLN_THUNK(OwnWxTree, eventMenuFn, OnMenuFn, wxCommandEvent)

} // namespace Control
