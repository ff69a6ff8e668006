// A user's program as the engine's program command runs it: it writes its
// result to "<its own path>.ap". What it writes depends on its name: "bad"
// in the name gives a failed result, "silent" none at all, anything else a
// done result after a blank line and leading blanks.
#include "own_path.h"

#include <cstdio>
#include <string>

int main() {
    const std::string path = testsupport::ownPath();
    if (path.empty())
        return 2;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.find("silent") != std::string::npos)
        return 3;
    const char* result = name.find("bad") != std::string::npos ? "1 bad\r\nmore\r\n" : "\r\n  0 ok\r\nmore\r\n";
    std::FILE* out = std::fopen((path + ".ap").c_str(), "wb");
    if (!out)
        return 4;
    std::fputs(result, out);
    std::fclose(out);
    return 0;
}
