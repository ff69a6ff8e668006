#pragma once
// The guard of the host binding's callbacks (its own sources only): nothing
// may leave a callback of ours, so a host error or anything else thrown
// below ends the callback with `neutral`; what is not a host error goes to
// the application's handler of unhandled exceptions.
#include "PIExcept.h"
#include "ZNTApplication.h"

#include <exception>

namespace ZNTAcrobatDetail {

template <class R, class F>
R Guarded(R neutral, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        if (gZNTApplication)
            gZNTApplication->HandleUnhandledException(&e);
    } catch (const HostError&) {
    } catch (...) {
        if (gZNTApplication)
            gZNTApplication->HandleUnhandledException(nullptr);
    }
    return neutral;
}

} // namespace ZNTAcrobatDetail
