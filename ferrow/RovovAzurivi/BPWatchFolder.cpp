/*
 * Decides which files of a hot folder a job takes, and writes the folder's file movements to the
 * job log. IsProcessableFileType reads the first bytes of a file and hands them, with the type its
 * extension gives, to IsProcessableBytes, which tests signatures against the accepted types before
 * it falls back on the extension. The log side is one shared observer that BPAttachLogCB and
 * BPDetachLogCB put on a watch folder and take off again; an operation it has a label for becomes
 * one row.
 */
#include "BPWatchFolder.h"

#include <windows.h>

#include <cstring>

#include "BPJobLog.h"

namespace {

const ZNTFileType& kPostScript = ZNTFileTypePS;
const ZNTFileType& kEncapsulated = ZNTFileTypeEPS;
const ZNTFileType& kPdf = ZNTFileTypePDF;

// Up to `limit` bytes from the start of the file; none when it cannot be
// opened. Shared for every access, so reading never disturbs the hot
// folder's own probes of the file.
std::string readFirstBytes(const ZNTFileSpec& file, size_t limit) {
    std::string bytes;
    if (!file.IsValid())
        return bytes;
    HANDLE h = CreateFileA(file.GetPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(limit);
    DWORD got = 0;
    // A failed read counts as zero bytes, so the resize below gives an empty string. A file
    // shorter than the limit is cut to what was read; otherwise the padding NULs would pass for
    // file content.
    if (!ReadFile(h, bytes.data(), DWORD(limit), &got, nullptr))
        got = 0;
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

} // namespace

CBPWatchFolder::CBPWatchFolder(const ZNTFileTypeList& types) : ZNTWatchFolder(types) {}

CBPWatchFolder& CBPWatchFolder::operator=(const ZNTWatchFolder& other) {
    ZNTWatchFolder::operator=(other);
    return *this;
}

// A signature counts only when its type is accepted; if not, the later tests still run and the
// extension can decide. An empty or unreadable file has no signature and is judged by its
// extension alone.
bool CBPWatchFolder::IsProcessableBytes(const std::string& bytes, const ZNTFileType& byExtension) const {
    static const unsigned char dosEps[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    const bool four = bytes.size() >= 4;
    if (four && std::memcmp(bytes.data(), dosEps, 4) == 0 && mFileTypes.Contains(kEncapsulated))
        return true;
    if (four && bytes.compare(0, 4, "%PDF") == 0 && mFileTypes.Contains(kPdf))
        return true;
    const bool postScript = mFileTypes.Contains(kPostScript);
    if (postScript || mFileTypes.Contains(kEncapsulated)) {
        // The text signatures are looked for up to the first NUL.
        const std::string text = bytes.substr(0, bytes.find('\0'));
        // Unlike the PDF mark, which must be at offset 0, this one may stand anywhere before the
        // first NUL.
        if (text.find("%!PS") != std::string::npos) {
            if (postScript)
                return true;
            // Only EPS is accepted here, so this answer is final: plain PostScript named .eps is
            // refused without reaching the extension test below.
            return text.find("EPSF") != std::string::npos;
        }
    }
    return mFileTypes.Contains(byExtension);
}

bool CBPWatchFolder::IsProcessableFileType(const ZNTFileSpec& file) const {
    const std::string bytes = readFirstBytes(file, kSignatureBytes);
    const ZNTFileType byExtension = file.IsValid() ? file.FSGetFileType() : ZNTFileType();
    return IsProcessableBytes(bytes, byExtension);
}

ZNTFileTypeList CBPWatchFolder::GetKnownFileTypes() {
    static const ZNTFileType all[] = {
        ZNTFileTypePDF, ZNTFileTypeTXT, ZNTFileTypeTEXT, ZNTFileTypeEPS,   ZNTFileTypePS,  ZNTFileTypeTIF,
        ZNTFileTypeTIFF, ZNTFileTypeJPG, ZNTFileTypeJPEG, ZNTFileTypeJPE,  ZNTFileTypeGIF, ZNTFileTypePNG,
        ZNTFileTypeBMP, ZNTFileTypeRLE, ZNTFileTypeDIB,  ZNTFileTypePCX,   ZNTFileTypePRN, ZNTFileTypeHTM,
        ZNTFileTypeHTML, ZNTFileTypeSHTML, ZNTFileTypeXPS, ZNTFileTypeJPF, ZNTFileTypeJPX, ZNTFileTypeJP2,
        ZNTFileTypeJ2K, ZNTFileTypeJ2C, ZNTFileTypeJPC,
    };
    ZNTFileTypeList list;
    for (const ZNTFileType& t : all)
        list.AddUnique(t);
    return list;
}

// ---- the job log's observer

logCB& logCB::Instance() {
    // Never deleted, so the pointer given to watch folders stays valid even while static objects
    // are destroyed at exit.
    static logCB* instance = new logCB(); // lives until the process ends
    return *instance;
}

std::string logCB::OperationLabel(int32_t operation) {
    switch (operation) {
    case ZNTWatchFolder::OpMoved:
        return "File\rmoved to";
    case ZNTWatchFolder::OpCopied:
        return "File\rcopied to";
    case ZNTWatchFolder::OpCopiedToFolder:
        return "File\rcopied to Folder";
    case ZNTWatchFolder::OpRemoved:
        return "File removed";
    default:
        return std::string();
    }
}

void logCB::FileOperationDone(int32_t operation, int32_t status, const std::vector<std::string>& texts) {
    const std::string label = OperationLabel(operation);
    if (label.empty())
        return;
    // The texts share one cell, separated by carriage returns: A and B give "A\rB". Without texts
    // the row holds the label alone.
    std::string paths;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            paths += "\r";
        paths += texts[i];
    }
    std::vector<std::string> cells{label};
    if (!paths.empty())
        cells.push_back(paths);
    BPWriteLogRow(cells, status == ZNTWatchFolder::StatusFailed ? kRowRed : kRowLightGreen, false);
}

void BPAttachLogCB(ZNTWatchFolder* folder) {
    if (folder)
        folder->AddStatusCallback(&logCB::Instance());
}

void BPDetachLogCB(ZNTWatchFolder* folder) {
    if (folder)
        folder->RemoveStatusCallback(&logCB::Instance());
}
