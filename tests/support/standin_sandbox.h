#pragma once
// Hooks the Windows stand-in into the test sandbox.
#include <string>
#include <vector>
#include <winsi/standin.h>

namespace testsupport {

// The configuration every test starts with: drive C: in a fresh folder of
// the sandbox, the virtual clock, strict UI, no debugger.
winsi::Config standInTestConfig();

// Resets the stand-in to standInTestConfig() plus `extra`. Answers what an
// earlier test left open (which is freed anyway).
std::vector<std::string> resetStandIn(const winsi::Config& extra = {});

} // namespace testsupport
