/*
 * Forwards PDF failures and log lines to the host.
 */
#include "errors.h"

#include "service.h"

namespace hostpdf {

void raise(ASErrorCode code, const std::string& detail) {
    // This call must not return, or the next would run too.
    if (detail.empty()) host::raise(code);
    host::raise(code, detail);
}

void logLine(const std::string& line) { host::log(line); }

} // namespace hostpdf
