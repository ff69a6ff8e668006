#pragma once
// The hot folder of the targets over the watch-folder code: C:\Hot with its
// four folders (In, Result, Processed, Error).
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"

#include <winsi/standin.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

// Makes the four folders and points `folder` at them.
inline void useHotFolder(ZNTWatchFolder& folder) {
    for (const wchar_t* f : {L"C:\\Hot\\In", L"C:\\Hot\\Result", L"C:\\Hot\\Processed", L"C:\\Hot\\Error"})
        makeFolder(f);
    folder.mInFolder.SetPath("C:\\Hot\\In");
    folder.mResultFolder.SetPath("C:\\Hot\\Result");
    folder.mProcessedFolder.SetPath("C:\\Hot\\Processed");
    folder.mErrorFolder.SetPath("C:\\Hot\\Error");
}

// One scan of the folder with no options, as the engine's pick runs it;
// every semaphore it took is released again.
inline void scanHotFolder(ZNTWatchFolder& folder) {
    folder.mFlags = 0;
    gCurrentWatchFolder = &folder;
    (void)ZNTWatchFolder::GetNextFile();
    ZNTWatchFolder::ReleaseSemaphores();
    gCurrentWatchFolder = nullptr;
}

// Makes `link` a symbolic link to the folder `target` (Windows paths), when
// it is not one yet.
inline void linkFolder(const std::wstring& link, const std::wstring& target) {
    makeFolder(target);
    auto from = winsi::toLinuxPath(link), to = winsi::toLinuxPath(target);
    if (!from || !to || (::symlink(to->c_str(), from->c_str()) != 0 && errno != EEXIST))
        fail("cannot make a link to a folder");
}

// Whether the Windows path `path`, as the file system resolves it (links
// followed, for the part of it that exists), lies below `folder`.
inline bool resolvesBelow(const std::string& path, const std::wstring& folder) {
    auto p = winsi::toLinuxPath(std::wstring(path.begin(), path.end())), f = winsi::toLinuxPath(folder);
    if (!p || !f)
        return false;
    char real[PATH_MAX];
    if (!::realpath(f->c_str(), real))
        return false;
    const std::string top = std::string(real) + "/";
    std::string level = *p, rest;
    while (!level.empty() && !::realpath(level.c_str(), real)) {
        size_t slash = level.rfind('/');
        if (slash == std::string::npos)
            return false;
        rest = level.substr(slash) + rest;
        level.erase(slash);
    }
    return (std::string(real) + rest).rfind(top, 0) == 0;
}

} // namespace fuzz
