#pragma once
// For the small programs the tests run as a user's programs: the path this
// program was started from, which names the files beside it that it reads
// and writes ("<its own path>.ap" ...).
#include <unistd.h>

#include <string>

namespace testsupport {

// This program's own file; empty when the system does not say.
inline std::string ownPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

} // namespace testsupport
