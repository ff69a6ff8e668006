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

// A program of the build as a separate process on two pipes: the test writes
// its standard input and reads its standard output. Ending its input lets a
// program that waits on it (a holder of a file) finish; the destructor does
// that and waits.
class PipedProgram {
public:
    // Starts argv[0] with the arguments and only these environment entries
    // ("NAME=value"); a test failure when it cannot start.
    PipedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // One line of its output without the line end ("" once it has ended).
    std::string readLine();
    // Writes one line to its input; false when it cannot.
    bool writeLine(const std::string& line);
    // Everything it prints until it ends.
    std::string output();
    // Ends its input and waits: its exit status, -1 when it did not exit normally.
    int release();
    // Ends it at once (SIGKILL) and waits.
    void kill();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

// A configuration file for a child stand-in process holding these lines, in
// a fresh folder of the sandbox; its environment entry "WINSTANDIN_CONFIG=...".
std::string childConfigEntry(const std::string& lines);

} // namespace testsupport
