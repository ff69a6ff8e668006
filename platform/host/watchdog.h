#pragma once
// A bound for work the host cannot interrupt (a running script: the duktape
// Debian ships has no hook to stop a running script; an action inside a
// plug-in): past the bound the process ends with status 3 and a message on
// standard error. Unload callbacks cannot run then, since the main thread
// is still inside the work.
#include "exitstatus.h"

#include <memory>
#include <string>

namespace host {

class Watchdog {
public:
    // Armed for `seconds` of real time (0 or less: not armed); `what` names
    // the work in the message.
    Watchdog(double seconds, std::string what);
    ~Watchdog(); // disarmed
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace host
