/*
 * Default behaviour for control wrappers: neutral values for what a control may lack, assertions
 * for the radio group calls, and one change callback with its context. It also holds the search
 * for the dialog that owns a window.
 */
#include "Control/ControlBase.h"

#include "Window/WindowBase.h"

#include "Error/ErrorAssert.h"

namespace Control {

Base::Base(wxWindow* parent_, int16_t controlStyle_) : parent(parent_), controlStyle(controlStyle_) {}
Base::~Base() = default;

int Base::getIntValue() { return -1; }
void Base::setIntValue(int) {}
int Base::getControlType() { return 0; }

int Base::getGroupID() {
    QLN_ASSERT(!"This function must not be used for this control type", "Control::Base::getGroupID");
    return 0;
}
void Base::setRadioGroupGroupValue(int) {
    QLN_ASSERT(!"This function must not be used for this control type", "Control::Base::setRadioGroupGroupValue");
}
void Base::setRadioGroupGroupBoolValue(bool) {
    QLN_ASSERT(!"This function must not be used for this control type",
               "Control::Base::setRadioGroupGroupBoolValue");
}
void Base::runRadioGroupGroupBoolChangeCallback() {
    QLN_ASSERT(!"This function must not be used for this control type",
               "Control::Base::runRadioGroupGroupBoolChangeCallback");
}

// There is one slot: a second call replaces the first callback and its context.
void Base::addChangeCallback(Callback pcb, uintptr_t context) {
    QLN_ASSERT(pcb, "Control::Base::addChangeCallback");
    changeCallback = pcb;
    changeContext = context;
}

// Without a callback the result is 0.
int Base::runChangeCallback() { return changeCallback ? changeCallback(changeContext) : 0; }

// Starts with the window passed in, so a dialog finds itself; null gives null.
Window::Base* findDialog(wxWindow* from) {
    for (wxWindow* w = from; w; w = w->GetParent())
        if (Window::Base* dialog = dynamic_cast<Window::Base*>(w))
            return dialog;
    return nullptr;
}

} // namespace Control
