/*
 * Tells whether two paths lead to the same file or folder by comparing volume serial number and
 * file index, which Windows reads from an opened handle, so spelling and links do not matter.
 */
#include "FileSys/_Imp/FileSysErrors.h"

namespace FileSys {
namespace Detail {

bool getFileIdentity(const CFileSpec& spec, CFileIdentity& id) {
    // Backup semantics open folders too; no access is asked, so nothing is locked out.
    HANDLE h = CreateFileW(spec.getFullPath().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.indexHigh = info.nFileIndexHigh;
    id.indexLow = info.nFileIndexLow;
    return true;
}

// Equal texts count as the same even if nothing exists there; otherwise both must be openable.
bool isSameFile(const CFileSpec& a, const CFileSpec& b) {
    if (a == b)
        return true;
    CFileIdentity ia, ib;
    return getFileIdentity(a, ia) && getFileIdentity(b, ib) && ia == ib;
}

} // namespace Detail
} // namespace FileSys
