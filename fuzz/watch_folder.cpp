// The engine's hot-folder test of an incoming file: the input is the file
// C:\Fuzz\In\item.<ext>, its extension chosen by the first byte. The test
// reads the file's first bytes once and decides on them and on the
// extension; it never fails, reads no further than its bound and leaves
// nothing open.
#include "BPWatchFolder.h"

#include "fuzz_support.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const char* const extensions[] = {"pdf", "eps", "ps", "jpg", "txt", "dat"};
    const char* extension = extensions[size ? data[0] % 6 : 0];
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring name = L"C:\\Fuzz\\In\\item." + fuzz::widen(std::string(extension));
    const std::wstring path = fuzz::writeFile(name, data, size);
    const ZNTFileSpec file(std::string(path.begin(), path.end()));
    fuzz::LeftoverCheck check;
    const ZNTFileTypeList lists[] = {
        ZNTFileTypeList(ZNTFileTypePDF),        ZNTFileTypeList(ZNTFileTypeEPS),
        ZNTFileTypeList(ZNTFileTypePS),         ZNTFileTypeEPS + ZNTFileTypePS,
        CBPWatchFolder::GetKnownFileTypes(),    ZNTFileTypeList(),
    };
    for (const ZNTFileTypeList& types : lists) {
        CBPWatchFolder folder(types);
        const bool taken = folder.IsProcessableFileType(file);
        // The file's verdict is the verdict on its first bytes.
        if (taken != folder.IsProcessableBytes(bytes.substr(0, CBPWatchFolder::kSignatureBytes), file.FSGetFileType()))
            std::abort();
        // A PDF header at the start is taken by every job that takes PDF.
        if (types.Contains(ZNTFileTypePDF) && bytes.compare(0, 4, "%PDF") == 0 && !taken)
            std::abort();
        // Nothing is taken by a job that takes no type.
        if (types.IsEmpty() && taken)
            std::abort();
    }
    return 0;
}
