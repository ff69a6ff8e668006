#pragma once
// The exit statuses of hoststand, one list: the program returns them, its
// bounds end the process with them and --help shows them.

namespace host {

constexpr int kExitQuit = 0;   // after a normal quit
constexpr int kExitUsage = 1;  // a bad command line, or settings with which the host cannot start
constexpr int kExitFailed = 2; // an action failed
constexpr int kExitBound = 3;  // an idle loop reached --timeout, a bound ended an action, or a second quit signal

} // namespace host
