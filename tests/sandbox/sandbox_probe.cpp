// Makes its sandbox, prints its path and ends as its argument says:
//   return | exit | _exit | abort | kill   ends so at once
//   writer                                  first starts a copy of itself that
//                                           goes on writing into the sandbox
//                                           for a second after this one is killed
//   write <dir>                             (that copy) writes files into dir
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sandbox.h"

extern char** environ;

int main(int argc, char** argv) {
    const std::string how = argc > 1 ? argv[1] : "return";
    if (how == "write" && argc > 2) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            std::error_code ec;
            std::filesystem::create_directories(std::string(argv[2]) + "/late", ec);
            std::ofstream(std::string(argv[2]) + "/late/f" + std::to_string(i)) << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    const std::string dir = testsupport::sandboxDir();
    std::printf("%s\n", dir.c_str());
    std::fflush(stdout);
    if (how == "writer") {
        std::string self = "/proc/self/exe", mode = "write", target = dir + "/tmp";
        char* args[] = {self.data(), mode.data(), target.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(getpid(), SIGKILL);
    }
    if (how == "exit")
        std::exit(0);
    if (how == "_exit")
        ::_exit(0);
    if (how == "abort")
        std::abort();
    if (how == "kill")
        ::kill(getpid(), SIGKILL);
    return 0;
}
