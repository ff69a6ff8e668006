#pragma once
// The behaviour half of every control: one interface for text, focus,
// enabling, a value hook and a change callback, whatever the control's kind.
#include <cstdint>
#include <string>

class wxWindow;

namespace Window {
class Base;
}

namespace Control {

// A callback with its context word ("machine word").
typedef int (*Callback)(uintptr_t context);

class Base {
public:
    Base(wxWindow* parent, int16_t controlStyle);
    virtual ~Base();

    virtual std::wstring getText() = 0;
    virtual void setText(const std::wstring& text) = 0;
    virtual void setFocus() = 0;
    virtual void enable(bool on) = 0;
    virtual void loadValue() = 0;
    virtual int getIntValue();
    virtual void setIntValue(int value);
    virtual int getControlType();
    // For radio groups only; every other control fails an assertion.
    virtual int getGroupID();
    virtual void setRadioGroupGroupValue(int value);
    virtual void setRadioGroupGroupBoolValue(bool value);
    virtual void runRadioGroupGroupBoolChangeCallback();

    void addChangeCallback(Callback pcb, uintptr_t context);
    // The callback's answer, 0 without one.
    int runChangeCallback();

    wxWindow* getParent() const { return parent; }
    int16_t getControlStyle() const { return controlStyle; }

protected:
    wxWindow* parent;
    int16_t controlStyle;
    Callback changeCallback = nullptr;
    uintptr_t changeContext = 0;
};

// The nearest dialog of the layer among the window and its ancestors.
Window::Base* findDialog(wxWindow* from);

// Kinds under which controls register with their dialog's tab order.
enum : int32_t { kindButton = 2, kindEditText = 4, kindMultiState = 8 };

} // namespace Control
