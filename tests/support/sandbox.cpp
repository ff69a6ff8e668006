#include "sandbox.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace fs = std::filesystem;

namespace {
struct Sandbox {
    std::string root;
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
    }
    ~Sandbox() {
        if (std::getenv("KEEP_TEST_SANDBOX"))
            return;
        std::error_code ec;
        fs::remove_all(root, ec);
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
