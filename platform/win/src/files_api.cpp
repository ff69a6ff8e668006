// Files and folders: attributes, folder search, creation and removal,
// delete, copy, move, the temporary folder and names, the current directory
// and full and long path names.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "files_attr.h"
#include "files_core.h"
#include "files_match.h"
#include "files_paths.h"
#include "files_share.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace {

struct DirCloser {
    // unique_ptr calls its deleter for a non-null pointer only, so closedir never gets the null of
    // a failed opendir.
    void operator()(DIR* d) const { ::closedir(d); }
};

// Compared with > in createDirectory: a path of 247 characters passes and one of 248 is refused,
// unless it was given in the extended form.
constexpr size_t kMaxDirectoryPath = 247; // room for an 8.3 name, as Windows keeps

// Null becomes an empty string, after which the two look alike. Entry points that must tell a null
// apart, such as GetTempFileNameW and GetLongPathNameW, test the raw pointer themselves.
std::wstring wide(LPCWSTR s) { return s ? std::wstring(s) : std::wstring(); }

// The context is fetched anew for each call, so a relative path is not tied to one remembered from
// an earlier call. Success does not mean that the entry exists: callers read r.exists, and those
// that create something depend on getting a usable r.linux for a missing name.
uint32_t resolve(const std::wstring& path, Resolved& r, unsigned flags = 0) {
    return resolvePath(currentContext(), path, r, flags);
}

// A path that must name an existing file or folder.
uint32_t resolveExisting(const std::wstring& path, Resolved& r) {
    // A path that cannot be resolved keeps its own error. One that resolves but names nothing
    // becomes ERROR_FILE_NOT_FOUND below.
    if (uint32_t e = resolve(path, r))
        return e;
    return r.exists ? 0 : uint32_t(ERROR_FILE_NOT_FOUND);
}

// Copy and move: an existing source and a target whose folder exists.
uint32_t resolveSourceAndTarget(const std::wstring& s, const std::wstring& t, Resolved& rs, Resolved& rt) {
    // The source goes first, so when both paths are bad the caller sees the source's error.
    if (uint32_t e = resolveExisting(s, rs))
        return e;
    // A missing target is no error here. rt.exists carries that fact on, and the copy and move
    // code chooses between creating and replacing by it.
    return resolve(t, rt);
}

bool isReadOnlyEntry(const Resolved& r) { return r.exists && (attributesOf(r) & FILE_ATTRIBUTE_READONLY); }

std::string acp(const std::wstring& w) { return detail::wideToAcp(w); }

} // namespace

// ---- attributes ----

namespace {
// Shared by the wide and narrow entry points, which differ in the name given to injectedFault and
// in how the path is converted. A reported fault returns the failure value before the file system
// is touched; the other shared helpers keep this order too.
DWORD getAttributes(const char* fn, const std::wstring& p) {
    if (detail::injectedFault(fn, p))
        return INVALID_FILE_ATTRIBUTES;
    Resolved r;
    if (uint32_t e = resolveExisting(p, r))
        return fail(e, DWORD(INVALID_FILE_ATTRIBUTES));
    return attributesOf(r);
}
} // namespace

extern "C" DWORD GetFileAttributesW(LPCWSTR path) { return getAttributes("GetFileAttributesW", wide(path)); }
extern "C" DWORD GetFileAttributesA(LPCSTR path) { return getAttributes("GetFileAttributesA", fromAcp(path)); }

namespace {
BOOL setAttributes(const char* fn, const std::wstring& p, DWORD attributes) {
    if (detail::injectedFault(fn, p))
        return FALSE;
    Resolved r;
    if (uint32_t e = resolveExisting(p, r))
        return fail(e, FALSE);
    // A drive or share root does exist and would get past the test above, so it needs its own
    // refusal before applyAttributes could change the Linux folder behind it.
    if (r.isRoot())
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (uint32_t e = applyAttributes(r.linux, attributes))
        return fail(e, FALSE);
    return TRUE;
}
} // namespace

extern "C" BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    return setAttributes("SetFileAttributesW", wide(path), attributes);
}
extern "C" BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    return setAttributes("SetFileAttributesA", fromAcp(path), attributes);
}

// ---- folder search ----

namespace {

// The state behind a search handle. findFirst takes the whole list of names at once, and
// FindNextFile walks that list, so entries made later do not appear. Attributes, sizes and times
// are read when an entry is handed out, not when the list is made.
struct FindState : detail::HandleObject {
    std::string pattern;
    std::string describe() const override { return "find " + pattern; }
    std::string folder;             // Linux folder of the entries
    std::vector<std::string> names; // Linux names in listing order
    // Runs parallel to names: index i in both vectors is the same entry, so they must be filled
    // together and in the same order. The wide name may be a marked one that cannot be turned back
    // into the Linux name.
    std::vector<std::wstring> wideNames;
    // Index of the next entry to try. It moves forward only, past entries that have vanished too.
    size_t next = 0;
    // The folder, open while the search lasts: each entry is asked for
    // relative to it instead of by its whole path. -1 when it cannot be
    // opened; then the whole paths serve.
    int folderFd = -1;
    // Runs when the last shared_ptr to the state goes, which also covers a findFirst that fails
    // after opening the folder.
    ~FindState() override {
        if (folderFd >= 0)
            ::close(folderFd);
    }
};

// One entry in a form that suits both character sets: fillEntry writes it and the two toData
// overloads turn it into the caller's structure.
struct FoundEntry {
    std::wstring name;
    uint32_t attrs = 0;
    uint64_t size = 0;
    EntryTimes times;
};

// Reads entry i afresh and returns false when it can no longer be examined, which nextEntry takes
// as a reason to skip it. For a link, name and attributes come from the link itself, while size
// and times come from what it points to.
bool fillEntry(const FindState& st, size_t i, FoundEntry& e) {
    const std::string& n = st.names[i];
    const int at = st.folderFd >= 0 ? st.folderFd : AT_FDCWD;
    // With an open folder the bare name is enough and path stays empty. Otherwise the whole path
    // is built, with the root handled apart so that "etc" in "/" gives "/etc" and not "//etc".
    const std::string path = st.folderFd >= 0 ? std::string() : st.folder == "/" ? "/" + n : st.folder + "/" + n;
    const std::string& name = st.folderFd >= 0 ? n : path;
    struct stat lst;
    if (!statEntry(at, name, false, lst, e.times))
        return false;
    e.name = st.wideNames[i];
    e.attrs = attributesOf(st.folder, n, lst, e.name);
    // Starts as the entry itself and is replaced only by a link's target. A dangling link is set
    // back to its own data below, so it is still listed, with its own times and size 0.
    struct stat target = lst;
    if (S_ISLNK(lst.st_mode)) {
        EntryTimes followed;
        if (statEntry(at, name, true, target, followed))
            e.times = followed;
        else
            target = lst;
    }
    // Folders and links that lead nowhere report size 0; st_size of a folder says nothing about
    // its contents.
    e.size = S_ISREG(target.st_mode) ? uint64_t(target.st_size) : 0;
    return true;
}

// Fills everything but cFileName, whose character type differs between the two structures. Times
// and sizes are 64-bit values split into halves: 0x100000002 gives high 1 and low 2.
template <class Data>
void setTimes(Data* d, const FoundEntry& e) {
    auto put = [](FILETIME& ft, uint64_t v) {
        ft.dwLowDateTime = DWORD(v);
        ft.dwHighDateTime = DWORD(v >> 32);
    };
    d->dwFileAttributes = e.attrs;
    put(d->ftCreationTime, e.times.created);
    put(d->ftLastAccessTime, e.times.accessed);
    put(d->ftLastWriteTime, e.times.written);
    d->nFileSizeHigh = DWORD(e.size >> 32);
    d->nFileSizeLow = DWORD(e.size);
    d->dwReserved0 = 0;
    d->dwReserved1 = 0;
    d->cAlternateFileName[0] = 0;
}

// Cuts the name at 259 characters so that the terminator still fits into the MAX_PATH array.
void toData(const FoundEntry& e, WIN32_FIND_DATAW* d) {
    setTimes(d, e);
    size_t n = std::min<size_t>(e.name.size(), MAX_PATH - 1);
    std::copy(e.name.begin(), e.name.begin() + n, d->cFileName);
    d->cFileName[n] = 0;
}

void toData(const FoundEntry& e, WIN32_FIND_DATAA* d) {
    setTimes(d, e);
    std::string s = acp(e.name);
    // Counted in bytes after conversion, since one character may take several. listable has
    // already turned away narrow names above 259 bytes, so names from a listing are not cut here.
    size_t n = std::min<size_t>(s.size(), MAX_PATH - 1);
    std::memcpy(d->cFileName, s.data(), n);
    d->cFileName[n] = 0;
}

// A name the listing may show as it is (narrow listings: also expressible
// in CP_ACP).
bool listable(const std::wstring& name, bool narrow) {
    // The two dot entries end in a dot, which an ordinary name may not, so they are let through
    // before the name rules are asked.
    if (name != L"." && name != L".." && !nameWindowsCanHold(name))
        return false;
    // The limit applies to the converted bytes: 259 fit into cFileName with the terminator, 260 do
    // not. Leaving the name out avoids handing back a shortened one that would not open the file.
    if (narrow && (!detail::representableInAcp(name) || detail::wideToAcp(name).size() > MAX_PATH - 1))
        return false;
    return true;
}

// The length of the UTF-8 sequence at `at` when it is one (a scalar value,
// shortest form), else 0; its value in `c`.
size_t utf8Sequence(const std::string& s, size_t at, uint32_t& c) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(at);
    // The lead byte alone fixes the length. A continuation byte (0x80 to 0xBF) or a lead of 0xF8
    // and above matches no case and gives 0.
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence cut off by the end of the string is refused here, before the loop could read past
    // it.
    if (n == 0 || at + n > s.size())
        return 0;
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b(at + i) & 0x3F);
    }
    // Smallest value that needs each length, indexed by n; entry 0 is filler. C0 AF decodes to
    // 0x2F, below 0x80, and so is refused as an overlong form.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// A Linux name that Windows cannot hold, as the wide listing gives it: each
// byte that keeps it from being a Windows name (a forbidden character, the
// trailing dot or blank, the first letter of a device name, a byte that is
// not UTF-8) becomes the lone surrogate U+DC00 + that byte. No path may hold
// a lone surrogate (the resolver refuses it) and no code page converts one,
// so the name can be counted and shown, never reached or taken.
std::wstring markedName(const std::string& linuxName) {
    auto mark = [](unsigned char byte) { return wchar_t(0xDC00 + byte); };
    std::wstring w;
    for (size_t i = 0; i < linuxName.size();) {
        uint32_t c = 0;
        size_t n = utf8Sequence(linuxName, i, c);
        // Just one byte is marked and decoding resumes at the very next one, so a broken sequence
        // does not swallow good characters after it: 'a' FF 'b' gives 'a', U+DCFF, 'b'.
        if (n == 0) {
            w += mark(static_cast<unsigned char>(linuxName[i++]));
            continue;
        }
        const auto ch = wchar_t(c);
        // The separator and the wildcards are tested by name besides forbiddenInName. "a*b"
        // becomes 'a', U+DC2A, 'b', so the result cannot be mistaken for a pattern or a path of
        // two parts.
        w += (ch == L'\\' || ch == L'*' || ch == L'?' || forbiddenInName(ch, false)) ? mark(static_cast<unsigned char>(c)) : ch;
        i += n;
    }
    // Marking the last character is enough, as the name then no longer ends in a dot or blank:
    // "a.." becomes "a." followed by U+DC2E.
    if (!w.empty() && (w.back() == L'.' || w.back() == L' '))
        w.back() = mark(static_cast<unsigned char>(w.back()));
    // Tested last, on the name as it stands after the other marks. Changing the first letter is
    // enough to break the match: "nul" becomes U+DC6E followed by "ul".
    if (isReservedDeviceName(w))
        w[0] = mark(static_cast<unsigned char>(w[0]));
    return w;
}

// Shared by the first and the later calls. The index advances before the entry is read, so one
// that fails is passed over for good; false means that the list is used up.
bool nextEntry(FindState& st, FoundEntry& e) {
    while (st.next < st.names.size()) {
        size_t i = st.next++;
        if (fillEntry(st, i, e))
            return true;
    }
    return false;
}

template <class Data>
HANDLE findFirst(const std::wstring& pattern, Data* data, bool narrow) {
    if (!data)
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    Resolved r;
    // kPattern is given because this path, unlike those of the other calls here, may carry
    // wildcards in its last part.
    if (uint32_t e = resolve(pattern, r, kPattern))
        return fail(e, INVALID_HANDLE_VALUE);
    if (r.isRoot())
        return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE); // a root cannot be searched
    auto st = std::make_shared<FindState>();
    st->folder = r.parentLinux;
    // back() needs at least one part, so this line must stay behind the root test.
    const std::wstring& last = r.win.parts.back();
    // A plain name is looked up instead of listed, and the caller gets the entry's own name, not
    // the spelling asked for. A name Windows cannot hold is refused here rather than marked, for
    // both character sets.
    if (!hasWildcards(last)) {
        std::string name = findEntryFold(r.parentLinux, last);
        std::wstring w;
        if (name.empty() || !fromUtf8(name, w) || !listable(w, narrow))
            return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        st->names.push_back(name);
        st->wideNames.push_back(w);
    } else {
        const std::unique_ptr<DIR, DirCloser> d{::opendir(r.parentLinux.c_str())};
        // ENOENT here is about the folder being searched, not an entry in it, hence the path error
        // instead of the file error.
        if (!d)
            return fail(errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : detail::errnoToError(errno), INVALID_HANDLE_VALUE);
        struct Found {
            std::wstring folded; // the search order's key, folded once per entry
            std::wstring wide;
            std::string name;
            bool dots;
        };
        std::vector<Found> found;
        while (dirent* ent = ::readdir(d.get())) {
            std::string n = ent->d_name;
            std::wstring w;
            if (!fromUtf8(n, w) || !listable(w, narrow)) {
                // The narrow listing leaves such a name out; the wide one
                // gives it marked, so that it can be named.
                if (narrow)
                    continue;
                w = markedName(n);
            }
            // The pattern is matched against the name as it will be shown, marks included, so "*"
            // also finds marked names.
            if (!matchPattern(last, w))
                continue;
            if (n != "." && n != "..") {
                // The folder's own record of the type spares a call per
                // entry; one that vanishes before it is handed out is
                // skipped then.
                if (ent->d_type == DT_UNKNOWN) {
                    // Some file systems leave d_type unknown, and the type must then be asked for.
                    // lstat keeps a link a link, as DT_LNK does in the branch below.
                    struct stat s;
                    std::string p = r.parentLinux == "/" ? "/" + n : r.parentLinux + "/" + n;
                    if (::lstat(p.c_str(), &s) != 0)
                        continue;
                    if (!S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode) && !S_ISLNK(s.st_mode))
                        continue; // FIFOs, sockets and devices are not listed
                } else if (ent->d_type != DT_REG && ent->d_type != DT_DIR && ent->d_type != DT_LNK) {
                    continue;
                }
            } else if (r.win.parts.size() == 1) {
                continue; // a drive or share root has no dot entries
            }
            // Worked out before the push, because n is moved from there. In the braced list the
            // members are evaluated left to right, so foldCase reads w before it is moved. Dot
            // entries get an empty key, which the sort never looks at.
            const bool dots = n == "." || n == "..";
            found.push_back({dots ? std::wstring() : detail::foldCase(w), std::move(w), std::move(n), dots});
        }
        // The order of searchOrderLess, on keys folded beforehand; the
        // entries' positions are sorted, not the entries.
        std::vector<uint32_t> order(found.size());
        for (uint32_t k = 0; k < order.size(); ++k)
            order[k] = k;
        // "." and ".." lead, the shorter first. Others go by folded name; when two fold alike, as
        // "README" and "readme" may on a case-sensitive disk, the exact spelling decides, so the
        // order does not depend on readdir.
        std::sort(order.begin(), order.end(), [&found](uint32_t x, uint32_t y) {
            const Found& a = found[x];
            const Found& b = found[y];
            if (a.dots != b.dots)
                return a.dots;
            if (a.dots)
                return a.name.size() < b.name.size();
            if (int c = a.folded.compare(b.folded))
                return c < 0;
            return a.wide < b.wide;
        });
        st->names.reserve(found.size());
        st->wideNames.reserve(found.size());
        // Each position occurs once in order, so every string can be moved out without being
        // needed again.
        for (uint32_t k : order) {
            st->names.push_back(std::move(found[k].name));
            st->wideNames.push_back(std::move(found[k].wide));
        }
    }
    // Must be open before nextEntry below, since fillEntry uses it. O_PATH asks for no read
    // permission on the folder itself and is enough for a descriptor that serves as the base of
    // relative lookups.
    st->folderFd = ::open(st->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FoundEntry e;
    // The first entry is fetched before a handle exists, so an empty result leaves no handle to
    // take back. A list whose entries have all vanished ends here as well.
    if (!nextEntry(*st, e))
        return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    st->pattern = detail::wideToUtf8(pattern);
    uint32_t h = detail::handleAdd(detail::Kind::Find, st);
    if (!h)
        return INVALID_HANDLE_VALUE;
    // Written once the handle is certain, so a failed search leaves the caller's structure
    // untouched.
    toData(e, data);
    return HANDLE(h);
}

template <class Data>
BOOL findNext(HANDLE h, Data* data) {
    // The handle is checked before the data pointer; when both are bad, the handle's error is the
    // one reported.
    auto obj = detail::handleGetAs<FindState>(HandleToUlong(h), detail::Kind::Find);
    if (!obj)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (!data)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    FoundEntry e;
    // The end of the list does not close the search. Further calls give the same error until
    // FindClose removes the handle.
    if (!nextEntry(*obj, e))
        return fail(ERROR_NO_MORE_FILES, FALSE);
    toData(e, data);
    return TRUE;
}

} // namespace

extern "C" HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    std::wstring p = wide(pattern);
    if (detail::injectedFault("FindFirstFileW", p))
        return INVALID_HANDLE_VALUE;
    return findFirst(p, data, false);
}

extern "C" HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    std::wstring p = fromAcp(pattern);
    if (detail::injectedFault("FindFirstFileA", p))
        return INVALID_HANDLE_VALUE;
    // true asks for the narrow rules: names that CP_ACP cannot express are left out instead of
    // being marked.
    return findFirst(p, data, true);
}

extern "C" BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return findNext(find, data); }
extern "C" BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return findNext(find, data); }

extern "C" BOOL FindClose(HANDLE find) {
    if (detail::injectedFault("FindClose", L""))
        return FALSE;
    // Drops the table's reference to the search; the folder descriptor closes with the last
    // reference.
    if (!detail::handleRemove(HandleToUlong(find), detail::Kind::Find))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

// ---- folders ----

namespace {
BOOL createDirectory(const char* fn, const std::wstring& p) {
    if (detail::injectedFault(fn, p))
        return FALSE;
    Resolved r;
    if (uint32_t e = resolve(p, r))
        return fail(e, FALSE);
    // A file of that name counts as well as a folder. A root is named separately, so creating one
    // gives the same error whatever r.exists says.
    if (r.exists || r.isRoot())
        return fail(ERROR_ALREADY_EXISTS, FALSE);
    if (r.win.str().size() > kMaxDirectoryPath && !r.win.extended)
        return fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
    // The process umask takes its bits off 0777: with 022 the folder gets 0755. ENOENT from mkdir
    // means that a parent folder is missing.
    if (::mkdir(r.linux.c_str(), 0777) != 0) {
        int e = errno;
        return fail(e == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : detail::errnoToError(e, detail::ErrnoOp::CreateFolder), FALSE);
    }
    return TRUE;
}
} // namespace

extern "C" BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    return createDirectory("CreateDirectoryW", wide(path));
}
extern "C" BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    return createDirectory("CreateDirectoryA", fromAcp(path));
}

namespace {
BOOL removeDirectory(const char* fn, const std::wstring& p) {
    if (detail::injectedFault(fn, p))
        return FALSE;
    Resolved r;
    if (uint32_t e = resolve(p, r))
        return fail(e, FALSE);
    if (r.isRoot())
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (!r.exists)
        return fail(ERROR_FILE_NOT_FOUND, FALSE);
    // A link to a folder is removed as a link and its target stays as it is. A link to a file is
    // refused like the file itself; a dangling one makes stat fail and is removed.
    if (r.isLink()) {
        struct stat st;
        if (::stat(r.linux.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return fail(ERROR_DIRECTORY, FALSE);
        if (::unlink(r.linux.c_str()) != 0)
            return fail(detail::errnoToError(errno), FALSE);
        return TRUE;
    }
    if (!S_ISDIR(r.st.st_mode))
        return fail(ERROR_DIRECTORY, FALSE);
    // rmdir looks at the parent's permissions, not at the folder's own write bits, so the
    // read-only attribute has to be enforced here.
    if (attributesOf(r) & FILE_ATTRIBUTE_READONLY)
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (::rmdir(r.linux.c_str()) != 0) {
        int e = errno;
        return fail(detail::errnoToError(e, detail::ErrnoOp::RemoveFolder), FALSE);
    }
    return TRUE;
}
} // namespace

extern "C" BOOL RemoveDirectoryW(LPCWSTR path) { return removeDirectory("RemoveDirectoryW", wide(path)); }
extern "C" BOOL RemoveDirectoryA(LPCSTR path) { return removeDirectory("RemoveDirectoryA", fromAcp(path)); }

// ---- delete ----

namespace {
BOOL deleteFile(const char* fn, const std::wstring& p) {
    if (detail::injectedFault(fn, p))
        return FALSE;
    Resolved r;
    if (uint32_t e = resolveExisting(p, r))
        return fail(e, FALSE);
    // A folder gives access denied here, not ERROR_DIRECTORY; the reverse mistake, removeDirectory
    // on a file, gives ERROR_DIRECTORY.
    if (r.isRoot() || S_ISDIR(r.st.st_mode))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    // Deleting a link leaves its target alone, so a read-only attribute does not stop it.
    if (!r.isLink() && isReadOnlyEntry(r))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    // The unlink is passed in as a callback so that it takes place within the probe. errno is
    // converted inside the callback, before later calls can overwrite it.
    uint32_t e = withDeleteProbe(r.linux, [&]() -> uint32_t {
        return ::unlink(r.linux.c_str()) == 0 ? 0 : detail::errnoToError(errno);
    });
    if (e)
        return fail(e, FALSE);
    return TRUE;
}
} // namespace

extern "C" BOOL DeleteFileW(LPCWSTR path) { return deleteFile("DeleteFileW", wide(path)); }
extern "C" BOOL DeleteFileA(LPCSTR path) { return deleteFile("DeleteFileA", fromAcp(path)); }

// ---- copy ----

namespace {

// Copies from the current offsets to the end of the input and returns 0 or a Windows error. Calls
// interrupted by a signal are repeated.
uint32_t copyData(int in, int out) {
    char buf[65536];
    while (true) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return detail::errnoToError(errno, detail::ErrnoOp::Read);
        }
        if (n == 0)
            return 0;
        // write may take less than asked: of 65536 bytes a first call may accept 40000, and the
        // next pass then sends the remaining 25536 from buf + 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return detail::errnoToError(errno, detail::ErrnoOp::Write);
            }
            done += w;
        }
    }
}

// Copies an existing file (src resolved, followed) to dst. The target is
// written under an exclusive lock; a target created here is removed again
// when the copy fails.
uint32_t copyResolved(const Resolved& src, const Resolved& dst, bool failIfExists) {
    struct stat sst;
    // Follows links, so copying a link copies the file it leads to; a dangling one is reported as
    // error 2, file not found.
    if (::stat(src.linux.c_str(), &sst) != 0)
        return errno == ENOENT ? 2 : detail::errnoToError(errno);
    if (S_ISDIR(sst.st_mode))
        return ERROR_ACCESS_DENIED;
    if (dst.isRoot())
        return ERROR_ACCESS_DENIED;
    if (dst.exists) {
        struct stat dstSt;
        if (::stat(dst.linux.c_str(), &dstSt) == 0) {
            // Device and inode also catch hard links and links to the source. Without this test
            // the truncation below would empty the source before it is read. It comes before
            // failIfExists, so a self-copy is a sharing violation either way.
            if (dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino)
                return ERROR_SHARING_VIOLATION; // the same file
            if (failIfExists)
                return ERROR_FILE_EXISTS;
            if (S_ISDIR(dstSt.st_mode))
                return ERROR_ACCESS_DENIED;
            if (attributesOf(dst) & FILE_ATTRIBUTE_READONLY)
                return ERROR_ACCESS_DENIED;
        } else if (failIfExists) {
            return ERROR_FILE_EXISTS; // a dangling link of that name
        }
    }
    int in = ::open(src.linux.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return detail::errnoToError(errno);
    uint64_t inLock = 0;
    // As the system's copy does: a source that its writer shares for reading
    // can be copied while it is written.
    if (uint32_t e = acquireShare(in, sst, kAccRead, FILE_SHARE_READ | FILE_SHARE_WRITE, inLock)) {
        ::close(in);
        return e;
    }
    bool created = !dst.exists;
    // O_EXCL makes the open fail if the name has appeared since it was resolved. An existing
    // target is opened without O_TRUNC, because its contents may be cut only once the exclusive
    // lock is held.
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (created ? O_CREAT | O_EXCL : 0);
    int out = ::open(dst.linux.c_str(), flags, creationModeFor(dst.linux));
    if (out < 0) {
        // Saved first, since releasing the share and closing the source may change errno.
        int e = errno;
        releaseShare(inLock);
        ::close(in);
        return e == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : detail::errnoToError(e, detail::ErrnoOp::CreateFile);
    }
    struct stat ost;
    ::fstat(out, &ost);
    uint64_t outLock = 0;
    uint32_t e = acquireShare(out, ost, kAccWrite, 0, outLock);
    // Comes after the lock, so a target that another program holds open is refused with its
    // contents intact.
    if (!e && !created && ::ftruncate(out, 0) != 0)
        e = detail::errnoToError(errno);
    if (!e)
        e = copyData(in, out);
    if (!e) {
        // Set after the data is written, as each write would move the modification time on again.
        struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        ::futimens(out, times);
        // A source its owner cannot write makes a read-only copy: a target mode of 0644 becomes
        // 0444.
        if ((sst.st_mode & S_IWUSR) == 0)
            ::fchmod(out, ost.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    // Done while the lock is still held, before others could be granted the partial file. A target
    // that existed before the call is not unlinked.
    if (e && created)
        ::unlink(dst.linux.c_str());
    releaseShare(outLock);
    ::close(out);
    releaseShare(inLock);
    ::close(in);
    if (!e)
        copyStoredAttributes(src.linux, dst.linux);
    return e;
}

} // namespace

namespace {
BOOL copyFile(const char* fn, const std::wstring& s, const std::wstring& t, BOOL failIfExists) {
    if (detail::injectedFault(fn, s) || detail::injectedFault(fn, t))
        return FALSE;
    Resolved rs, rt;
    if (uint32_t e = resolveSourceAndTarget(s, t, rs, rt))
        return fail(e, FALSE);
    if (uint32_t e = copyResolved(rs, rt, failIfExists))
        return fail(e, FALSE);
    return TRUE;
}
} // namespace

extern "C" BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists) {
    return copyFile("CopyFileW", wide(source), wide(target), failIfExists);
}
extern "C" BOOL CopyFileA(LPCSTR source, LPCSTR target, BOOL failIfExists) {
    return copyFile("CopyFileA", fromAcp(source), fromAcp(target), failIfExists);
}

// ---- move ----

namespace {

// A drive path and a share path never count as one volume, even if they lead to the same Linux
// folder. Server and share names compare without regard to case. The answer only decides whether a
// rename is tried first.
bool sameVolume(const Resolved& a, const Resolved& b) {
    if (a.win.unc != b.win.unc)
        return false;
    if (a.win.unc)
        return detail::equalNoCase(a.win.server, b.win.server) && detail::equalNoCase(a.win.share, b.win.share);
    return a.win.drive == b.win.drive;
}

uint32_t renameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks for the target and renames in one step, so a file created meanwhile by
    // another program is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // File systems without RENAME_NOREPLACE: refuse an existing target.
        struct stat st;
        // lstat, not stat: a dangling link of that name also counts as an existing target.
        if (::lstat(to.c_str(), &st) == 0)
            return ERROR_ALREADY_EXISTS;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : detail::errnoToError(errno, detail::ErrnoOp::Move);
    }
    return detail::errnoToError(e, detail::ErrnoOp::Move);
}

uint32_t moveResolved(const Resolved& src, Resolved dst, DWORD flags) {
    if (src.isRoot())
        return ERROR_ACCESS_DENIED;
    if (dst.isRoot())
        return ERROR_ALREADY_EXISTS;
    bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    bool srcIsDir = S_ISDIR(src.st.st_mode);
    // Compares the exact spelling, so a change of case goes on to the test below.
    if (src.win.str() == dst.win.str())
        return 0; // the same path: nothing to do
    if (dst.exists) {
        // The inode alone is not enough: two hard links share it but are different entries. The
        // paths must also be equal apart from case, as with C:\a.txt and C:\A.txt.
        bool sameEntry = dst.st.st_dev == src.st.st_dev && dst.st.st_ino == src.st.st_ino &&
                         detail::equalNoCase(src.win.str(), dst.win.str());
        if (sameEntry) {
            // A change of case only: rename to the new spelling.
            std::string to = (dst.parentLinux == "/" ? "/" : dst.parentLinux + "/") + toUtf8(dst.win.parts.back());
            return withDeleteProbe(src.linux, [&]() -> uint32_t {
                return ::rename(src.linux.c_str(), to.c_str()) == 0 ? 0 : detail::errnoToError(errno);
            });
        }
        if (!replace)
            return ERROR_ALREADY_EXISTS;
        // Replacing works for a file over a file only; a folder on either side is refused even
        // with the flag.
        if (S_ISDIR(dst.st.st_mode) || srcIsDir || (attributesOf(dst) & FILE_ATTRIBUTE_READONLY))
            return ERROR_ACCESS_DENIED;
    }
    if (sameVolume(src, dst)) {
        uint32_t e = withDeleteProbe(src.linux, [&]() -> uint32_t {
            if (!dst.exists)
                return renameNoReplace(src.linux, dst.linux);
            // Replacing removes the old target, so both files are probed: the source in the outer
            // call, the target in the inner one, with the rename inside both.
            return withDeleteProbe(dst.linux, [&]() -> uint32_t {
                return ::rename(src.linux.c_str(), dst.linux.c_str()) == 0 ? 0 : detail::errnoToError(errno);
            });
        });
        // Success also leaves here. One drive letter may span several Linux mounts, so a rename on
        // the same volume can still report another device and goes on to the copy.
        if (e != ERROR_NOT_SAME_DEVICE)
            return e;
    }
    // Another volume.
    if (srcIsDir || !(flags & MOVEFILE_COPY_ALLOWED))
        return ERROR_NOT_SAME_DEVICE;
    // The source is removed after a copy that succeeded, so a failure in between leaves it in
    // place. If the removal itself fails, both files exist and the error is returned.
    if (uint32_t e = copyResolved(src, dst, !replace))
        return e;
    return withDeleteProbe(src.linux, [&]() -> uint32_t {
        return ::unlink(src.linux.c_str()) == 0 ? 0 : detail::errnoToError(errno);
    });
}

BOOL moveFile(const std::wstring& s, const std::wstring& t, DWORD flags) {
    Resolved rs, rt;
    if (uint32_t e = resolveSourceAndTarget(s, t, rs, rt))
        return fail(e, FALSE);
    if (uint32_t e = moveResolved(rs, rt, flags))
        return fail(e, FALSE);
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // On disk before the call returns: the moved file and its folder entry.
        for (const std::string& p : {rt.linux, rt.parentLinux}) {
            // A file or folder that cannot be opened is passed over: the move is already done, and
            // the call still reports success.
            int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
    }
    return TRUE;
}

} // namespace

namespace {
BOOL moveFileChecked(const char* fn, const std::wstring& s, const std::wstring& t, DWORD flags, bool ex) {
    if (detail::injectedFault(fn, s) || detail::injectedFault(fn, t))
        return FALSE;
    // The Ex calls refuse flags outside these three; the plain calls pass a fixed value and skip
    // the test.
    if (ex && (flags & ~DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)))
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    // A null target arrives here as an empty string too.
    if (t.empty())
        return fail(ERROR_INVALID_PARAMETER, FALSE); // delete-on-reboot is not provided
    BOOL moved = moveFile(s, t, flags);
    // Asked after a successful move only, so a crash requested here leaves the new name already in
    // place.
    if (moved && detail::sweepPoint(detail::SweepPoint::AfterMove, t).crash)
        detail::crashNow();
    return moved;
}
} // namespace

extern "C" BOOL MoveFileW(LPCWSTR source, LPCWSTR target) {
    // A file may go to another volume by copy and delete, but an existing target is not replaced.
    return moveFileChecked("MoveFileW", wide(source), wide(target), MOVEFILE_COPY_ALLOWED, false);
}
extern "C" BOOL MoveFileA(LPCSTR source, LPCSTR target) {
    return moveFileChecked("MoveFileA", fromAcp(source), fromAcp(target), MOVEFILE_COPY_ALLOWED, false);
}
extern "C" BOOL MoveFileExW(LPCWSTR source, LPCWSTR target, DWORD flags) {
    return moveFileChecked("MoveFileExW", wide(source), wide(target), flags, true);
}
extern "C" BOOL MoveFileExA(LPCSTR source, LPCSTR target, DWORD flags) {
    return moveFileChecked("MoveFileExA", fromAcp(source), fromAcp(target), flags, true);
}

// ---- temporary folder and names ----

namespace {

std::wstring tempFolder() {
    // The drive has to be there before a path on C: is handed out and its folders are created.
    detail::ensureSystemDrive();
    return L"C:\\Users\\" + detail::userName() + L"\\AppData\\Local\\Temp\\"; }

} // namespace

extern "C" DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    if (detail::injectedFault("GetTempPathW", L""))
        return 0;
    std::wstring t = tempFolder();
    // The folder is created on demand, so the path returned exists. Mode 0700 keeps other users
    // out of folders made here.
    if (uint32_t e = ensureFolderTree(t, 0700))
        return fail(e, DWORD(0));
    return detail::copyOut(t, buffer, size);
}

extern "C" DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    if (detail::injectedFault("GetTempPathA", L""))
        return 0;
    std::wstring t = tempFolder();
    if (uint32_t e = ensureFolderTree(t, 0700))
        return fail(e, DWORD(0));
    // Converted before copyOut, so that size and the returned length are counted in bytes.
    return detail::copyOut(acp(t), buffer, size);
}

namespace {

UINT tempFileName(const std::wstring& folder, const std::wstring& prefix, UINT unique, std::wstring& out) {
    // The longest folder allowed has 246 characters. A separator, three prefix letters, four
    // digits and ".TMP" add 12, giving 258, and the terminator still fits into MAX_PATH.
    if (folder.size() > MAX_PATH - 14)
        return fail(ERROR_BUFFER_OVERFLOW, UINT(0));
    std::wstring base = folder;
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/'))
        base += L'\\';
    base += prefix.substr(0, 3);
    // n stays within 16 bits, so hex needs at most four digits and a terminator. Folder C:\T,
    // prefix "report" and 0x1A2B give C:\T\rep1A2B.TMP.
    auto nameFor = [&](unsigned n) {
        wchar_t hex[8];
        swprintf(hex, 8, L"%X", n);
        return base + hex + L".TMP";
    };
    // With a number given, the name is merely put together: no file is created and nothing is
    // looked up. The low 16 bits count, so 0x12345 gives 2345.TMP after the prefix.
    if (unique != 0) {
        out = nameFor(unique & 0xFFFF);
        return unique & 0xFFFF;
    }
    Resolved dir;
    if (uint32_t e = resolve(folder, dir))
        return fail(e, UINT(0));
    if (!dir.exists)
        return fail(ERROR_DIRECTORY, UINT(0));
    struct stat dst;
    if (::stat(dir.linux.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        return fail(ERROR_DIRECTORY, UINT(0));
    // The clock spreads the starting points, so calls at different times seldom try the same
    // names. 0 is skipped because returning it would mean failure.
    unsigned start = uint32_t(detail::monotonicMs()) & 0xFFFF;
    if (start == 0)
        start = 1;
    unsigned n = start;
    // 0xFFFF tries cover each number from 1 to 0xFFFF exactly once, whatever the start.
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        std::wstring name = nameFor(n);
        Resolved r;
        if (uint32_t e = resolve(name, r))
            return fail(e, UINT(0));
        if (!r.exists) {
            // Creating the file is the real test: if another program takes the name after resolve,
            // O_EXCL gives EEXIST and the next number is tried. The empty file stays behind to
            // keep the name taken.
            int fd = ::open(r.linux.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                out = name;
                return n;
            }
            if (errno != EEXIST)
                return fail(detail::errnoToError(errno), UINT(0));
        }
        n = n == 0xFFFF ? 1 : n + 1;
    }
    return fail(ERROR_FILE_EXISTS, UINT(0));
}

} // namespace

extern "C" UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
    std::wstring f = wide(folder);
    if (detail::injectedFault("GetTempFileNameW", f))
        return 0;
    if (!folder || !name)
        return fail(ERROR_INVALID_PARAMETER, UINT(0));
    std::wstring out;
    UINT n = tempFileName(f, wide(prefix), unique, out);
    // n alone does not tell whether a name was built: a unique of 0x10000 has zero low bits and
    // returns 0, yet a name was made. With unique 0, a failure leaves the buffer as it was.
    if (n || unique) {
        size_t len = std::min<size_t>(out.size(), MAX_PATH - 1);
        std::copy(out.begin(), out.begin() + len, name);
        name[len] = 0;
    }
    return n;
}

extern "C" UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
    std::wstring f = fromAcp(folder);
    if (detail::injectedFault("GetTempFileNameA", f))
        return 0;
    if (!folder || !name)
        return fail(ERROR_INVALID_PARAMETER, UINT(0));
    std::wstring out;
    UINT n = tempFileName(f, prefix ? fromAcp(prefix) : std::wstring(), unique, out);
    if (n || unique) {
        std::string s = acp(out);
        size_t len = std::min<size_t>(s.size(), MAX_PATH - 1);
        std::memcpy(name, s.data(), len);
        name[len] = 0;
    }
    return n;
}

// ---- current directory, full and long names ----

extern "C" DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    PathContext ctx = currentContext();
    // The context may come without a current directory; cwd must be tested before it is
    // dereferenced.
    if (!ctx.cwd)
        return fail(ERROR_INVALID_NAME, DWORD(0));
    return detail::copyOut(ctx.cwd->str(), buffer, size);
}

extern "C" DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    PathContext ctx = currentContext();
    if (!ctx.cwd)
        return fail(ERROR_INVALID_NAME, DWORD(0));
    return detail::copyOut(acp(ctx.cwd->str()), buffer, size);
}

namespace {
BOOL setCurrentDirectory(const char* fn, const std::wstring& p) {
    if (detail::injectedFault(fn, p))
        return FALSE;
    Resolved r;
    if (uint32_t e = resolveExisting(p, r))
        return fail(e, FALSE);
    struct stat st;
    // stat follows links, so a link to a folder is accepted.
    if (::stat(r.linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(ERROR_DIRECTORY, FALSE);
    // The Linux working directory is the state that changes, and it belongs to the whole process:
    // relative Linux paths in every thread follow it.
    if (::chdir(r.linux.c_str()) != 0)
        return fail(detail::errnoToError(errno), FALSE);
    return TRUE;
}
} // namespace

extern "C" BOOL SetCurrentDirectoryW(LPCWSTR path) { return setCurrentDirectory("SetCurrentDirectoryW", wide(path)); }
extern "C" BOOL SetCurrentDirectoryA(LPCSTR path) { return setCurrentDirectory("SetCurrentDirectoryA", fromAcp(path)); }

namespace {
template <class C>
DWORD fullPathOut(const std::basic_string<C>& s, DWORD size, C* buffer, C** filePart) {
    DWORD n = detail::copyOut(std::basic_string_view<C>(s), buffer, size);
    // n below size means that the text fitted; otherwise filePart is left alone, as there is no
    // full text to point into. For C:\dir\a.txt the last separator is at 6 and the result is
    // buffer + 7; a path ending in a separator gives null.
    if (filePart && n < size) {
        size_t slash = s.find_last_of(C('\\'));
        *filePart = (slash == std::basic_string<C>::npos || slash + 1 == s.size()) ? nullptr : buffer + slash + 1;
    }
    return n;
}
} // namespace

extern "C" DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    PathContext ctx = currentContext();
    WinPath w;
    // The path is worked out as text by parsePath without resolve, so the named file need not
    // exist, and wildcards are accepted.
    if (uint32_t e = parsePath(wide(path), ctx.cwd ? &*ctx.cwd : nullptr, w, kAllowWildcards))
        return fail(e, DWORD(0));
    return fullPathOut(w.str(), size, buffer, filePart);
}

extern "C" DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
    PathContext ctx = currentContext();
    WinPath w;
    if (uint32_t e = parsePath(fromAcp(path), ctx.cwd ? &*ctx.cwd : nullptr, w, kAllowWildcards))
        return fail(e, DWORD(0));
    return fullPathOut(acp(w.str()), size, buffer, filePart);
}

namespace {
uint32_t longName(const std::wstring& path, std::wstring& out) {
    Resolved r;
    if (uint32_t e = resolveExisting(path, r))
        return e;
    WinPath w = r.win;
    // Drive or share stay as parsed, while the parts are swapped for those found on disk. Since
    // the path must exist, there is a disk name for each of them.
    w.parts = r.diskParts;
    out = w.str();
    return 0;
}
} // namespace

extern "C" DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size) {
    // Must come before the call to longName, where a std::wstring is built from the pointer; doing
    // that with null is undefined.
    if (!path)
        return fail(ERROR_INVALID_PARAMETER, DWORD(0));
    std::wstring out;
    if (uint32_t e = longName(path, out))
        return fail(e, DWORD(0));
    return detail::copyOut(out, buffer, size);
}

extern "C" DWORD GetLongPathNameA(LPCSTR path, LPSTR buffer, DWORD size) {
    if (!path)
        return fail(ERROR_INVALID_PARAMETER, DWORD(0));
    std::wstring out;
    if (uint32_t e = longName(fromAcp(path), out))
        return fail(e, DWORD(0));
    // The length returned is that of the converted text, which may differ from the number of wide
    // characters.
    return detail::copyOut(acp(out), buffer, size);
}
