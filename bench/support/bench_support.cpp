#include "bench_support.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "standin_sandbox.h"

namespace benchsupport {

void freshStandIn(bool realClock) {
    winsi::Config extra;
    if (realClock)
        extra.set("clock", "real");
    testsupport::resetStandIn(extra);
}

std::string linuxPath(const std::string& windowsPath) {
    std::wstring w(windowsPath.begin(), windowsPath.end());
    auto p = winsi::toLinuxPath(w);
    if (!p)
        throw std::runtime_error("not a path of the stand-in: " + windowsPath);
    return *p;
}

void makeFolder(const std::string& windowsPath) {
    std::filesystem::create_directories(linuxPath(windowsPath));
}

std::string fileName(const std::string& prefix, int i) {
    char name[32];
    // Padding keeps name order equal to number order up to 99999: 7 gives 00007.pdf.
    std::snprintf(name, sizeof name, "%05d.pdf", i);
    return prefix + name;
}

void fillFolder(const std::string& windowsFolder, int count, const std::string& prefix, size_t bytes) {
    std::string folder = linuxPath(windowsFolder);
    std::filesystem::create_directories(folder);
    // The header line counts as nine bytes, so 64 adds 55 fillers; a smaller size than 9 still
    // gives 9.
    const std::string body = "%PDF-1.4\n" + std::string(bytes > 9 ? bytes - 9 : 0, 'x');
    for (int i = 0; i < count; ++i) {
        std::ofstream out(folder + "/" + fileName(prefix, i), std::ios::binary);
        out << body;
    }
}

} // namespace benchsupport
