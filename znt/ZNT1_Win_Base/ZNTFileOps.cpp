// Creating, removing, renaming, copying and listing files and folder trees.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "ZNTErrors.h"
#include "ZNTFileSpec.h"
#include "ZNTString.h"

namespace {

DWORD attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }
bool isFolder(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY); }
bool isLink(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT); }

// The Windows error of the last call, never 0 when a call failed.
ZNTErr lastError(DWORD fallback = ERROR_GEN_FAILURE) {
    DWORD e = GetLastError();
    return ZNTErr(e ? e : fallback);
}

ZNTFileTypeList everything() { return ZNTFileTypeList(ZNTFileTypeAll); }

// A free name beside `path`, for building or parking an entry there.
std::string besideName(const std::string& path) {
    std::string folder = ZNTFileSpec::ParentText(path);
    return folder.empty() ? std::string() : GetUniqueTempFileName(folder, "ZNT");
}

// Every entry of a folder but "." and "..", like a scan with the wildcard
// type, except that a folder that cannot be listed whole is an error: a copy
// that misses it must not count as done.
ZNTErr listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = folder + "\\*.*";
    if (pattern.size() > MAX_PATH - 1)
        return ERROR_FILENAME_EXCED_RANGE;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES ? ZNTNoErr : lastError();
    }
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(h, &data));
    DWORD e = GetLastError();
    FindClose(h);
    return e == ERROR_NO_MORE_FILES ? ZNTNoErr : ZNTErr(e ? e : ERROR_GEN_FAILURE);
}

// Walks the folder's wide listing ("*.*"). `listed` gets every entry that
// the narrow listing shows, under the name it shows there, with its
// attributes; `unusable` (when given) every name that cannot be used through
// the narrow calls, as ZNTReadableName shows it. The answer tells whether
// there is such a name: not expressible in the system code page, or too long
// there for a path in this folder, or one the system cannot hold at all;
// with `stopAtUnusable` the walk ends at the first one. False when the folder
// cannot be listed.
template <class Listed>
bool walkWideListing(const std::string& folder, bool stopAtUnusable, Listed&& listed,
                     std::vector<std::string>* unusable = nullptr) {
    std::string pattern = folder + "\\*.*";
    if (pattern.size() > MAX_PATH)
        return false;
    wchar_t widePattern[MAX_PATH + 1];
    if (MultiByteToWideChar(CP_ACP, 0, pattern.c_str(), -1, widePattern, MAX_PATH + 1) == 0)
        return false;
    const bool utf8 = GetACP() == CP_UTF8;
    const size_t room = MAX_PATH - (folder.size() + 1); // for the name and its NUL
    WIN32_FIND_DATAW w;
    HANDLE h = FindFirstFileW(widePattern, &w);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        const wchar_t* n = w.cFileName;
        if (std::wcscmp(n, L".") == 0 || std::wcscmp(n, L"..") == 0)
            continue;
        BOOL usedDefault = FALSE;
        char narrow[MAX_PATH];
        int bytes = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, n, -1,
                                        narrow, MAX_PATH, nullptr, utf8 ? nullptr : &usedDefault);
        bool exact = bytes != 0 && !usedDefault;
        const bool fits = exact && size_t(bytes) <= room;
        if (!fits) {
            found = true;
            if (unusable)
                unusable->push_back(ZNTReadableName(n));
            if (stopAtUnusable)
                break;
        }
        if (!exact && !utf8) {
            // The narrow listing shows the name as the code page's best fit.
            usedDefault = FALSE;
            bytes = WideCharToMultiByte(CP_ACP, 0, n, -1, narrow, MAX_PATH, nullptr, &usedDefault);
            exact = bytes != 0 && !usedDefault;
        }
        if (exact)
            listed(std::string(narrow), DWORD(w.dwFileAttributes));
    } while (FindNextFileW(h, &w));
    FindClose(h);
    return found;
}

ZNTErr treeCopy(const ZNTFileSpec& source, const ZNTFileSpec& destination) {
    DWORD a = attributesOf(source.GetPath());
    if (!isFolder(a)) {
        if (!CopyFileA(source.GetPath().c_str(), destination.GetPath().c_str(), TRUE))
            return lastError();
        return ZNTNoErr;
    }
    std::vector<std::string> names;
    if (ZNTErr e = listFolder(source.GetPath(), names))
        return e;
    for (const std::string& name : names) {
        ZNTFileSpec entry(source.GetPath() + "\\" + name);
        DWORD ea = attributesOf(entry.GetPath());
        // A folder link is not followed: its target is not part of the tree.
        if (isFolder(ea) && isLink(ea))
            continue;
        ZNTFileSpec child(destination.GetPath() + "\\" + name);
        if (isFolder(ea))
            if (ZNTErr e = child.FSCreateFolder())
                return e;
        if (ZNTErr e = treeCopy(entry, child))
            return e;
    }
    return ZNTNoErr;
}

// Puts `built` in the place of the existing `target`: a file atomically, a
// folder by parking the old one aside until the new one is in place.
ZNTErr replaceWith(const std::string& built, const std::string& target) {
    DWORD ta = attributesOf(target), ba = attributesOf(built);
    if (!isFolder(ta) && !isFolder(ba)) {
        if (!MoveFileExA(built.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return lastError();
        return ZNTNoErr;
    }
    std::string aside = besideName(target);
    if (aside.empty())
        return lastError(ERROR_FILE_EXISTS);
    if (!MoveFileA(target.c_str(), aside.c_str()))
        return lastError();
    if (!MoveFileA(built.c_str(), target.c_str())) {
        ZNTErr e = lastError();
        MoveFileA(aside.c_str(), target.c_str());
        return e;
    }
    ZNTFileSpec(aside).FSRemove();
    return ZNTNoErr;
}

} // namespace

ZNTErr ZNTFileSpec::FSCreateFile() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSCreateFile: path is empty!");
        return 2;
    }
    if (!FSCanOpen(OpenCreate | OpenKeepCreated))
        return lastError();
    return ZNTNoErr;
}

ZNTErr ZNTFileSpec::FSRemove() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSRemove: path is empty!");
        return 2;
    }
    DWORD a = attributesOf(mPath);
    if (isLink(a)) {
        // The link goes, never what it points to.
        BOOL ok = isFolder(a) ? RemoveDirectoryA(mPath.c_str()) : DeleteFileA(mPath.c_str());
        return ok ? ZNTNoErr : lastError();
    }
    if (isFolder(a)) {
        for (const ZNTFileSpec& entry : FSScanFolder(nullptr, everything(), FoldersAndFiles))
            if (ZNTErr e = entry.FSRemove())
                return e;
        return RemoveDirectoryA(mPath.c_str()) ? ZNTNoErr : lastError();
    }
    return DeleteFileA(mPath.c_str()) ? ZNTNoErr : lastError();
}

ZNTErr ZNTFileSpec::FSRename(const std::string& newName, int32_t overwrite) {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSRename: path is empty!");
        return 2;
    }
    if (newName.empty()) {
        ZNT_REPORT("!str.empty()", 2, "FSRename: new name is empty!");
        return 2;
    }
    ZNTFileSpec target(*this);
    target.SetFileName(newName);
    if (target.IsSamePathNoCase(*this))
        return ZNTNoErr; // a change of letter case only is not carried out
    bool replace = false;
    if (target.FSExists()) {
        if (overwrite == 0)
            return 183;
        replace = overwrite == 1;
    }
    if (replace) {
        if (replaceWith(mPath, target.mPath) != ZNTNoErr)
            return 3;
    } else if (!MoveFileA(mPath.c_str(), target.mPath.c_str())) {
        return 3;
    }
    mPath = target.mPath;
    return ZNTNoErr;
}

ZNTErr ZNTFileSpec::FSCopyTo(const ZNTFileSpec& destination, int32_t overwrite) const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSCopyTo: source path is empty!");
        return 2;
    }
    if (destination.mPath.empty()) {
        ZNT_REPORT("!fspec.mPath.empty()", 2, "FSCopyTo: destination path is empty!");
        return 2;
    }
    if (!FSExists())
        return 2;
    // Paths are compared as Windows compares names, so C:\in to C:\IN\copy
    // is refused like C:\in to C:\in\copy; still a text prefix, as callers expect.
    if (ZNTString::IsEqualNoCase(destination.mPath.substr(0, mPath.size()), mPath))
        return 87;
    bool sourceIsFolder = FSIsValidFolder();
    if (destination.FSExists()) {
        if (overwrite == 0)
            return 183;
        if (overwrite == 1) {
            // The new copy is completed under a free name beside the target
            // before it takes the target's place.
            std::string built = besideName(destination.mPath);
            if (built.empty())
                return lastError(ERROR_FILE_EXISTS);
            ZNTFileSpec temp(built);
            ZNTErr e = sourceIsFolder ? temp.FSCreateFolder() : ZNTNoErr;
            if (e == ZNTNoErr)
                e = treeCopy(*this, temp);
            if (e == ZNTNoErr)
                e = replaceWith(built, destination.mPath);
            if (e != ZNTNoErr && temp.FSExists())
                temp.FSRemove();
            return e;
        }
    }
    if (sourceIsFolder)
        if (ZNTErr e = destination.FSCreateFolder())
            return e;
    return treeCopy(*this, destination);
}

ZNTErr ZNTFileSpec::FSCopyToFolder(const ZNTFileSpec& source, int32_t overwrite) const {
    std::string name = source.GetFileName();
    if (name.empty())
        return 2;
    RemoveInvalidCharacters(name, true);
    return source.FSCopyTo(*this + name, overwrite);
}

ZNTFileSpecList ZNTFileSpec::FSScanFolder(const char* pattern, const ZNTFileTypeList& types, int32_t flags) const {
    ZNTFileSpecList found;
    ZNTFolderEntryList entries = FSScanFolderEntries(pattern, types, flags);
    found.reserve(entries.size());
    for (ZNTFolderEntry& e : entries)
        found.push_back(std::move(e.spec));
    return found;
}

ZNTFolderEntryList ZNTFileSpec::FSScanFolderEntries(const char* pattern, const ZNTFileTypeList& types,
                                                    int32_t flags) const {
    ZNTFolderEntryList found;
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSScanFolder: path is empty!");
        return found;
    }
    if (flags != FoldersAndFiles && flags != FoldersOnly && flags != FilesOnly) {
        ZNT_REPORT("(FoldersAndFiles == sf) || (FoldersOnly == sf) || (FilesOnly == sf)", 87,
                   "FSScanFolder: ScanFilesFlags is invalid!");
        return found;
    }
    if (!FSIsValidFolder())
        return found;
    std::string name = pattern && *pattern ? pattern : "*";
    for (const ZNTFileType& type : types) {
        std::string search = mPath + "\\" + name + "." + type.GetExtension();
        if (search.size() > MAX_PATH - 1) {
            ZNT_REPORT("search.size() < MAX_PATH", ERROR_FILENAME_EXCED_RANGE,
                       "FSScanFolder: search pattern is too long!");
            return {};
        }
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(search.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        do {
            std::string entry = data.cFileName;
            bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            if (folder && (entry == "." || entry == ".."))
                continue;
            if (folder ? flags != FilesOnly : flags != FoldersOnly) {
                ZNTFolderEntry e;
                e.spec.mPath = mPath + "\\" + entry;
                e.spec.mCallback = mCallback;
                e.name = entry;
                e.attributes = data.dwFileAttributes;
                found.push_back(std::move(e));
            }
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return found;
}

bool ZNTFileSpec::FSHasUnusableNames(std::vector<std::string>* names) const {
    if (mPath.empty())
        return false;
    return walkWideListing(mPath, !names, [](const std::string&, DWORD) {}, names);
}

ZNTFolderEntryList ZNTFileSpec::FSScanFolderEntriesOfAll(int32_t flags, bool& unusableNames,
                                                         std::vector<std::string>* names) const {
    unusableNames = false;
    if (mPath.empty() || (mPath + "\\*.*").size() > MAX_PATH - 1 ||
        (flags != FoldersAndFiles && flags != FoldersOnly && flags != FilesOnly)) {
        // What the narrow scan reports on, it reports.
        ZNTFolderEntryList found = FSScanFolderEntries(nullptr, ZNTFileTypeList(ZNTFileTypeAll), flags);
        unusableNames = FSHasUnusableNames(names);
        return found;
    }
    ZNTFolderEntryList found;
    if (!FSIsValidFolder())
        return found;
    unusableNames = walkWideListing(mPath, false, [&](const std::string& name, DWORD attributes) {
        bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        if (folder ? flags != FilesOnly : flags != FoldersOnly) {
            ZNTFolderEntry e;
            e.spec.mPath = mPath + "\\" + name;
            e.spec.mCallback = mCallback;
            e.name = name;
            e.attributes = attributes;
            found.push_back(std::move(e));
        }
    }, names);
    return found;
}

std::string ZNTReadableName(const wchar_t* name) {
    std::string shown;
    char hex[16];
    for (const wchar_t* p = name; p && *p; ++p) {
        const auto c = uint32_t(*p);
        // A lone surrogate U+DC00 + b stands for byte b of a name the system
        // cannot hold (a forbidden character, the dot or blank that ends it,
        // a byte that is no text): the printable ones are shown as they are.
        const bool byte = c >= 0xDC00 && c <= 0xDCFF;
        const uint32_t b = byte ? c - 0xDC00 : c;
        if ((byte || b < 0x80) && (b <= 0x20 || b >= 0x7F || b == '\\')) {
            if (b == 0x20 && !byte) {
                shown += ' ';
                continue;
            }
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(b));
            shown += hex;
            continue;
        }
        if (byte || b < 0x80) {
            shown += char(b);
            continue;
        }
        const wchar_t one[2] = {*p, 0};
        char narrow[8];
        BOOL usedDefault = FALSE;
        const bool utf8 = GetACP() == CP_UTF8;
        int n = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, one, -1, narrow,
                                    sizeof narrow, nullptr, utf8 ? nullptr : &usedDefault);
        if (n > 1 && !usedDefault) {
            shown.append(narrow, size_t(n - 1));
            continue;
        }
        std::snprintf(hex, sizeof hex, c > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(c));
        shown += hex;
    }
    return shown;
}

std::string GetTempFolderPath() {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(MAX_PATH, buffer);
    if (n == 0 || n > MAX_PATH)
        return {};
    return buffer;
}

std::string GetUniqueTempFileName(const std::string& folder, const std::string& prefix) {
    char buffer[MAX_PATH + 1];
    // The system forms the name from 16 bits of the number.
    for (UINT n = 1; n <= 0xFFFF; ++n) {
        buffer[0] = 0;
        if (!GetTempFileNameA(folder.c_str(), prefix.empty() ? nullptr : prefix.c_str(), n, buffer))
            return {};
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(buffer, &data);
        if (h == INVALID_HANDLE_VALUE)
            return buffer;
        FindClose(h);
    }
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}

DWORD ZNTWriteFileAtomically(const std::string& path, const std::string& bytes) {
    size_t slash = path.find_last_of('\\');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    char temp[MAX_PATH + 1] = {};
    // The temporary file is created readable only by its owner.
    if (!GetTempFileNameA(folder.c_str(), "ZNT", 0, temp))
        return GetLastError();
    DWORD error = 0;
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        DWORD written = 0;
        if (!bytes.empty() && (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                               written != bytes.size()))
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        if (!error && !FlushFileBuffers(file))
            error = GetLastError();
        if (!CloseHandle(file) && !error)
            error = GetLastError();
    }
    if (!error && !MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (error)
        DeleteFileA(temp);
    return error;
}

ZNTErr ZNTFileSpec::FSCreateTempFolder(const char* prefix, const ZNTFileSpec* baseFolder, ZNTFileSpec& out) {
    std::string temp = GetTempFolderPath();
    if (temp.empty())
        return lastError();
    std::string parent = baseFolder ? baseFolder->mPath : temp;
    std::string folderName = GetUniqueTempFileName(parent, "ZNTTemp");
    if (folderName.empty())
        return lastError();
    ZNTFileSpec folder(folderName);
    if (ZNTErr e = folder.FSCreateFolder())
        return e;
    std::string fileName = GetUniqueTempFileName(folder.mPath, prefix ? prefix : "");
    if (fileName.empty())
        return lastError();
    out.mPath = fileName;
    return ZNTNoErr;
}
