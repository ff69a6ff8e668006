// The window manager: window model, focus and activation.
#include "winsi_internal.h"

namespace {
struct UiThreadState {
    HWND active = nullptr;
    HWND focus = nullptr;
};
UiThreadState& uiThread() {
    static auto* s = new UiThreadState;
    return *s;
}
} // namespace

extern "C" {

HWND GetActiveWindow(void) { return uiThread().active; }

HWND GetFocus(void) { return uiThread().focus; }

} // extern "C"
