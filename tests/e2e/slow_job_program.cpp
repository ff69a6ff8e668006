// A user's program for the engine's program command that holds the host for
// a while: it waits until the time (Unix seconds) written in "<its own
// path>.until", notes the host that ran it (its parent's process id) as a
// line of "<its own path>.runs", and writes a done result to
// "<its own path>.ap". While it runs, the host's idle loop stands still.
#include "own_path.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

int main() {
    const std::string path = testsupport::ownPath();
    if (path.empty())
        return 2;
    long long until = 0;
    std::ifstream(path + ".until") >> until;
    while (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(path + ".runs", std::ios::app) << getppid() << "\n";
    std::FILE* out = std::fopen((path + ".ap").c_str(), "wb");
    if (!out)
        return 4;
    std::fputs("0 done\r\n", out);
    std::fclose(out);
    return 0;
}
