#pragma once
// The host program's command line (hoststand), as a library function so that
// the program stays a one-line main.
#include "exitstatus.h"
#include "service.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

// Parses the command line from the one table of options (the host's and the
// linked services'), checks it, and runs the host; answers an exit status of
// exitstatus.h.
int runProgram(int argc, char** argv);

// The names of the options of that table, in the order --help lists them.
std::vector<std::string> programOptionNames();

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

// A library linked into the program, for --version: the part of the program
// that links it names it; `version` answers the version the library reports.
bool registerLibraryVersion(const char* library, std::string (*version)());

} // namespace host
