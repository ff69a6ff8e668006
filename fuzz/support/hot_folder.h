#pragma once
// The hot folder of the targets over the watch-folder code: C:\Hot with its
// four folders (In, Result, Processed, Error).
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"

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

} // namespace fuzz
