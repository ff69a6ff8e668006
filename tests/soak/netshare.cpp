/*
 * Runs a private sshd and its sshfs mounts as child processes and tracks them by pid. start()
 * writes the keys and both configurations, then tries ports until startServer() sees one answer;
 * mount() depends on the ssh configuration and port that leaves behind. Readiness is polled: a
 * connect shows the server is up, the kernel's mount table shows a mount is. interrupt() and
 * stall() act on the server's process tree, and resume() undoes either by looking at server_ and
 * stalled_. stop() takes the mounts down before the server.
 */
#include "netshare.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace soak {

namespace {

namespace fs = std::filesystem;

// Starts a child that gets SIGTERM when the driver dies, whatever kills it,
// so that no server or mount outlives a run.
pid_t spawnTied(const std::vector<std::string>& args, const std::string& log) {
    // setpriv sets the death signal and then becomes the given program through exec, so the
    // returned pid is the program's own and can be signalled and waited for directly.
    std::vector<std::string> a{"/usr/bin/setpriv", "--pdeathsig", "TERM", "--"};
    a.insert(a.end(), args.begin(), args.end());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Descriptor 1 must already point at the log here, so that errors land in the same file as
    // normal output.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Failure here means setpriv itself did not start. A missing target program shows up later, as
    // a child that exits with an error, so callers must also watch for the exit.
    if (posix_spawn(&pid, a[0].c_str(), &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Reaps the child as well as asking, so it is true once for a pid; a later call gets an error from
// waitpid and answers false. After true the pid must not be used again.
bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Allows 60 x 50 ms = 3 s for a orderly end, then kills. Resetting the caller's pid to -1 makes a
// second call do nothing.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 60 && !exited(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A child reaped in the loop no longer exists, so this probe fails and the kill is skipped;
    // one not yet reaped still answers it.
    if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A port of 127.0.0.1 that nobody listens on now, from the high range.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. The socket is closed before sshd binds, so another process
    // can get in between, which is why start() tries more than one port. 0 is returned on failure.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return bool(out);
}

// The last 600 bytes, for error messages: a log of 1000 bytes gives bytes 400 to 999, a file that
// cannot be opened gives an empty string.
std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// The processes below `root` (children, their children, ...), read from /proc.
std::vector<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parentOf; // pid, parent
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const size_t close = stat.rfind(')');
        // A process that ended during the scan leaves an empty line and is skipped here. With "42
        // (a) b) S 7" the last bracket is the one before S, so the parent read is 7.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parentOf.push_back({pid_t(std::stol(name)), parent});
    }
    // The list grows while it is walked by index, level by level. With 11 below 10 and 12 below
    // 11, root 10 gives {10}, {10, 11}, {10, 11, 12}; the root is then dropped. Processes forked
    // after the scan are not in it.
    std::vector<pid_t> out{root};
    for (size_t i = 0; i < out.size(); ++i)
        for (auto& [pid, parent] : parentOf)
            if (parent == out[i])
                out.push_back(pid);
    out.erase(out.begin());
    return out;
}

} // namespace

// Reads the kernel's table and never touches the mount itself, so it does not hang when the share
// has stopped answering.
bool isMountPoint(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string want = fs::absolute(path).lexically_normal().string();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == want)
            return true;
    }
    return false;
}

// Absolute paths are needed because sshfs would take a relative served folder from the login's
// home, and the other paths are written into configuration files.
NetShare::NetShare(std::string folder, std::string served)
    : folder_(fs::absolute(folder).string()), served_(fs::absolute(served).string()) {}

NetShare::~NetShare() { stop(); }

// Waits without a time limit, so it suits only short-lived programs. Anything but a normal exit
// with 0 counts as failure.
bool NetShare::run(const std::vector<std::string>& args) {
    pid_t pid = spawnTied(args, folder_ + "/setup.log");
    int status = -1;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "cannot run " + args[0] + ": " + tail(folder_ + "/setup.log");
        return false;
    }
    return true;
}

bool NetShare::start() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    for (const char* program : {"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh-keygen", "/usr/bin/fusermount3"})
        if (::access(program, X_OK) != 0) {
            error_ = std::string(program) + " is missing (scripts/setup installs it)";
            return false;
        }
    // sshd started by root insists on its privilege-separation folder, which
    // the package's own start-up would make; scripts/setup makes it.
    if (::geteuid() == 0 && !fs::is_directory("/run/sshd", ec)) {
        error_ = "/run/sshd is missing (scripts/setup makes it)";
        return false;
    }
    if (!run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder_ + "/host_key"}) ||
        !run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder_ + "/client_key"}))
        return false;
    fs::copy_file(folder_ + "/client_key.pub", folder_ + "/authorized_keys", fs::copy_options::overwrite_existing, ec);
    const passwd* me = ::getpwuid(::geteuid());
    // The login is the account running the driver. With the alive settings below, ssh gives up on
    // a silent server after about 2 s x 3 = 6 s, which ends calls caught by stall().
    const std::string user = me ? me->pw_name : "root";
    // Only the generated key of this run logs on, only from loopback; no
    // forwarding, no terminal, nothing but the file transfer.
    writeText(folder_ + "/ssh_config", "Host *\n"
                                       "  User " + user + "\n"
                                       "  IdentityFile " + folder_ + "/client_key\n"
                                       "  IdentitiesOnly yes\n"
                                       "  UserKnownHostsFile " + folder_ + "/known_hosts\n"
                                       "  GlobalKnownHostsFile /dev/null\n"
                                       "  StrictHostKeyChecking accept-new\n"
                                       "  BatchMode yes\n"
                                       "  ConnectTimeout 5\n"
                                       "  ServerAliveInterval 2\n"
                                       "  ServerAliveCountMax 3\n");
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        if (port_ < 1024)
            continue;
        // Rewritten for each port tried. StrictModes is off so that sshd does not refuse the key
        // file over the permissions of the run's folder.
        writeText(folder_ + "/sshd_config", "ListenAddress 127.0.0.1\n"
                                            "Port " + std::to_string(port_) + "\n"
                                            "HostKey " + folder_ + "/host_key\n"
                                            "AuthorizedKeysFile " + folder_ + "/authorized_keys\n"
                                            "PidFile none\n"
                                            "StrictModes no\n"
                                            "PasswordAuthentication no\n"
                                            "KbdInteractiveAuthentication no\n"
                                            "UsePAM no\n"
                                            "PermitRootLogin prohibit-password\n"
                                            "AllowTcpForwarding no\n"
                                            "X11Forwarding no\n"
                                            "PermitTTY no\n"
                                            "MaxStartups 64\n"
                                            "MaxSessions 64\n"
                                            "Subsystem sftp internal-sftp\n"
                                            "LogLevel ERROR\n");
        if (startServer())
            return true;
    }
    return false;
}

// Uses port_ and sshd_config as they stand, which lets resume() come back on the same port. -D
// keeps sshd in the foreground, so server_ is the listener whose children are the sessions.
bool NetShare::startServer() {
    server_ = spawnTied({"/usr/sbin/sshd", "-D", "-e", "-f", folder_ + "/sshd_config"}, folder_ + "/sshd.log");
    if (server_ <= 0) {
        error_ = "cannot start sshd";
        return false;
    }
    // The exit is checked before the port, so that an sshd that has already ended is not taken for
    // running because another process answers there. 100 x 50 ms gives the 5 s.
    for (int i = 0; i < 100; ++i) {
        if (exited(server_)) {
            // exited() has already reaped it, so the pid is only forgotten, not passed to end().
            server_ = -1;
            error_ = "sshd ended: " + tail(folder_ + "/sshd.log");
            return false;
        }
        if (listening(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    end(server_);
    error_ = "sshd did not listen on port " + std::to_string(port_) + " within 5 s";
    return false;
}

// -f keeps sshfs in the foreground, so m.pid stays the process serving the mount. An entry joins
// mounts_ only once the mount is visible; on failure the child is already reaped or ended here.
bool NetShare::mount(const std::string& mountPoint, const std::string& options) {
    std::error_code ec;
    fs::create_directories(mountPoint, ec);
    Mount m;
    m.point = fs::absolute(mountPoint).lexically_normal().string();
    std::vector<std::string> args{"/usr/bin/sshfs", "-f", "-F", folder_ + "/ssh_config", "-p", std::to_string(port_),
                                  "127.0.0.1:" + served_, m.point};
    if (!options.empty()) {
        args.push_back("-o");
        args.push_back(options);
    }
    // Numbered by the mounts held so far, so a try after a failed one appends to the same log.
    const std::string log = folder_ + "/sshfs-" + std::to_string(mounts_.size()) + ".log";
    m.pid = spawnTied(args, log);
    if (m.pid <= 0) {
        error_ = "cannot start sshfs";
        return false;
    }
    for (int i = 0; i < 200; ++i) {
        if (exited(m.pid)) {
            error_ = "sshfs ended: " + tail(log);
            return false;
        }
        if (isMountPoint(m.point)) {
            mounts_.push_back(m);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    end(m.pid);
    error_ = "the mount at " + m.point + " did not appear within 10 s";
    return false;
}

// Only the listener is waited for, since the sessions are its children and not the driver's. port_
// is kept for resume().
void NetShare::interrupt() {
    if (server_ <= 0)
        return;
    // The sessions first, found while their listener still holds them.
    for (pid_t session : descendants(server_))
        ::kill(session, SIGKILL);
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
}

// The listener is stopped first, so it cannot fork a new session between the scan and the signals.
// Connections stay open, and clients get silence rather than an error.
void NetShare::stall() {
    if (server_ <= 0 || stalled_)
        return;
    ::kill(server_, SIGSTOP);
    for (pid_t session : descendants(server_))
        ::kill(session, SIGSTOP);
    stalled_ = true;
}

// The sessions go on before their listener, the reverse of stall(). A live server_ then means
// there is nothing to start; -1, as interrupt() leaves it, leads to the retries.
bool NetShare::resume() {
    if (stalled_) {
        for (pid_t session : descendants(server_))
            ::kill(session, SIGCONT);
        ::kill(server_, SIGCONT);
        stalled_ = false;
    }
    if (server_ > 0)
        return true;
    // The port was the server's: nobody else takes it within the outage.
    for (int i = 0; i < 40; ++i) {
        if (startServer())
            return true;
        // The pauses alone add up to 40 x 250 ms = 10 s; each try can add up to 5 s of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

// Can be called again, as the destructor does after an explicit stop: mounts_ is then empty and
// end() ignores a pid of -1.
void NetShare::stop() {
    if (stalled_)
        resume(); // so that the mounts' calls end and the server hears its end
    for (Mount& m : mounts_) {
        // Lazily, so that a mount some process still uses goes too.
        if (isMountPoint(m.point)) {
            pid_t pid = spawnTied({"/usr/bin/fusermount3", "-u", "-z", m.point}, folder_ + "/setup.log");
            if (pid > 0)
                ::waitpid(pid, nullptr, 0);
        }
        // Comes after fusermount3 has finished, so sshfs is ended, and reaped, once its mount has
        // been detached.
        end(m.pid);
    }
    mounts_.clear();
    end(server_);
}

} // namespace soak
