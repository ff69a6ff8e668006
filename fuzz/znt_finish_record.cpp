// The record of a finish that a killed host left half done
// ("$WatchFolderData$\Finishing …\steps" in the in folder), which the next
// scan of every host sharing the folder reads and completes. The input is
// the record; the scan (GetNextFile) completes it. Whatever it says, the
// record is gone afterwards and nothing outside the watch folder's four
// folders was touched.
#include <windows.h>

#include "ZNTWatchFolder.h"

#include "fuzz_support.h"
#include "hot_folder.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    (void)ZNTFileSpec("C:\\Hot").FSRemove();
    fuzz::writeFile(L"C:\\Hot\\In\\a.pdf", "original");
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001\\0\\r.pdf", "result");
    fuzz::writeFile(L"C:\\Outside\\keep.pdf", "keep");
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001\\steps", data, size);
    {
        ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
        fuzz::useHotFolder(folder);
        fuzz::LeftoverCheck check;
        fuzz::scanHotFolder(folder);
    }
    if (ZNTFileSpec("C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001").FSExists()) {
        std::fprintf(stderr, "the record of a finish is still there after a scan\n");
        std::abort();
    }
    if (!ZNTFileSpec("C:\\Outside\\keep.pdf").FSExists() || ZNTFileSpec("C:\\Outside").FSScanFolder(nullptr,
            ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles).size() != 1) {
        std::fprintf(stderr, "a record reached outside the watch folder\n");
        std::abort();
    }
    return 0;
}
