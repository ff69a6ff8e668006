/*
 * Holds one Windows path as text and works on it in two ways: it cuts and joins the text, and it
 * asks Windows about the entry the text names. SetPath and the copy and move constructors drop one
 * trailing backslash; assignment and direct writes to mPath keep it. Queries read the disk anew on
 * each call and store nothing, so an answer holds only for that moment. The operations that enter
 * a folder build on these queries and change mPath to follow.
 */
#include "ZNTFileSpec.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "ZNTErrors.h"
#include "ZNTString.h"

namespace {
constexpr const char* kInvalidWithBackslash = "<>:\"/\\|";
constexpr const char* kInvalidWithoutBackslash = "<>:\"/|";
} // namespace

ZNTFileSpec::ZNTFileSpec(const std::string& path) { SetPath(path); }

// Goes through SetPath, so a path left as "C:\In\" by SetFileName("") is copied as "C:\In".
ZNTFileSpec::ZNTFileSpec(const ZNTFileSpec& other) : mCallback(other.mCallback) {
    if (!other.mPath.empty())
        SetPath(other.mPath);
}

ZNTFileSpec& ZNTFileSpec::operator=(const ZNTFileSpec& other) {
    mPath = other.mPath;
    mCallback = other.mCallback;
    return *this;
}

ZNTFileSpec::ZNTFileSpec(ZNTFileSpec&& other) noexcept : mPath(std::move(other.mPath)), mCallback(other.mCallback) {
    // As the copy does.
    if (!mPath.empty() && mPath.back() == '\\')
        mPath.pop_back();
    other.mPath.clear();
}

ZNTFileSpec& ZNTFileSpec::operator=(ZNTFileSpec&& other) noexcept {
    // Without this test a move onto itself would end in the clear below and lose the path.
    if (this != &other) {
        mPath = std::move(other.mPath);
        mCallback = other.mCallback;
        other.mPath.clear();
    }
    return *this;
}

bool ZNTFileSpec::IsSamePathNoCase(const ZNTFileSpec& other) const {
    return ZNTString::IsEqualNoCase(mPath, other.mPath);
}

// Drops one backslash only: "C:\" is held as "C:", and "C:\In\\" as "C:\In\".
void ZNTFileSpec::SetPath(const std::string& path) {
    mPath = path;
    if (!mPath.empty() && mPath.back() == '\\')
        mPath.pop_back();
}

std::string ZNTFileSpec::GetFileName() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "GetFileName: name is empty!");
        return {};
    }
    size_t sep = mPath.rfind('\\');
    return sep == std::string::npos ? mPath : mPath.substr(sep + 1);
}

// Everything up to and including the last backslash stays, so an empty name turns "C:\In\a.pdf"
// into "C:\In\"; ZNTLogFile::Open gets its folder this way.
void ZNTFileSpec::SetFileName(const std::string& name) {
    size_t sep = mPath.rfind('\\');
    if (sep == std::string::npos)
        mPath = name;
    else
        mPath = mPath.substr(0, sep + 1) + name;
}

// Leading backslashes are skipped because one is added here. Those inside the name stay, so it may
// span several levels: "\b\c<1>.pdf" appended to "C:\a" gives "C:\a\b\c1.pdf".
ZNTFileSpec& ZNTFileSpec::AppendSubPath(const std::string& name) {
    size_t first = name.find_first_not_of('\\');
    if (first == std::string::npos)
        return *this; // empty, or backslashes only
    std::string rest = name.substr(first);
    RemoveInvalidCharacters(rest, false);
    mPath += '\\';
    mPath += rest;
    return *this;
}

ZNTFileSpec ZNTFileSpec::operator+(const std::string& name) const {
    ZNTFileSpec copy(*this);
    copy.AppendSubPath(name);
    return copy;
}

// Compares with case and by text alone: "C:\In" also matches "C:\Inbox" and gives "box". On
// failure rest is empty, where RelativeTo leaves it untouched.
bool ZNTFileSpec::GetSubPath(const std::string& prefix, std::string& rest) const {
    rest.clear();
    if (mPath.compare(0, prefix.size(), prefix) != 0 || mPath.size() < prefix.size())
        return false;
    rest = mPath.substr(prefix.size());
    return true;
}

std::string ZNTFileSpec::ParentText(const std::string& path, DriveRoot root) {
    size_t sep = path.rfind('\\');
    if (sep == std::string::npos)
        return std::string();
    if (root == DriveRootKept && sep == 2 && path[1] == ':')
        return path.substr(0, 3);
    return path.substr(0, sep);
}

bool ZNTFileSpec::RelativeTo(const std::string& path, const std::string& folder, std::string& rest) {
    std::string prefix = folder + "\\";
    if (path.size() <= prefix.size() || !ZNTString::IsEqualNoCase(path.substr(0, prefix.size()), prefix))
        return false;
    rest = path.substr(prefix.size());
    return true;
}

void ZNTFileSpec::RemoveInvalidCharacters(std::string& text, bool withBackslash) {
    const char* set = withBackslash ? kInvalidWithBackslash : kInvalidWithoutBackslash;
    std::string out;
    // strchr also finds the NUL that ends the set, so a NUL in the text needs its own test to be
    // kept.
    for (char c : text)
        if (!std::strchr(set, c) || c == 0)
            out += c;
    text.swap(out);
}

bool ZNTFileSpec::IsValidName(const std::string& name) {
    // As signed values, bytes from 0x80 up would be negative and count as control characters. NUL
    // is caught by the first test, before strchr could match it.
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr)
            return false;
    return true;
}

void ZNTFileSpec::ShortenName(std::string& name) {
    // Older names kept at most 27 characters; semaphore names of hosts that
    // share a folder must agree, so the first character still goes.
    if (name.size() > 31)
        name = name.substr(1, 31);
    // Takes characters out of the middle, so the first 15 and the last 12 survive. A name of 40
    // first becomes its characters 2 to 32, then loses four more; one of 28 loses only its 16th.
    while (name.size() > 27)
        name.erase(15, 1);
}

// ---- queries ---------------------------------------------------------------

int32_t ZNTFileSpec::FSGetAttribs() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSGetAttribs: path is empty!");
        return AttrNone;
    }
    DWORD a = GetFileAttributesA(mPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return AttrNone;
    return (a & FILE_ATTRIBUTE_READONLY) ? AttrReadOnly : AttrWritable;
}

bool ZNTFileSpec::FSExists() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSExists: path is empty!");
        return false;
    }
    return GetFileAttributesA(mPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ZNTFileSpec::FSIsValidFolder() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSIsValidFolder: path is empty!");
        return false;
    }
    DWORD a = GetFileAttributesA(mPath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ZNTFileSpec::FSParentFolderExists() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSParentFolderExists: path is empty!");
        return false;
    }
    size_t sep = mPath.rfind('\\');
    if (sep == std::string::npos)
        return false;
    // In "\\srv" the last backslash belongs to the network prefix, so there is no parent to ask
    // about.
    if (mPath.compare(0, 2, "\\\\") == 0 && sep <= 1)
        return false;
    ZNTFileSpec parent;
    parent.mPath = mPath.substr(0, sep);
    if (parent.mPath.empty())
        return false;
    return parent.FSIsValidFolder();
}

// Tests by really opening the entry. Sharing mode 0 asks for exclusive use, so a file that another
// program holds open answers false. A file created by the test is deleted again unless
// OpenKeepCreated is set.
bool ZNTFileSpec::FSCanOpen(uint32_t bits) const {
    if (mPath.empty()) {
        FSExists(); // reports the empty path
        return false;
    }
    if (bits == 0) {
        ZNT_REPORT("atr != AttrNone", 87, "FSCanOpen: file attributes are \"AttrNone\"!");
        return false;
    }
    DWORD access = 0;
    if (bits & OpenRead)
        access |= GENERIC_READ;
    if (bits & OpenWrite)
        access |= GENERIC_WRITE;
    DWORD disposition = (bits & OpenCreate) ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileA(mPath.c_str(), access, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The open itself tells whether it created the file: an entry that
    // another program created since the check above is not ours to delete.
    bool created = (bits & OpenCreate) && GetLastError() != ERROR_ALREADY_EXISTS;
    // Closed after GetLastError was read, as CloseHandle may change that value, and before the
    // delete, which the open handle would block.
    CloseHandle(h);
    if (created && !(bits & OpenKeepCreated))
        DeleteFileA(mPath.c_str());
    return true;
}

bool ZNTFileSpec::Find(WIN32_FIND_DATAA& data) const {
    HANDLE h = FindFirstFileA(mPath.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// The result is the FILETIME as one 64-bit number, in units of 100 nanoseconds and converted to
// local time. 0 stands for every failure.
uint64_t ZNTFileSpec::EntryTime(bool creation) const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSGetLastModiDate: path is empty!");
        return 0;
    }
    WIN32_FIND_DATAA data;
    if (!Find(data))
        return 0;
    FILETIME local;
    if (!FileTimeToLocalFileTime(creation ? &data.ftCreationTime : &data.ftLastWriteTime, &local))
        return 0;
    return (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
}

uint64_t ZNTFileSpec::FSGetCreationDate() const { return EntryTime(true); }
uint64_t ZNTFileSpec::FSGetLastModiDate() const { return EntryTime(false); }

uint32_t ZNTFileSpec::FSGetFileSize() const {
    WIN32_FIND_DATAA data;
    if (mPath.empty() || !Find(data))
        return 0;
    return data.nFileSizeLow; // the low 32 bits only, as callers expect
}

ZNTFileType ZNTFileSpec::FSGetFileType() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSGetFileType: path is empty!");
        return ZNTFileType();
    }
    size_t dot = mPath.rfind('.');
    size_t sep = mPath.rfind('\\');
    // A dot before the last backslash belongs to a folder: "C:\v1.2\readme" has no extension. A
    // path without a backslash gets the default type even when it has a dot.
    if (dot == std::string::npos || sep == std::string::npos || dot < sep)
        return ZNTFileType();
    return ZNTFileType(mPath.substr(dot + 1).c_str(), 0);
}

bool ZNTFileSpec::FSIsDiskFull() const {
    std::string root;
    // The root of a network path is server and share: "\\srv\sh\a" is cut to "\\srv\sh". When the
    // share ends the path, b is npos and substr takes all of it.
    if (!mPath.empty() && mPath[0] == '\\') {
        size_t a = mPath.find('\\', 2);
        if (a == std::string::npos)
            return false;
        size_t b = mPath.find('\\', a + 1);
        root = mPath.substr(0, b);
    } else {
        size_t a = mPath.size() > 1 ? mPath.find('\\', 1) : std::string::npos;
        root = mPath.substr(0, a);
    }
    if (root.empty())
        return false;
    // The call wants a root with its backslash, so "C:" becomes "C:\".
    root += '\\';
    DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &total))
        return false;
    return freeClusters == 0;
}

// ---- folders and names -----------------------------------------------------

ZNTErr ZNTFileSpec::FSCreateFolder() const {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSCreateFolder: path is empty!");
        return 2;
    }
    // Whatever holds the path counts as success, a file too; CreateFolderToEnter is stricter.
    // CreateDirectoryA makes the last level only, so a missing parent is an error here.
    if (GetFileAttributesA(mPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ZNTNoErr;
    if (!CreateDirectoryA(mPath.c_str(), nullptr))
        return ZNTErr(GetLastError());
    return ZNTNoErr;
}

ZNTErr ZNTFileSpec::CreateFolderToEnter() const {
    if (ZNTErr e = FSCreateFolder())
        return e;
    // FSCreateFolder answers success over a file of the name; a caller that
    // enters it would then write into a file's path.
    return FSIsValidFolder() ? ZNTNoErr : ZNTErr(ERROR_ALREADY_EXISTS);
}

ZNTErr ZNTFileSpec::EnterParentFolder() {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "EnterParentFolder: path is empty!");
        return 2;
    }
    if (!FSParentFolderExists())
        return 3;
    mPath.erase(mPath.rfind('\\'));
    return ZNTNoErr;
}

// The two plain modes go down one level and ignore the rest of the name: "\A\B" enters A.
// SubCreateRecursive walks the whole name and accepts an empty path if the name contains a drive.
ZNTErr ZNTFileSpec::FSEnterSubFolder(const std::string& name, int32_t mode) {
    if (mode != SubCreateRecursive) {
        if (mPath.empty()) {
            ZNT_REPORT("!mPath.empty()", 2, "FSEnterSubFolder: path is empty!");
            return 2;
        }
        if (name.empty()) {
            ZNT_REPORT("!Name.empty()", 87, "FSEnterSubFolder: Subfolderpathname is empty!");
            return 87;
        }
        if (!FSIsValidFolder()) {
            ZNT_REPORT("FSIsValidFolder()", 3, "FSEnterSubFolder: The system cannot find the path specified.");
            return 3;
        }
    }
    if (mode != SubCreate && mode != SubMustExist && mode != SubCreateRecursive) {
        ZNT_REPORT("(SubCreate == esf) || (SubMustExist == esf) || (esf == SubCreateRecursive)", 87,
                   "FSEnterSubFolder: Subfolderflag is invalid!");
        return 87;
    }
    if (mode != SubCreateRecursive) {
        size_t pos = name.find_first_not_of('\\');
        size_t epos = name.find_last_not_of('\\');
        if (pos == std::string::npos || epos == std::string::npos) {
            ZNTReportInternalError("( pos != ZNT_STD_STRING::npos) && ( epos != ZNT_STD_STRING::npos)", 0, nullptr,
                                   __FILE__, __LINE__);
            return 87;
        }
        std::string component = name.substr(pos);
        component = component.substr(0, component.find('\\'));
        // Worked out in a second spec, so that mPath moves on only when the folder was found or
        // created.
        ZNTFileSpec next;
        next.mPath = mPath + "\\" + component;
        ZNTErr e;
        if (mode == SubMustExist)
            e = next.FSIsValidFolder() ? ZNTNoErr : 3;
        else
            e = next.CreateFolderToEnter();
        if (e == ZNTNoErr)
            mPath = next.mPath;
        return e;
    }
    // Every missing level of the path is created.
    std::string start;
    if (mPath.empty() && !name.empty()) {
        if (name.find(':') == std::string::npos) {
            ZNT_REPORT("(Name.npos != Name.find(':'))", 87, "Es Mu\xDF ein Laufwerk angegeben sein !");
            return 87;
        }
        start = name;
    } else {
        if (name.find(':') != std::string::npos) {
            ZNT_REPORT("(Name.npos == Name.find(':'))", 87,
                       "Laufwerk wurde schon mit dem Konstruktor initialisiert !");
            return 87;
        }
        std::string base = mPath;
        if (!name.empty() && (base.empty() || base.back() != '\\'))
            base += '\\';
        start = base + (!name.empty() && name[0] == '\\' ? name.substr(1) : name);
    }
    // Index 3 lies behind "C:\", so the levels tried for "C:\A\B" are "C:\A" and then the whole.
    // For "\\srv\sh\A" the first is "\\srv\sh". A server alone has no level to create, and npos
    // skips the loop.
    size_t from = 3;
    if (start.compare(0, 2, "\\\\") == 0) {
        size_t serverEnd = start.find('\\', 3);
        from = serverEnd == std::string::npos ? std::string::npos : serverEnd + 1;
    }
    if (from != std::string::npos && from <= start.size()) {
        for (size_t sep = start.find('\\', from);; sep = start.find('\\', sep + 1)) {
            std::string level = sep == std::string::npos ? start : start.substr(0, sep);
            // mPath serves as the working value. If a level cannot be created it stays at that
            // level, and those made before remain on disk.
            SetPath(level);
            if (!mPath.empty() && !FSIsValidFolder()) {
                ZNTErr e = CreateFolderToEnter();
                if (e != ZNTNoErr)
                    return e;
            }
            if (sep == std::string::npos)
                break;
        }
    }
    // Puts back the full text, since SetPath may have dropped a trailing backslash.
    mPath = start;
    return ZNTNoErr;
}

std::string ZNTFileSpec::IndexedPath(const std::string& path, int counter) {
    size_t dot = path.rfind('.');
    size_t sep = path.rfind('\\');
    // The same rule as in FSGetFileType. With counter 7, "C:\In\a.pdf" becomes "C:\In\a007.pdf"
    // and "C:\In\a" becomes "C:\In\a007".
    bool hasExtension = dot != std::string::npos && sep != std::string::npos && dot > sep;
    char number[8];
    std::snprintf(number, sizeof number, "%03d", counter);
    return hasExtension ? path.substr(0, dot) + number + path.substr(dot) : path + number;
}

// A path that is free is kept; otherwise the first free counter is taken. When all 1000 are in use
// the path stays unchanged. Nothing is created, so the name is not reserved.
bool ZNTFileSpec::FSGetIndexedFileName() {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSGetIndexedFileName: path is empty!");
        return false;
    }
    if (!FSExists())
        return true;
    for (int counter = 0; counter <= 999; ++counter) {
        ZNTFileSpec candidate;
        candidate.mPath = IndexedPath(mPath, counter);
        if (!candidate.FSExists()) {
            mPath = candidate.mPath;
            return true;
        }
    }
    return false;
}
