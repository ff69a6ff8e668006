/*
 * Builds the component's exceptions and a log entry, pairing message templates with named
 * parameters where details are needed. The throwing functions other than throwNoSuchFile take the
 * position from their caller, so the exception points at the operation that failed and not at the
 * helper.
 */
#include "FileSys/_Imp/FileSysErrors.h"

#include "Log/Log.h"

namespace FileSys {
namespace Detail {
namespace {
QLN_LOG_FUNCTION(logError, "FileInfo", SevError)
} // namespace

void throwNoSuchFile(const std::wstring& path, DWORD error) {
    throw Private::XExcFileInfo(QLN_HERE("FileSys::CFileSpec::getFileInfo"), Error::msgArgumentWrong,
                                Strings::chain("reason", Error::COSErrMessage(error))("type", L"file name")(
                                    "key", path));
}

void throwOSCall(const char* file, int line, const char* function, const char* date, const char* time,
                 const char* call, const std::wstring& args, DWORD error) {
    // The chain refers to the temporary COSErrMessage, which lives only until the end of this full
    // expression, so the chain cannot be moved into a local variable first.
    throw Private::XExcOSFile(file, line, function, date, time, Error::msgOSFileCall,
                              Strings::chain("function", call)("args", args)("error", Error::COSErrMessage(error)));
}

void throwOSError(const char* file, int line, const char* function, const char* date, const char* time,
                  DWORD error) {
    throw Private::XExcOSFile(file, line, function, date, time, Error::COSErrMessage(error));
}

void throwRefused(const char* file, int line, const char* function, const char* date, const char* time,
                  const wchar_t* type, const CFileSpec& key, const wchar_t* reason) {
    throw Private::XExcOSFile(file, line, function, date, time, Error::msgArgumentWrong,
                              Strings::chain("reason", reason)("type", type)("key", key));
}

// Raised with the plain "FileSpec" tag, so a handler for "OSFile" alone does not catch it.
void throwFolderNotFound(const char* file, int line, const char* function, const char* date, const char* time,
                         const CFileSpec& folder) {
    throw XExcFileSpec(file, line, function, date, time, Error::msgNotFound,
                       Strings::chain("type", L"folder")("key", folder));
}

void throwCouldNotCreateFolder(const char* file, int line, const char* function, const char* date,
                               const char* time, const CFileSpec& folder, const Error::CException& caught) {
    // The caught exception goes in twice: whole as "x", and its message alone as "reason".
    throw XExcFileSpec(file, line, function, date, time, Error::msgCouldNot,
                       Strings::chain("x", caught)("key", folder)("type", L"folder")("process", L"create")(
                           "reason", caught.getData().message));
}

void logCloseFailed(HANDLE hFind) {
    // The second placeholder's name contains brackets itself. Placeholder matching pairs the inner
    // "()" first, so the name runs up to the last bracket and must equal the parameter name
    // "Error::COSErrMessage()" exactly.
    logError(QLN_HERE("FileSys::CFileInfo::Impl_::Impl_"),
             L"'CFileInfo::Impl_::Impl_()': Couldn't close find handle \"@(hFind)\": @(Error::COSErrMessage())",
             Strings::chain("hFind", static_cast<unsigned int>(hFind))("Error::COSErrMessage()", Error::COSErrMessage()));
}

} // namespace Detail
} // namespace FileSys
