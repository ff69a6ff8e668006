/*
 * Splits and joins path texts, asks Windows about the files behind them and creates folders. The
 * text methods of CFileSpec do not touch the disk; exists() and getFileInfo() build a CFileInfo,
 * whose Impl_ reads the file system once in its constructor, so later answers come from that
 * snapshot. createFolder() climbs with getPath() and exists() to the first folder that is there,
 * creates the missing ones downwards and wraps a failure in an error that names the folder asked
 * for.
 */
#include "FileUtility/FileSpec.h"

#include <windows.h>

#include <vector>

#include "Error/Assertion.h"
#include "Error/Logging.h"
#include "Error/Tracer.h"
#include "StringUtility/Encoding.h"

namespace FileUtility {

namespace {

using XFileSpecError = Error::XExcImpl<TFileSpecError>;
using XFileInfoError = Error::XExcImpl<TFileInfoError>;

struct OSFileError;
using TOSFileError = Error::TThreeExcName<OSFileError, TFileSystemError, TFileInfoError, TFileSpecError>;
using XOSFileError = Error::XExcImpl<TOSFileError>;

const DWORD attrReadOnly = 0x1;
const DWORD attrHidden = 0x2;
const DWORD attrFolder = 0x10;

// Position of the extension dot, or npos: the last '.' or '\' decides.
std::size_t extensionDot(const std::string& path) {
    // Taking the later of the two characters keeps a dot in a folder name from counting:
    // "C:\a.b\file" has no extension, because the last hit is the backslash.
    std::size_t p = path.find_last_of(".\\");
    return p != std::string::npos && path[p] == '.' ? p : std::string::npos;
}

template <class H>
unsigned long long handleValue(H h) {
    if constexpr (std::is_pointer_v<H>)
        return reinterpret_cast<std::uintptr_t>(h);
    else
        return static_cast<unsigned long long>(h);
}

} // namespace

std::string CFileSpec::getFile() const {
    ERROR_GUARD_BEGIN
    std::size_t p = path_.rfind('\\');
    return p == std::string::npos ? path_ : path_.substr(p + 1);
    ERROR_GUARD_END("FileUtility::CFileSpec::getFile")
}

std::string CFileSpec::getPath() const {
    ERROR_GUARD_BEGIN
    std::size_t p = path_.rfind('\\');
    // Both "C:\a\b" and "C:\a\" give "C:\a", so a trailing backslash costs one extra step when
    // climbing.
    return p == std::string::npos ? std::string() : path_.substr(0, p);
    ERROR_GUARD_END("FileUtility::CFileSpec::getPath")
}

std::string CFileSpec::getFileName() const {
    ERROR_GUARD_BEGIN
    std::string file = getFile();
    // The last dot decides: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty name.
    std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
    ERROR_GUARD_END("FileUtility::CFileSpec::getFileName")
}

// The extension comes without its dot. For "a.txt", "bak" gives "a.bak" with replace and
// "a.txt.bak" without. With replace, an empty extension removes the dot too and leaves "a", while
// a path without an extension stays unchanged.
void CFileSpec::setFileExtension(const std::string& extension, bool replace) {
    ERROR_GUARD_BEGIN
    std::size_t dot = replace ? extensionDot(path_) : std::string::npos;
    if (!replace) {
        path_ += "." + extension;
    } else if (dot != std::string::npos) {
        path_ = extension.empty() ? path_.substr(0, dot) : path_.substr(0, dot + 1) + extension;
    } else if (!extension.empty()) {
        path_ += "." + extension;
    }
    ERROR_GUARD_END("FileUtility::CFileSpec::setFileExtension")
}

CFileSpec& CFileSpec::append(const std::string& other) {
    if (!path_.empty() && !other.empty()) {
        // For "C:\" and "\a" one backslash goes and the other serves as separator, giving "C:\a".
        if (path_.back() == '\\' && other.front() == '\\')
            path_.pop_back();
        // A path that was a single backslash is empty by now, and back() on an empty string is
        // undefined.
        if (!path_.empty() && path_.back() != '\\' && other.front() != '\\')
            path_ += '\\';
    }
    path_ += other;
    return *this;
}

bool CFileSpec::exists() const {
    return CFileInfo(*this, false).exists();
}

CFileInfo CFileSpec::getFileInfo() const {
    return CFileInfo(*this, true);
}

std::ostream& operator<<(std::ostream& os, const CFileSpec& fs) {
    return os << fs.getFullName();
}

Error::CParameter* toParameter(const CFileSpec& fs) {
    return new Error::CParameter(fs.getFullName());
}

class CFileInfo::Impl_ {
public:
    explicit Impl_(const std::string& path);

    bool exists = false;
    DWORD size = 0;
    // The size's high part, kept so that only reading the size fails for
    // files too large to describe.
    DWORD sizeHigh = 0;
    bool isFolder = false;
    bool isHidden = false;
    bool isReadOnly = false;
    StringUtility::CDateTime created;
    StringUtility::CDateTime modified;
};

// Copying created into modified works because created is declared first and so initialised first.
// Both keep the current time when the path is empty or missing.
CFileInfo::Impl_::Impl_(const std::string& path)
    : created(StringUtility::CDateTime::now()), modified(created) {
    if (path.empty())
        return;
    std::string p = path;
    // FindFirstFileA does not accept a trailing backslash, so "C:\dir\" is looked up as "C:\dir".
    if (p.back() == '\\')
        p.pop_back();
    // Asked before FindFirstFileA, which would expand a pattern such as "*.txt" and describe its
    // first match; here a pattern fails and counts as missing.
    DWORD attributes = GetFileAttributesA(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    exists = true;
    isFolder = (attributes & attrFolder) != 0;
    isHidden = (attributes & attrHidden) != 0;
    isReadOnly = (attributes & attrReadOnly) != 0;
    WIN32_FIND_DATAA fd{};
    HANDLE hFind = FindFirstFileA(p.c_str(), &fd);
    // The path still counts as existing here, with size 0 and the current time for both dates.
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    sizeHigh = fd.nFileSizeHigh;
    size = fd.nFileSizeHigh == 0 ? fd.nFileSizeLow : 0;
    created = StringUtility::CDateTime(&fd.ftCreationTime);
    modified = StringUtility::CDateTime(&fd.ftLastWriteTime);
    if (!FindClose(hFind)) {
        // Built first, as it reads GetLastError() and a later call could change that code. The
        // file data is already stored, so a failed close is logged and not thrown.
        Error::COSErrMessage error;
        Error::CLogging::log(ERROR_LOCATION("FileUtility::CFileInfo::Impl_::Impl_"),
                             "'CFileInfo::Impl_::Impl_()': Couldn't close find handle \"@(hFind)\": "
                             "@(Error::COSErrMessage())",
                             Error::CParameterList("hFind", handleValue(hFind))("Error::COSErrMessage()",
                                                                                Error::flatten(error)),
                             Error::SevError);
    }
}

CFileInfo::CFileInfo(const CFileSpec& fs, bool mustExist) : impl_(std::make_unique<Impl_>(fs.getFullName())) {
    if (mustExist && !impl_->exists) {
        Error::COSErrMessage error;
        throw XFileInfoError(ERROR_LOCATION("FileUtility::CFileInfo::CFileInfo"),
                             Error::catalogueMessage(1003, Error::CParameterList("type", "file spec")(
                                                               "key", fs.getFullName())("reason", error)));
    }
}

// Defined here, where Impl_ is complete, because unique_ptr must be able to delete it. A
// moved-from object has no impl_ left and must not be queried.
CFileInfo::CFileInfo(CFileInfo&&) noexcept = default;
CFileInfo::~CFileInfo() = default;

bool CFileInfo::exists() const {
    return impl_->exists;
}

DWORD CFileInfo::getSize() const {
    // A file of exactly 4 GiB has high part 1 and low part 0, so the low part alone would report
    // it as empty.
    if (impl_->sizeHigh != 0)
        Error::assertionFailed(ERROR_LOCATION("FileUtility::CFileInfo::getSize"), "0==fd.nFileSizeHigh");
    return impl_->size;
}

bool CFileInfo::isFolder() const {
    return impl_->isFolder;
}
bool CFileInfo::isHidden() const {
    return impl_->isHidden;
}
bool CFileInfo::isReadOnly() const {
    return impl_->isReadOnly;
}
const StringUtility::CDateTime& CFileInfo::getCreated() const {
    return impl_->created;
}
const StringUtility::CDateTime& CFileInfo::getModified() const {
    return impl_->modified;
}

namespace {

void doCreateFolder(const std::string& folder) {
    const std::string utf8 = StringUtility::convertToUTF8(folder);
    Error::CFunctionTracer tracer(ERROR_LOCATION("doCreateFolder"), "doCreateFolder()",
                                  Error::CParameterList("StringUtility::convertToUTF8(folder)", utf8));
    // Creates one level only: the parent must exist, and a folder that is already there counts as
    // a failure. The system gets the original text, while utf8 serves the messages.
    if (CreateDirectoryA(folder.c_str(), nullptr))
        return;
    Error::COSErrMessage error;
    Error::CLogging::log(ERROR_LOCATION("doCreateFolder"),
                         "Unable to create folder \"@(StringUtility::convertToUTF8(folder))\" "
                         "(@(Error::COSErrMessage()))!",
                         Error::CParameterList("StringUtility::convertToUTF8(folder)",
                                               utf8)("Error::COSErrMessage()", Error::flatten(error)),
                         Error::SevError);
    throw XOSFileError(
        ERROR_LOCATION("doCreateFolder"),
        Error::catalogueMessage(1034, Error::CParameterList("function", "::CreateDirectory")("error", error)(
                                          "StringUtility::convertToUTF8(folder)", utf8)));
}

// The missing folders from the innermost up to the first existing one are
// collected, then created outermost first.
void doCreateFolderRecursively(const CFileSpec& fs) {
    // For "C:\a\b\c" with only "C:\a" present, this holds the paths of c and then b, and b is
    // created before c.
    std::vector<CFileSpec> missing;
    CFileSpec current = fs;
    while (!current.exists()) {
        std::string parent = current.getPath();
        // A path without a parent must end the climb: the empty path does not exist either, so the
        // loop would run forever. Nothing has been created at this point.
        if (parent.empty())
            throw XFileSpecError(ERROR_LOCATION("doCreateFolderRecursively"),
                                 Error::catalogueMessage(1024, Error::CParameterList("type", "folder")(
                                                                   "key", current.getFullName())));
        missing.push_back(current);
        current = CFileSpec(parent);
    }
    // A missing "C:\a\b\" is collected twice, with and without its trailing backslash; the entry
    // with the empty file part is skipped because the other one has already created the folder. If
    // a level fails, the folders made before it remain.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!it->getFile().empty())
            doCreateFolder(it->getFullName());
}

} // namespace

void createFolder(const CFileSpec& fs) {
    ERROR_GUARD_BEGIN
    try {
        // Does nothing when the path exists already, so repeated calls are no error.
        doCreateFolderRecursively(fs);
    } catch (Error::CException& e) {
        throw XFileSpecError(ERROR_LOCATION("FileUtility::createFolder"),
                             Error::catalogueMessage(1009, Error::CParameterList("process", "create")(
                                                               "type", "folder")("key", fs.getFullName())(
                                                               "reason", e.getData().message())("x", e)));
    }
    ERROR_GUARD_END("FileUtility::createFolder")
}

namespace {
std::string buildInvalidCharacters() {
    // The first character is a null, so users must go by the string's length; read through c_str()
    // it would seem empty. It holds 32 + 9 = 41 characters.
    std::string s;
    for (int c = 0; c < 32; ++c)
        s += static_cast<char>(c);
    return s + "\\*?<>:/|\"";
}
} // namespace

const std::string invalidFileNameCharacters = buildInvalidCharacters();

} // namespace FileUtility
