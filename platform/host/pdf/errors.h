#pragma once
// Host error codes of the PDF services and the one way they fail: the host
// error (HostError), with details for the host log only.
#include <string>

#include "HostErrors.h"

namespace hostpdf {

[[noreturn]] void raise(ASErrorCode code, const std::string& detail = {});
void logLine(const std::string& line);

} // namespace hostpdf
