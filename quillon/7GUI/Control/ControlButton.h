/*
 * Joins the toolkit-neutral control interface to wxWidgets for a push button and a bitmap. Each
 * control comes in two layers: a wx class with an event table and virtual hooks, and a class that
 * derives from it and from Base and overrides the click hook.
 */
#pragma once
// The push button and the bitmap control.
#include "Control/ControlBase.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/statbmp.h>

namespace Control {

class OwnWxButton : public wxButton {
public:
    OwnWxButton() = default;
    ~OwnWxButton() override;

    // Skip() lets wxWidgets go on looking for a handler; an override that leaves it out ends the
    // processing of the event there.
    virtual void OnClickFn(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }

    Window::Base* getDialog() const { return dialog; }

protected:
    // Clicks of a hidden or disabled button, or of one under a disabled
    // ancestor up to its dialog or frame, are dropped.
    bool passesClickGate() const;

    // Null at first, so callers of getDialog() must be ready for null.
    Window::Base* dialog = nullptr;

private:
    // Private, so derived classes change the behaviour through the virtual hooks above.
    void eventClickFn(wxCommandEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class Button : public Base, public OwnWxButton {
public:
    Button(wxWindow* parent, wxWindowID id, const std::wstring& label, int16_t controlStyle);

    std::wstring getText() override;
    void setText(const std::wstring& text) override;
    void setFocus() override;
    void enable(bool on) override;
    void loadValue() override {}
    virtual bool isBitmapButton() { return false; }

    void OnClickFn(wxCommandEvent& event) override;
};

class OwnWxBitmap : public wxStaticBitmap {
public:
    OwnWxBitmap() = default;

    virtual void OnClickFn(wxMouseEvent& event) { event.Skip(); }
    virtual void OnClickUpFn(wxMouseEvent& event);

    // Separate from the change callback in Base; the context must be set along with it.
    Callback clickUpCallback = nullptr;
    uintptr_t clickUpContext = 0;

private:
    void eventClickFn(wxMouseEvent& event);
    void eventClickUpFn(wxMouseEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class Bitmap : public Base, public OwnWxBitmap {
public:
    Bitmap(wxWindow* parent, wxWindowID id, const wxBitmap& image);

    std::wstring getText() override { return std::wstring(); }
    // Text is discarded, so getText() stays empty whatever was set.
    void setText(const std::wstring&) override {}
    // Lower case is the Base interface, upper case the wxWindow method; calling the lower-case
    // name here would recurse.
    void setFocus() override { SetFocus(); }
    void enable(bool on) override { Enable(on); }
    void loadValue() override {}

    void OnClickFn(wxMouseEvent& event) override;
};

} // namespace Control
