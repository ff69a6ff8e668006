#include "files_share.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <string>
#include <unistd.h>

namespace winsi::files {

namespace {
struct OpenRecord {
    dev_t dev;
    ino_t ino;
    unsigned access;
    unsigned share;
    int markFd; // holds the no-delete mark; -1 for none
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

// Every open without delete sharing also takes a read lock on one byte far
// beyond any data, owned by its open file description (OFD lock): another
// process's probe sees it, while this process's own opens are told apart
// through the share table. flock alone cannot tell this process's holders
// from another's.
constexpr off_t kNoDeleteMark = off_t(1) << 62;

// The mark lives on a read-only description of its own (a write-only open
// could not take a read lock), closed with the open it stands for. -1 when
// it cannot be taken.
int setNoDeleteMark(int fd) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int markFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (markFd < 0)
        return -1;
    struct flock l{};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kNoDeleteMark;
    l.l_len = 1;
    while (::fcntl(markFd, F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR) {
            ::close(markFd);
            return -1;
        }
    }
    return markFd;
}

// True when some open file description holds the mark. Called only after
// the share table showed that no open of this process does.
bool markedByAnother(int fd) {
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kNoDeleteMark;
    l.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0)
        return false;
    return l.l_type != F_UNLCK;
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
    // Without a mark (a file this user may not read) other processes' probes
    // fall back to the flock alone.
    int markFd = (share & 4) == 0 ? setNoDeleteMark(fd) : -1;
    id = t.next++;
    t.open[id] = OpenRecord{st.st_dev, st.st_ino, access, share, markFd};
    return 0;
}

void releaseShare(uint64_t id) {
    if (!id)
        return;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.open.find(id);
    if (it == t.open.end())
        return;
    if (it->second.markFd >= 0)
        ::close(it->second.markFd);
    t.open.erase(it);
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
    if (markedByAnother(fd)) {
        // Another process holds the file without delete sharing, whatever
        // this process holds.
        ::close(fd);
        return 32;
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
