#pragma once
// The label: with a line limit it shows its text word-wrapped to its width,
// cut to the limit with points, the whole text as tooltip, refitted at every
// resize; without one the text stands unchanged.
#include "Control/ControlBase.h"
#include "Control/ControlClipLines.h"

#include <wx/stattext.h>

namespace Control {

// The width of a text in the label's font.
class ClipLinesStringWidthCallBack : public Strings::StringWidthCallBack {
public:
    explicit ClipLinesStringWidthCallBack(wxWindow& window);
    ~ClipLinesStringWidthCallBack() override;
    int getWidth(const std::wstring& text) override;

private:
    struct Impl;
    Impl* impl;
};

class OwnWxStaticText : public wxStaticText {
public:
    virtual void OnSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnClickUp(wxMouseEvent& event);

    int32_t clipMode = 0;
    std::wstring fullText;
    uint32_t lineLimit = 0;
    bool inRefit = false;
    Callback clickUpCallback = nullptr;
    uintptr_t clickUpContext = 0;

private:
    void eventSize(wxSizeEvent& event);
    void eventClick(wxMouseEvent& event);
    void eventClickUp(wxMouseEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class StaticText : public Base, public OwnWxStaticText {
public:
    StaticText(wxWindow* parent, wxWindowID id, const std::wstring& text, int16_t controlStyle, uint32_t lineLimit);

    std::wstring getText() override { return fullText; }
    void setText(const std::wstring& text) override;
    void setFocus() override { SetFocus(); }
    void enable(bool on) override { Enable(on); }
    void loadValue() override {}
    int getControlType() override { return 9; }

    void OnSize(wxSizeEvent& event) override;
    void OnClick(wxMouseEvent& event) override;

private:
    void refit();
};

} // namespace Control
