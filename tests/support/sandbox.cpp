#include "sandbox.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

bool keepSandbox() { return std::getenv("KEEP_TEST_SANDBOX") != nullptr; }

// True when nothing of the tree is left.
bool removeTree(const std::string& root) {
    std::error_code ec;
    fs::remove_all(root, ec);
    return fs::symlink_status(root, ec).type() == fs::file_type::not_found;
}

// A test process that ends without its exit handlers (a sanitizer's report,
// abort, _exit, a signal, ctest's kill at a timeout) cannot remove its own
// sandbox. A guard process can: it waits on a pipe whose write end only this
// process and its forks hold; a byte on it means the sandbox was removed in
// the ordinary way, the end of the pipe without one that it was not. The
// guard is a grandchild in a session of its own, so that no wait of the test
// reaps it and a kill of the test's process group leaves it to finish.
int startGuard(const std::string& root) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t middle = fork();
    if (middle < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (middle == 0) {
        if (fork() != 0)
            _exit(0);
        setsid();
        // Named as what it is: a process list after the test (or benchmark)
        // ended shows it as the sandbox's guard for the second it still
        // needs, not as a copy of the test left running.
        prctl(PR_SET_NAME, "sandbox-guard", 0, 0, 0);
        int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            dup2(null, fd);
        if (fds[0] > 3)
            dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        char byte;
        ssize_t n;
        while ((n = read(3, &byte, 1)) < 0 && errno == EINTR) {
        }
        // Programs the test started may still be writing there as they
        // stop: the removal is tried again until the tree stays gone for a
        // second (at most half a minute).
        if (n == 0 && !keepSandbox())
            for (int tries = 0, quiet = 0; tries < 150 && quiet < 5; ++tries) {
                std::error_code ec;
                if (fs::symlink_status(root, ec).type() == fs::file_type::not_found) {
                    ++quiet;
                } else {
                    removeTree(root);
                    quiet = 0;
                }
                usleep(200 * 1000);
            }
        _exit(0);
    }
    close(fds[0]);
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return fds[1];
}

struct Sandbox {
    std::string root;
    int guard = -1;
    Sandbox() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/sbx-XXXXXX";
        if (!mkdtemp(templ.data()))
            throw std::runtime_error("cannot create the test sandbox");
        root = templ;
        for (const char* sub : {"home", "tmp", "xdg-data", "xdg-config", "xdg-cache", "xdg-runtime"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/xdg-runtime", fs::perms::owner_all);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/xdg-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/xdg-config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/xdg-cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/xdg-runtime").c_str(), 1);
        guard = startGuard(root);
    }
    ~Sandbox() {
        if (keepSandbox())
            return;
        if (removeTree(root) && guard >= 0 && write(guard, "x", 1) == 1)
            close(guard);
    }
};

Sandbox& sandbox() {
    static Sandbox s;
    return s;
}
} // namespace

const std::string& sandboxDir() { return sandbox().root; }

std::string freshDir(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    std::string dir = sandboxDir() + "/" + tag + "-" + std::to_string(++counter);
    fs::create_directories(dir);
    return dir;
}

} // namespace testsupport
