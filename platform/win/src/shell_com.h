#pragma once
// Internal: the stand-in's COM objects register themselves for the leak
// report; the shell link is created here.
#include <objbase.h>

#include <set>
#include <string>

#include "winsi_internal.h"

namespace winsi::shell {

// Base of every COM object of the stand-in: listed while alive.
class ComObject {
public:
    ComObject();
    virtual ~ComObject();
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    // One line for the leak report.
    virtual std::string describeCom() const = 0;
    // A forced reset deletes what a test left behind.
    virtual void destroyForReset() = 0;
};

// Has this thread a live CoInitialize?
bool comInitialisedHere();

// A new shell-link object holding one reference.
IUnknown* newShellLink();

} // namespace winsi::shell
