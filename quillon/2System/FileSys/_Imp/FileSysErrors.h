#pragma once
// Failures raised inside the file-system component.
#include "FileSys/FileSysFileSpec.h"
#include "FileSys/FileSysTags.h"

#include <windows.h>

#include <string>

#define QLN_FS_GUARD_BEGIN QLN_GUARD_BEGIN
#define QLN_FS_GUARD_END(function) QLN_GUARD_END(function)

namespace FileSys {
namespace Detail {

namespace Private {
// The file-information failure: also a "FileSpec" failure.
QLN_EXC_TAG(FileInfo, ::FileSys::TExcFileInfo, ::FileSys::TExcFileSpec)
// A failed Windows file call or a refused operation.
QLN_EXC_TAG(OSFile, ::FileSys::TExcFileSysOp, ::FileSys::TExcFileSpec)
} // namespace Private

typedef Private::TExcOSFile TOSFile;

// Message 15 of the "FileInfo" tag for a path that does not exist.
[[noreturn]] void throwNoSuchFile(const std::wstring& path, DWORD error);
// Message 46: function, its arguments and the Windows error.
[[noreturn]] void throwOSCall(const char* file, int line, const char* function, const char* date, const char* time,
                              const char* call, const std::wstring& args, DWORD error);
// "OSFile" whose message is the Windows error itself.
[[noreturn]] void throwOSError(const char* file, int line, const char* function, const char* date,
                               const char* time, DWORD error);
// Message 15 of "OSFile": an operation refused for what it would do to key.
[[noreturn]] void throwRefused(const char* file, int line, const char* function, const char* date,
                               const char* time, const wchar_t* type, const CFileSpec& key, const wchar_t* reason);
// Message 38 of "FileSpec": a folder without a parent part.
[[noreturn]] void throwFolderNotFound(const char* file, int line, const char* function, const char* date,
                                      const char* time, const CFileSpec& folder);
// Message 23 of "FileSpec", wrapping what made a folder creation fail.
[[noreturn]] void throwCouldNotCreateFolder(const char* file, int line, const char* function, const char* date,
                                            const char* time, const CFileSpec& folder,
                                            const Error::CException& caught);
// Who a path is: its volume and file index, the same however it is spelled.
struct CFileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const CFileIdentity& o) const {
        return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};
// False when the path cannot be opened (it does not exist, for one).
bool getFileIdentity(const CFileSpec& spec, CFileIdentity& id);
// Both name the same existing file or folder.
bool isSameFile(const CFileSpec& a, const CFileSpec& b);

// The one log entry of the file information: a find handle that did not close.
void logCloseFailed(HANDLE hFind);

} // namespace Detail
} // namespace FileSys

#define QLN_FS_HERE(function) QLN_HERE(function)
