#pragma once
// The host error a call raises, caught the way a plug-in catches it.
#include <PIExcept.h>

namespace testsupport {

// The code f raised through the host's DURING/HANDLER frame, 0 when none.
template <class F>
ASErrorCode raised(F f) {
    ASErrorCode code = 0;
    DURING
        f();
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    return code;
}

// The code of the host error f threw straight through C++ (the host's own
// code, no plug-in frame around it), 0 when it returned.
template <class F>
int32_t raisedCode(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.code;
    }
    return 0;
}

} // namespace testsupport
