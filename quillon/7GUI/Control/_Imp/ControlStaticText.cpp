/*
 * Shows a text in a static control and, given a line limit, cuts it to the control's width.
 * setText keeps the complete text, and refit measures it in the window's own font and displays the
 * fitted part. Later size events refit from the kept text, so a widened control regains what was
 * cut.
 */
#include "Control/ControlStaticText.h"
#include "Control/ControlOther.h"

#include "ExceptionHandler/ExcHandler.h"

#include <wx/dcclient.h>

namespace Control {

struct ClipLinesStringWidthCallBack::Impl {
    explicit Impl(wxWindow& w) : dc(&w) { dc.SetFont(w.GetFont()); }
    wxClientDC dc;
};

ClipLinesStringWidthCallBack::ClipLinesStringWidthCallBack(wxWindow& window) : impl(new Impl(window)) {}
ClipLinesStringWidthCallBack::~ClipLinesStringWidthCallBack() { delete impl; }
int ClipLinesStringWidthCallBack::getWidth(const std::wstring& text) { return impl->dc.GetTextExtent(text).x; }

wxBEGIN_EVENT_TABLE(OwnWxStaticText, wxStaticText)
    EVT_SIZE(OwnWxStaticText::eventSize)
    EVT_LEFT_DOWN(OwnWxStaticText::eventClick)
    EVT_LEFT_DCLICK(OwnWxStaticText::eventClick)
    EVT_LEFT_UP(OwnWxStaticText::eventClickUp)
wxEND_EVENT_TABLE()

void OwnWxStaticText::OnClickUp(wxMouseEvent&) {
    if (clickUpCallback)
        clickUpCallback(clickUpContext);
}

void OwnWxStaticText::eventSize(wxSizeEvent& event) { QLN_GUI_GUARD("Control::OwnWxStaticText::eventSize", OnSize(event)); }
void OwnWxStaticText::eventClick(wxMouseEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxStaticText::eventClick", OnClick(event));
}
void OwnWxStaticText::eventClickUp(wxMouseEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxStaticText::eventClickUp", OnClickUp(event));
}

StaticText::StaticText(wxWindow* parent_, wxWindowID id, const std::wstring& text, int16_t controlStyle_,
                       uint32_t lineLimit_)
    : Base(parent_, controlStyle_) {
    // A limit of 1 without bit 0x0040 leaves the toolkit's autoresize on, so there a new label can
    // change the control's size.
    const long style = (lineLimit_ > 1 || (controlStyle & 0x0040)) ? wxST_NO_AUTORESIZE : 0;
    Create(parent_, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, L"message");
    lineLimit = lineLimit_;
    // Must precede setText, which chooses between fitting and plain display by clipMode: limit 0
    // gives mode 0, any other limit gives 5.
    clipMode = lineLimit ? 5 : 0;
    setText(text);
    Enable(!(controlStyle & 0x0001));
}

void StaticText::setText(const std::wstring& text) {
    if (clipMode == 5) {
        fullText = normaliseText(text);
        refit();
    } else {
        fullText = text;
        SetLabelText(text);
    }
}

void StaticText::refit() {
    ClipLinesStringWidthCallBack measure(*this);
    const CFitResult fit = fitText(fullText, GetSize().x, lineLimit, measure);
    SetToolTip(fit.tooltip);
    const bool was = inRefit;
    // Setting the label can resize the control and re-enter through OnSize, which returns at once
    // while this flag is set. Restoring the old value keeps a nested call from clearing it early.
    inRefit = true;
    SetLabelText(fit.shown);
    inRefit = was;
}

void StaticText::OnSize(wxSizeEvent& event) {
    if (inRefit)
        return;
    if (clipMode == 0) {
        event.Skip();
        return;
    }
    refit();
}

void StaticText::OnClick(wxMouseEvent& event) {
    runChangeCallback();
    if (auto* owner = dynamic_cast<MultiStateTemplate<int>*>(GetParent()))
        owner->SetFocus();
    event.Skip();
}

} // namespace Control
