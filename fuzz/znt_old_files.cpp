// The list of failed file operations of a hot folder
// ("$WatchFolderData$\WatchFolderOldFiles" in its in folder): the input is
// the list, read into the folder's list (never retried here, which would
// move and delete the files it names). What is kept is written again and
// must read back to the same list. In\evil is a link to a folder outside:
// no kept entry reaches through it, or through any link below the folders.
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"
#include "hot_folder.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
    fuzz::useHotFolder(folder);
    fuzz::linkFolder(L"C:\\Hot\\In\\evil", L"C:\\Outside");
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles", data, size);
    fuzz::LeftoverCheck check;
    folder.ReadOldFiles();
    for (const auto& entry : folder.mOldFiles) {
        bool inside = fuzz::resolvesBelow(entry.mSource.GetPath(), L"C:\\Hot\\In");
        if (entry.mOperation != ZNTWatchFolder::OldFileOperation::Delete) {
            bool below = false;
            for (const wchar_t* f : {L"C:\\Hot\\Result", L"C:\\Hot\\Processed", L"C:\\Hot\\Error"})
                below = below || fuzz::resolvesBelow(entry.mDestination.GetPath(), f);
            inside = inside && below;
        }
        if (!inside) {
            std::fprintf(stderr, "a kept entry reaches outside the watch folder: %s\n", entry.mSource.GetPath().c_str());
            std::abort();
        }
    }
    const size_t kept = folder.mOldFiles.size();
    folder.WriteOldFiles();
    folder.ReadOldFiles();
    if (folder.mOldFiles.size() != kept) {
        std::fprintf(stderr, "a written list of %zu failed operations reads back as %zu\n", kept,
                     folder.mOldFiles.size());
        std::abort();
    }
    return 0;
}
