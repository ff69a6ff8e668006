#pragma once
// An embedded host for the targets of code that runs on one: made at the
// first input of a session (fuzz::perSession) and kept for it.
#include "host.h"

#include <PIMain.h>

#include <functional>

namespace fuzz {

struct HostSetUp {
    const char* extension = "Fuzz";     // the test extension whose tables are imported
    const PIImportRec* imports = nullptr; // for it (PI_IMPORT_END ends the list)
    host::Settings settings;
    std::function<void(host::Host&)> beforePhases; // plug-ins loaded, tables served
    std::function<void(host::Host&)> afterPhases;
    std::function<void()> beforeGone; // what the session made, undone before the host goes
};

// The session's host, made from setUp when there is none yet.
host::Host& embeddedHost(const HostSetUp& setUp);

} // namespace fuzz
