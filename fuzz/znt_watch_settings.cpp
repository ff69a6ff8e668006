// The watch-folder settings block of a job file: the input is the block's
// text. A block that reads is written again, and what is written must read
// back to the same text (where the format can hold the values at all).
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::LeftoverCheck check;
    ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
    if (!folder.DeSerialize(text))
        return 0;
    // Two limits of the format itself: a value that holds the block's own
    // markers, and a file type with no extension or a code of zero bytes
    // (written as an empty item, which the reader refuses).
    for (const ZNTFileSpec* f : {&folder.mInFolder, &folder.mResultFolder, &folder.mErrorFolder,
                                 &folder.mProcessedFolder})
        if (f->GetPath().find("_$_") != std::string::npos)
            return 0;
    if (folder.mNamePattern.find("_$_") != std::string::npos)
        return 0;
    for (const ZNTFileType& t : folder.mFileTypes)
        if (!*t.GetExtension() || std::string(t.GetExtension()).find("_$_") != std::string::npos ||
            t.GetTypeCode() == 0)
            return 0;
    const std::string written = folder.Serialize();
    ZNTWatchFolder again{ZNTFileTypeList(ZNTFileTypeAll)};
    if (!again.DeSerialize(written) || again.Serialize() != written) {
        std::fprintf(stderr, "a written watch-folder block does not read back:\n%s\n%s\n", written.c_str(),
                     again.Serialize().c_str());
        std::abort();
    }
    return 0;
}
