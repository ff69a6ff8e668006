/*
 * Subclasses of native wx controls that turn event-table entries into virtual methods. An event
 * reaches a private thunk named in the class's event table, and the thunk calls the matching On
 * method, so a derived class changes behaviour by overriding that method. The focus thunks of the
 * check box, bitmap button, list box, radio button and tree also call notifyFocus before the
 * handler. The bitmap button keeps press and hover state of its own, and MultiStateTemplate adds a
 * stored value to its panel.
 */
#pragma once
// The further control wrappers of the layer: check box, bitmap button,
// list box, choice, radio button, multi-state control and tree. Each routes
// its events through guarded thunks to virtual handlers that skip.
#include "Control/ControlBase.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/treectrl.h>

namespace Control {

// Tells the nearest dialog about focus changes of a wrapper.
void notifyFocus(wxWindow* control, bool gained);

class OwnWxCheckBox : public wxCheckBox {
public:
    // An override that does not call Skip() ends the event here: handlers further along and the
    // native control's own processing do not get it.
    virtual void OnClick(wxCommandEvent& event) { event.Skip(); }
    // Overrides of the focus handlers need to skip as well, since the native control does work of
    // its own on focus events.
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }

private:
    void eventClick(wxCommandEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// Where a point falls on a bitmap button with a drop-down part.
struct CDropDownZone {
    int mode = 0; // 0 none, 1 at the right end, 2 the whole button
    // Read in mode 1 only: half of w1 (integer division), w2, w3 and one more pixel are counted
    // back from the right edge.
    int w1 = 0, w2 = 0, w3 = 0;
    // Tests x alone. Mode 1 has a left border but no right one, so an x beyond the client width
    // also counts as inside.
    bool contains(int x, int clientWidth) const;
};

// A press starts in OnMouseDown and ends in OnMouseUp, or in OnIdle when the release went to
// another window. The handlers change the state fields first and then ask for a repaint, so a
// paint handler can rely on the fields alone.
class OwnWxBitmapButton : public wxBitmapButton {
public:
    OwnWxBitmapButton() = default;
    ~OwnWxBitmapButton() override;

    // Neither this method nor OnMouseUp skips its event, so a mouse click is reported through
    // OnClick and not left to the native button.
    virtual void OnMouseDown(wxMouseEvent& event);
    virtual void OnMouseUp(wxMouseEvent& event);
    // Compares the real mouse state with the fields; this is how hover starts and ends and how a
    // release outside the button is noticed.
    virtual void OnIdle(wxIdleEvent& event);
    virtual void OnMenu(wxCommandEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    // Handles Tab itself and passes any other key to OnChar, which is the method to override for
    // ordinary keys.
    virtual void OnCharFn(wxKeyEvent& event);
    virtual void OnChar(wxKeyEvent& event) { event.Skip(); }
    virtual void OnPaintFn(wxPaintEvent& event) { event.Skip(); }
    virtual void OnSetFocusFn(wxFocusEvent& event);
    virtual void OnKillFocusFn(wxFocusEvent& event);
    // The click of a release outside the drop-down part.
    virtual void OnClick(wxMouseEvent& event) { event.Skip(); }

    // The bitmap button the mouse went down on, or null.
    static OwnWxBitmapButton* pressedButton();

    // True from the press until its release; OnMouseUp gives a click only while this is set.
    bool pressed = false;
    // Whether the button should look pushed in. It differs from pressed while the mouse is held
    // down but has been dragged off the button.
    bool pressedLook = false;
    // Updated in OnIdle, and only while this button is not the pressed one.
    bool hover = false;
    CDropDownZone zone;
    // Runs inside OnMouseDown, with the button still marked as pressed, when the press falls in
    // the zone.
    Callback dropDownCallback = nullptr;
    uintptr_t dropDownContext = 0;
    // Repaints so far (the look follows pressed and hover).
    int repaints = 0;

protected:
    void repaint();
    // The mouse state; tests replace it.
    virtual bool leftButtonDown() const;
    // In client coordinates of this button, as OnIdle compares it with the client area.
    virtual wxPoint mousePosition() const;

private:
    void eventMouseDown(wxMouseEvent& event);
    void eventMouseUp(wxMouseEvent& event);
    void eventIdle(wxIdleEvent& event);
    void eventMenu(wxCommandEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventCharFn(wxKeyEvent& event);
    void eventPaintFn(wxPaintEvent& event);
    void eventSetFocusFn(wxFocusEvent& event);
    void eventKillFocusFn(wxFocusEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class OwnWxListBox : public wxListBox {
public:
    virtual void OnListBox(wxCommandEvent& event) { event.Skip(); }
    virtual void OnListBoxDClick(wxCommandEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }

private:
    void eventListBox(wxCommandEvent& event);
    void eventListBoxDClick(wxCommandEvent& event);
    void eventKeyDown(wxKeyEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// Has no handler for gaining focus, and losing it is not reported to the dialog.
class OwnWxChoice : public wxChoice {
public:
    virtual void OnChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }

private:
    void eventChoice(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class OwnWxRadioButton : public wxRadioButton {
public:
    virtual void OnClick(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void OnChar(wxKeyEvent& event) { event.Skip(); }

private:
    void eventClick(wxCommandEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    void eventKeyDown(wxKeyEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventChar(wxKeyEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// A panel that shows one of several states (its children are bitmaps and
// labels that hand it the focus when clicked).
class OwnWxMultiState : public wxPanel {
public:
    // The focus handlers here are reached without notifyFocus: that function reports wxControl
    // objects only, and a wxPanel is not one.
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnMenu(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSize(wxSizeEvent& event) { event.Skip(); }

private:
    void eventKeyDown(wxKeyEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    void eventMenu(wxCommandEvent& event);
    void eventSize(wxSizeEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// Bitmap::OnClickFn looks for a parent of type MultiStateTemplate<int>, so a click on a child
// bitmap moves the focus only to a panel of that instantiation.
template <class T>
class MultiStateTemplate : public OwnWxMultiState {
public:
    MultiStateTemplate(wxWindow* parent, wxWindowID id, const T& initial = T()) : value(initial) {
        // wxWANTS_CHARS lets the panel receive keys such as Tab, Enter and the arrows, which
        // dialog navigation would otherwise take.
        Create(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxWANTS_CHARS, L"multistate");
    }
    const T& getValue() const { return value; }
    // Stores the value only; there is no repaint and no callback, so the caller has to update what
    // the panel shows.
    void setValue(const T& v) { value = v; }

private:
    T value;
};

class OwnWxTree : public wxTreeCtrl {
public:
    virtual void OnKeyDownFn(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUpFn(wxKeyEvent& event) { event.Skip(); }
    virtual void OnPaintFn(wxPaintEvent& event) { event.Skip(); }
    // Receives every kind of mouse event, and Window::EVT_END_MOVE_SIZE too, so an override must
    // look at the event type.
    virtual void OnMouseFn(wxMouseEvent& event) { event.Skip(); }
    virtual void OnSizeFn(wxSizeEvent& event) { event.Skip(); }
    virtual void OnCharFn(wxKeyEvent& event) { event.Skip(); }
    // Called for line up and down, page up and down and thumb tracking; the table has no entry for
    // top, bottom or thumb release.
    virtual void OnScrollFn(wxScrollWinEvent& event) { event.Skip(); }
    virtual void OnSetFocusFn(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocusFn(wxFocusEvent& event) { event.Skip(); }
    virtual void OnMenuFn(wxCommandEvent& event) { event.Skip(); }

private:
    void eventKeyDownFn(wxKeyEvent& event);
    void eventKeyUpFn(wxKeyEvent& event);
    void eventPaintFn(wxPaintEvent& event);
    void eventMouseFn(wxMouseEvent& event);
    void eventSizeFn(wxSizeEvent& event);
    void eventCharFn(wxKeyEvent& event);
    void eventScrollFn(wxScrollWinEvent& event);
    void eventSetFocusFn(wxFocusEvent& event);
    void eventKillFocusFn(wxFocusEvent& event);
    void eventMenuFn(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Control
