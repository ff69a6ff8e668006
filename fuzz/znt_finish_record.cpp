// The record of a finish that a host left half done
// ("$WatchFolderData$\Finishing …\steps" in the in folder), which the next
// scan of every host sharing the folder reads and completes. The input is
// the record; the scan (GetNextFile) completes it. Whatever it says, nothing
// outside the watch folder's four folders was touched (In\evil is a link to
// a folder outside), and the result staged in the journal is never lost: it
// arrived in a destination folder, or the journal still holds it, or the
// original is still there to be run again.
#include <windows.h>

#include "ZNTWatchFolder.h"

#include "fuzz_support.h"
#include "hot_folder.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Some file below `folder` holds "result".
bool holdsResult(const ZNTFileSpec& folder) {
    for (const ZNTFileSpec& entry :
         folder.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles)) {
        if (entry.FSIsValidFolder() ? holdsResult(entry) : entry.FSGetFileSize() == 6)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    (void)ZNTFileSpec("C:\\Hot").FSRemove();
    (void)ZNTFileSpec("C:\\Outside").FSRemove();
    fuzz::writeFile(L"C:\\Hot\\In\\a.pdf", "original");
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001\\0\\r.pdf", "result");
    fuzz::writeFile(L"C:\\Outside\\keep.pdf", "keep");
    fuzz::linkFolder(L"C:\\Hot\\In\\evil", L"C:\\Outside");
    fuzz::writeFile(L"C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001\\steps", data, size);
    {
        ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
        fuzz::useHotFolder(folder);
        fuzz::LeftoverCheck check;
        fuzz::scanHotFolder(folder);
    }
    // Dropped only with its original still in the in folder, to be run again
    // (a record written while the finish was staging its files).
    const bool staged = ZNTFileSpec("C:\\Hot\\In\\$WatchFolderData$\\Finishing 00000001\\0\\r.pdf").FSExists() ||
                        ZNTFileSpec("C:\\Hot\\In\\a.pdf").FSExists();
    if (!staged && !holdsResult(ZNTFileSpec("C:\\Hot\\Result")) && !holdsResult(ZNTFileSpec("C:\\Hot\\Processed")) &&
        !holdsResult(ZNTFileSpec("C:\\Hot\\Error"))) {
        std::fprintf(stderr, "the staged result of a finish was lost\n");
        std::abort();
    }
    if (!ZNTFileSpec("C:\\Outside\\keep.pdf").FSExists() || ZNTFileSpec("C:\\Outside").FSScanFolder(nullptr,
            ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles).size() != 1) {
        std::fprintf(stderr, "a record reached outside the watch folder\n");
        std::abort();
    }
    return 0;
}
