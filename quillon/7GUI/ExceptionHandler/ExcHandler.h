#pragma once
// The guard of every GUI event handler: what a handler throws is logged
// twice (where it was caught, what it says) and shown in a message box; the
// event then counts as handled.

namespace ExcHandler {

// Call only inside a catch block. Nothing leaves it, whatever was thrown
// and whatever fails while it is logged or shown.
void handleException(const char* file, int line, const char* handler, const char* date, const char* time,
                     bool show) noexcept;

} // namespace ExcHandler

// The body of a guarded thunk:
//     QLN_GUI_GUARD("Window::OwnWxDialog::eventSize", OnSize(event));
#define QLN_GUI_GUARD(handlerName, ...)                                                                            \
    do {                                                                                                           \
        try {                                                                                                      \
            __VA_ARGS__;                                                                                           \
        } catch (...) {                                                                                            \
            ::ExcHandler::handleException(__FILE__, __LINE__, handlerName, __DATE__, __TIME__, true);             \
        }                                                                                                          \
    } while (0)
