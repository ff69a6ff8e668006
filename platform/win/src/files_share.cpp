#include "files_share.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace winsi::files {

namespace {
struct OpenRecord {
    dev_t dev;
    ino_t ino;
    unsigned access;
    unsigned share;
};

struct ShareTable {
    std::mutex mutex;
    std::map<uint64_t, OpenRecord> open;
    uint64_t next = 1;
};

ShareTable& table() {
    static ShareTable* t = new ShareTable; // lives to process exit, also for late closes
    return *t;
}

bool conflicts(const ShareTable& t, const struct stat& st, unsigned access, unsigned share) {
    for (const auto& [id, r] : t.open) {
        if (r.dev != st.st_dev || r.ino != st.st_ino)
            continue;
        if ((access & ~r.share) != 0 || (r.access & ~share) != 0)
            return true;
    }
    return false;
}
} // namespace

uint32_t acquireShare(int fd, const struct stat& st, unsigned access, unsigned share, uint64_t& id) {
    id = 0;
    if (access == 0 || !S_ISREG(st.st_mode))
        return 0; // no data access, or a device: no share check, as on Windows
    auto& t = table();
    std::lock_guard<std::mutex> g(t.mutex);
    if (conflicts(t, st, access, share))
        return 32;
    int op = (share & 3) == 0 ? LOCK_EX : LOCK_SH;
    while (::flock(fd, op | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return 32;
    }
    id = t.next++;
    t.open[id] = OpenRecord{st.st_dev, st.st_ino, access, share};
    return 0;
}

void releaseShare(uint64_t id) {
    if (!id)
        return;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.mutex);
    t.open.erase(id);
}

uint32_t withDeleteProbe(const std::string& linuxPath, const std::function<uint32_t()>& op) {
    int fd = ::open(linuxPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return op(); // not probed: a link, or a file that cannot be read
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return op();
    }
    bool inProcess = false;
    {
        auto& t = table();
        std::lock_guard<std::mutex> g(t.mutex);
        for (const auto& [id, r] : t.open) {
            if (r.dev != st.st_dev || r.ino != st.st_ino)
                continue;
            if ((r.share & 4) == 0) {
                ::close(fd);
                return 32;
            }
            inProcess = true;
        }
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && !inProcess) {
        // Another process holds the file.
        ::close(fd);
        return 32;
    }
    uint32_t result = op();
    ::close(fd);
    return result;
}

} // namespace winsi::files
