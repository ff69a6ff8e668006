#pragma once
// What a hosting test reads of the toolkit, without the toolkit's headers
// (the host's and Windows' headers do not mix with them).
#include <cstdint>
#include <string>

namespace hostingtest {

struct Toolkit {
    bool running = false;
    std::string appClass;
    std::string topClass;
    bool topShown = false;
    bool exitOnFrameDelete = true;
    const void* app = nullptr;
    const void* top = nullptr;
    std::string colorBase; // the base class of the registered "Color", if any
};

Toolkit probe();
// Shows Quillon's message box through the linked GUI layer and answers
// whether its parent was the application's top window.
bool messageBoxParentIsTopWindow();
// Starts a toolkit the way another plug-in would: its own application
// object and frame, before Quillon.
bool startForeignToolkit();
// Whether the toolkit's assertion handler is still the foreign one.
bool foreignAssertHandlerKept();
// Makes the toolkit assert.
void failAToolkitAssertion();

} // namespace hostingtest
