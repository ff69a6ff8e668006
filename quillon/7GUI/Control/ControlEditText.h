#pragma once
// Text fields and their typed forms: the text the user leaves in a field
// must match the field's pattern as a whole, or the last valid text and
// selection come back. An accepted text reaches the binding and the change
// callback.
#include "Control/ControlBase.h"

#include <wx/textctrl.h>
#include <wx/validate.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Control {

// Dialog code's view of a field's value.
class TextBinding {
public:
    virtual ~TextBinding() = default;
    virtual void setValue(const std::wstring& value) = 0;
    virtual std::wstring getValue() = 0;
};

// The pattern a value type checks with when the caller gives none.
template <class T>
std::wstring defaultPattern() {
    if constexpr (std::is_same_v<T, std::wstring>)
        return std::wstring();
    else if constexpr (std::is_floating_point_v<T>)
        return L"[+-]{0,1}[0-9]{0,}[\\.,]{0,1}[0-9]{0,}";
    else if constexpr (std::is_unsigned_v<T>)
        return L"[+]{0,1}[0-9]{0,}";
    else
        return L"[+-]{0,1}[0-9]{0,}";
}

// A compiled pattern (Perl syntax); an invalid one fails an assertion.
class CPattern {
public:
    explicit CPattern(const std::wstring& pattern);
    ~CPattern();
    const std::wstring& text() const { return pattern; }
    bool empty() const { return pattern.empty(); }
    // The whole text matches (an empty pattern accepts everything).
    bool accepts(const std::wstring& value) const;

private:
    std::wstring pattern;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The end of a select-all on focus: the length, and for a multi-line field
// the CR LF pairs and one more.
int32_t selectAllEnd(const std::wstring& value, bool multiLine);
// The toolkit style of the layer's field style bits.
long textStyleOf(int16_t controlStyle);

class OwnWxTextCtrl : public wxTextCtrl {
public:
    OwnWxTextCtrl() = default;
    ~OwnWxTextCtrl() override;

    virtual void OnMouseLeftUp(wxMouseEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }

protected:
    Window::Base* dialog = nullptr;

private:
    void eventMouseLeftUp(wxMouseEvent& event);
    void eventKeyDown(wxKeyEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventSetFocus(wxFocusEvent& event);
    void eventKillFocus(wxFocusEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class EditTextBase : public Base, public OwnWxTextCtrl {
public:
    EditTextBase(wxWindow* parent, wxWindowID id, int16_t controlStyle, int width, int height,
                 const wxValidator& validator);

    void setValue(const std::wstring& text);
    std::wstring getValue() const;
    virtual int commit() = 0;
    virtual void setAndRemember(const std::wstring& text) = 0;
    // Checks the current text as a key release would (the focus leaves,
    // OK transfers data).
    virtual void validateNow() = 0;

    std::wstring getText() override { return std::wstring(); }
    void setText(const std::wstring&) override {}
    void setFocus() override { SetFocus(); }
    void enable(bool on) override { Enable(on); }
    int getControlType() override { return kindEditText; }

protected:
    int16_t fieldStyle;
};

class EditTextCommon : public EditTextBase {
public:
    EditTextCommon(wxWindow* parent, wxWindowID id, int16_t controlStyle, TextBinding* binding,
                   const std::wstring& pattern, int width, int height, const wxValidator& validator);

    int commit() override;
    void setAndRemember(const std::wstring& text) override;
    void validateNow() override;
    void loadValue() override;

    void OnMouseLeftUp(wxMouseEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;
    void OnSetFocus(wxFocusEvent& event) override;
    void OnKillFocus(wxFocusEvent& event) override;

    void setEnterCallback(Callback callback, uintptr_t context) {
        enterCallback = callback;
        enterContext = context;
    }
    const std::wstring& getPattern() const { return pattern.text(); }
    const std::wstring& getLastValidText() const { return lastValidText; }
    int32_t getSelStart() const { return selStart; }
    int32_t getSelEnd() const { return selEnd; }

    bool selectAllOnFocus = true;

protected:
    TextBinding* binding;
    CPattern pattern;
    std::wstring lastValidText;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    Callback enterCallback = nullptr;
    uintptr_t enterContext = 0;

private:
    void saveSelection();
    // True when the text is (now) valid.
    bool check();
};

// The typed field of a value type T; the value reaches dialog code as text.
template <class T>
class EditTextTemplate : public EditTextCommon {
public:
    EditTextTemplate(wxWindow* parent, wxWindowID id, int16_t controlStyle, TextBinding* binding,
                     const std::wstring& pattern, int width, int height,
                     const wxValidator& validator = wxDefaultValidator)
        : EditTextCommon(parent, id, controlStyle, binding, pattern.empty() ? defaultPattern<T>() : pattern, width,
                         height, validator) {}
};

} // namespace Control
