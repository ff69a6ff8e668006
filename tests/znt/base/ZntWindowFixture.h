#pragma once
// The dialog tests' host: a main window of the host's frame class that the
// dialogs are parented to (gHWND, as the host hands it to the plug-in side),
// the language libraries they load as data files, and the check that a
// test used every interaction it scripted.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>

#include "ZntFixture.h"

namespace zt {

// Loads a library of the build (Linux path) as a data file, as the framework
// loads a language library; a test failure when it does not load.
void loadDataLibrary(const std::string& linuxFile, HMODULE& loaded);

class WindowTest : public Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND mMain{};
};

} // namespace zt
