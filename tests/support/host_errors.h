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

} // namespace testsupport
