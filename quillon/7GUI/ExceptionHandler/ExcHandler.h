#pragma once
// The guard of every GUI event handler: what a handler throws is logged
// twice (where it was caught, what it says) and shown in a message box; the
// event then counts as handled.
#include <exception>

namespace ExcHandler {

// Reports the exception (by default the one being handled: call it from a
// catch block). Nothing leaves it, whatever was thrown and whatever fails
// while it is logged or shown.
void handleException(const char* file, int line, const char* handler, const char* date, const char* time,
                     bool show, std::exception_ptr exception = std::current_exception()) noexcept;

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
