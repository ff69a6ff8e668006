// The C runtime's opens over Windows-form paths: _wfsopen, _fsopen, _wfopen.
#include <windows.h>

#include <share.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "files_attr.h"
#include "files_core.h"
#include "files_share.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace {

struct Mode {
    int flags = 0;
    unsigned access = 0;
    // Kept apart from flags because O_TRUNC would empty the file inside open, before the share is
    // acquired.
    bool truncate = false;
    const char* cookieMode = "r";
};

// Takes r, w or a, then +, b, t and x in any order, each at most once, so "rbb" is refused, as is
// "rbt". x goes with w alone, and b and t do not change the result. "w+x" gives O_RDWR, O_CREAT
// and O_EXCL with truncate set.
bool parseMode(const std::wstring& m, Mode& out) {
    if (m.empty())
        return false;
    bool plus = false, bin = false, text = false, excl = false;
    for (size_t i = 1; i < m.size(); ++i) {
        bool* flag = m[i] == L'+' ? &plus : m[i] == L'b' ? &bin : m[i] == L't' ? &text : m[i] == L'x' ? &excl : nullptr;
        if (!flag || *flag)
            return false;
        *flag = true;
    }
    if (bin && text)
        return false;
    switch (m[0]) {
    case L'r':
        if (excl)
            return false;
        out.flags = plus ? O_RDWR : O_RDONLY;
        out.access = plus ? kAccRead | kAccWrite : kAccRead;
        out.cookieMode = plus ? "r+" : "r";
        break;
    case L'w':
        out.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | (excl ? O_EXCL : 0);
        out.access = plus ? kAccRead | kAccWrite : kAccWrite;
        out.truncate = true;
        out.cookieMode = plus ? "w+" : "w";
        break;
    case L'a':
        if (excl)
            return false;
        out.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        out.access = plus ? kAccRead | kAccWrite : kAccWrite;
        out.cookieMode = plus ? "a+" : "a";
        break;
    default:
        return false;
    }
    out.flags |= O_CLOEXEC | O_NOCTTY;
    return true;
}

// The _SH_ values name what others are denied, the FILE_SHARE_ bits what they are allowed:
// _SH_DENYWR leaves others reading. Unknown values are refused.
bool shareOf(int shflag, unsigned& share) {
    switch (shflag) {
    case _SH_DENYNO: share = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
    case _SH_DENYWR: share = FILE_SHARE_READ; return true;
    case _SH_DENYRD: share = FILE_SHARE_WRITE; return true;
    case _SH_DENYRW: share = 0; return true;
    default: return false;
    }
}

// Codes not listed, among them access denied and sharing violation, become EACCES.
int errnoFor(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
        return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EACCES;
    }
}

FILE* failOpen(DWORD code) {
    // The last-error code goes first, so that errno ends up right even if SetLastError touches it.
    SetLastError(code);
    errno = errnoFor(code);
    return nullptr;
}

// The stream owns the descriptor and its share record; fclose releases both.
struct Cookie {
    int fd;
    uint64_t share;
    std::wstring name; // the Windows path it was opened with, for fault sweeps
};

ssize_t cookieRead(void* c, char* buf, size_t n) {
    ssize_t r;
    while ((r = ::read(static_cast<Cookie*>(c)->fd, buf, n)) < 0 && errno == EINTR) {
    }
    return r;
}

ssize_t cookieWrite(void* c, const char* buf, size_t n) {
    const std::wstring& name = static_cast<Cookie*>(c)->name;
    // This point comes before the first byte, so an injected error or crash here leaves the file
    // as it was.
    detail::SweepAction entry = detail::sweepPoint(detail::SweepPoint::Entry, name);
    if (entry.crash)
        detail::crashNow();
    if (entry.error) {
        errno = errnoFor(*entry.error);
        return -1;
    }
    // A crash sweep may stop here with half of the bytes on disk.
    const bool stop = detail::sweepPoint(detail::SweepPoint::MidWrite, name).crash;
    // With n = 100 a stop writes 50 bytes and then crashes. The loop is needed because one write
    // may take fewer bytes than asked.
    const size_t upTo = stop ? n / 2 : n;
    size_t done = 0;
    while (done < upTo) {
        ssize_t w = ::write(static_cast<Cookie*>(c)->fd, buf + done, upTo - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return done ? ssize_t(done) : -1;
        }
        done += size_t(w);
    }
    if (stop)
        detail::crashNow();
    return ssize_t(done);
}

int cookieSeek(void* c, off64_t* pos, int whence) {
    // lseek64 returns the absolute offset whatever whence was, and the stream expects it back
    // through pos.
    off64_t r = ::lseek64(static_cast<Cookie*>(c)->fd, *pos, whence);
    if (r < 0)
        return -1;
    *pos = r;
    return 0;
}

// openShared calls this as well when no stream could be made, so share, descriptor and cookie are
// given up together in one place.
int cookieClose(void* c) {
    auto* k = static_cast<Cookie*>(c);
    releaseShare(k->share);
    int r = ::close(k->fd);
    delete k;
    return r;
}

// The checks ahead of the open choose the Windows error for cases known from the look-up. After
// it, each failure must undo what was taken so far: first the descriptor alone, then the share
// record too.
FILE* openShared(const char* fn, const std::wstring& path, const std::wstring& mode, int shflag) {
    if (detail::injectedFault(fn, path)) {
        // The injected code is read from the last error, so errno is all that remains to be set.
        errno = errnoFor(GetLastError());
        return nullptr;
    }
    Mode m;
    unsigned share = 0;
    if (!parseMode(mode, m) || !shareOf(shflag, share))
        return failOpen(ERROR_INVALID_PARAMETER);
    Resolved r;
    if (uint32_t e = resolvePath(currentContext(), path, r))
        return failOpen(e);
    if (r.isRoot())
        return failOpen(ERROR_ACCESS_DENIED);
    if (r.exists) {
        struct stat st;
        if (::stat(r.linux.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return failOpen(ERROR_ACCESS_DENIED);
            if ((m.flags & O_EXCL))
                return failOpen(ERROR_FILE_EXISTS);
            // Checked here because open itself would let root write to a file of mode 0444.
            if ((m.access & kAccWrite) && (attributesOf(r) & FILE_ATTRIBUTE_READONLY))
                return failOpen(ERROR_ACCESS_DENIED);
        }
    } else if (!(m.flags & O_CREAT)) {
        return failOpen(ERROR_FILE_NOT_FOUND);
    }
    int fd = ::open(r.linux.c_str(), m.flags, creationModeFor(r.linux));
    if (fd < 0) {
        int e = errno;
        // When creating, ENOENT means that a folder on the way is missing rather than the file,
        // hence the path error.
        return failOpen(e == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : detail::errnoToError(e, detail::ErrnoOp::CreateFile));
    }
    // The name may lead to another file since the look-up, so the share is taken on what the
    // descriptor really refers to.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failOpen(ERROR_ACCESS_DENIED);
    }
    uint64_t id = 0;
    if (uint32_t e = acquireShare(fd, st, m.access, share, id)) {
        ::close(fd);
        return failOpen(e);
    }
    // Truncate only once the lock is held: a refused open leaves the file alone.
    if (m.truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        // Saved first, since releaseShare and close may change errno.
        int e = errno;
        releaseShare(id);
        ::close(fd);
        return failOpen(detail::errnoToError(e));
    }
    auto* cookie = new Cookie{fd, id, path};
    cookie_io_functions_t io{cookieRead, cookieWrite, cookieSeek, cookieClose};
    FILE* f = ::fopencookie(cookie, m.cookieMode, io);
    if (!f) {
        // A failed fopencookie does not run the close callback, so the cookie is released by hand.
        cookieClose(cookie);
        return failOpen(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

} // namespace

extern "C" FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int shflag) {
    if (!path || !mode)
        return failOpen(ERROR_INVALID_PARAMETER);
    return openShared("_wfsopen", path, mode, shflag);
}

extern "C" FILE* _fsopen(const char* path, const char* mode, int shflag) {
    if (!path || !mode)
        return failOpen(ERROR_INVALID_PARAMETER);
    std::wstring wmode;
    // Widened as unsigned, so a byte above 0x7F becomes a character that parseMode refuses.
    for (const char* p = mode; *p; ++p)
        wmode += wchar_t(static_cast<unsigned char>(*p));
    return openShared("_fsopen", fromAcp(path), wmode, shflag);
}

extern "C" FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    if (!path || !mode)
        return failOpen(ERROR_INVALID_PARAMETER);
    // Others may still read and write, but the open goes through acquireShare like the rest, so it
    // can be refused by an earlier one.
    return openShared("_wfopen", path, mode, _SH_DENYNO);
}
