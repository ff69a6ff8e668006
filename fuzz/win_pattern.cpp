// The Windows stand-in's DOS search patterns: the input is the pattern, a
// line break, and the name it is matched against (each at most one path
// component long, as FindFirstFile gives them).
#include "files_match.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const auto parts = fuzz::split(data, size, "\n", 2);
    const size_t component = 255;
    const std::wstring pattern = fuzz::widen(parts[0].substr(0, component));
    const std::wstring name = fuzz::widen(parts.size() > 1 ? parts[1].substr(0, component) : std::string());
    winsi::files::matchPattern(pattern, name);
    winsi::files::searchOrderLess(pattern, name);
    return 0;
}
