#include "standin_sandbox.h"

#include "sandbox.h"

namespace testsupport {

winsi::Config standInTestConfig() {
    winsi::Config c;
    // Each call makes a new folder, so drive C: starts empty every time.
    c.set("drive.C", freshDir("C"))
        .set("clock", "virtual")
        .set("ui.strict", "true")
        .set("debugger", "never")
        .set("user", "tester")
        .set("computer", "TESTPC")
        .set("locale", "en-US");
    return c;
}

std::vector<std::string> resetStandIn(const winsi::Config& extra) {
    winsi::Config c = standInTestConfig();
    for (auto& [k, v] : extra.values)
        c.set(k, v);
    return winsi::resetForTest(c, true);
}

} // namespace testsupport
