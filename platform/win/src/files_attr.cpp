#include "files_attr.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/xattr.h>
#include <utility>

#include "files_core.h"

namespace winsi::files {

namespace {
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10, kArchive = 0x20,
                   kNormal = 0x80, kReparse = 0x400;
constexpr uint32_t kStorable = kReadOnly | kHidden | kSystem | kArchive;
const char* const kXattr = "user.winsi.attrib";

struct Fallback {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, uint32_t> values;
    bool noted = false;
};
Fallback& fallback() {
    static Fallback* f = new Fallback;
    return *f;
}

bool readStored(const std::string& path, const struct stat& st, uint32_t& value) {
    unsigned char b[4];
    ssize_t n = ::getxattr(path.c_str(), kXattr, b, sizeof b);
    if (n == 4) {
        value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    auto& f = fallback();
    std::lock_guard<std::mutex> g(f.mutex);
    auto it = f.values.find({st.st_dev, st.st_ino});
    if (it == f.values.end())
        return false;
    value = it->second;
    return true;
}

uint32_t writeStored(const std::string& path, const struct stat& st, uint32_t value) {
    unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (::setxattr(path.c_str(), kXattr, b, sizeof b, 0) == 0)
        return 0;
    int e = errno;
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
} // namespace

uint32_t attributesOf(const std::string& linuxPath, const struct stat& lst, const std::wstring& name) {
    uint32_t a = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        a |= kReparse;
        if (::stat(linuxPath.c_str(), &st) != 0)
            return a; // dangling
    }
    uint32_t stored = 0;
    bool hasStored = readStored(linuxPath, st, stored);
    if (S_ISDIR(st.st_mode)) {
        a |= kDirectory;
        if (hasStored)
            a |= stored & (kReadOnly | kHidden | kSystem | kArchive);
    } else if (S_ISREG(st.st_mode)) {
        if ((st.st_mode & S_IWUSR) == 0)
            a |= kReadOnly;
        if (hasStored)
            a |= stored & kStorable;
        else
            a |= kArchive;
    } else {
        a |= kSystem;
    }
    if (name.size() > 1 && name[0] == L'.' && name != L"..")
        a |= kHidden;
    if (a == 0)
        a = kNormal;
    return a;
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
    if (attrs == kNormal)
        attrs = 0;
    if (S_ISREG(st.st_mode)) {
        mode_t m = st.st_mode & 07777;
        mode_t want = (attrs & kReadOnly) ? (m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
        if (want != m && ::chmod(linuxPath.c_str(), want) != 0)
            return detail::errnoToError(errno);
        return writeStored(linuxPath, st, attrs & (kHidden | kSystem | kArchive));
    }
    return writeStored(linuxPath, st, attrs & kStorable);
}

void copyStoredAttributes(const std::string& from, const std::string& to) {
    struct stat a, b;
    if (::stat(from.c_str(), &a) != 0 || ::stat(to.c_str(), &b) != 0)
        return;
    uint32_t v;
    if (readStored(from, a, v))
        writeStored(to, b, v);
}

mode_t creationModeFor(const std::string& linuxPath) {
    size_t n = linuxPath.size();
    if (n < 4)
        return 0666;
    std::string ext = linuxPath.substr(n - 4);
    for (auto& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".exe" ? 0777 : 0666;
}

uint64_t fileTimeOf(const struct timespec& ts) {
    int64_t secs = int64_t(ts.tv_sec) + 11644473600LL;
    if (secs < 0)
        return 0;
    return uint64_t(secs) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
}

struct timespec timespecOf(uint64_t ft) {
    struct timespec ts;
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
    if (::statx(AT_FDCWD, linuxPath.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        struct timespec b{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
        t.created = fileTimeOf(b);
    }
    return t;
}

} // namespace winsi::files
