#pragma once
// Each test executable runs inside its own temporary folder: HOME, TMPDIR
// and the XDG folders point into it, so no test can reach the real home
// folder, and everything is removed when the executable ends.
#include <string>

namespace testsupport {

// Linux path of this executable's sandbox root.
const std::string& sandboxDir();

// A new, empty folder below the sandbox (Linux path), unique per call.
std::string freshDir(const std::string& tag = "t");

} // namespace testsupport
