#pragma once
// Windows paths held as one narrow text (system ANSI code page; the
// backslash is the only separator), what the file system says about them,
// folder creation and module paths.
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>

#include "Error/Exception.h"
#include "StringUtility/DateTime.h"

namespace FileUtility {

class CFileInfo;

class CFileSpec {
public:
    CFileSpec() = default;
    CFileSpec(const std::string& path) : path_(path) {}
    CFileSpec(const char* path) : path_(path ? path : "") {}

    const std::string& getFullName() const { return path_; }

    // After the last backslash (the whole path without one).
    std::string getFile() const;
    // Before the last backslash, without it (empty without one).
    std::string getPath() const;
    // getFile without its extension.
    std::string getFileName() const;
    void setFileExtension(const std::string& extension, bool replace);
    // Adds a component with exactly one backslash between.
    CFileSpec& append(const std::string& other);

    // Never throws for a missing path; does not depend on the size.
    bool exists() const;
    CFileInfo getFileInfo() const;

private:
    std::string path_;
};

std::ostream& operator<<(std::ostream& os, const CFileSpec& fs);
// As a message parameter a file specification is its path text.
Error::CParameter* toParameter(const CFileSpec& fs);

class CFileInfo {
public:
    class Impl_;

    CFileInfo(const CFileSpec& fs, bool mustExist);
    CFileInfo(CFileInfo&&) noexcept;
    ~CFileInfo();

    bool exists() const;
    // Fails the assertion "0==fd.nFileSizeHigh" for files of 4 GiB or more.
    DWORD getSize() const;
    bool isFolder() const;
    bool isHidden() const;
    bool isReadOnly() const;
    const StringUtility::CDateTime& getCreated() const;
    const StringUtility::CDateTime& getModified() const;

private:
    std::unique_ptr<Impl_> impl_;
};

// Creates the folder and its missing parents.
void createFolder(const CFileSpec& fs);

// The full path of a loaded module's file.
std::string getPlugInModulename(HMODULE module);

// Bytes 0 to 31, then "\\*?<>:/|\"".
extern const std::string invalidFileNameCharacters;

struct FileUtilityError;
struct FileSystemError;
using TFileUtilityError = Error::TExcName<FileUtilityError, Error::CException>;
using TFileSystemError = Error::TExcName<FileSystemError, TFileUtilityError>;
using TFileInfoError = Error::TExcName<CFileInfo, TFileUtilityError>;
using TFileSpecError = Error::TExcName<CFileSpec, TFileUtilityError>;
using TModuleError = Error::TExcName<HMODULE, Error::CException>;

} // namespace FileUtility
