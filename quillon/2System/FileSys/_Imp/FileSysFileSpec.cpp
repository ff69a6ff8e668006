/*
 * Keeps a file path as one wide string and answers questions about it by searching that text for
 * backslashes and dots; the part getters and setters never touch the disk. The second half does: a
 * CFileInfo::Impl_ asks Windows about the path once, when it is built, and CFileInfo hands out
 * that snapshot. exists() and getFileInfo() each build a new one, so two calls can give different
 * answers if the disk changes between them.
 */
#include "FileSys/FileSysFileSpec.h"
#include "FileSys/_Imp/FileSysErrors.h"

#include "Encoding/Encoding.h"

#include <windows.h>

#include <memory>
#include <ostream>

namespace FileSys {
namespace {

const wchar_t sep = L'\\';
const wchar_t extSep = L'.';

// Position of the extension dot, or npos: the first backslash or dot from the end.
size_t extensionDot(const std::wstring& path) {
    // Searching for both characters at once keeps a dot in a folder name from counting: in
    // "C:\a.b\c" the backslash is met first, so there is no extension, while "C:\a\b.c" gives the
    // position of its last dot.
    size_t pos = path.find_last_of(L"\\.");
    if (pos == std::wstring::npos || path[pos] == sep)
        return std::wstring::npos;
    return pos;
}

// Steps 2 to 6 of the host path rewrite, on the wide text.
std::wstring rewriteHostPath(const std::wstring& in, bool slashesAreSeparators) {
    // A run of n backslashes becomes ceil(n / 2).
    std::wstring halved;
    for (size_t i = 0; i < in.size(); ++i) {
        halved += in[i];
        if (in[i] == sep && i + 1 < in.size() && in[i + 1] == sep)
            ++i;
    }
    // An escaped slash stays a slash; plain slashes become separators for 5.5.
    std::wstring w;
    for (size_t i = 0; i < halved.size(); ++i) {
        if (halved[i] == sep && i + 1 < halved.size() && halved[i + 1] == L'/') {
            w += L'/';
            ++i;
        } else if (halved[i] == L'/' && slashesAreSeparators) {
            w += sep;
        } else {
            w += halved[i];
        }
    }
    // Writes to t[0] and t[1] unchecked, so it needs two characters at least; both callers come
    // after the size test and have three. "\c\dir" becomes "c:\dir".
    auto driveFromSecond = [](std::wstring& t) {
        t[0] = t[1];
        t[1] = L':';
    };
    if (w.size() >= 2 && w[0] == sep && w[1] == sep) {
        w.erase(0, 1);
    } else if (w.size() <= 2) {
        if (!w.empty() && w[0] == sep)
            w.insert(w.begin(), sep);
    } else if (w[0] == sep && w[2] == sep) {
        driveFromSecond(w);
    } else if (w[0] == L'/' && w[2] == L'/') {
        // Here the slashes are turned whatever the version, as a leading "/c/" marks a drive path:
        // "/c/dir/x" becomes "c:\dir\x".
        for (auto& c : w)
            if (c == L'/')
                c = sep;
        driveFromSecond(w);
    } else if (w[0] == sep) {
        // Gives back the backslash that halving took from a network path: "\\server\share" was
        // halved to "\server\share" and gets its second one again here. The drive test has to come
        // first, since "\c\dir" starts with a single backslash too.
        w.insert(w.begin(), sep);
    }
    return w;
}

} // namespace

// A null pointer gives an empty path, as constructing a std::string from null is not allowed.
CFileSpec::CFileSpec(const char* narrowPath)
    : m_Path(Encoding::convert<std::wstring>(std::string(narrowPath ? narrowPath : ""))) {}

std::string CFileSpec::getNarrowPath() const { return Encoding::convert<std::string>(m_Path); }

// Only 5.5 takes plain slashes as separators: "dir/a" becomes "dir\a" there and stays as it is for
// other versions.
std::wstring convertPathSeparators(const std::string& path, int major, int minor) {
    return rewriteHostPath(Encoding::convert<std::wstring>(path), major == 5 && minor == 5);
}

// Everything after the last backslash, so a path that ends in one gives an empty name; a path
// without one is returned whole.
std::wstring CFileSpec::getFile() const {
    QLN_FS_GUARD_BEGIN
    size_t pos = m_Path.rfind(sep);
    return pos == std::wstring::npos ? m_Path : m_Path.substr(pos + 1);
    QLN_FS_GUARD_END("FileSys::CFileSpec::getFile")
}

// Drops the separator itself, "C:\dir\a" giving "C:\dir", except when it is the first character:
// "\a" gives "\" and not an empty string, which stands for "no folder part".
std::wstring CFileSpec::getPath() const {
    QLN_FS_GUARD_BEGIN
    size_t pos = m_Path.rfind(sep);
    if (pos == std::wstring::npos)
        return std::wstring();
    return m_Path.substr(0, pos == 0 ? 1 : pos);
    QLN_FS_GUARD_END("FileSys::CFileSpec::getPath")
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar", and a name such as ".rc" gives an empty
// string.
std::wstring CFileSpec::getFileName() const {
    QLN_FS_GUARD_BEGIN
    std::wstring file = getFile();
    size_t dot = extensionDot(file);
    return dot == std::wstring::npos ? file : file.substr(0, dot);
    QLN_FS_GUARD_END("FileSys::CFileSpec::getFileName")
}

// Comes without the dot. "a." and "a" both give an empty string, so the result does not tell
// whether a dot is there.
std::wstring CFileSpec::getFileExtension() const {
    QLN_FS_GUARD_BEGIN
    size_t dot = extensionDot(m_Path);
    return dot == std::wstring::npos ? std::wstring() : m_Path.substr(dot + 1);
    QLN_FS_GUARD_END("FileSys::CFileSpec::getFileExtension")
}

// The extension is passed without its dot. With replace, "a.txt" and "md" give "a.md", and an
// empty extension removes the dot as well. Without replace it is added behind whatever is there:
// "a.txt" and "bak" give "a.txt.bak", and an empty one still adds a dot.
void CFileSpec::setFileExtension(const std::wstring& extension, bool replace) {
    QLN_FS_GUARD_BEGIN
    size_t dot = replace ? extensionDot(m_Path) : std::wstring::npos;
    if (dot != std::wstring::npos) {
        if (extension.empty())
            m_Path.erase(dot);
        else
            m_Path.replace(dot + 1, std::wstring::npos, extension);
    } else if (!replace || !extension.empty()) {
        m_Path += extSep;
        m_Path += extension;
    }
    QLN_FS_GUARD_END("FileSys::CFileSpec::setFileExtension")
}

// Leaves exactly one backslash at the joint if each side brings at most one: "C:\a\" and "\b" give
// "C:\a\b". With either side empty no separator is added, so an empty path plus "b" stays the
// relative "b".
CFileSpec& CFileSpec::append(const std::wstring& component) {
    if (!m_Path.empty() && !component.empty()) {
        const bool pathEnds = m_Path.back() == sep;
        const bool compBegins = component.front() == sep;
        if (pathEnds && compBegins)
            m_Path.pop_back();
        else if (!pathEnds && !compBegins)
            m_Path += sep;
    }
    m_Path += component;
    return *this;
}

CFileSpec operator+(const CFileSpec& spec, const CFileSpec& component) { return CFileSpec(spec).append(component); }
CFileSpec operator+(const CFileSpec& spec, const std::wstring& component) { return CFileSpec(spec).append(component); }
CFileSpec operator+(const CFileSpec& spec, const wchar_t* component) { return CFileSpec(spec).append(component); }

// Compares the text only, letter case included; two spellings of one file are unequal here.
// Detail::isSameFile asks the file system instead.
bool operator==(const CFileSpec& a, const CFileSpec& b) { return a.getFullPath() == b.getFullPath(); }

std::wostream& operator<<(std::wostream& os, const CFileSpec& spec) { return os << spec.getFullPath(); }

} // namespace FileSys

// ---- file information ----

namespace FileSys {

// The defaults describe a path where nothing was found: the flags are false, the size is 0 and
// both times are the moment of construction.
struct CFileInfo::Impl_ {
    bool exists = false;
    uint64_t size = 0;
    bool isFolder = false;
    bool isHidden = false;
    bool isReadOnly = false;
    bool isLink = false;
    Time::CDateTime created = Time::CDateTime::nowLocal();
    Time::CDateTime modified = Time::CDateTime::nowLocal();

    explicit Impl_(const std::wstring& path);
};

CFileInfo::Impl_::Impl_(const std::wstring& path) {
    if (path.empty())
        return;
    std::wstring copy = path;
    // FindFirstFileW does not accept a trailing backslash. A lone "\" is kept, as removing it
    // would leave an empty path.
    if (copy.size() > 1 && copy.back() == sep)
        copy.pop_back();
    const DWORD attributes = GetFileAttributesW(copy.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    isReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    isHidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The reparse attribute covers junctions and mount points as well as symbolic links.
    isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Set before the search below, which can fail for an entry that does exist, such as a drive
    // root; size and times then keep their defaults.
    exists = true;

    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(copy.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The conversions may throw, and the search handle has no owner object, so it is closed by
    // hand on that way out.
    try {
        created = Time::CDateTime(data.ftCreationTime);
        modified = Time::CDateTime(data.ftLastWriteTime);
    } catch (...) {
        FindClose(hFind);
        throw;
    }
    if (!FindClose(hFind))
        Detail::logCloseFailed(hFind);
}

CFileInfo::CFileInfo(const std::wstring& path) : m_pImpl(new Impl_(path)) {}
// The source is left with a null pointer, and the getters do not check for it: a moved-from object
// may only be destroyed or assigned to.
CFileInfo::CFileInfo(CFileInfo&& other) noexcept : m_pImpl(other.m_pImpl) { other.m_pImpl = nullptr; }
CFileInfo& CFileInfo::operator=(CFileInfo&& other) noexcept {
    if (this != &other) {
        delete m_pImpl;
        m_pImpl = other.m_pImpl;
        other.m_pImpl = nullptr;
    }
    return *this;
}
CFileInfo::~CFileInfo() { delete m_pImpl; }

bool CFileInfo::exists() const { return m_pImpl->exists; }
uint64_t CFileInfo::getSize() const { return m_pImpl->size; }
bool CFileInfo::isFolder() const { return m_pImpl->isFolder; }
bool CFileInfo::isHidden() const { return m_pImpl->isHidden; }
bool CFileInfo::isReadOnly() const { return m_pImpl->isReadOnly; }
bool CFileInfo::isLink() const { return m_pImpl->isLink; }
const Time::CDateTime& CFileInfo::getCreated() const { return m_pImpl->created; }
const Time::CDateTime& CFileInfo::getModified() const { return m_pImpl->modified; }

bool CFileSpec::exists() const { return CFileInfo::Impl_(m_Path).exists; }

// Throws when nothing is there, so a CFileInfo from here describes an existing entry. GetLastError
// has to be read before any other system call can replace the error left by the lookup.
CFileInfo CFileSpec::getFileInfo() const {
    std::unique_ptr<CFileInfo::Impl_> record(new CFileInfo::Impl_(m_Path));
    if (!record->exists)
        Detail::throwNoSuchFile(m_Path, GetLastError());
    return CFileInfo(record.release());
}

// Throws for a missing path instead of returning false; callers that are not sure test exists()
// first.
bool CFileSpec::isFolder() const { return getFileInfo().isFolder(); }

} // namespace FileSys
