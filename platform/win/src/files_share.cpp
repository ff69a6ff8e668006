#include "files_share.h"

#include "winsi_internal.h"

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
    int markFd; // holds the access and denial marks; -1 for none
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

// Every open with data access also takes read locks on bytes far beyond any
// data, owned by an open file description of its own (OFD locks): a byte for
// each access it has and one for each access it denies others. An open tests
// the bytes that oppose its own, its accesses against the others' denials and
// its denials against the others' accesses, so each right has its three
// states (unused, used and shared, used and denied) across processes, which
// flock's two levels cannot give. Probes of deletes and moves test the
// denied-delete byte. flock alone cannot tell this process's holders from
// another's; the share table does, exactly.
constexpr off_t kMarkBase = off_t(1) << 62;
// Indexed by the bit number of the access or share bit: read, write, delete.
constexpr off_t kDeniedByte[3] = {kMarkBase + 1, kMarkBase + 2, kMarkBase};
constexpr off_t kAccessByte[3] = {kMarkBase + 3, kMarkBase + 4, kMarkBase + 5};
constexpr off_t kNoDeleteMark = kDeniedByte[2];

bool lockByte(int fd, off_t at) {
    struct flock l{};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &l) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// True when another open file description holds the byte.
bool heldByAnother(int fd, off_t at) {
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0)
        return false;
    return l.l_type != F_UNLCK;
}

// The marks live on a read-only description of their own (a write-only open
// could not take read locks), closed with the open they stand for. -1 when
// they cannot be taken (a file this user may not read: other processes then
// go by the flock alone), or, with `refused` set, when another open's marks
// oppose these. The marks are taken before they are tested, so of two opens
// racing the later test sees the earlier marks: both may be refused, never
// both admitted.
int takeMarks(int fd, unsigned access, unsigned share, bool& refused) {
    refused = false;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int markFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (markFd < 0)
        return -1;
    for (int bit = 0; bit < 3; ++bit) {
        const unsigned mask = 1u << bit;
        if (((access & mask) && !lockByte(markFd, kAccessByte[bit])) ||
            (!(share & mask) && !lockByte(markFd, kDeniedByte[bit]))) {
            ::close(markFd);
            return -1;
        }
    }
    for (int bit = 0; bit < 3 && !refused; ++bit) {
        const unsigned mask = 1u << bit;
        refused = ((access & mask) && heldByAnother(markFd, kDeniedByte[bit])) ||
                  (!(share & mask) && heldByAnother(markFd, kAccessByte[bit]));
    }
    if (refused) {
        ::close(markFd);
        return -1;
    }
    return markFd;
}

// True when some open file description holds the no-delete mark. Called only
// after the share table showed that no open of this process does.
bool markedByAnother(int fd) { return heldByAnother(fd, kNoDeleteMark); }

// True when some open file description holds an access mark: whoever holds
// the file's flock then has marks that tell what it shares.
bool accessMarkedByAnother(int fd) {
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kAccessByte[0];
    l.l_len = 3;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0)
        return false;
    return l.l_type != F_UNLCK;
}

// A process that stands for a host on another machine (`files.other-machine`):
// it reaches the folders through a client of its own, whose locks no other
// process sees, so it takes no flock and no marks and tests nobody's. Its
// own handles still judge each other exactly.
bool onAnotherMachine() { return detail::configBool("files.other-machine"); }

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
    if (onAnotherMachine()) {
        id = t.next++;
        t.open[id] = OpenRecord{st.st_dev, st.st_ino, access, share, -1};
        return 0;
    }
    int op = (share & 3) == 0 ? LOCK_EX : LOCK_SH;
    while (::flock(fd, op | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return 32;
    }
    bool refused = false;
    int markFd = takeMarks(fd, access, share, refused);
    if (refused) {
        ::flock(fd, LOCK_UN);
        return 32;
    }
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
    if (onAnotherMachine()) {
        ::close(fd);
        return op();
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
    if (rc != 0 && !inProcess && !accessMarkedByAnother(fd)) {
        // Another process holds the file without marks (one its user may not
        // read): the flock alone speaks for it. An open with marks that
        // shares delete holds up nothing, as on Windows.
        ::close(fd);
        return 32;
    }
    uint32_t result = op();
    ::close(fd);
    return result;
}

} // namespace winsi::files
