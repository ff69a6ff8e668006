// The list of failed file operations, kept in "$WatchFolderData$" inside the
// in folder and retried at every finish.
#include <windows.h>

#include <cstdio>
#include <share.h>

#include "ZNTAlert.h"
#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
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

bool readWhole(const ZNTFileSpec& file, std::string& out) {
    FILE* f = _fsopen(file.GetPath().c_str(), "rb", _SH_DENYNO);
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return true;
}

// Several hosts may write the list of one in folder at once: each writes its
// own temporary file, never one of a shared name that another could truncate
// or rename away half-written.
ZNTErr writeReplacing(const ZNTFileSpec& target, const std::string& bytes) {
    return ZNTErr(ZNTWriteFileAtomically(target.GetPath(), bytes));
}

} // namespace

bool ZNTWatchFolder::IsAcceptableOldFile(const OldFileOperation& entry) const {
    // Anyone who can drop files into the in folder can write the list: run
    // only what this folder itself could have listed.
    if (!mInFolder.IsValid() || !entry.mSource.IsValid() || !ZNTIsInside(entry.mSource, mInFolder))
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
        if (folder->IsValid() && ZNTIsInside(entry.mDestination, *folder))
            return true;
    return false;
}

void ZNTWatchFolder::ReadOldFiles() {
    mOldFiles.clear();
    std::string text;
    if (!readWhole(GetDataFolder() + kOldFilesName, text))
        return;
    std::vector<std::string> refused;
    OldFileOperation entry;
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
            entry = OldFileOperation();
            entry.mSource.SetPath(row);
            line = 2;
            break;
        case 2:
            entry.mDestination.SetPath(row);
            line = 3;
            break;
        case 3:
            if (row == "Move")
                entry.mOperation = OldFileOperation::Move;
            else if (row == "Copy")
                entry.mOperation = OldFileOperation::Copy;
            else if (row == "Delete")
                entry.mOperation = OldFileOperation::Delete;
            else {
                line = 1;
                break;
            }
            line = 4;
            break;
        default:
            entry.mFlag = ZNTString::ToLong(row);
            if (IsAcceptableOldFile(entry))
                mOldFiles.push_back(entry);
            else
                refused.push_back(entry.mSource.GetPath());
            line = 1;
            break;
        }
    }
    if (!refused.empty()) {
        std::string message = "Entries of \"" + (GetDataFolder() + kOldFilesName).GetPath() +
                              "\" that name files outside this watch folder were dropped:";
        for (const std::string& path : refused)
            message += "\r" + path;
        ZNTAlert(message, ZNTAlertWarning);
    }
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
    ZNTFileSpec note = data + kOldFilesNoteName;
    if (!note.FSExists())
        writeReplacing(note, kNote);
    std::string bytes;
    for (const OldFileOperation& entry : mOldFiles) {
        bytes += entry.mSource.GetPath() + "\r\n";
        bytes += (entry.mOperation == OldFileOperation::Delete ? std::string() : entry.mDestination.GetPath()) + "\r\n";
        bytes += std::string(operationWord(entry.mOperation)) + "\r\n";
        bytes += ZNTString::FromLong(entry.mFlag) + "\r\n";
    }
    ZNTFileSpec list = data + kOldFilesName;
    if (ZNTErr e = writeReplacing(list, bytes))
        ZNTAlert("The list of failed file operations \"" + list.GetPath() + "\" could not be written: " +
                     ZNTOSErrorString(uint32_t(e)),
                 ZNTAlertWarning);
}
