// The list of failed file operations of a hot folder
// ("$WatchFolderData$\WatchFolderOldFiles" in its in folder): the input is
// the list, read into the folder's list (never retried here, which would
// move and delete the files it names). What is kept is written again and
// must read back to the same list.
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"
#include "hot_folder.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
    fuzz::useHotFolder(folder);
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\WatchFolderOldFiles", data, size);
    fuzz::LeftoverCheck check;
    folder.ReadOldFiles();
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
