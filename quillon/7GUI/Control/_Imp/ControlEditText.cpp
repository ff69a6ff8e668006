/*
 * Text fields that check their content after each key release and when the focus leaves. Text
 * flows from the control through check(): if accepted it is remembered in lastValidText and goes
 * through commit() to the binding and the change callback; if refused, the remembered text and
 * selection are put back. loadValue() runs the other way, from the binding into the field. The
 * saved selection is shared by the mouse, focus and check code.
 */
#include "Control/ControlEditText.h"

#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowBase.h"

#include "Error/ErrorAssert.h"

#include <boost/regex.hpp>

#include <algorithm>

namespace Control {

struct CPattern::Impl {
    boost::wregex expression;
};

CPattern::CPattern(const std::wstring& pattern_) : pattern(pattern_) {
    // impl stays null for an empty pattern, which accepts() takes as no restriction.
    if (pattern.empty())
        return;
    bool compiled = true;
    try {
        impl = std::make_unique<Impl>(Impl{boost::wregex(pattern, boost::regex::perl)});
    } catch (const boost::regex_error&) {
        compiled = false;
    }
    QLN_ASSERT_P(compiled, "Control::CPattern::CPattern", Strings::chain("pattern", pattern));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CPattern::~CPattern() = default;

bool CPattern::accepts(const std::wstring& value) const {
    // regex_match has to cover the whole value: the default unsigned pattern refuses "12a" but
    // takes "" and "+", so a half-typed number can stand.
    return !impl || boost::regex_match(value, impl->expression);
}

// For a multi-line field "a\r\nb" gives 4 characters, plus 1 for the pair, plus 1, so 6; a
// single-line field gives 4.
int32_t selectAllEnd(const std::wstring& value, bool multiLine) {
    int32_t end = static_cast<int32_t>(value.size());
    if (multiLine) {
        for (size_t at = value.find(L"\r\n"); at != std::wstring::npos; at = value.find(L"\r\n", at + 2))
            ++end;
        ++end;
    }
    return end;
}

// The bits are independent and add up: 0x0009 gives a read-only multi-line field.
long textStyleOf(int16_t s) {
    long style = 0;
    if (s & 0x0001)
        style |= wxTE_READONLY;
    if (s & 0x0004)
        style |= wxTE_PASSWORD;
    if (s & 0x0008)
        style |= wxTE_MULTILINE;
    if (s & 0x0080)
        style |= wxHSCROLL;
    if (uint16_t(s) & 0x8000)
        style |= wxTE_CENTRE;
    return style;
}

wxBEGIN_EVENT_TABLE(OwnWxTextCtrl, wxTextCtrl)
    EVT_LEFT_UP(OwnWxTextCtrl::eventMouseLeftUp)
    EVT_KEY_DOWN(OwnWxTextCtrl::eventKeyDown)
    EVT_KEY_UP(OwnWxTextCtrl::eventKeyUp)
    EVT_SET_FOCUS(OwnWxTextCtrl::eventSetFocus)
    EVT_KILL_FOCUS(OwnWxTextCtrl::eventKillFocus)
wxEND_EVENT_TABLE()

OwnWxTextCtrl::~OwnWxTextCtrl() {
    if (dialog)
        dialog->unregisterControl(this);
}

void OwnWxTextCtrl::eventMouseLeftUp(wxMouseEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxTextCtrl::eventMouseLeftUp", OnMouseLeftUp(event));
}
void OwnWxTextCtrl::eventKeyDown(wxKeyEvent& event) { QLN_GUI_GUARD("Control::OwnWxTextCtrl::eventKeyDown", OnKeyDown(event)); }
void OwnWxTextCtrl::eventKeyUp(wxKeyEvent& event) { QLN_GUI_GUARD("Control::OwnWxTextCtrl::eventKeyUp", OnKeyUp(event)); }
void OwnWxTextCtrl::eventSetFocus(wxFocusEvent& event) {
    QLN_GUI_GUARD("Control::OwnWxTextCtrl::eventSetFocus", {
        if (dialog)
            dialog->controlGotFocus(this);
        OnSetFocus(event);
    });
}
void OwnWxTextCtrl::eventKillFocus(wxFocusEvent& event) {
    // The dialog hears of the loss before OnKillFocus checks the text, so at that moment the field
    // may still hold text that will be refused.
    QLN_GUI_GUARD("Control::OwnWxTextCtrl::eventKillFocus", {
        if (dialog)
            dialog->controlLostFocus(this);
        OnKillFocus(event);
    });
}

EditTextBase::EditTextBase(wxWindow* parent_, wxWindowID id, int16_t controlStyle_, int width, int height,
                           const wxValidator& validator)
    : Base(parent_, controlStyle_), fieldStyle(controlStyle_) {
    Create(parent_, id, wxEmptyString, wxDefaultPosition, wxSize(width, height), textStyleOf(controlStyle_),
           validator, L"text");
    dialog = findDialog(parent_);
    if (dialog)
        dialog->registerControl(this, kindEditText);
}

// ChangeValue sends no text event, so restoring or loading a value does not look like typing.
void EditTextBase::setValue(const std::wstring& text) { ChangeValue(text); }
std::wstring EditTextBase::getValue() const { return GetValue().ToStdWstring(); }

EditTextCommon::EditTextCommon(wxWindow* parent_, wxWindowID id, int16_t controlStyle_, TextBinding* binding_,
                               const std::wstring& pattern_, int width, int height, const wxValidator& validator)
    : EditTextBase(parent_, id, controlStyle_, width, height, validator), binding(binding_), pattern(pattern_) {
    // Inside a constructor this virtual call reaches EditTextCommon's version, even if a derived
    // class overrides it.
    loadValue();
}

int EditTextCommon::commit() {
    const std::wstring value = getValue();
    // The binding is written only when the text differs; the change callback runs either way.
    if (binding && binding->getValue() != value)
        binding->setValue(value);
    return runChangeCallback();
}

void EditTextCommon::saveSelection() {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    selStart = static_cast<int32_t>(from);
    selEnd = static_cast<int32_t>(to);
}

// The text is taken as valid without a pattern check and becomes what check() restores. The
// selection is read after setValue, which can move it.
void EditTextCommon::setAndRemember(const std::wstring& text) {
    setValue(text);
    lastValidText = text;
    saveSelection();
    commit();
}

void EditTextCommon::loadValue() {
    if (binding)
        setAndRemember(binding->getValue());
}

bool EditTextCommon::check() {
    const std::wstring value = getValue();
    // Keys that change nothing, such as arrows or Shift, stop here and cause no commit.
    if (value == lastValidText)
        return true;
    if (pattern.empty()) {
        // No selection is saved, since without a pattern nothing is ever put back.
        lastValidText = value;
        commit();
        return true;
    }
    if (pattern.accepts(value)) {
        // Remembered before commit(), so a check started from the change callback finds nothing
        // new to do.
        lastValidText = value;
        saveSelection();
        commit();
        return true;
    }
    // With an integer pattern, typing "x" after "12" brings back "12" and the selection saved with
    // it.
    setValue(lastValidText);
    const long last = GetLastPosition();
    // Clamped because selectAllEnd can give an end beyond the last position.
    SetSelection(std::clamp<long>(selStart, 0, last), std::clamp<long>(selEnd, 0, last));
    return false;
}

void EditTextCommon::validateNow() {
    if (IsEditable())
        check();
}

void EditTextCommon::OnMouseLeftUp(wxMouseEvent& event) {
    saveSelection();
    event.Skip();
}

void EditTextCommon::OnKeyUp(wxKeyEvent& event) {
    if (!IsEditable()) {
        event.Skip();
        return;
    }
    // Checked first, so the Enter callback finds either the accepted text or the restored one. It
    // runs in both cases.
    check();
    if (event.GetKeyCode() == WXK_RETURN && enterCallback)
        enterCallback(enterContext);
    event.Skip();
}

void EditTextCommon::OnSetFocus(wxFocusEvent& event) {
    if (selectAllOnFocus) {
        const std::wstring value = getValue();
        selStart = 0;
        selEnd = selectAllEnd(value, fieldStyle & 0x0008);
        SetSelection(0, std::min<long>(selEnd, GetLastPosition()));
    }
    event.Skip();
}

void EditTextCommon::OnKillFocus(wxFocusEvent& event) {
    // Text pasted with the mouse or composed by an input method has had no
    // key release of its own.
    validateNow();
    event.Skip();
}

} // namespace Control
