// The fuzz build's set-up: the tests' sandbox and stand-in configuration,
// made once when the first input arrives.
#include "fuzz_support.h"

#include "sandbox.h"
#include "standin_sandbox.h"

#include <winsi/leak_suppressions.h>
#include <winsi/standin.h>

#include <cstdio>
#include <string>

namespace fuzz {

void setUpOnce() {
    static const bool done = [] {
        testsupport::sandboxDir();
        // A message box or dialog that nobody scripted ends by its default
        // answer instead of failing the run.
        winsi::Config relaxed;
        relaxed.set("ui.strict", "false");
        for (const auto& line : testsupport::resetStandIn(relaxed))
            std::fprintf(stderr, "stand-in: %s\n", line.c_str());
        return true;
    }();
    (void)done;
}

} // namespace fuzz
