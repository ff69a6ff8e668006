#pragma once
// The host program's command line (hoststand), as a library function so that
// the program stays a one-line main.
#include "service.h"

#include <memory>
#include <string>

namespace host {

// Exit status: 0 after a normal quit, 1 for usage errors (also settings with
// which the host cannot start), 2 when an action failed, 3 when
// --until-quiet/--until-quit reached its budget.
int runProgram(int argc, char** argv);

// What --display turns on, when a presenter is linked into the program: it
// starts once the host exists, before the plug-ins load, and lives until the
// host has shut down; null with *error when no display can be opened.
class Display {
public:
    virtual ~Display() = default;
    // The phases have run: the plug-ins' menus and items exist.
    virtual void phasesDone() = 0;
};
using DisplayStart = std::unique_ptr<Display> (*)(Host& host, std::string* error);
bool registerDisplay(DisplayStart start);

} // namespace host
