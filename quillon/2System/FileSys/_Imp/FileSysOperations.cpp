/*
 * Creates, copies, moves and removes files and folders, and finds temporary and unused names.
 * Copying and removing each work as a pair of functions that call each other: one decides what a
 * single entry is, the other walks a folder and hands each entry back. Moving tries a rename first
 * and falls back to that copy followed by that removal. Failed system calls are reported through
 * Detail with the error code, which has to be taken before another system call replaces it.
 */
#include "FileSys/FileSysOperations.h"
#include "FileSys/FileSysDirIter.h"
#include "FileSys/_Imp/FileSysErrors.h"
#include "Error/ErrorAssert.h"

#include <windows.h>

#include <cstdio>
#include <share.h>
#include <stdexcept>
#include <string>

namespace FileSys {
namespace {

// GetTempFileNameW is not told the buffer's size and expects room for MAX_PATH characters, so this
// must not be made smaller.
const DWORD cdwPathBufLen = 261;

// What a copy does with a target file that exists already.
enum class EExisting { Skip, Overwrite, Fail };

std::wstring sourceAndTarget(const CFileSpec& source, const CFileSpec& target) {
    return source.getFullPath() + L", " + target.getFullPath();
}

// True when inner is folder or lies somewhere below it.
bool isInside(const CFileSpec& inner, const CFileSpec& folder) {
    // Climbs from inner to its parents and compares file identities, so another spelling or a link
    // is recognised. Levels that do not exist yet simply do not match: for a copy of "C:\a" to
    // "C:\a\b\c", neither "c" nor "b" need exist, and the match comes at "C:\a".
    Detail::CFileIdentity f;
    if (!Detail::getFileIdentity(folder, f))
        return false;
    for (CFileSpec p = inner;; p = p.getFolder()) {
        Detail::CFileIdentity i;
        if (Detail::getFileIdentity(p, i) && i == f)
            return true;
        // Ends the climb at the top, where there is no folder part left or the parent is the path
        // itself.
        if (p.getPath().empty() || p.getFolder() == p)
            return false;
    }
}

CFileSpec doGetTempPathName() {
    QLN_FS_GUARD_BEGIN
    wchar_t buffer[cdwPathBufLen];
    const DWORD dwSResult = GetTempPathW(cdwPathBufLen, buffer);
    if (dwSResult == 0)
        Detail::throwOSError(QLN_FS_HERE("doGetTempPathName"), GetLastError());
    // When the buffer is too small, GetTempPathW returns the size it needs instead of the length
    // written, and the buffer must not be used.
    if (!(dwSResult <= cdwPathBufLen))
        Error::assertionFailed(QLN_FS_HERE("doGetTempPathName"), true, "dwSResult<=cdwPathBufLen");
    return CFileSpec(std::wstring(buffer, dwSResult));
    QLN_FS_GUARD_END("doGetTempPathName")
}

// An empty spec means the temp folder, an existing folder means that folder. Anything else gives
// its parent folder, or the temp folder if there is no such parent, and its file name as prefix,
// of which Windows uses the first three characters: "C:\work\report.txt" gives a name starting
// with "rep" in "C:\work".
CFileSpec doCreateTempFile(const CFileSpec& spec) {
    QLN_FS_GUARD_BEGIN
    CFileSpec folder;
    std::wstring prefix = L"ZNT";
    if (spec.getFullPath().empty()) {
        folder = doGetTempPathName();
    } else if (spec.exists() && spec.isFolder()) {
        folder = spec;
    } else {
        const CFileSpec parent = spec.getFolder();
        folder = parent.exists() && parent.isFolder() ? parent : doGetTempPathName();
        prefix = spec.getFile();
    }
    wchar_t buffer[cdwPathBufLen] = {};
    // The 0 makes Windows choose an unused number and create the empty file, so the name is
    // already taken when it is returned.
    if (GetTempFileNameW(folder.getFullPath().c_str(), prefix.c_str(), 0, buffer) == 0)
        Detail::throwOSError(QLN_FS_HERE("doCreateTempFile"), GetLastError());
    return CFileSpec(std::wstring(buffer));
    QLN_FS_GUARD_END("doCreateTempFile")
}

void doCreateFolder(const CFileSpec& spec) {
    QLN_FS_GUARD_BEGIN
    if (!CreateDirectoryW(spec.getFullPath().c_str(), nullptr)) {
        // Saved first, because the CFileInfo below makes system calls of its own.
        const DWORD err = GetLastError();
        // Someone else made it meanwhile: the folder is there, as wanted.
        CFileInfo info(spec.getFullPath());
        if (!(err == ERROR_ALREADY_EXISTS && info.exists() && info.isFolder()))
            Detail::throwOSCall(QLN_FS_HERE("doCreateFolder"), "::CreateDirectory", spec.getFullPath(), err);
    }
    QLN_FS_GUARD_END("doCreateFolder")
}

// Calls itself for the parent until it meets a folder that exists, then creates the levels on the
// way back, outermost first.
void doCreateFolderRecursively(const CFileSpec& spec) {
    QLN_FS_GUARD_BEGIN
    CFileInfo info(spec.getFullPath());
    if (info.exists() && info.isFolder())
        return;
    const CFileSpec parent = spec.getFolder();
    // Without this the recursion would not end for a path whose top, such as a drive, does not
    // exist.
    if (parent.getFullPath().empty() || parent == spec)
        Detail::throwFolderNotFound(QLN_FS_HERE("doCreateFolderRecursively"), spec);
    doCreateFolderRecursively(parent);
    // A file of that name is in the way: CreateDirectory reports it.
    if (!spec.getFile().empty())
        doCreateFolder(spec);
    QLN_FS_GUARD_END("doCreateFolderRecursively")
}

void doDeleteFile(const CFileSpec& spec) {
    QLN_FS_GUARD_BEGIN
    if (!DeleteFileW(spec.getFullPath().c_str()))
        Detail::throwOSCall(QLN_FS_HERE("doDeleteFile"), "::DeleteFile", spec.getFullPath(), GetLastError());
    QLN_FS_GUARD_END("doDeleteFile")
}

void removeEntry(const CFileSpec& spec, bool withContents);

// With keepContents only the folder entry itself is removed, which Windows refuses for a folder
// that is not empty.
void doDeleteFolder(const CFileSpec& spec, bool keepContents) {
    QLN_FS_GUARD_BEGIN
    if (!keepContents) {
        QLN_FS_GUARD_BEGIN
        for (CDirIterator it(spec, 0, CDirIterator::eFiles | CDirIterator::eFolders), end; it != end; ++it)
            removeEntry(*it, true);
        QLN_FS_GUARD_END("doDeleteFolder")
    }
    QLN_FS_GUARD_BEGIN
    if (!RemoveDirectoryW(spec.getFullPath().c_str()))
        Detail::throwOSCall(QLN_FS_HERE("doDeleteFolder"), "::RemoveDirectory", spec.getFullPath(), GetLastError());
    QLN_FS_GUARD_END("doDeleteFolder")
    QLN_FS_GUARD_END("doDeleteFolder")
}

// Without withContents a folder has to be empty. The link test comes before the ordinary folder
// case so that the walk does not go through a link and delete what lies behind it.
void removeEntry(const CFileSpec& spec, bool withContents) {
    const CFileInfo info = spec.getFileInfo();
    if (!info.isFolder())
        doDeleteFile(spec);
    else if (info.isLink())
        doDeleteFolder(spec, true); // the link goes, its target stays
    else
        doDeleteFolder(spec, !withContents);
}

void doCopyFile(const CFileSpec& source, const CFileSpec& target, EExisting existing) {
    if (existing == EExisting::Skip && target.exists())
        return;
    // The last argument makes CopyFileW fail on an existing target. It is set for Skip too, so a
    // file that appears after the test above gives an error and is not overwritten.
    if (!CopyFileW(source.getFullPath().c_str(), target.getFullPath().c_str(), existing != EExisting::Overwrite))
        Detail::throwOSCall(QLN_FS_HERE("doCopyFile"), "::CopyFile", sourceAndTarget(source, target), GetLastError());
}

void copyEntry(const CFileSpec& source, const CFileSpec& target, EExisting existing, bool followLink);

void doCopyFolder(const CFileSpec& source, const CFileSpec& target, EExisting existing) {
    QLN_FS_GUARD_BEGIN
    CDirIterator it(source, 0, CDirIterator::eFiles | CDirIterator::eFolders), end;
    // Entries go into a target folder that may already have contents, so two trees are merged. The
    // false stops links below the top from being followed.
    for (; it != end; ++it)
        copyEntry(*it, CFileSpec(target).append(it->getFile()), existing, false);
    // A walk that breaks off ends the loop just like a complete one. It must become an error here,
    // since moveFile deletes the source once the copy returns normally.
    if (it.walkFailed())
        Detail::throwOSCall(QLN_FS_HERE("doCopyFolder"), "::FindNextFile", source.getFullPath(), it.walkError());
    QLN_FS_GUARD_END("doCopyFolder")
}

// followLink is true only for the entry the caller named, in copyFile and moveFile.
void copyEntry(const CFileSpec& source, const CFileSpec& target, EExisting existing, bool followLink) {
    if (Detail::isSameFile(source, target))
        return;
    const CFileInfo info = source.getFileInfo();
    if (info.isFolder()) {
        // A link met inside a tree is not followed: it may lead anywhere, also back up the tree.
        if (info.isLink() && !followLink)
            Detail::throwRefused(QLN_FS_HERE("doCopyFolder"), L"folder", source,
                                 L"is a link, which a copy does not follow");
        // Has to come before the target is created: the walk could otherwise meet the new folder
        // inside the source and copy it into itself again and again.
        if (isInside(target, source))
            Detail::throwRefused(QLN_FS_HERE("FileSys::copyFile"), L"folder", target,
                                 L"lies inside the folder to be copied");
        createFolder(target);
        doCopyFolder(source, target, existing);
    } else {
        createFolder(target.getFolder());
        doCopyFile(source, target, existing);
    }
}

// Neither call takes a folder to another volume, and the replacing one does not take a file there
// either, as it does not allow copying. moveFile handles that failure.
void doMoveFile(const CFileSpec& source, const CFileSpec& target, bool replaceFile) {
    const BOOL ok = replaceFile ? MoveFileExW(source.getFullPath().c_str(), target.getFullPath().c_str(),
                                              MOVEFILE_REPLACE_EXISTING)
                                : MoveFileW(source.getFullPath().c_str(), target.getFullPath().c_str());
    if (!ok)
        Detail::throwOSCall(QLN_FS_HERE("doMoveFile"), "::MoveFile", sourceAndTarget(source, target), GetLastError());
}

// Creates the file only when nothing of that name exists; false when something does.
bool createExclusively(const CFileSpec& spec) {
    // The "x" makes creating and testing one step. The empty file stays on disk and holds the
    // name.
    FILE* f = _wfsopen(spec.getFullPath().c_str(), L"wbx", _SH_DENYNO);
    if (f) {
        std::fclose(f);
        return true;
    }
    const DWORD err = GetLastError();
    // Tells a taken name from other failures. Without it a folder that cannot be written to would
    // look like a taken name, and makeUniqueFileName would try numbers without end.
    if (GetFileAttributesW(spec.getFullPath().c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    Detail::throwOSCall(QLN_FS_HERE("FileSys::makeUniqueFileName"), "_wfsopen", spec.getFullPath(), err);
}

} // namespace

CFileSpec getTempFolder() { return doGetTempPathName(); }

CFileSpec createTempFile(const CFileSpec& spec) { return doCreateTempFile(spec); }

// Removes whatever stands at the path now, a folder with its contents included; if it is already
// gone, nothing is done.
CTempFile::~CTempFile() {
    try {
        if (m_Spec.exists()) {
            FileSys::remove(m_Spec, true);
            m_Spec = CFileSpec();
        }
    } catch (...) {
        // A destructor never throws; what could not be removed stays.
    }
}

// An existing folder counts as success. An error from the recursion is passed on as the cause of
// one that names the whole path asked for.
void createFolder(const CFileSpec& spec) {
    QLN_FS_GUARD_BEGIN
    try {
        doCreateFolderRecursively(spec);
    } catch (const Error::CException& x) {
        Detail::throwCouldNotCreateFolder(QLN_FS_HERE("FileSys::createFolder"), spec, x);
    }
    QLN_FS_GUARD_END("FileSys::createFolder")
}

void remove(const CFileSpec& spec, bool withContents) { // lint-ok: not the C library's
    removeEntry(spec, withContents);
}

// Without overwrite, existing target files are skipped silently and the rest is still copied.
void copyFile(const CFileSpec& source, const CFileSpec& target, bool overwrite) {
    QLN_FS_GUARD_BEGIN
    copyEntry(source, target, overwrite ? EExisting::Overwrite : EExisting::Skip, true);
    QLN_FS_GUARD_END("FileSys::copyFile")
}

void moveFile(const CFileSpec& source, const CFileSpec& target, bool overwrite) {
    QLN_FS_GUARD_BEGIN
    if (source == target)
        return;
    // The source is checked before anything happens to the target.
    const CFileInfo sourceInfo = source.getFileInfo();
    // Catches two spellings of one file, which the text comparison misses; going on could delete
    // the target and with it the source.
    if (Detail::isSameFile(source, target))
        return;
    bool replaceFile = false;
    CFileInfo targetInfo(target.getFullPath());
    if (targetInfo.exists()) {
        if (!overwrite)
            Detail::throwRefused(QLN_FS_HERE("FileSys::moveFile"), L"file", target, L"already exists");
        // An existing folder is refused even with overwrite; only files are replaced.
        if (targetInfo.isFolder())
            Detail::throwRefused(QLN_FS_HERE("FileSys::moveFile"), L"folder", target, L"already exists");
        // MoveFileExW cannot replace a file with a folder, so the file has to go first.
        if (sourceInfo.isFolder())
            doDeleteFile(target);
        else
            replaceFile = true;
    }
    try {
        createFolder(target.getFolder());
        doMoveFile(source, target, replaceFile);
        return;
    } catch (const Detail::TOSFile&) {
        // Across volumes, or refused: copy, and delete the source only after a complete copy.
    }
    // Fail and not Skip: a skipped file would count as copied, and the next step would delete its
    // only copy.
    copyEntry(source, target, overwrite ? EExisting::Overwrite : EExisting::Fail, true);
    removeEntry(source, true);
    QLN_FS_GUARD_END("FileSys::moveFile")
}

// Returns false and leaves spec alone if nothing has that name. Otherwise spec becomes a free
// "name_number.ext" for which an empty file has been created: with width 3, "a.txt" gives
// "a_001.txt".
bool makeUniqueFileName(CFileSpec& spec, unsigned width) {
    const std::wstring folder = spec.getPath();
    const long long L = static_cast<long long>(folder.size());
    if (!spec.exists())
        return false;
    std::wstring name = spec.getFileName();
    const std::wstring extension = spec.getFileExtension();
    unsigned long long counter = 1;
    const long long E = static_cast<long long>(extension.size()) + (extension.empty() ? 0 : 1);

    // Shortens the name so that folder, name, extension with its dot, and number make 258; the
    // backslash and the underscore bring it to 260. With a folder of 200, ".txt" and width 3, 51
    // characters of the name are kept. A folder longer than 258 is left to fail or work as it is.
    if (L <= 258 && L + static_cast<long long>(name.size()) + E + width > 258) {
        const long long keep = 258 - L - E - static_cast<long long>(width);
        if (keep < 0)
            throw std::length_error("FileSys::makeUniqueFileName: no room for the name");
        name.resize(static_cast<size_t>(keep));
    }
    // A name that already ends in an underscore and exactly width digits is counted on, not given
    // a second number: "a_007" starts at 7, finds that taken and goes on to "a_008". "a_7" does
    // not fit width 3 and becomes "a_7_001".
    if (name.size() >= size_t(width) + 1 && name[name.size() - width - 1] == L'_') {
        bool digits = true;
        unsigned long long value = 0;
        for (size_t i = name.size() - width; i < name.size(); ++i) {
            digits = digits && name[i] >= L'0' && name[i] <= L'9';
            value = value * 10 + unsigned(name[i] - L'0');
        }
        if (digits) {
            counter = value;
            name.erase(name.size() - width - 1);
        }
    }
    do {
        std::wstring number = std::to_wstring(counter++);
        // The width is a minimum: after 999 comes 1000, not a cut number.
        if (number.size() < width)
            number.insert(0, width - number.size(), L'0');
        std::wstring candidate = name + L"_" + number;
        if (!extension.empty())
            candidate += L"." + extension;
        spec = CFileSpec(folder).append(candidate);
        // Reserve the name: a file that appears meanwhile is never taken over.
    } while (!createExclusively(spec));
    return true;
}

} // namespace FileSys
