// AcroSupport's one file system: path names (Windows-form text), platform
// paths, files and streams. Paths are mapped to Linux by the Windows
// stand-in; relative paths are taken against the system drive's root.
#include "hostimpl.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <winsi/standin.h>

namespace host {


namespace {

// Serves files, path names, streams and folder walks as numbered handles over Win32 calls. A path
// name holds only Windows-form text; opening, removing or walking turns that text into an absolute
// wide path. A file stream keeps just the number of an open file, so it shares that file's
// position and needs it to stay open. All the handle tables sit in one FileState attached to the
// host. HostPath converts between Linux and Windows forms for the host's services, which use the
// same path and stream tables as the plug-ins.
constexpr ASFileSys kFileSys = 1;

struct PathRec {
    std::string windows;
};
// Holds its own copy of the text, so it does not depend on the path name it was made from. isWide
// tells which of the two strings is filled.
struct PlatformPathRec {
    std::wstring wide;
    std::string narrow;
    bool isWide;
};
// The text serves error messages and acquirePathName, and outlives the path name used for the
// open.
struct FileRec {
    HANDLE h;
    std::string windows;
};
// A memory stream uses data and pos, with pos never beyond the end of data. The file kinds use
// only file and keep no position of their own.
struct StmRec {
    enum Kind { Memory, FileRead, FileWrite } kind;
    std::string data; // Memory
    size_t pos = 0;
    ASFile file = 0;
};

// names is complete and sorted before the walk is stored; next is the index of the name to hand
// out next.
struct FolderWalk {
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
};

struct FileState {
    HandleTable<FolderWalk> walks{kTagFolderWalks};
    HandleTable<PathRec> paths{kTagPaths};
    HandleTable<FileRec> files{kTagFiles};
    HandleTable<StmRec> streams{kTagStreams};
    HandleTable<PlatformPathRec> platformPaths{kTagPlatformPaths};
    // Closes files still open at the end. Other records need no such step: a folder walk closes
    // its find handle before it is stored, and the rest is plain memory.
    ~FileState() {
        files.forEach([](ASUns32, FileRec& f) { CloseHandle(f.h); });
    }
};

FileState& state() { return impl().part<FileState>("files"); }

// Both 0 and the number 1 mean the one file system; anything else raises.
void checkFs(ASFileSys fs) {
    if (fs != 0 && fs != kFileSys)
        raise(hostErrBadParm, "unknown file system " + std::to_string(fs));
}

ASAtom form(const char* name) { return atom(name); }

// Codes not listed become the general I/O error. That includes 0, which callers set beforehand to
// recognise a failure that left no code.
ASErrorCode winCode(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND: return hostErrFileNotFound;
    case ERROR_PATH_NOT_FOUND: return hostErrFolderNotFound;
    case ERROR_ACCESS_DENIED: return hostErrAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return hostErrInUse;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return hostErrBadPath;
    case ERROR_DISK_FULL: return hostErrDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return hostErrExists;
    default: return hostErrIO;
    }
}

// Relative paths are taken against the host's current folder, the system drive's root.
std::wstring absoluteWide(const std::string& w) {
    // Absolute means a drive followed by a slash of either kind, or a leading \\. Thus C:/a stays
    // as it is and a\b becomes C:\a\b.
    bool absolute = (w.size() >= 3 && w[1] == ':' && (w[2] == '\\' || w[2] == '/')) || w.rfind("\\\\", 0) == 0;
    return widenAcp(absolute ? w : "C:\\" + w);
}

// Raises for a number that is not open, so callers use the reference without a test.
FileRec& file(ASFile f) {
    FileRec* r = state().files.get(f);
    if (!r)
        raise(hostErrFileNotOpen, "file " + std::to_string(f) + " is not open");
    return *r;
}

// ---- path names

ASPathName createPathName(ASFileSys fs, ASAtom kind, const void* data, const void*) {
    checkFs(fs);
    if (!data)
        raise(hostErrUnknownPathForm, "path name from null data");
    // The kind decides how data is read: narrow text, an ASText, wide text or a Linux path. Only
    // POSIXPath is made absolute and normalized; the other forms are stored without a check, so a
    // bad path shows up at its first use.
    std::string windows;
    if (kind == form("Cstring"))
        windows = static_cast<const char*>(data);
    else if (kind == form("ASTextPath"))
        windows = narrowAcp(utf16ToWide(textUnits(*static_cast<const ASText*>(data))));
    else if (kind == form("WinUnicodePath"))
        windows = narrowAcp(static_cast<const wchar_t*>(data));
    else if (kind == form("POSIXPath"))
        windows = HostPath::fromLinux(static_cast<const char*>(data)).windows;
    else
        raise(hostErrUnknownPathForm, std::string("path form ") + (kind ? atomText(kind) : "0"));
    return state().paths.add({windows});
}

void releasePath(ASFileSys, ASPathName p) {
    if (!state().paths.remove(p))
        log("ASFileSysReleasePath of " + std::to_string(p) + ", which is not a live path name");
}

// The copy has its own number and must be released separately.
ASPathName copyPath(ASFileSys fs, ASPathName p) {
    checkFs(fs);
    return state().paths.add({pathText(p)});
}

char* displayString(ASFileSys fs, ASPathName p) {
    checkFs(fs);
    return hostStrdup(pathText(p));
}

char* diPathFromPath(ASFileSys fs, ASPathName p, ASPathName) {
    checkFs(fs);
    // C:\a\b becomes /C/a/b and \\srv\share becomes //srv/share. C:a has no separator after the
    // colon, so one is put in: /C/a. Other text only has its backslashes turned.
    std::string w = pathText(p), d;
    if (w.size() >= 2 && w[0] == '\\' && w[1] == '\\')
        d = "//" + w.substr(2);
    else if (w.size() >= 2 && w[1] == ':')
        d = "/" + w.substr(0, 1) + (w.size() > 2 && w[2] != '\\' ? "/" : "") + w.substr(2);
    else
        d = w;
    for (char& c : d)
        if (c == '\\')
            c = '/';
    return hostStrdup(d);
}

ASPathName pathFromDIPath(ASFileSys fs, const char* di, ASPathName relativeTo) {
    checkFs(fs);
    if (!di)
        raise(hostErrBadParm, "device-independent path is null");
    std::string d = di, w;
    if (d.rfind("//", 0) == 0)
        w = "\\\\" + d.substr(2);
    else if (d.size() >= 2 && d[0] == '/' && std::isalpha((unsigned char)d[1]) && (d.size() == 2 || d[2] == '/'))
        w = d.substr(1, 1) + ":" + (d.size() > 2 ? d.substr(2) : "\\");
    else if (relativeTo) {
        // The path is taken against the folder holding relativeTo: with C:\docs\a.pdf, img/b.png
        // gives C:\docs\img\b.png. Without a backslash in the base, rfind plus one wraps to 0 and
        // the prefix is empty.
        std::string base = pathText(relativeTo);
        w = base.substr(0, base.rfind('\\') + 1) + d;
    } else
        w = d;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return state().paths.add({w});
}

ASInt32 acquirePlatformPath(ASFileSys fs, ASPathName p, ASAtom kind, ASPlatformPath* out) {
    // This entry answers with error codes, so the path name is tested here before pathText could
    // raise for it. The output is set only on success.
    if ((fs != 0 && fs != kFileSys) || !out || !state().paths.get(p))
        return hostErrBadParm;
    PlatformPathRec r;
    if (kind == form("WinUnicodePath")) {
        r.wide = widenAcp(pathText(p));
        r.isWide = true;
    } else if (kind == form("Cstring")) {
        r.narrow = pathText(p);
        r.isWide = false;
    } else {
        return hostErrUnknownPathForm;
    }
    *out = state().platformPaths.add(std::move(r));
    return 0;
}

void releasePlatformPath(ASFileSys, ASPlatformPath p) {
    if (!state().platformPaths.remove(p))
        log("ASFileSysReleasePlatformPath of a platform path that is not live");
}

// The pointer leads into the record itself and must not be used after releasePlatformPath has
// dropped it.
const void* platformPathData(ASPlatformPath p) {
    PlatformPathRec& r = state().platformPaths.at(p);
    return r.isWide ? static_cast<const void*>(r.wide.c_str()) : static_cast<const void*>(r.narrow.c_str());
}

// ---- files

} // namespace

ASErrorCode openFileSharing(ASPathName p, ASUns16 mode, ASUns32 share, ASFile* out) {
    // In mode, bit 1 reads, bit 2 writes and bit 4 creates; at least one of the first two is
    // required.
    if (!out || !state().paths.get(p) || (mode & 3) == 0)
        return hostErrBadParm;
    *out = 0;
    std::string windows = pathText(p);
    if (windows.empty())
        return hostErrBadPath;
    bool rd = mode & 1, wr = mode & 2, create = mode & 4;
    DWORD access = (rd ? GENERIC_READ : 0) | (wr ? GENERIC_WRITE : 0);
    // Write alone discards the contents: mode 2 needs an existing file, mode 6 also makes a new
    // one. Modes that read, such as 3 and 7, keep what is there.
    DWORD disposition;
    if (wr && !rd) // a rewrite leaves no stale tail
        disposition = create ? CREATE_ALWAYS : TRUNCATE_EXISTING;
    else
        disposition = create ? OPEN_ALWAYS : OPEN_EXISTING;
    // Without this, a failure that sets no code would be reported with one left from an earlier
    // call.
    SetLastError(0);
    HANDLE h = CreateFileW(absoluteWide(windows).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return winCode(GetLastError());
    *out = state().files.add({h, windows});
    return 0;
}

namespace {

ASErrorCode openFile(ASFileSys fs, ASPathName p, ASUns16 mode, ASFile* out) {
    if (fs != 0 && fs != kFileSys)
        return hostErrBadParm;
    // While the file is open, others may open it for reading but not for writing.
    return openFileSharing(p, mode, FILE_SHARE_READ, out);
}

ASUns32 fileRead(ASFile f, char* buf, ASUns32 n) {
    FileRec& r = file(f);
    if (!buf && n)
        raise(hostErrBadParm, "ASFileRead into a null buffer");
    DWORD got = 0;
    // A count below n, even 0, is the end of the file and no error. With n 0 the call is skipped,
    // which is why a null buffer is then allowed.
    if (n && !ReadFile(r.h, buf, n, &got, nullptr))
        raise(hostErrReadError, r.windows + ": error " + std::to_string(GetLastError()));
    return got;
}

ASUns32 fileWrite(ASFile f, const char* data, ASUns32 n) {
    FileRec& r = file(f);
    if (!data && n)
        raise(hostErrBadParm, "ASFileWrite from a null buffer");
    DWORD put = 0;
    // A short write counts as a failure too, so a normal return means all n bytes were taken.
    if (n && (!WriteFile(r.h, data, n, &put, nullptr) || put != n)) {
        DWORD e = GetLastError();
        raise(winCode(e) == hostErrDiskFull ? hostErrDiskFull : hostErrWriteError,
              r.windows + ": error " + std::to_string(e));
    }
    return put;
}

ASErrorCode fileClose(ASFile f) {
    FileRec* r = state().files.get(f);
    if (!r)
        return hostErrFileNotOpen;
    // The handle must be closed first, because the removal drops the record r points to. The
    // number is dead afterwards even if the close failed.
    BOOL ok = CloseHandle(r->h);
    state().files.remove(f);
    return ok ? 0 : hostErrIO;
}

void fileSetPos(ASFile f, ASUns32 pos) {
    // Going through the 64-bit QuadPart keeps positions above 2 GB from being read as negative.
    // Windows allows a position past the end.
    LARGE_INTEGER d;
    d.QuadPart = pos;
    if (!SetFilePointerEx(file(f).h, d, nullptr, FILE_BEGIN))
        raise(hostErrIO, "seek failed");
}

ASUns32 fileGetPos(ASFile f) {
    // A move by zero from the current place reports the position. One above 4294967295 does not
    // fit the 32-bit answer and raises instead of being cut.
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(file(f).h, zero, &now, FILE_CURRENT) || now.QuadPart > 0xFFFFFFFF)
        raise(hostErrIO, "position unknown");
    return ASUns32(now.QuadPart);
}

ASUns32 fileGetEOF(ASFile f) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file(f).h, &size) || size.QuadPart > 0xFFFFFFFF)
        raise(hostErrIO, "size unknown");
    return ASUns32(size.QuadPart);
}

void fileSetEOF(ASFile f, ASUns32 pos) {
    // SetEndOfFile works at the file pointer, so the pointer goes to pos and then back. From
    // position 500, cutting to 200 leaves it at 200, while extending to 900 restores 500. The move
    // back precedes the raise, so it also happens after a failure.
    ASUns32 keep = fileGetPos(f);
    fileSetPos(f, pos);
    BOOL ok = SetEndOfFile(file(f).h);
    fileSetPos(f, std::min(keep, pos));
    if (!ok)
        raise(hostErrWriteError, "cannot set the end of file");
}

void fileFlush(ASFile f) {
    if (!FlushFileBuffers(file(f).h))
        raise(hostErrWriteError, "flush failed");
}

// Windows errors come back as codes, but an unknown file system or a dead path name raises.
ASErrorCode removeFile(ASFileSys fs, ASPathName p) {
    checkFs(fs);
    SetLastError(0);
    if (!DeleteFileW(absoluteWide(pathText(p)).c_str()))
        return winCode(GetLastError());
    return 0;
}

// Makes a new path name from the text given at the open, which may be relative. A file that is not
// open answers 0.
ASPathName acquirePathName(ASFile f) {
    FileRec* r = state().files.get(f);
    return r ? state().paths.add({r->windows}) : 0;
}

ASFileSys fileGetFileSys(ASFile f) {
    // Called only for its check: it raises if the file is not open.
    file(f);
    return kFileSys;
}

ASFileSys defaultFileSys() { return kFileSys; }

// ---- streams

ASStm memStmRdOpen(const char* data, ASUns32 len) {
    // The bytes are copied, so the caller's buffer is free again on return. Null with length 0
    // gives an empty stream.
    if (!data && len)
        raise(hostErrBadParm, "memory stream over null data");
    return openMemoryStream(std::string(data ? data : "", len));
}

// Reading starts at the file's current position and moves it. The second argument is unused.
ASStm fileStmRdOpen(ASFile f, ASUns32) {
    file(f);
    StmRec s{StmRec::FileRead, {}, 0, f};
    return state().streams.add(std::move(s));
}

ASStm fileStmWrOpen(ASFile f, ASUns32) {
    file(f);
    StmRec s{StmRec::FileWrite, {}, 0, f};
    return state().streams.add(std::move(s));
}

ASUns32 stmRead(char* buf, ASUns32 itemSize, ASUns32 n, ASStm stm) {
    StmRec& s = state().streams.at(stm);
    if (itemSize == 0 || n == 0)
        return 0;
    // The product is taken in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32 bits and
    // pass the limit.
    uint64_t want = uint64_t(itemSize) * n;
    if (want > 0x7FFFFFFF)
        raise(hostErrBadParm, "stream read too large");
    if (!buf)
        raise(hostErrBadParm, "stream read into a null buffer");
    if (s.kind == StmRec::Memory) {
        // Only whole items are given: with 10 bytes left, item size 4 and n 5, two items or 8
        // bytes are copied and 2 bytes stay unread. This also keeps pos within the data.
        size_t items = std::min<size_t>(n, (s.data.size() - s.pos) / itemSize);
        std::memcpy(buf, s.data.data() + s.pos, items * itemSize);
        s.pos += items * itemSize;
        return ASUns32(items);
    }
    // fileRead looks the file up again, so a stream whose file has been closed raises here.
    if (s.kind == StmRec::FileRead)
        return fileRead(s.file, buf, ASUns32(want)) / itemSize;
    raise(hostErrBadParm, "reading a write stream");
}

ASUns32 stmWrite(const char* data, ASUns32 itemSize, ASUns32 n, ASStm stm) {
    StmRec& s = state().streams.at(stm);
    if (s.kind != StmRec::FileWrite)
        raise(hostErrBadParm, "writing a read stream");
    uint64_t want = uint64_t(itemSize) * n;
    if (want > 0x7FFFFFFF)
        raise(hostErrBadParm, "stream write too large");
    // An item size of 0 writes nothing, and the test also keeps the division from failing.
    return itemSize ? fileWrite(s.file, data, ASUns32(want)) / itemSize : 0;
}

// Ends the stream only; a file under it stays open and needs its own close.
void stmClose(ASStm stm) {
    if (!state().streams.remove(stm))
        log("ASStmClose of a stream that is not open");
}

// ---- folder iteration: a snapshot of the folder in case-folded name order

ASBool nextFolderItem(ASFileSys fs, ASFolderIterator it, void*, ASPathName* outItem) {
    checkFs(fs);
    FolderWalk* w = state().walks.get(it);
    if (!w)
        raise(hostErrBadHandle, "folder iterator " + std::to_string(it) + " is not live");
    // The walk stays live after its last item, answering false each time, until it is destroyed.
    if (w->next >= w->names.size())
        return false;
    // The step is taken even without outItem, which skips the item and makes no path name.
    // Otherwise the caller gets a new one to release.
    std::string item = w->folder + "\\" + w->names[w->next++];
    if (outItem)
        *outItem = state().paths.add({item});
    return true;
}

ASFolderIterator firstFolderItem(ASFileSys fs, ASPathName folder, void* props, ASPathName* outItem) {
    checkFs(fs);
    std::string f = pathText(folder);
    while (f.size() > 3 && (f.back() == '\\' || f.back() == '/'))
        f.pop_back();
    FolderWalk w;
    w.folder = f;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((absoluteWide(f) + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    // All names are collected at once, so files added later do not appear in the walk and removed
    // ones still do.
    do {
        std::wstring n = data.cFileName;
        // A name Windows cannot hold comes marked (lone surrogates), and no
        // path reaches it: the host's folders do not hold it.
        const bool marked = std::any_of(n.begin(), n.end(), [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; });
        if (n != L"." && n != L".." && !marked)
            w.names.push_back(narrowAcp(n));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    auto folded = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower((unsigned char)c));
        return s;
    };
    // Case-folded text decides first. Names that differ only in case fall back to their bytes,
    // A.txt before a.txt, which makes the order the same on each run.
    std::sort(w.names.begin(), w.names.end(), [&](const std::string& a, const std::string& b) {
        std::string fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    // A folder with nothing in it can still list . and .., so emptiness shows only after the
    // filter. With 0 there is no iterator to destroy.
    if (w.names.empty())
        return 0;
    // The table takes over w, which is not used again. The first item then comes from the same
    // code as later ones, leaving next at 1.
    ASFolderIterator it = state().walks.add(std::move(w));
    nextFolderItem(fs, it, props, outItem);
    return it;
}

void destroyFolderIterator(ASFileSys, ASFolderIterator it) {
    if (!state().walks.remove(it))
        log("ASFileSysDestroyFolderIterator of an iterator that is not live");
}

} // namespace

// ---- for services

std::string pathText(ASPathName p) {
    PathRec* r = state().paths.get(p);
    if (!r)
        raise(hostErrBadHandle, "path name " + std::to_string(p) + " is not live");
    return r->windows;
}

// The text is not checked, and the new number has to be released like any other.
ASPathName makePath(const std::string& windowsPath) { return state().paths.add({windowsPath}); }

HostPath HostPath::fromLinux(const std::string& linuxPath) {
    if (linuxPath.empty())
        raise(hostErrBadPath, "empty path");
    std::filesystem::path p(linuxPath);
    // A relative Linux path belongs to the process's current folder, unlike relative Windows text,
    // which absoluteWide puts under C:\.
    if (p.is_relative()) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            raise(hostErrBadPath, "no current folder to take " + linuxPath + " against");
        p = cwd / p;
    }
    HostPath out;
    // Normalizing works on the text alone: /a/b/../c becomes /a/c without looking at the disk or
    // following links.
    out.linux = p.lexically_normal().string();
    DWORD err = 0;
    auto w = winsi::toWindowsPath(out.linux, &err);
    if (!w)
        raise(hostErrBadPath, "no Windows form for " + out.linux + " (error " + std::to_string(err) + ")");
    out.windows = narrowAcp(*w);
    // A character outside the code page would be replaced in narrow text and could then name
    // another file. Widening it back and comparing finds such a loss.
    if (widenAcp(out.windows) != *w)
        raise(hostErrBadPath, "the Windows form of " + out.linux + " does not fit the code page");
    return out;
}

HostPath HostPath::fromWindows(const std::string& windowsPath) {
    if (windowsPath.empty())
        raise(hostErrBadPath, "empty path");
    DWORD err = 0;
    auto l = winsi::toLinuxPath(absoluteWide(windowsPath), &err);
    if (!l)
        raise(hostErrBadPath, "cannot map " + windowsPath + " (" + std::to_string(err) + ")");
    // The Windows text stays as given, even when relative; only the Linux side comes from the
    // absolute form.
    return {windowsPath, *l};
}

bool HostPath::isWindowsForm(const std::string& text) {
    // A letter and colon at the start, or a backslash anywhere, decides for Windows. Forward
    // slashes alone do not, so //srv/share is taken as a Linux path.
    return (text.size() >= 2 && std::isalpha((unsigned char)text[0]) && text[1] == ':') ||
           text.find('\\') != std::string::npos;
}

HostPath HostPath::fromUser(const std::string& text) {
    return isWindowsForm(text) ? fromWindows(text) : fromLinux(text);
}

HostPath pathOf(ASPathName p) { return HostPath::fromWindows(pathText(p)); }

std::string pathLinux(ASPathName p) { return pathOf(p).linux; }

ASStm openMemoryStream(std::string bytes) {
    StmRec s{StmRec::Memory, std::move(bytes), 0, 0};
    return state().streams.add(std::move(s));
}

std::string readStream(ASStm stm) {
    std::string out;
    char buf[8192];
    for (;;) {
        // With item size 1 the count is in bytes, and one below 8192 ends the loop. A stream of
        // exactly 8192 bytes takes a second read that gives 0. Reading begins at the current
        // position, and the stream stays open.
        ASUns32 n = stmRead(buf, 1, sizeof buf, stm);
        out.append(buf, n);
        if (n < sizeof buf)
            break;
    }
    return out;
}

void installFileEntries() {
    HOST_INSTALL(AcroSupport, ASGetDefaultFileSys, defaultFileSys);
    // Puts the same function under 120 as well. It is read back from the table, so the line above
    // must run first.
    installEntry(Table::AcroSupport, 120, "ASGetDefaultFileSys",
                 Host::current().table(Table::AcroSupport)[ASGetDefaultFileSysSEL]);
    HOST_INSTALL(AcroSupport, ASFileSysDIPathFromPath, diPathFromPath);
    HOST_INSTALL(AcroSupport, ASFileSysPathFromDIPath, pathFromDIPath);
    HOST_INSTALL(AcroSupport, ASFileSysDisplayStringFromPath, displayString);
    HOST_INSTALL(AcroSupport, ASFileSysReleasePath, releasePath);
    HOST_INSTALL(AcroSupport, ASFileSysOpenFile, openFile);
    HOST_INSTALL(AcroSupport, ASFileRead, fileRead);
    HOST_INSTALL(AcroSupport, ASFileWrite, fileWrite);
    HOST_INSTALL(AcroSupport, ASFileClose, fileClose);
    HOST_INSTALL(AcroSupport, ASFileSetPos, fileSetPos);
    HOST_INSTALL(AcroSupport, ASFileGetPos, fileGetPos);
    HOST_INSTALL(AcroSupport, ASFileGetEOF, fileGetEOF);
    HOST_INSTALL(AcroSupport, ASFileSetEOF, fileSetEOF);
    HOST_INSTALL(AcroSupport, ASFileFlush, fileFlush);
    HOST_INSTALL(AcroSupport, ASFileSysRemoveFile, removeFile);
    HOST_INSTALL(AcroSupport, ASFileSysCopyPath, copyPath);
    HOST_INSTALL(AcroSupport, ASFileAcquirePathName, acquirePathName);
    HOST_INSTALL(AcroSupport, ASFileGetFileSys, fileGetFileSys);
    HOST_INSTALL(AcroSupport, ASMemStmRdOpen, memStmRdOpen);
    HOST_INSTALL(AcroSupport, ASFileStmRdOpen, fileStmRdOpen);
    HOST_INSTALL(AcroSupport, ASStmRead, stmRead);
    HOST_INSTALL(AcroSupport, ASStmWrite, stmWrite);
    HOST_INSTALL(AcroSupport, ASStmClose, stmClose);
    HOST_INSTALL(AcroSupport, ASFileSysCreatePathName, createPathName);
    HOST_INSTALL(AcroSupport, ASFileStmWrOpen, fileStmWrOpen);
    HOST_INSTALL(AcroSupport, ASFileSysFirstFolderItem, firstFolderItem);
    HOST_INSTALL(AcroSupport, ASFileSysNextFolderItem, nextFolderItem);
    HOST_INSTALL(AcroSupport, ASFileSysDestroyFolderIterator, destroyFolderIterator);
    HOST_INSTALL(AcroSupport, ASFileSysAcquirePlatformPath, acquirePlatformPath);
    HOST_INSTALL(AcroSupport, ASFileSysReleasePlatformPath, releasePlatformPath);
    HOST_INSTALL(AcroSupport, ASPlatformPathGetData, platformPathData);
}

} // namespace host
