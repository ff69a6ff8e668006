#pragma once
// Tessel.api with its dictionary beside it, copied once per test program into
// a folder of the sandbox: a loaded module stays mapped, so every test of the
// program reuses it. Needs TESSEL_MODULE and TESSEL_DICTIONARY.
#include "sandbox.h"

#include <filesystem>
#include <string>

namespace tesseltest {

// The folder holding the copy.
inline const std::string& moduleCopyFolder() {
    static const std::string folder = [] {
        const std::string f = testsupport::freshDir("module");
        std::filesystem::copy_file(TESSEL_MODULE, f + "/Tessel.api");
        std::filesystem::copy_file(TESSEL_DICTIONARY, f + "/Tessel.xml");
        return f;
    }();
    return folder;
}

} // namespace tesseltest
