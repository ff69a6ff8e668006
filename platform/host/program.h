#pragma once
// The host program's command line (hoststand), as a library function so that
// the program stays a one-line main.
#include "service.h"

namespace host {

// Exit status: 0 after a normal quit, 1 for usage errors (also settings with
// which the host cannot start), 2 when an action failed, 3 when
// --until-quiet/--until-quit reached its budget.
int runProgram(int argc, char** argv);

} // namespace host
