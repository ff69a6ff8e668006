// Files as handles: CreateFile, reading and writing, positions and sizes,
// information and times, CloseHandle.
#include <windows.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "files_attr.h"
#include "files_core.h"
#include "files_share.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace winsi::files {

// Folds the device number, low byte first, into 32 bits by xor and multiply; the unsigned overflow
// wraps by definition. One device gives the same serial on each call, but two devices could share
// one.
DWORD volumeSerial(dev_t device) {
    // The serial of the Linux file system that holds the file, so that
    // (serial, file index) names one file whatever drive or share reaches it.
    uint32_t h = 2166136261u;
    uint64_t d = uint64_t(device);
    for (int i = 0; i < 8; ++i) {
        h ^= uint32_t((d >> (8 * i)) & 0xFF);
        h *= 16777619u;
    }
    return h;
}

} // namespace winsi::files

namespace {

// What a file handle stands for. It owns the descriptor, the share record and, with
// delete-on-close, the file's name; all are let go in the destructor, so an early return from
// createFile cleans up by dropping the object.
struct FileObj : detail::HandleObject {
    int fd = -1;
    // Filled in by acquireShare. Folders return from createFile before that step and keep 0.
    uint64_t share = 0;
    unsigned access = 0;
    bool isFolder = false;
    bool deleteOnClose = false;
    // Clearing this path is how createFile keeps the destructor from unlinking the file after a
    // failed open.
    std::string linuxPath;
    std::wstring name;
    std::wstring openedAs; // the Windows path given to CreateFile, for fault sweeps

    ~FileObj() override {
        // Unlinked while the lock is still held, so nobody sees it half-gone.
        if (deleteOnClose && !linuxPath.empty())
            ::unlink(linuxPath.c_str());
        releaseShare(share);
        if (fd >= 0)
            ::close(fd);
    }
    std::string describe() const override { return "file " + linuxPath; }
};

// Null when the handle is not a live file handle. The returned pointer keeps the object, and so
// its descriptor, alive until the calling function ends, even if another thread closes the handle
// meanwhile.
std::shared_ptr<FileObj> fileOf(HANDLE h) { return detail::handleGetAs<FileObj>(HandleToUlong(h), detail::Kind::File); }

// GENERIC_READ | GENERIC_WRITE becomes kAccRead | kAccWrite. Bits not tested here add nothing, so
// an access of 0 gives 0: a handle for queries, which ReadFile and WriteFile refuse.
unsigned accessBits(DWORD access) {
    unsigned a = 0;
    if (access & (GENERIC_READ | GENERIC_ALL))
        a |= kAccRead;
    if (access & (GENERIC_WRITE | GENERIC_ALL))
        a |= kAccWrite;
    if (access & DELETE)
        a |= kAccDelete;
    return a;
}

// The share lock of a freshly created exclusive file: only a momentary probe
// of another process can hold it, so it is retried for a short while.
uint32_t acquireNew(int fd, const struct stat& st, unsigned access, unsigned share, uint64_t& id) {
    // Up to 50 tries with a sleep of one millisecond after each, so a lasting conflict is reported
    // after roughly 50 ms or a little more.
    for (int i = 0; i < 50; ++i) {
        uint32_t e = acquireShare(fd, st, access, share, id);
        // Success and errors other than a sharing conflict end the loop at once, since waiting
        // would not change them.
        if (e != ERROR_SHARING_VIOLATION)
            return e;
        struct timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    return ERROR_SHARING_VIOLATION;
}

// The order is: check arguments, resolve the path, refuse what the existing file forbids, open or
// create, take the share lock, and only then truncate. A refusal before the lock therefore leaves
// an existing file's contents as they were.
HANDLE createFile(const char* fn, const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    if (detail::injectedFault(fn, path))
        return INVALID_HANDLE_VALUE;
    if (flags & FILE_FLAG_OVERLAPPED)
        return fail(ERROR_NOT_SUPPORTED, INVALID_HANDLE_VALUE);
    // The dispositions run without gaps from CREATE_NEW to TRUNCATE_EXISTING, and the share mode
    // has three bits (read, write, delete), hence the mask 7.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (share & ~DWORD(7)))
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    unsigned acc = accessBits(access);
    if (disposition == TRUNCATE_EXISTING && !(acc & kAccWrite))
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    Resolved r;
    if (uint32_t e = resolvePath(currentContext(), path, r))
        return fail(e, INVALID_HANDLE_VALUE);
    // The null device counts as existing, so it is opened and not created, and CREATE_NEW on it
    // fails.
    if (r.win.nulDevice)
        r.exists = true;

    auto obj = std::make_shared<FileObj>();
    obj->access = acc;
    obj->name = r.diskParts.empty() ? std::wstring() : r.diskParts.back();
    obj->openedAs = path;
    bool existed = r.exists;
    struct stat st{};
    if (existed && ::stat(r.linux.c_str(), &st) != 0)
        existed = false; // a dangling link: created through it
    if (existed) {
        if (disposition == CREATE_NEW)
            return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, without write access and without a
        // disposition that would empty it. This branch returns on its own and takes no share lock.
        if (S_ISDIR(st.st_mode)) {
            if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS ||
                disposition == TRUNCATE_EXISTING || (acc & kAccWrite))
                return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            // O_DIRECTORY makes the open fail if the name has stopped being a folder since the
            // stat above.
            obj->fd = ::open(r.linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (obj->fd < 0)
                return fail(detail::errnoToError(errno), INVALID_HANDLE_VALUE);
            obj->isFolder = true;
            obj->linuxPath = r.linux;
            uint32_t h = detail::handleAdd(detail::Kind::File, obj);
            if (!h)
                return INVALID_HANDLE_VALUE;
            if (disposition == OPEN_ALWAYS)
                detail::setLastError(ERROR_ALREADY_EXISTS);
            return HANDLE(h);
        }
        uint32_t attrs = r.isRoot() ? FILE_ATTRIBUTE_DIRECTORY : attributesOf(r);
        bool truncating = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        // Truncating changes the contents even when no write access was asked for, so a read-only
        // file refuses both.
        if ((attrs & FILE_ATTRIBUTE_READONLY) && ((acc & kAccWrite) || truncating))
            return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        if (disposition == CREATE_ALWAYS) {
            // Replacing a hidden or system file needs the same attributes in the request, as on
            // Windows: CREATE_ALWAYS on a hidden file without FILE_ATTRIBUTE_HIDDEN is denied.
            DWORD keep = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if ((flags & keep) != keep)
                return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }

    // O_CLOEXEC keeps the descriptor out of programs started later; O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    int oflags = O_CLOEXEC | O_NOCTTY;
    if ((acc & kAccRead) && (acc & kAccWrite))
        oflags |= O_RDWR;
    else if (acc & kAccWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & FILE_FLAG_WRITE_THROUGH)
        oflags |= O_DSYNC;
    bool created = false;
    int fd = -1;
    // O_EXCL makes creation a single step that tells us whether this call made the file. That
    // answer decides who may unlink it on failure and which last error the caller sees.
    if (!existed) {
        fd = ::open(r.linux.c_str(), oflags | O_CREAT | O_EXCL, creationModeFor(r.linux));
        if (fd >= 0) {
            created = true;
        } else if (errno != EEXIST || disposition == CREATE_NEW) {
            int e = errno;
            // With O_CREAT, a missing name is no error, so ENOENT means that a folder on the way
            // is missing.
            return fail(e == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : detail::errnoToError(e, detail::ErrnoOp::CreateFile),
                        INVALID_HANDLE_VALUE);
        }
    }
    // Reached when the file was there from the start, or when someone else created it between the
    // stat and the exclusive open. Either way it is now treated as existing.
    if (fd < 0) {
        fd = ::open(r.linux.c_str(), oflags);
        if (fd < 0)
            return fail(detail::errnoToError(errno), INVALID_HANDLE_VALUE);
        existed = true;
    }
    obj->fd = fd;
    obj->linuxPath = r.linux;
    // Asked of the descriptor and not the path, so the share lock is taken on the file really
    // opened, even if the name has been moved to another one.
    if (::fstat(fd, &st) != 0)
        return fail(detail::errnoToError(errno), INVALID_HANDLE_VALUE);
    // This point lies between creating the file and locking it, the gap in which another process
    // can probe it and for which acquireNew retries.
    if (created)
        detail::stopPoint("created", path);
    uint32_t e = created ? acquireNew(fd, st, acc, share, obj->share) : acquireShare(fd, st, acc, share, obj->share);
    // A file created by this call is removed again; one that was there before stays.
    if (e) {
        if (created)
            ::unlink(r.linux.c_str());
        obj->linuxPath.clear();
        return fail(e, INVALID_HANDLE_VALUE);
    }
    // Done after the share lock is granted, which is why O_TRUNC is not among the open flags: an
    // open that is refused must not empty a file others are using. Devices are skipped, as they
    // have no length to cut.
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && S_ISREG(st.st_mode) &&
        ::ftruncate(fd, 0) != 0)
        return fail(detail::errnoToError(errno), INVALID_HANDLE_VALUE);
    // The attributes in flags apply to a new file only; an existing one keeps its own.
    if (created) {
        DWORD a = flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        if (a)
            applyAttributes(r.linux, a | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (flags & FILE_FLAG_RANDOM_ACCESS)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    else if (flags & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Set late on purpose of order: the failures above destroy obj too, and with this already true
    // they would delete a file that was never handed to the caller.
    obj->deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
    uint32_t h = detail::handleAdd(detail::Kind::File, obj);
    // The same undoing as after a refused share lock. Clearing the path matters here for an
    // existing file, as deleteOnClose may already be set.
    if (!h) {
        if (created)
            ::unlink(r.linux.c_str());
        obj->linuxPath.clear();
        return INVALID_HANDLE_VALUE;
    }
    // These two dispositions succeed on both old and new files, and the last error tells which. It
    // is set on success too, so that a stale value is not taken for the answer.
    if (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)
        detail::setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HANDLE(h);
}

} // namespace

extern "C" HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                              DWORD flags, HANDLE) {
    return createFile("CreateFileW", path ? path : L"", access, share, disposition, flags);
}

extern "C" HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                              DWORD flags, HANDLE) {
    return createFile("CreateFileA", fromAcp(path), access, share, disposition, flags);
}

// Reads until the buffer is full or the file ends, since one read() may return less than asked. At
// the end of the file the result is TRUE with a count of 0.
extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    // Zeroed before the remaining checks, so a refused call does not leave an old count behind.
    if (read)
        *read = 0;
    if (overlapped || (!buffer && toRead))
        return fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    if (!(f->access & kAccRead) || f->isFolder)
        return fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error have moved the file position, so their count is reported
            // along with the failure.
            if (read)
                *read = done;
            return fail(detail::errnoToError(errno, detail::ErrnoOp::Read), BOOL(FALSE));
        }
        if (n == 0)
            break;
        done += DWORD(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

// Writes all bytes or fails; short writes are continued from where they stopped. Two test hooks
// sit in the path: injected errors look at the file's last name part, crash sweeps at the full
// path given to CreateFile.
extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (written)
        *written = 0;
    if (overlapped || (!buffer && toWrite))
        return fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    if (!(f->access & kAccWrite) || f->isFolder)
        return fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    if (detail::injectedFault("WriteFile", f->name))
        return FALSE;
    {
        // Before the first byte, so a crash or error here leaves the file's contents untouched.
        detail::SweepAction entry = detail::sweepPoint(detail::SweepPoint::Entry, f->openedAs);
        if (entry.crash)
            detail::crashNow();
        if (entry.error)
            return fail(*entry.error, BOOL(FALSE));
    }
    // A crash sweep may stop here with half of the bytes on disk.
    const bool stop = detail::sweepPoint(detail::SweepPoint::MidWrite, f->openedAs).crash;
    // A stop during a write of 9 bytes puts 4 on disk and then crashes below; otherwise the full
    // count is written.
    const DWORD upTo = stop ? toWrite / 2 : toWrite;
    DWORD done = 0;
    while (done < upTo) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, upTo - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            return fail(detail::errnoToError(errno, detail::ErrnoOp::Write), BOOL(FALSE));
        }
        done += DWORD(n);
    }
    if (stop)
        detail::crashNow();
    if (written)
        *written = done;
    return TRUE;
}

extern "C" BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (!info)
        return fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return fail(detail::errnoToError(errno), BOOL(FALSE));
    info->dwFileAttributes = f->linuxPath.empty() ? 0 : attributesOf(f->linuxPath, st, f->name);
    EntryTimes t = timesOf(f->linuxPath, st, true);
    info->ftCreationTime = detail::toFileTime(t.created);
    info->ftLastAccessTime = detail::toFileTime(t.accessed);
    info->ftLastWriteTime = detail::toFileTime(t.written);
    info->dwVolumeSerialNumber = volumeSerial(st.st_dev);
    // Folders and devices report 0, as st_size has another meaning or none for them.
    uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    // A size of 5 GiB (0x140000000) is split into high 1 and low 0x40000000. The inode number
    // below is split the same way.
    info->nFileSizeHigh = DWORD(size >> 32);
    info->nFileSizeLow = DWORD(size);
    info->nNumberOfLinks = DWORD(st.st_nlink);
    info->nFileIndexHigh = DWORD(uint64_t(st.st_ino) >> 32);
    info->nFileIndexLow = DWORD(st.st_ino);
    return TRUE;
}

namespace {
// Shared by both SetFilePointer forms. On failure the last error is set here and pos is left
// unwritten, so callers must not read it.
bool seek(const std::shared_ptr<FileObj>& f, int64_t distance, DWORD method, int64_t& pos) {
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A position beyond the end is accepted and does not make the file longer until something is
    // written or SetEndOfFile is called.
    off_t r = ::lseek(f->fd, off_t(distance), whence);
    if (r < 0) {
        // Windows: a position before the start is ERROR_NEGATIVE_SEEK (131).
        detail::setLastError(errno == EINVAL ? 131 : detail::errnoToError(errno));
        return false;
    }
    pos = int64_t(r);
    return true;
}
} // namespace

extern "C" DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, DWORD(INVALID_SET_FILE_POINTER));
    // With a high half, the two parts form one 64-bit number, and the low part goes through
    // uint32_t so that its sign does not spill upwards: high 0 and low -1 move by 4294967295, high
    // -1 and low -10 by -10. Without a high half, distance itself is signed.
    int64_t d = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : int64_t(distance);
    int64_t pos;
    if (!seek(f, d, method, pos))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = LONG(pos >> 32);
    else if (pos > 0xFFFFFFFFLL) {
        return fail(ERROR_INVALID_PARAMETER, DWORD(INVALID_SET_FILE_POINTER));
    }
    if (DWORD(pos) == INVALID_SET_FILE_POINTER)
        detail::setLastError(ERROR_SUCCESS); // so that the caller can tell the value from a failure
    return DWORD(pos);
}

extern "C" BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    int64_t pos;
    if (!seek(f, distance.QuadPart, method, pos))
        return FALSE;
    if (newPosition)
        newPosition->QuadPart = pos;
    return TRUE;
}

extern "C" BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (!size)
        return fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return fail(detail::errnoToError(errno), BOOL(FALSE));
    size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
    return TRUE;
}

// A real size can have 0xFFFFFFFF as its low half, the same value as INVALID_FILE_SIZE. The last
// error is cleared in that case, and a caller has to look at it to tell the two apart.
extern "C" DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(file, &s))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = DWORD(uint64_t(s.QuadPart) >> 32);
    if (DWORD(s.QuadPart) == INVALID_FILE_SIZE)
        detail::setLastError(ERROR_SUCCESS);
    return DWORD(s.QuadPart);
}

extern "C" BOOL FlushFileBuffers(HANDLE file) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (::fsync(f->fd) != 0)
        return fail(detail::errnoToError(errno, detail::ErrnoOp::Write), BOOL(FALSE));
    return TRUE;
}

// Makes the current position the file's length. At position 100, a file of 250 bytes is cut to
// 100, and one of 40 bytes grows to 100 with zeros in the gap.
extern "C" BOOL SetEndOfFile(HANDLE file) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (!(f->access & kAccWrite))
        return fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0)
        return fail(detail::errnoToError(errno, detail::ErrnoOp::Write), BOOL(FALSE));
    return TRUE;
}

extern "C" BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return fail(detail::errnoToError(errno), BOOL(FALSE));
    EntryTimes t = timesOf(f->linuxPath, st, true);
    if (creation)
        *creation = detail::toFileTime(t.created);
    if (lastAccess)
        *lastAccess = detail::toFileTime(t.accessed);
    if (lastWrite)
        *lastWrite = detail::toFileTime(t.written);
    return TRUE;
}

extern "C" BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                            const FILETIME* lastWrite) {
    (void)creation;
    auto f = fileOf(file);
    if (!f)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (!(f->access & kAccWrite))
        return fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    struct timespec times[2];
    // UTIME_OMIT leaves a time as it is, so a null argument does not touch the stamp it stands
    // for.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lastAccess)
        times[0] = timespecOf(detail::toTicks(*lastAccess));
    if (lastWrite)
        times[1] = timespecOf(detail::toTicks(*lastWrite));
    if (::futimens(f->fd, times) != 0)
        return fail(detail::errnoToError(errno), BOOL(FALSE));
    return TRUE;
}

// Accepts the five kinds listed; module and resource handles fall to the default and are refused,
// as they are released by FreeLibrary. If another thread is still inside a call on the object, the
// destructor waits until that call drops its pointer.
extern "C" BOOL CloseHandle(HANDLE object) {
    uint32_t v = HandleToUlong(object);
    switch (detail::kindOf(v)) {
    case detail::Kind::File:
    case detail::Kind::Process:
    case detail::Kind::Thread:
    case detail::Kind::Token:
    case detail::Kind::Event:
        // The object's destructor lets go of what it holds.
        if (detail::handleRemove(v, detail::kindOf(v)))
            return TRUE;
        break;
    default:
        break;
    }
    return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
}
