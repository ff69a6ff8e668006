// The Windows stand-in's shell links (".lnk", which hot folders may hold):
// the input is the link file. A link that parses is written again, and what
// is written must parse to the same target and strings.
#include "shell_lnk.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The writer keeps one form of the target: the network one when there is
// one, else the local one.
std::wstring writtenTarget(const winsi::shell::LinkData& link) {
    return link.hasNetwork() ? link.networkTarget() : link.localTarget();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    winsi::shell::LinkData link;
    if (!winsi::shell::parseLink(data, size, link))
        return 0;
    link.localTarget();
    link.networkTarget();
    const std::vector<uint8_t> written = winsi::shell::writeLink(link);
    winsi::shell::LinkData back;
    if (!winsi::shell::parseLink(written.data(), written.size(), back) ||
        writtenTarget(back) != writtenTarget(link) ||
        back.description != link.description || back.arguments != link.arguments ||
        back.workingDir != link.workingDir) {
        std::fprintf(stderr, "a written shell link does not read back the same\n");
        std::abort();
    }
    return 0;
}
