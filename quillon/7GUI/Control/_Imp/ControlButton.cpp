/*
 * Push buttons and clickable bitmaps that end in the change callback of Control::Base. A button
 * event passes the click gate, then OnClickFn, then the callback; a bitmap turns a mouse press
 * into a button event before it runs its own callback. A Button registers with its dialog on
 * construction, and the base destructor takes it out again.
 */
#include "Control/ControlButton.h"
#include "Control/ControlOther.h"

#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowBase.h"

#include <wx/frame.h>

namespace Control {

wxBEGIN_EVENT_TABLE(OwnWxButton, wxButton)
    EVT_BUTTON(wxID_ANY, OwnWxButton::eventClickFn)
    EVT_SET_FOCUS(OwnWxButton::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxButton::eventKillFocus)
wxEND_EVENT_TABLE()

OwnWxButton::~OwnWxButton() {
    if (dialog)
        dialog->unregisterControl(this);
}

// IsThisEnabled() reads a window's own flag, so the parents are walked by hand. The walk includes
// the first dialog or frame and stops there: a disabled window above it does not block the click.
bool OwnWxButton::passesClickGate() const {
    if (!IsShown() || !IsThisEnabled())
        return false;
    for (const wxWindow* w = GetParent(); w; w = w->GetParent()) {
        if (!w->IsThisEnabled())
            return false;
        if (dynamic_cast<const wxDialog*>(w) || dynamic_cast<const wxFrame*>(w))
            break;
    }
    return true;
}

void OwnWxButton::eventClickFn(wxCommandEvent& event) {
    // A click that fails the gate is not skipped, so it goes no further.
    QLN_GUI_GUARD("Control::OwnWxButton::eventClickFn", {
        if (passesClickGate())
            OnClickFn(event);
    });
}

void OwnWxButton::eventSetFocus(wxFocusEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxButton::eventSetFocus", {
        if (dialog)
            dialog->controlGotFocus(this);
        OnSetFocus(event);
    });
}

void OwnWxButton::eventKillFocus(wxFocusEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxButton::eventKillFocus", {
        if (dialog)
            dialog->controlLostFocus(this);
        OnKillFocus(event);
    });
}

Button::Button(wxWindow* parent_, wxWindowID id, const std::wstring& label, int16_t controlStyle_)
    : Base(parent_, controlStyle_) {
    // The window has to exist before it is registered or enabled.
    Create(parent_, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxButtonNameStr);
    dialog = findDialog(parent_);
    if (dialog)
        dialog->registerControl(this, kindButton);
    // Style bit 0x0001 starts the button disabled.
    Enable(!(controlStyle & 0x0001));
}

std::wstring Button::getText() { return GetLabel().ToStdWstring(); }
void Button::setText(const std::wstring& text) { SetLabel(text); }
void Button::setFocus() { SetFocus(); }
void Button::enable(bool on) { Enable(on); }

void Button::OnClickFn(wxCommandEvent& event) {
    // Button events with another id are passed on and do not run this callback.
    if (event.GetId() == GetId())
        runChangeCallback();
    else
        event.Skip();
}

// The second press of a quick pair arrives as a double click, so it is bound to the same handler
// and counts as a click too.
wxBEGIN_EVENT_TABLE(OwnWxBitmap, wxStaticBitmap)
    EVT_LEFT_DOWN(OwnWxBitmap::eventClickFn)
    EVT_LEFT_DCLICK(OwnWxBitmap::eventClickFn)
    EVT_LEFT_UP(OwnWxBitmap::eventClickUpFn)
wxEND_EVENT_TABLE()

void OwnWxBitmap::OnClickUpFn(wxMouseEvent&) {
    if (clickUpCallback)
        clickUpCallback(clickUpContext);
}

void OwnWxBitmap::eventClickFn(wxMouseEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxBitmap::eventClickFn", OnClickFn(event));
}
void OwnWxBitmap::eventClickUpFn(wxMouseEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxBitmap::eventClickUpFn", OnClickUpFn(event));
}

Bitmap::Bitmap(wxWindow* parent_, wxWindowID id, const wxBitmap& image) : Base(parent_, 0) {
    Create(parent_, id, image, wxDefaultPosition, wxDefaultSize, 0, L"message");
    Enable(true);
}

void Bitmap::OnClickFn(wxMouseEvent&) {
    // The button event is handled synchronously and can travel up to the parents. Focus and the
    // change callback follow only after its handlers have returned.
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    GetEventHandler()->ProcessEvent(click);
    if (auto* owner = dynamic_cast<MultiStateTemplate<int>*>(GetParent()))
        owner->SetFocus();
    runChangeCallback();
}

} // namespace Control
