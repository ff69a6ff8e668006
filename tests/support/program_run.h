#pragma once
// Runs a program of the build as a separate process, its standard output and
// error sent to files, for the tests that drive whole programs.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1; // exit status; -1 when it did not start or did not exit normally
    std::string out, err;
};

// Starts argv[0] with the arguments; the environment is this process's unless
// env is given, the current folder this process's unless cwd is given.
// Answers the process id, or -1 when it could not start.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                   char** env = nullptr, const std::string& cwd = {});

// Waits for a started program: its exit status, or -1 when it did not exit normally.
int waitProgram(pid_t pid);

// Starts, waits, and reads back both files (empty when it did not start).
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                      const std::string& cwd = {});

// The whole content of a file; empty when it cannot be read.
std::string readTextFile(const std::string& path);

} // namespace testsupport
