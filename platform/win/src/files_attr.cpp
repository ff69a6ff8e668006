/*
 * Works out Windows attribute bits and file times from Linux metadata, and writes attribute
 * changes back. A query runs from attributesOf through attributesAt to readStoredAt, which tries a
 * cache keyed by device and inode before it reads the extended attribute and then the in-memory
 * table. A change runs from applyAttributes through writeStored, which drops the cached entry once
 * the write is done. Cache and table are shared by the whole process, each behind its own mutex.
 */
#include "files_attr.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unordered_map>
#include <utility>

#include "files_core.h"

namespace winsi::files {

namespace {
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kArchive = 0x20,
                   kNormal = 0x80, kReparse = 0x400;
// The bits a stored value may contribute. For regular files applyAttributes keeps read-only in the
// mode bits instead.
constexpr uint32_t kStorable = kReadOnly | kHidden | kSystem | kArchive;
const char* const kXattr = "user.winsi.attrib";

// Keyed by device and inode, so different paths to one file share a value. It lasts as long as the
// process.
struct Fallback {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, uint32_t> values;
    bool noted = false;
};
Fallback& fallback() {
    static Fallback* f = new Fallback;
    return *f;
}

// The stored attributes last read, per file. Every attribute query and
// every entry of a listing asked the file for its extended attribute, most
// often to learn that it has none. A value read stands while the file's
// identity and change time are those it was read with (writing an extended
// attribute, in this process or another, sets the change time), and only
// once that change time lies further back than the file system's time step
// at the read: a change in the same step would leave it as it was.
struct StoredValue {
    timespec ctime{};
    bool has = false;
    uint32_t value = 0;
};

struct InodeHash {
    size_t operator()(const std::pair<dev_t, ino_t>& k) const {
        return std::hash<uint64_t>()(uint64_t(k.first) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.second));
    }
};

constexpr size_t kStoredCacheEntries = 1u << 16;

struct StoredCache {
    std::mutex mutex;
    std::unordered_map<std::pair<dev_t, ino_t>, StoredValue, InodeHash> values;
};

StoredCache& storedCache() {
    static auto* cache = [] {
        auto* c = new StoredCache;
        // The hook captures the pointer itself, since the static being initialised here cannot be
        // reached through storedCache() yet.
        detail::registerResetHook("stored attributes", [c] {
            std::lock_guard lock(c->mutex);
            c->values.clear();
        });
        return c;
    }();
    return *cache;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void forgetStored(const struct stat& st) {
    StoredCache& cache = storedCache();
    std::lock_guard lock(cache.mutex);
    cache.values.erase({st.st_dev, st.st_ino});
}

// `cacheable` is false when the answer came from the table in memory,
// whose changes leave the change time as it was.
bool readStoredUncached(const std::string& path, const struct stat& st, uint32_t& value, bool& cacheable) {
    unsigned char b[4];
    ssize_t n = ::getxattr(path.c_str(), kXattr, b, sizeof b);
    // A four-byte value or a plain ENODATA holds until the change time moves. Other results, such
    // as ERANGE for a longer value, are not cached.
    cacheable = n == 4 || (n < 0 && errno == ENODATA);
    if (n == 4) {
        // Little-endian whatever the host's byte order: bytes 22 00 00 00 give 0x22, hidden and
        // archive.
        value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    auto& f = fallback();
    std::lock_guard<std::mutex> g(f.mutex);
    auto it = f.values.find({st.st_dev, st.st_ino});
    if (it == f.values.end())
        return false;
    cacheable = false;
    value = it->second;
    return true;
}

// `st` is the file's own stat (a link's target), taken just before;
// `path` gives its path, asked for only when the file must be read.
template <class PathOf>
bool readStoredAt(PathOf&& path, const struct stat& st, uint32_t& value) {
    StoredCache& cache = storedCache();
    const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.values.find(key);
        if (it != cache.values.end() && sameTime(it->second.ctime, st.st_ctim)) {
            value = it->second.value;
            return it->second.has;
        }
    }
    // Taken before the read, so the change time is judged against the earliest moment the value
    // could have been read. The mutex is not held meanwhile, so a slow read does not block other
    // queries.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bool cacheable = false;
    bool has = readStoredUncached(path(), st, value, cacheable);
    std::lock_guard lock(cache.mutex);
    if (!cacheable || !timesSettled(st.st_ctim, now)) {
        cache.values.erase(key);
        return has;
    }
    // A full cache is emptied whole; a lost entry costs one more read of its file.
    if (cache.values.size() >= kStoredCacheEntries)
        cache.values.clear();
    // The absence of a value is cached too, with has false, which spares the next query the read.
    cache.values[key] = StoredValue{st.st_ctim, has, has ? value : 0};
    return has;
}

bool readStored(const std::string& path, const struct stat& st, uint32_t& value) {
    return readStoredAt([&path]() -> const std::string& { return path; }, st, value);
}

uint32_t writeStoredValue(const std::string& path, const struct stat& st, uint32_t value) {
    unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (::setxattr(path.c_str(), kXattr, b, sizeof b, 0) == 0)
        return 0;
    int e = errno;
    // ENOTSUP and EPERM send the value to the table and count as success; other failures go back
    // to the caller as an error code.
    if (e != ENOTSUP && e != EPERM)
        return detail::errnoToError(e);
    auto& f = fallback();
    std::lock_guard<std::mutex> g(f.mutex);
    f.values[{st.st_dev, st.st_ino}] = value;
    if (!f.noted) {
        f.noted = true;
        detail::journalAppend("files", "stored attributes kept in memory only: no user extended attributes on " + path);
    }
    return 0;
}

// The value in memory keeps the change time: what was read of it goes.
uint32_t writeStored(const std::string& path, const struct stat& st, uint32_t value) {
    uint32_t e = writeStoredValue(path, st, value);
    // Dropped after the write: if it went earlier, a query in between could cache the old answer
    // again under an unchanged change time.
    forgetStored(st);
    return e;
}

} // namespace

namespace {
template <class PathOf>
uint32_t attributesAt(PathOf&& linuxPath, const struct stat& lst, const std::wstring& name) {
    uint32_t a = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        a |= kReparse;
        // From here st describes the target, so type, mode and stored value are the target's,
        // while name remains the link's own.
        if (::stat(linuxPath().c_str(), &st) != 0)
            return a; // dangling
    }
    uint32_t stored = 0;
    bool hasStored = readStoredAt(linuxPath, st, stored);
    if (S_ISDIR(st.st_mode)) {
        a |= kDirectory;
        if (hasStored)
            a |= stored & (kReadOnly | kHidden | kSystem | kArchive);
    } else if (S_ISREG(st.st_mode)) {
        // The owner's write bit alone decides: mode 0464 is read-only even though the group may
        // write.
        if ((st.st_mode & S_IWUSR) == 0)
            a |= kReadOnly;
        // A stored value, even 0, replaces the archive default, so a file set to kNormal can read
        // back as kNormal while an untouched one shows kArchive.
        if (hasStored)
            a |= stored & kStorable;
        else
            a |= kArchive;
    } else {
        a |= kSystem;
    }
    // The size check leaves out "." itself; ".git" is hidden and ".." is not.
    if (name.size() > 1 && name[0] == L'.' && name != L"..")
        a |= kHidden;
    if (a == 0)
        a = kNormal;
    return a;
}
} // namespace

uint32_t attributesOf(const std::string& linuxPath, const struct stat& lst, const std::wstring& name) {
    return attributesAt([&linuxPath]() -> const std::string& { return linuxPath; }, lst, name);
}

uint32_t attributesOf(const std::string& folder, const std::string& entry, const struct stat& lst,
                      const std::wstring& name) {
    std::string path;
    return attributesAt(
        [&]() -> const std::string& {
            // Built on the first request and reused, since a link asks twice: for its target's
            // stat and for the stored value.
            if (path.empty())
                path = folder == "/" ? "/" + entry : folder + "/" + entry;
            return path;
        },
        lst, name);
}

uint32_t attributesOf(const Resolved& r) {
    if (r.isRoot())
        return kDirectory;
    std::wstring name = r.diskParts.empty() ? std::wstring() : r.diskParts.back();
    return attributesOf(r.linux, r.st, name);
}

uint32_t applyAttributes(const std::string& linuxPath, uint32_t attrs) {
    struct stat st;
    if (::stat(linuxPath.c_str(), &st) != 0)
        return detail::errnoToError(errno);
    // kNormal means "no attributes" when it stands alone; combined with other bits it is masked
    // out below.
    if (attrs == kNormal)
        attrs = 0;
    if (S_ISREG(st.st_mode)) {
        mode_t m = st.st_mode & 07777;
        // Setting read-only clears the write bits of owner, group and others, but lifting it gives
        // back the owner's alone: 0664 becomes 0444 and then 0644.
        mode_t want = (attrs & kReadOnly) ? (m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
        if (want != m && ::chmod(linuxPath.c_str(), want) != 0)
            return detail::errnoToError(errno);
        return writeStored(linuxPath, st, attrs & (kHidden | kSystem | kArchive));
    }
    // A folder's mode stays as it is, since clearing its write bits would stop entries from being
    // created in it. Read-only is just stored.
    return writeStored(linuxPath, st, attrs & kStorable);
}

void copyStoredAttributes(const std::string& from, const std::string& to) {
    struct stat a, b;
    if (::stat(from.c_str(), &a) != 0 || ::stat(to.c_str(), &b) != 0)
        return;
    uint32_t v;
    // A source without a stored value leaves the target's as it was.
    if (readStored(from, a, v))
        writeStored(to, b, v);
}

mode_t creationModeFor(const std::string& linuxPath) {
    size_t n = linuxPath.size();
    // For a shorter name n - 4 would wrap around and substr would throw.
    if (n < 4)
        return 0666;
    std::string ext = linuxPath.substr(n - 4);
    for (auto& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".exe" ? 0777 : 0666;
}

uint64_t fileTimeOf(const struct timespec& ts) {
    // 11644473600 is the number of seconds from 1601 to 1970, so Linux time 0 gives
    // 116444736000000000. Times before 1601 become 0, and fractions of a tick are cut off: 199 ns
    // is one tick.
    int64_t secs = int64_t(ts.tv_sec) + 11644473600LL;
    if (secs < 0)
        return 0;
    return uint64_t(secs) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
}

struct timespec timespecOf(uint64_t ft) {
    struct timespec ts;
    // The remainder is taken before the shift to 1970, so tv_nsec is not negative even for earlier
    // times: one tick gives -11644473600 s and 100 ns.
    ts.tv_sec = time_t(ft / 10000000ULL) - 11644473600LL;
    ts.tv_nsec = long(ft % 10000000ULL) * 100;
    return ts;
}

EntryTimes timesOf(const std::string& linuxPath, const struct stat& st, bool followLinks) {
    EntryTimes t;
    t.accessed = fileTimeOf(st.st_atim);
    t.written = fileTimeOf(st.st_mtim);
    t.created = t.written;
    struct statx sx;
    // statx can succeed without supplying a birth time, so the mask is checked as well.
    if (::statx(AT_FDCWD, linuxPath.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        struct timespec b{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
        t.created = fileTimeOf(b);
    }
    return t;
}

bool statEntry(int dirFd, const std::string& name, bool follow, struct stat& st, EntryTimes& times) {
    struct statx sx;
    if (::statx(dirFd, name.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0)
        return false;
    auto ts = [](const struct statx_timestamp& t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; };
    st = {};
    // Has to equal the st_dev that stat reports, or one file would have two keys in the cache and
    // the table.
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = ino_t(sx.stx_ino);
    st.st_mode = mode_t(sx.stx_mode);
    st.st_nlink = nlink_t(sx.stx_nlink);
    st.st_uid = uid_t(sx.stx_uid);
    st.st_gid = gid_t(sx.stx_gid);
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = off_t(sx.stx_size);
    st.st_blksize = blksize_t(sx.stx_blksize);
    st.st_blocks = blkcnt_t(sx.stx_blocks);
    st.st_atim = ts(sx.stx_atime);
    st.st_mtim = ts(sx.stx_mtime);
    st.st_ctim = ts(sx.stx_ctime);
    times.accessed = fileTimeOf(st.st_atim);
    times.written = fileTimeOf(st.st_mtim);
    times.created = (sx.stx_mask & STATX_BTIME) ? fileTimeOf(ts(sx.stx_btime)) : times.written;
    return true;
}

} // namespace winsi::files
