#pragma once
// A path to a file or a folder, held as one wide string exactly as given,
// with its textual parts and the queries that touch the disk.
#include "FileSys/FileSysTags.h"
#include "Time/TimeDateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace FileSys {

class CFileInfo;

class CFileSpec {
public:
    CFileSpec() = default;
    CFileSpec(const std::wstring& path) : m_Path(path) {}
    CFileSpec(const wchar_t* path) : m_Path(path ? path : L"") {}
    // Narrow text in the default code page.
    explicit CFileSpec(const char* narrowPath);

    std::wstring getFullPath() const { return m_Path; }
    std::string getNarrowPath() const;

    // After the last backslash; empty when the path ends with one.
    std::wstring getFile() const;
    // Before the last backslash, at least one character ("\\file" gives "\\").
    std::wstring getPath() const;
    CFileSpec getFolder() const { return CFileSpec(getPath()); }
    std::wstring getFileName() const;
    std::wstring getFileExtension() const;
    void setFileExtension(const std::wstring& extension, bool replace);

    // Joins with exactly one backslash at the seam.
    CFileSpec& append(const CFileSpec& component) { return append(component.m_Path); }
    CFileSpec& append(const std::wstring& component);
    CFileSpec& append(const wchar_t* component) { return append(std::wstring(component)); }

    bool exists() const;
    // Throws "FileInfo" for a path that does not exist.
    CFileInfo getFileInfo() const;
    bool isFolder() const;

private:
    std::wstring m_Path;
};

CFileSpec operator+(const CFileSpec& spec, const CFileSpec& component);
CFileSpec operator+(const CFileSpec& spec, const std::wstring& component);
CFileSpec operator+(const CFileSpec& spec, const wchar_t* component);
// Exact text comparison.
bool operator==(const CFileSpec& a, const CFileSpec& b);
inline bool operator!=(const CFileSpec& a, const CFileSpec& b) { return !(a == b); }
std::wostream& operator<<(std::wostream& os, const CFileSpec& spec);

// A snapshot of one path: existence, size, flags and times (UTC).
class CFileInfo {
public:
    explicit CFileInfo(const std::wstring& path);
    CFileInfo(CFileInfo&& other) noexcept;
    CFileInfo& operator=(CFileInfo&& other) noexcept;
    CFileInfo(const CFileInfo&) = delete;
    CFileInfo& operator=(const CFileInfo&) = delete;
    ~CFileInfo();

    bool exists() const;
    uint64_t getSize() const;
    bool isFolder() const;
    bool isHidden() const;
    bool isReadOnly() const;
    // A symbolic link or junction: walks and removals never go through it.
    bool isLink() const;
    const Time::CDateTime& getCreated() const;
    const Time::CDateTime& getModified() const;

    struct Impl_;

private:
    friend class CFileSpec;
    explicit CFileInfo(Impl_* impl) : m_pImpl(impl) {}
    Impl_* m_pImpl;
};

// Rewrites a path text handed over by the host into a Windows path; the host
// version 5.5 also turns forward slashes into backslashes.
std::wstring convertPathSeparators(const std::string& path, int major, int minor);

} // namespace FileSys
