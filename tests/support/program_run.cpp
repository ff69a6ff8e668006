/*
 * Starts child processes with posix_spawn, their output going to files or through pipes, and
 * collects their exit status. runProgram reads the files only after the wait, when the child has
 * finished writing. PipedProgram owns a process id and two pipe ends; the id and the input end
 * become -1 once given up, so release, kill and the destructor can follow one another without
 * waiting or closing twice.
 */
#include "program_run.h"

#include "sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                   char** env, const std::string& cwd) {
    if (argv.empty())
        return -1;
    // posix_spawn wants writable char pointers; args only points into copy, which therefore has to
    // live until the spawn returns.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added, so with cwd given, a relative outFile or
    // errFile is opened below cwd.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int waitProgram(pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                      const std::string& cwd) {
    ProgramRun r;
    const pid_t pid = spawnProgram(argv, outFile, errFile, nullptr, cwd);
    // The files are not read here, so output left by an earlier run cannot pass for this one's.
    if (pid < 0)
        return r;
    r.status = waitProgram(pid);
    r.out = readTextFile(outFile);
    r.err = readTextFile(errFile);
    return r;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

PipedProgram::PipedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int toChild[2], fromChild[2];
    if (argv.empty() || ::pipe(toChild) != 0) {
        ADD_FAILURE() << "no program or no pipe";
        return;
    }
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        ADD_FAILURE() << "no pipe";
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    // The child must drop its copy of its input's write end, or it would never see that input end
    // when release closes in_.
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> argp, envp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // A failed start does not return early: the action list and the child's pipe ends still need
    // closing, and the other two ends go to in_ and out_ for later cleanup.
    if (posix_spawn(&pid_, argp[0], &fa, nullptr, argp.data(), envp.data()) != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << argv[0];
    }
    // This process gives up the child's ends too; while it held fromChild[1], reading out_ could
    // never reach the end.
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

// out_ is closed only after the wait, so a child still printing as it stops does not meet a broken
// pipe.
PipedProgram::~PipedProgram() {
    release();
    if (out_ >= 0)
        ::close(out_);
}

// Reads byte by byte and keeps no buffer, so a later readLine or output continues exactly behind
// the line end. An empty line and the end of the output both give "".
std::string PipedProgram::readLine() {
    std::string line;
    char c;
    while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

bool PipedProgram::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    return in_ >= 0 && ::write(in_, text.data(), text.size()) == ssize_t(text.size());
}

// Blocks until the output ends. It also works after release, since out_ stays open.
std::string PipedProgram::output() {
    std::string out;
    char buffer[256];
    ssize_t n;
    while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    return out;
}

// The input is closed before the wait; the other way round, a program reading to the end of its
// input and this process would wait for each other. A second call answers -1.
int PipedProgram::release() {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
    int status = -1;
    if (pid_ > 0) {
        status = waitProgram(pid_);
        pid_ = -1;
    }
    return status;
}

void PipedProgram::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitProgram(pid_);
        pid_ = -1;
    }
}

std::string childConfigEntry(const std::string& lines) {
    const std::string file = freshDir("cfg") + "/config.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child gets its name.
    std::ofstream(file, std::ios::binary) << lines;
    return "WINSTANDIN_CONFIG=" + file;
}

} // namespace testsupport
