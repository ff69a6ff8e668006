// The list of failed file operations, kept in "$WatchFolderData$" inside the
// in folder and retried at every finish.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <share.h>

#include "ZNTAlert.h"
#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTSemaphore.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr const char* kNote =
    "The file \"WatchFolderOldFiles\" contains paths of files that couldn't be moved, copied or deleted.\r\n"
    "Format:\r\n"
    "source path\r\n"
    "destination path\r\n"
    "operation\r\n"
    "flag\r\n"
    "\r\n"
    "It is recommended to check the content of \"WatchFolderOldFiles\" from time to time\r\n"
    "and handle the files manually.\r\n"
    "After treatment the file \"WatchFolderOldFiles\" should be deleted.\r\n"
    "Do not change the content of the file.";

const char* operationWord(int32_t operation) {
    switch (operation) {
    case ZNTWatchFolder::OldFileOperation::Move:
        return "Move";
    case ZNTWatchFolder::OldFileOperation::Copy:
        return "Copy";
    default:
        return "Delete";
    }
}

using OldFileList = std::list<ZNTWatchFolder::OldFileOperation>;

// False when the file exists but could not be read (`error` says why); a
// missing file is read as empty.
bool readWhole(const ZNTFileSpec& file, std::string& out, DWORD& error) {
    out.clear();
    error = 0;
    FILE* f = _fsopen(file.GetPath().c_str(), "rb", _SH_DENYNO);
    if (!f) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        error = ERROR_READ_FAULT;
    return ok;
}

// The entries of the list's text, as written, before any check of what they name.
OldFileList parseList(const std::string& text) {
    using Op = ZNTWatchFolder::OldFileOperation;
    OldFileList entries;
    Op entry;
    int line = 1;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string row = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        switch (line) {
        case 1:
            entry = Op();
            entry.mSource.SetPath(row);
            line = 2;
            break;
        case 2:
            entry.mDestination.SetPath(row);
            line = 3;
            break;
        case 3:
            if (row == "Move")
                entry.mOperation = Op::Move;
            else if (row == "Copy")
                entry.mOperation = Op::Copy;
            else if (row == "Delete")
                entry.mOperation = Op::Delete;
            else {
                line = 1;
                break;
            }
            line = 4;
            break;
        default:
            entry.mFlag = ZNTString::ToLong(row);
            entries.push_back(entry);
            line = 1;
            break;
        }
    }
    return entries;
}

std::string listText(const OldFileList& entries) {
    using Op = ZNTWatchFolder::OldFileOperation;
    std::string bytes;
    for (const Op& entry : entries) {
        bytes += entry.mSource.GetPath() + "\r\n";
        bytes += (entry.mOperation == Op::Delete ? std::string() : entry.mDestination.GetPath()) + "\r\n";
        bytes += std::string(operationWord(entry.mOperation)) + "\r\n";
        bytes += ZNTString::FromLong(entry.mFlag) + "\r\n";
    }
    return bytes;
}

bool sameEntry(const ZNTWatchFolder::OldFileOperation& a, const ZNTWatchFolder::OldFileOperation& b) {
    return a.mOperation == b.mOperation && a.mFlag == b.mFlag && a.mSource.IsSamePathNoCase(b.mSource) &&
           (a.mOperation == ZNTWatchFolder::OldFileOperation::Delete || a.mDestination.IsSamePathNoCase(b.mDestination));
}

bool contains(const OldFileList& list, const ZNTWatchFolder::OldFileOperation& entry) {
    for (const auto& e : list)
        if (sameEntry(e, entry))
            return true;
    return false;
}

// The root of a drive path ("C:\\") or of a UNC path ("\\\\server\\share\\");
// empty for a path without one.
std::string rootOf(const std::string& p) {
    if (p.size() >= 2 && p[1] == ':')
        return p.substr(0, 2) + "\\";
    if (p.rfind("\\\\", 0) == 0) {
        size_t server = p.find('\\', 2);
        size_t share = server == std::string::npos ? server : p.find('\\', server + 1);
        return share == std::string::npos ? p + "\\" : p.substr(0, share + 1);
    }
    return std::string();
}

// Hosts may reach the shared in folder through drives of their own: an entry
// on a drive or share this host does not have was written by another host,
// and only that host can judge and retry it.
bool isReachable(const ZNTFileSpec& path) {
    const std::string root = rootOf(path.GetPath());
    return root.empty() || GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Another host's entry as this host would spell it when the two reach the in
// folder by the same path on different drives; empty otherwise. Used only to
// keep the scan off the file: it is never run under this spelling.
std::string onThisHostsDrive(const ZNTFileSpec& inFolder, const ZNTFileSpec& source) {
    const std::string in = inFolder.GetPath(), path = source.GetPath();
    const std::string inRoot = rootOf(in), pathRoot = rootOf(path);
    if (inRoot.empty() || pathRoot.empty())
        return std::string();
    const std::string inRest = in.substr(inRoot.size()) + "\\";
    const std::string pathRest = path.substr(pathRoot.size());
    if (pathRest.size() <= inRest.size() || !ZNTString::IsEqualNoCase(pathRest.substr(0, inRest.size()), inRest))
        return std::string();
    return in + "\\" + pathRest.substr(inRest.size());
}

// Another host's entry, to be kept for that host and never run here: on a
// drive or share this host lacks, or on another drive of this host with this
// host's in folder below it (the other host's letter for the folder, which
// this host has for something else).
bool isOtherHosts(const ZNTFileSpec& inFolder, const ZNTFileSpec& source) {
    if (!isReachable(source))
        return true;
    return !ZNTString::IsEqualNoCase(rootOf(inFolder.GetPath()), rootOf(source.GetPath())) &&
           !onThisHostsDrive(inFolder, source).empty();
}

// Hosts serving one in folder share its list. Each read and each rewrite runs
// while the host holds the lock: no host replaces the list from a copy that
// misses another's entries, and no replacement meets a reader's open file.
// The lock file, shared with nobody, excludes the hosts of this machine; a
// host on another machine sees none of its share marks, so the holder also
// makes the lock file's semaphore beside it (an exclusive creation, decided
// by the file server), which a killed holder leaves behind until it is seen
// stale as any semaphore.
class ListLock {
public:
    explicit ListLock(const ZNTFileSpec& dataFolder)
        : mMark(dataFolder + ZNTWatchFolder::kOldFilesLockName) {
        const std::string path = (dataFolder + ZNTWatchFolder::kOldFilesLockName).GetPath();
        for (int attempt = 0;; ++attempt) {
            mHandle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (mHandle != INVALID_HANDLE_VALUE)
                break;
            mError = GetLastError();
            // Holders keep it for one read or write of a small file.
            if (mError != ERROR_SHARING_VIOLATION || attempt == kAttempts)
                return;
            pause();
        }
        // The same for the semaphore; one left by a dead holder goes once it
        // has been seen unchanged for the stale age, so that long is waited.
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            const ZNTErr e = mMark.Create();
            if (e == ZNTNoErr)
                return;
            mMark.Close();
            if (e != ERROR_FILE_EXISTS || LockedByOthers(mMark) == ZNTNoErr) {
                if (e == ERROR_FILE_EXISTS)
                    continue; // a stale one removed: at once again
                break;
            }
            if (GetTickCount64() - start > ULONGLONG(kSemaphoreStaleSeconds + 2 * kSemaphoreRefreshSeconds) * 1000)
                break;
            pause();
        }
        CloseHandle(mHandle);
        mHandle = INVALID_HANDLE_VALUE;
        mError = ERROR_SHARING_VIOLATION;
    }
    ~ListLock() {
        mMark.Close();
        if (mHandle != INVALID_HANDLE_VALUE)
            CloseHandle(mHandle);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    bool held() const { return mHandle != INVALID_HANDLE_VALUE; }
    DWORD error() const { return mError; }
    static constexpr int kAttempts = 500;
    static constexpr DWORD kPauseMs = 20;

private:
    static void pause() {
        ZNTWatchFolder::RefreshSemaphores(); // a waiting host's own semaphores stay live
        Sleep(kPauseMs);
    }
    HANDLE mHandle = INVALID_HANDLE_VALUE;
    DWORD mError = 0;
    ZNTSemaphore mMark;
};

// Each writer makes its own temporary file, never one of a shared name that
// another could truncate or rename away half-written.
ZNTErr writeReplacing(const ZNTFileSpec& target, const std::string& bytes) {
    return ZNTErr(ZNTWriteFileAtomically(target.GetPath(), bytes));
}

// Under the lock, a temporary file of this folder's writers can only be one
// that a killed writer left.
void removeLeftTemporaries(const ZNTFileSpec& dataFolder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dataFolder + "ZNT*.tmp").GetPath().c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((dataFolder + data.cFileName).GetPath().c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

} // namespace

bool ZNTWatchFolder::IsAcceptableOldFile(const OldFileOperation& entry) const {
    // Anyone who can drop files into the in folder can write the list: run
    // only what this folder itself could have listed.
    // A link below the folders would lead the step anywhere the host can reach.
    // Every level of a path this folder lists is a name a file can have, so a
    // path with a control character or a reserved one past its drive (a
    // second "C:" inside a name) was written by someone else.
    auto onlyNames = [](const std::string& path) {
        const size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
        size_t start = drive;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos)
                end = path.size();
            if (!ZNTFileSpec::IsValidName(path.substr(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    };
    if (!onlyNames(entry.mSource.GetPath()) || !onlyNames(entry.mDestination.GetPath()))
        return false;
    if (!mInFolder.IsValid() || !entry.mSource.IsValid() || !ZNTIsInsideWithoutLinks(entry.mSource, mInFolder))
        return false;
    if (ZNTIsInsideOrSame(entry.mSource, GetDataFolder()))
        return false;
    if (entry.mOperation == OldFileOperation::Delete) {
        DWORD a = GetFileAttributesA(entry.mSource.GetPath().c_str());
        // A source already gone is harmless: the retry drops the entry.
        return a == INVALID_FILE_ATTRIBUTES || !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    }
    if (!entry.mDestination.IsValid())
        return false;
    for (const ZNTFileSpec* folder : {&mResultFolder, &mProcessedFolder, &mErrorFolder})
        if (folder->IsValid() && ZNTIsInsideWithoutLinks(entry.mDestination, *folder))
            return true;
    return false;
}

void ZNTWatchFolder::ReadOldFiles() {
    mOldFiles.clear();
    mOldFilesSeen.clear();
    if (!mInFolder.IsValid())
        return;
    const ZNTFileSpec data = GetDataFolder();
    if (!data.FSIsValidFolder())
        return;
    std::string text;
    DWORD error = 0;
    {
        ListLock lock(data); // not held: read all the same, the file is replaced whole
        if (!readWhole(data + kOldFilesName, text, error))
            return;
    }
    std::vector<std::string> refused;
    for (const OldFileOperation& entry : parseList(text)) {
        if (IsAcceptableOldFile(entry))
            mOldFiles.push_back(entry);
        else if (!isOtherHosts(mInFolder, entry.mSource))
            refused.push_back(entry.mSource.GetPath());
    }
    mOldFilesSeen = mOldFiles;
    if (!refused.empty()) {
        std::string message = "Entries of \"" + (data + kOldFilesName).GetPath() +
                              "\" that name files outside this watch folder were dropped:";
        for (const std::string& path : refused)
            message += "\r" + path;
        ZNTAlert(message, ZNTAlertWarning);
    }
}

std::vector<ZNTFileSpec> ZNTWatchFolder::GetListedOldFileSources() const {
    std::vector<ZNTFileSpec> sources;
    for (const OldFileOperation& entry : mOldFiles)
        sources.push_back(entry.mSource);
    if (!mWriteOldFiles || !mInFolder.IsValid())
        return sources;
    const ZNTFileSpec data = GetDataFolder();
    if (!data.FSIsValidFolder())
        return sources;
    std::string text;
    DWORD error = 0;
    {
        ListLock lock(data);
        if (!readWhole(data + kOldFilesName, text, error))
            return sources;
    }
    for (const OldFileOperation& entry : parseList(text)) {
        if (isReachable(entry.mSource) && IsAcceptableOldFile(entry)) {
            sources.push_back(entry.mSource);
        } else if (isOtherHosts(mInFolder, entry.mSource)) {
            std::string mine = onThisHostsDrive(mInFolder, entry.mSource);
            if (!mine.empty())
                sources.push_back(ZNTFileSpec(mine));
        }
    }
    return sources;
}

void ZNTWatchFolder::RetryOldFiles() {
    for (auto it = mOldFiles.begin(); it != mOldFiles.end();) {
        int32_t e;
        if (it->mOperation == OldFileOperation::Move)
            e = MoveFile(it->mSource, it->mDestination, it->mFlag, nullptr);
        else if (it->mOperation == OldFileOperation::Copy)
            e = CopyFile(it->mSource, it->mDestination, it->mFlag);
        else
            e = RemoveFile(it->mSource);
        if (e == ZNTNoErr || !it->mSource.FSExists())
            it = mOldFiles.erase(it);
        else
            ++it;
    }
}

void ZNTWatchFolder::WriteOldFiles() {
    if (!mInFolder.IsValid())
        return;
    ZNTFileSpec data = GetDataFolder();
    if (!data.FSIsValidFolder())
        data.FSCreateFolder();
    const ZNTFileSpec list = data + kOldFilesName;
    // The alert comes once the lock is given back: a box left open must not
    // hold up the other hosts.
    std::string failure = WriteOldFilesLocked(data);
    if (!failure.empty())
        ZNTAlert("The list of failed file operations \"" + list.GetPath() + "\" could not be written: " + failure,
                 ZNTAlertWarning);
}

std::string ZNTWatchFolder::WriteOldFilesLocked(const ZNTFileSpec& data) {
    ListLock lock(data);
    if (!lock.held())
        return lock.error() == ERROR_SHARING_VIOLATION
                   ? "another process kept it in use for " +
                         ZNTString::FromLong(int32_t(ListLock::kAttempts * ListLock::kPauseMs / 1000)) + " seconds"
                   : ZNTOSErrorString(lock.error());
    removeLeftTemporaries(data);
    ZNTFileSpec note = data + kOldFilesNoteName;
    if (!note.FSExists())
        writeReplacing(note, kNote);

    // What other hosts wrote since this folder read the list stays; what this
    // folder retried away goes, and what it added comes at the end.
    const ZNTFileSpec list = data + kOldFilesName;
    std::string text;
    DWORD error = 0;
    if (!readWhole(list, text, error))
        return ZNTOSErrorString(error); // rewritten blind, it would lose what it holds
    OldFileList done, added;
    for (const OldFileOperation& entry : mOldFilesSeen)
        if (!contains(mOldFiles, entry))
            done.push_back(entry);
    for (const OldFileOperation& entry : mOldFiles)
        if (!contains(mOldFilesSeen, entry))
            added.push_back(entry);
    const OldFileList onDisk = parseList(text);
    OldFileList merged;
    for (const OldFileOperation& entry : onDisk) {
        const bool acceptable = isReachable(entry.mSource) && IsAcceptableOldFile(entry);
        if (!acceptable && isOtherHosts(mInFolder, entry.mSource)) {
            merged.push_back(entry);
            continue;
        }
        if (!acceptable)
            continue;
        auto it = std::find_if(done.begin(), done.end(), [&](const OldFileOperation& d) { return sameEntry(d, entry); });
        if (it != done.end()) {
            done.erase(it);
            continue;
        }
        merged.push_back(entry);
    }
    for (const OldFileOperation& entry : added)
        if (!contains(onDisk, entry))
            merged.push_back(entry);
    if (ZNTErr e = writeReplacing(list, listText(merged)))
        return ZNTOSErrorString(uint32_t(e));
    mOldFilesSeen = mOldFiles;
    return std::string();
}
