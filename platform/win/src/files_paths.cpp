#include "files_paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace winsi::files {

// ---- names ----

namespace {
bool isSep(wchar_t c) { return c == L'\\' || c == L'/'; }
} // namespace

bool forbiddenInName(wchar_t c, bool allowWildcards) {
    if (c >= 1 && c < 32)
        return true;
    // UTF-32 has no surrogates: a lone one marks a byte of a name that
    // Windows cannot hold, as the wide listing gives it.
    if (c >= 0xD800 && c <= 0xDFFF)
        return true;
    switch (c) {
    case L'<': case L'>': case L':': case L'"': case L'|':
        return true;
    case L'*': case L'?':
        return !allowWildcards;
    default:
        return c == 0;
    }
}

namespace {
std::wstring stripTrailingDotsBlanks(const std::wstring& s) {
    size_t e = s.size();
    while (e > 0 && (s[e - 1] == L'.' || s[e - 1] == L' '))
        --e;
    return s.substr(0, e);
}
} // namespace

bool hasWildcards(const std::wstring& s) {
    return s.find_first_of(L"*?") != std::wstring::npos;
}

bool isReservedDeviceName(const std::wstring& name) {
    // Every device name has three or four characters before its first dot
    // and the blanks there: most names are answered without a copy.
    size_t end = std::min(name.find(L'.'), name.size());
    while (end > 0 && name[end - 1] == L' ')
        --end;
    if (end < 3 || end > 4)
        return false;
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    base = detail::foldCase(base);
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL")
        return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
        base[3] >= L'1' && base[3] <= L'9')
        return true;
    return false;
}

bool nameWindowsCanHold(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxComponent)
        return false;
    for (wchar_t c : name)
        if (c == L'\\' || c == L'/' || forbiddenInName(c, false) || c == L'*' || c == L'?')
            return false;
    if (name.back() == L'.' || name.back() == L' ')
        return name == L"." || name == L"..";
    return !isReservedDeviceName(name);
}

// ---- WinPath ----

std::wstring WinPath::root() const {
    if (unc)
        return L"\\\\" + server + L"\\" + share;
    return std::wstring(1, drive) + L":\\";
}

std::wstring WinPath::str() const {
    // An extended path keeps its prefix: without it, a name such as "b." would
    // parse again as another name ("b").
    std::wstring s = extended ? (unc ? L"\\\\?\\UNC\\" + server + L"\\" + share : L"\\\\?\\" + root()) : root();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (s.back() != L'\\')
            s += L'\\';
        s += parts[i];
    }
    return s;
}

// ---- parsing ----

namespace {
// Components between separators; empty ones dropped.
template <class C>
std::vector<std::basic_string<C>> splitAt(const std::basic_string<C>& s, size_t from, C sep1, C sep2) {
    std::vector<std::basic_string<C>> out;
    std::basic_string<C> cur;
    for (size_t i = from; i < s.size(); ++i) {
        C c = s[i];
        if (c == sep1 || c == sep2) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::vector<std::wstring> splitComponents(const std::wstring& s, size_t from, bool slashes) {
    return splitAt<wchar_t>(s, from, L'\\', slashes ? L'/' : L'\\');
}

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
wchar_t upperLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

uint32_t finishComponents(WinPath& out, std::vector<std::wstring> rel, unsigned flags) {
    // rel holds the components after the root, relative ones already
    // prefixed with the current directory's.
    std::vector<std::wstring> parts;
    for (size_t i = 0; i < rel.size(); ++i) {
        bool last = i + 1 == rel.size();
        std::wstring c = rel[i];
        bool pattern = last && (flags & kAllowWildcards) && hasWildcards(c);
        if (!out.extended) {
            if (c != L"." && c != L".." && !pattern)
                c = stripTrailingDotsBlanks(c);
            if (c.empty() || c == L".")
                continue;
            if (c == L"..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
        } else if (c == L"." || c == L"..") {
            // Literal dot names would climb on Linux.
            return ERROR_INVALID_NAME;
        }
        for (wchar_t ch : c)
            if (forbiddenInName(ch, last && (flags & kAllowWildcards)))
                return ERROR_INVALID_NAME;
        if (c.size() > kMaxComponent)
            return ERROR_FILENAME_EXCED_RANGE;
        parts.push_back(c);
    }
    out.parts = std::move(parts);
    if (!out.parts.empty() && isReservedDeviceName(out.parts.back())) {
        std::wstring base = detail::foldCase(out.parts.back().substr(0, out.parts.back().find(L'.')));
        while (!base.empty() && base.back() == L' ')
            base.pop_back();
        if (base != L"NUL")
            return ERROR_INVALID_NAME;
        out.nulDevice = true;
    }
    size_t limit = out.extended ? kMaxExtendedPath : kMaxPath;
    if (out.str().size() > limit)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}
} // namespace

uint32_t parsePath(const std::wstring& in, const WinPath* cwd, WinPath& out, unsigned flags) {
    out = WinPath{};
    if (in.empty())
        return ERROR_PATH_NOT_FOUND;
    if (in.find(L'\0') != std::wstring::npos)
        return ERROR_INVALID_NAME;
    const std::wstring& s = in;
    size_t n = s.size();

    // \\?\ and \\.\ prefixes.
    if (n >= 4 && isSep(s[0]) && isSep(s[1]) && (s[2] == L'?' || s[2] == L'.') && isSep(s[3])) {
        if (s[2] == L'.')
            return ERROR_NOT_SUPPORTED;
        out.extended = true;
        std::wstring rest = s.substr(4);
        if (rest.size() >= 4 && detail::foldCase(rest.substr(0, 3)) == L"UNC" && rest[3] == L'\\') {
            auto comps = splitComponents(rest, 4, false);
            if (comps.size() < 2)
                return ERROR_INVALID_NAME;
            out.unc = true;
            out.server = comps[0];
            out.share = comps[1];
            return finishComponents(out, {comps.begin() + 2, comps.end()}, flags);
        }
        if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == L':' && (rest.size() == 2 || rest[2] == L'\\')) {
            out.drive = upperLetter(rest[0]);
            return finishComponents(out, splitComponents(rest, 2, false), flags);
        }
        return ERROR_INVALID_NAME;
    }

    // UNC
    if (n >= 2 && isSep(s[0]) && isSep(s[1])) {
        auto comps = splitComponents(s, 2, true);
        if (comps.size() < 2 || isSep(s.size() > 2 ? s[2] : L'x'))
            return ERROR_INVALID_NAME;
        for (const auto* c : {&comps[0], &comps[1]})
            for (wchar_t ch : *c)
                if (forbiddenInName(ch, false) || ch == L'*' || ch == L'?')
                    return ERROR_INVALID_NAME;
        out.unc = true;
        out.server = comps[0];
        out.share = stripTrailingDotsBlanks(comps[1]);
        if (out.share.empty())
            return ERROR_INVALID_NAME;
        return finishComponents(out, {comps.begin() + 2, comps.end()}, flags);
    }

    // X: forms
    if (n >= 2 && isDriveLetter(s[0]) && s[1] == L':') {
        out.drive = upperLetter(s[0]);
        auto comps = splitComponents(s, 2, true);
        if (n > 2 && !isSep(s[2])) {
            // Drive-relative: against the current directory when it lies on that drive.
            if (cwd && !cwd->unc && cwd->drive == out.drive) {
                std::vector<std::wstring> all = cwd->parts;
                all.insert(all.end(), comps.begin(), comps.end());
                comps = std::move(all);
            }
        }
        return finishComponents(out, comps, flags);
    }

    if (!cwd)
        return ERROR_PATH_NOT_FOUND;
    out.unc = cwd->unc;
    out.drive = cwd->drive;
    out.server = cwd->server;
    out.share = cwd->share;
    auto comps = splitComponents(s, 0, true);
    if (isSep(s[0]))
        return finishComponents(out, comps, flags); // rooted on the current drive
    std::vector<std::wstring> all = cwd->parts;
    all.insert(all.end(), comps.begin(), comps.end());
    return finishComponents(out, all, flags);
}

// ---- mounts ----

uint32_t mountRoot(const WinPath& p, const Mounts& m, std::string& root) {
    if (!p.unc) {
        if (p.drive == L'Z') {
            root = "/";
            return 0;
        }
        if (p.drive < L'A' || p.drive > L'Z' || m.drives[p.drive - L'A'].empty())
            return ERROR_PATH_NOT_FOUND;
        root = m.drives[p.drive - L'A'];
        return 0;
    }
    bool serverKnown = false;
    for (const auto& sh : m.shares) {
        if (!detail::equalNoCase(sh.server, p.server))
            continue;
        serverKnown = true;
        if (detail::equalNoCase(sh.share, p.share)) {
            root = sh.folder;
            return 0;
        }
    }
    return serverKnown ? uint32_t(ERROR_BAD_NET_NAME) : uint32_t(ERROR_BAD_NETPATH);
}

std::string lexicalLinuxPath(const std::string& root, const WinPath& p) {
    if (p.nulDevice)
        return "/dev/null";
    std::string s = root;
    for (const auto& c : p.parts) {
        if (s.empty() || s.back() != '/')
            s += '/';
        s += toUtf8(c);
    }
    return s.empty() ? "/" : s;
}

namespace {
std::vector<std::string> splitLinux(const std::string& p) { return splitAt<char>(p, 0, '/', '/'); }

std::vector<std::string> canonicalParts(const std::string& path, const std::string& cwd) {
    std::vector<std::string> parts;
    std::vector<std::string> raw;
    if (path.empty() || path[0] != '/') {
        raw = splitLinux(cwd);
        auto more = splitLinux(path);
        raw.insert(raw.end(), more.begin(), more.end());
    } else {
        raw = splitLinux(path);
    }
    for (auto& c : raw) {
        if (c == ".")
            continue;
        if (c == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    return parts;
}
} // namespace

std::string canonicalLinux(const std::string& path, const std::string& cwd) {
    std::string s;
    for (auto& c : canonicalParts(path, cwd))
        s += "/" + c;
    return s.empty() ? "/" : s;
}

uint32_t windowsFromLinux(const std::string& linuxPath, const std::string& cwd, const Mounts& m,
                          std::wstring& out) {
    auto parts = canonicalParts(linuxPath, cwd);
    // Longest mount at a component boundary; a drive beats a share, an
    // earlier letter a later one.
    size_t bestLen = 0;
    int bestDrive = -1;
    int bestShare = -1;
    auto consider = [&](const std::string& folder, int drive, int share) {
        if (folder.empty())
            return;
        auto fp = canonicalParts(folder, "/");
        if (fp.size() > parts.size() || ((bestDrive >= 0 || bestShare >= 0) && fp.size() <= bestLen))
            return;
        if (!std::equal(fp.begin(), fp.end(), parts.begin()))
            return;
        bestLen = fp.size();
        bestDrive = drive;
        bestShare = share;
    };
    // A folder reached through its links (the main program's path, say)
    // counts as the mount it is.
    for (int d = 0; d < 25; ++d) {
        consider(m.drives[d], d, -1);
        consider(m.realDrives[d], d, -1);
    }
    for (size_t i = 0; i < m.shares.size(); ++i) {
        consider(m.shares[i].folder, -1, static_cast<int>(i));
        consider(m.shares[i].realFolder, -1, static_cast<int>(i));
    }

    std::wstring s;
    if (bestShare >= 0)
        s = L"\\\\" + m.shares[bestShare].server + L"\\" + m.shares[bestShare].share;
    else if (bestDrive >= 0)
        s = std::wstring(1, wchar_t(L'A' + bestDrive)) + L":\\";
    else {
        s = L"Z:\\";
        bestLen = 0;
    }
    for (size_t i = bestLen; i < parts.size(); ++i) {
        std::wstring w;
        if (!fromUtf8(parts[i], w))
            return ERROR_INVALID_NAME;
        for (wchar_t c : w)
            if (c == L'\\' || forbiddenInName(c, false) || c == L'*' || c == L'?')
                return ERROR_INVALID_NAME;
        if (w.back() == L'.' || w.back() == L' ')
            return ERROR_INVALID_NAME;
        if (s.back() != L'\\')
            s += L'\\';
        s += w;
    }
    out = s;
    return 0;
}

// ---- resolution ----

namespace {
int64_t nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

bool timesSettled(const timespec& changed, const timespec& now) {
    // File systems with whole-second times (no nanoseconds) step by up to
    // 2 s; the others by the kernel's clock tick.
    const int64_t step = changed.tv_nsec == 0 ? 2000000000 : 50000000;
    return nanoseconds(now) - nanoseconds(changed) > step;
}

namespace {

// The folded names of recently searched folders. A name missing in its exact
// form is looked for in every case; without an index each such miss reads
// the whole folder, and a hot folder asks one per waiting file (its
// semaphore), which made a pass over n files cost n folder reads.
//
// A folder on a local file system is watched (inotify): the kernel queues
// each change of the folder, by any process, before the call that made it
// returns, so the index is brought up to date from the queue at every
// look-up and a create in a folder of n entries no longer reads all n. The
// watch is set before the folder is read; events from before the read
// replay onto it harmlessly, since a name's last event decides it. Where no
// watch can be had (other file systems, no inotify, the limits reached) an
// index stands while the folder's identity, modification and change times
// are those it was read at, and only once those times lie further back than
// the file system's time step when it is read: a change in the same step
// would leave the times as they were.
struct FoldIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    bool trusted = false;
    int watch = -1; // the inotify watch that keeps it current, or -1
    uint64_t lastUse = 0;
    std::unordered_map<std::wstring, std::vector<std::string>> names; // folded -> on disk, sorted
};

constexpr size_t kFoldIndexFolders = 32;

struct FoldIndexCache {
    std::mutex mutex;
    std::unordered_map<std::string, FoldIndex> folders;
    uint64_t uses = 0;
    int notify = -1;    // the inotify instance of this process
    pid_t notifyPid = 0; // a forked child must not read its parent's queue
    bool notifyFailed = false;
    std::unordered_map<int, std::vector<std::string>> watchers; // watch -> folders it keeps
};

void closeNotify(FoldIndexCache& c) {
    if (c.notify >= 0)
        ::close(c.notify);
    c.notify = -1;
    c.watchers.clear();
}
void leaveParentsWatches(FoldIndexCache& c);

FoldIndexCache& foldIndexCache() {
    static auto* cache = [] {
        auto* c = new FoldIndexCache;
        detail::registerResetHook("folder name index", [c] {
            std::lock_guard lock(c->mutex);
            leaveParentsWatches(*c);
            c->folders.clear();
            closeNotify(*c);
            c->notifyFailed = false;
        });
        return c;
    }();
    return *cache;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File systems whose folders inotify reports every change of; on network and
// user-space file systems another machine's changes would go unseen.
bool watchableFileSystem(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0xF2F52010UL: // f2fs
    case 0x794C7630UL: // overlayfs
        return true;
    default:
        return false;
    }
}

// A child forked with the cache shares its parent's inotify instance: it
// leaves that one to the parent (a read would take the parent's events, a
// removal its watches), and its watched indexes are read again. Called
// first under the cache's lock, so what follows there uses this process's.
void leaveParentsWatches(FoldIndexCache& c) {
    const pid_t self = ::getpid();
    if (c.notifyPid != self) {
        if (c.notify >= 0)
            ::close(c.notify);
        c.notify = -1;
        c.watchers.clear();
        for (auto& [folder, index] : c.folders)
            if (index.watch >= 0) {
                index.watch = -1;
                index.trusted = false;
            }
        c.notifyPid = self;
        c.notifyFailed = false;
    }
}

// The process's inotify instance, made on first use.
int notifyFd(FoldIndexCache& c) {
    if (c.notify < 0 && !c.notifyFailed) {
        c.notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        c.notifyFailed = c.notify < 0;
    }
    return c.notify;
}

// Forgets a folder's index, and its watch once no other folder name uses it.
// The name is a copy: callers pass keys of the map it erases from.
void dropIndex(FoldIndexCache& c, const std::string folder) {
    auto it = c.folders.find(folder);
    if (it == c.folders.end())
        return;
    const int watch = it->second.watch;
    c.folders.erase(it);
    auto w = c.watchers.find(watch);
    if (watch < 0 || w == c.watchers.end())
        return;
    std::erase(w->second, folder);
    if (w->second.empty()) {
        c.watchers.erase(w);
        if (c.notify >= 0)
            ::inotify_rm_watch(c.notify, watch);
    }
}

void addName(FoldIndex& index, const std::string& name) {
    std::wstring w;
    if (!fromUtf8(name, w))
        return;
    std::vector<std::string>& found = index.names[detail::foldCase(w)];
    auto at = std::lower_bound(found.begin(), found.end(), name);
    if (at == found.end() || *at != name)
        found.insert(at, name);
}

void removeName(FoldIndex& index, const std::string& name) {
    std::wstring w;
    if (!fromUtf8(name, w))
        return;
    auto hit = index.names.find(detail::foldCase(w));
    if (hit == index.names.end())
        return;
    std::erase(hit->second, name);
    if (hit->second.empty())
        index.names.erase(hit);
}

// Applies what the kernel queued since the last look-up to the watched indexes.
void applyChanges(FoldIndexCache& c) {
    if (c.notify < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(c.notify, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched index is read again.
                std::vector<std::string> watched;
                for (const auto& [folder, index] : c.folders)
                    if (index.watch >= 0)
                        watched.push_back(folder);
                for (const std::string& folder : watched)
                    dropIndex(c, folder);
                continue;
            }
            auto w = c.watchers.find(e->wd);
            if (w == c.watchers.end())
                continue;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                const std::vector<std::string> folders = w->second;
                for (const std::string& folder : folders)
                    dropIndex(c, folder);
                continue;
            }
            if (e->len == 0)
                continue;
            const std::string name(e->name);
            for (const std::string& folder : w->second) {
                auto it = c.folders.find(folder);
                if (it == c.folders.end())
                    continue;
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    addName(it->second, name);
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    removeName(it->second, name);
            }
        }
    }
}

// A watch on the folder for its index, set before the folder is read; -1
// where none can be had.
int watchFolder(FoldIndexCache& c, const std::string& folder) {
    // files.fold-watch=no: the time check alone, as on other file systems.
    if (!detail::configBool("files.fold-watch", true) || !watchableFileSystem(folder))
        return -1;
    const int fd = notifyFd(c);
    if (fd < 0)
        return -1;
    const int watch = ::inotify_add_watch(fd, folder.c_str(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                              IN_MOVE_SELF | IN_ONLYDIR);
    if (watch >= 0)
        c.watchers[watch].push_back(folder);
    return watch;
}

// Fills `index` from the folder; false when it cannot be read.
bool readFoldIndex(const std::string& folder, const struct stat& st, FoldIndex& index) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    index.names.clear();
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::wstring w;
        if (!fromUtf8(n, w))
            continue;
        index.names[detail::foldCase(w)].push_back(std::move(n));
    }
    ::closedir(d);
    for (auto& [folded, found] : index.names)
        if (found.size() > 1)
            std::sort(found.begin(), found.end());
    index.dev = st.st_dev;
    index.ino = st.st_ino;
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
    index.trusted = timesSettled(st.st_mtim, now) && timesSettled(st.st_ctim, now);
    return true;
}

bool indexStands(const FoldIndex& index, const struct stat& st) {
    if (index.dev != st.st_dev || index.ino != st.st_ino)
        return false;
    if (index.watch >= 0)
        return true;
    return index.trusted && sameTime(index.mtime, st.st_mtim) && sameTime(index.ctime, st.st_ctim);
}

} // namespace

std::string findEntryFold(const std::string& folder, const std::wstring& name, bool* ambiguous) {
    if (ambiguous)
        *ambiguous = false;
    std::string exact = toUtf8(name);
    struct stat st;
    std::string base = folder == "/" ? "" : folder;
    if (::lstat((base + "/" + exact).c_str(), &st) == 0)
        return exact;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    FoldIndexCache& cache = foldIndexCache();
    std::lock_guard lock(cache.mutex);
    leaveParentsWatches(cache);
    applyChanges(cache);
    auto it = cache.folders.find(folder);
    if (it == cache.folders.end() || !indexStands(it->second, st)) {
        dropIndex(cache, folder);
        if (cache.folders.size() >= kFoldIndexFolders) {
            auto oldest = std::min_element(cache.folders.begin(), cache.folders.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            dropIndex(cache, oldest->first);
        }
        FoldIndex fresh;
        fresh.watch = watchFolder(cache, folder);
        if (!readFoldIndex(folder, st, fresh)) {
            cache.folders.emplace(folder, std::move(fresh));
            dropIndex(cache, folder);
            return {};
        }
        it = cache.folders.insert_or_assign(folder, std::move(fresh)).first;
    }
    it->second.lastUse = ++cache.uses;
    auto hit = it->second.names.find(detail::foldCase(name));
    if (hit == it->second.names.end())
        return {};
    if (ambiguous)
        *ambiguous = hit->second.size() > 1;
    return hit->second.front();
}

namespace {
// Names that differ only by case in one folder: the first in byte order is
// used; said once per folder.
void noteAmbiguity(const std::string& folder) {
    static auto* seen = [] {
        auto* folders = new std::set<std::string>;
        detail::registerResetHook("case ambiguity", [folders] { folders->clear(); });
        return folders;
    }();
    std::lock_guard lock(detail::tableMutex());
    if (seen->insert(folder).second)
        detail::journalAppend("files", "names differing only by case in " + folder + ": the first in byte order is used");
}
} // namespace

namespace {
// The root of a drive or share that cannot even be looked at, with an I/O
// error or a failed connection, is a network file system whose server or
// network went away (a local disk's root is always at hand): Windows names
// that a network path not found, not a missing folder, so that a caller can
// tell a share that is away from a folder that is gone.
bool transportFailed(int err) {
    switch (err) {
    case EIO:
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}
} // namespace

uint32_t resolvePath(const PathContext& ctx, const std::wstring& path, Resolved& out, unsigned flags) {
    out = Resolved{};
    uint32_t e = parsePath(path, ctx.cwd ? &*ctx.cwd : nullptr, out.win,
                           (flags & kPattern) ? unsigned(kAllowWildcards) : 0u);
    if (e)
        return e;
    e = mountRoot(out.win, ctx.mounts, out.root);
    if (e)
        return e;
    if (out.win.nulDevice) {
        out.linux = "/dev/null";
        out.parentLinux = "/dev";
        out.exists = ::lstat(out.linux.c_str(), &out.st) == 0;
        out.diskParts = out.win.parts;
        return 0;
    }
    auto join = [](const std::string& a, const std::string& b) {
        return a == "/" ? "/" + b : a + "/" + b;
    };
    const auto& parts = out.win.parts;
    // Most paths name existing entries in their own spelling: one lstat of
    // the whole path says so (the kernel walks the folders and their links
    // as the component walk below would), instead of two calls per folder.
    if (!parts.empty() && !(flags & kPattern)) {
        std::string parent = out.root;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parent = join(parent, toUtf8(parts[i]));
        std::string whole = join(parent, toUtf8(parts.back()));
        if (::lstat(whole.c_str(), &out.st) == 0) {
            out.linux = std::move(whole);
            out.parentLinux = std::move(parent);
            out.diskParts = parts;
            out.exists = true;
            return 0;
        }
        out.st = {};
    }
    struct stat st;
    if (::stat(out.root.c_str(), &st) != 0)
        return transportFailed(errno) ? uint32_t(ERROR_BAD_NETPATH) : uint32_t(ERROR_PATH_NOT_FOUND);
    if (!S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    std::string cur = out.root;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        if (last && (flags & kPattern)) {
            out.parentLinux = cur;
            out.linux = join(cur, toUtf8(parts[i]));
            out.diskParts.push_back(parts[i]);
            return 0;
        }
        bool ambiguous = false;
        std::string name = findEntryFold(cur, parts[i], &ambiguous);
        if (ambiguous)
            noteAmbiguity(cur);
        if (name.empty()) {
            if (!last)
                return ERROR_PATH_NOT_FOUND;
            out.parentLinux = cur;
            out.linux = join(cur, toUtf8(parts[i]));
            out.diskParts.push_back(parts[i]);
            return 0;
        }
        std::string next = join(cur, name);
        std::wstring w;
        fromUtf8(name, w);
        out.diskParts.push_back(w);
        if (last) {
            out.parentLinux = cur;
            out.linux = next;
            if (::lstat(next.c_str(), &out.st) != 0)
                return detail::errnoToError(errno) == ERROR_FILE_NOT_FOUND ? 0 : uint32_t(ERROR_PATH_NOT_FOUND);
            out.exists = true;
            return 0;
        }
        // Intermediate links are followed like junctions.
        if (::stat(next.c_str(), &st) != 0) {
            if (errno == ELOOP)
                return ERROR_CANT_RESOLVE_FILENAME;
            return ERROR_PATH_NOT_FOUND;
        }
        if (!S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        cur = next;
    }
    out.linux = cur;
    out.parentLinux = cur;
    out.exists = ::lstat(cur.c_str(), &out.st) == 0;
    return 0;
}

} // namespace winsi::files
