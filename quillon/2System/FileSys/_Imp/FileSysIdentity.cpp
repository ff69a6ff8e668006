#include "FileSys/_Imp/FileSysErrors.h"

namespace FileSys {
namespace Detail {

// The long form names every component as it is on disk, so two spellings of
// one path (case, "." and "..", forward slashes) give the same text.
bool getFileIdentity(const CFileSpec& spec, CFileIdentity& id) {
    const std::wstring& path = spec.getFullPath();
    if (path.empty())
        return false;
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD n = GetLongPathNameW(path.c_str(), buffer.data(), DWORD(buffer.size()));
    if (n >= buffer.size()) {
        buffer.assign(n + 1, L'\0');
        n = GetLongPathNameW(path.c_str(), buffer.data(), DWORD(buffer.size()));
    }
    if (n == 0 || n >= buffer.size())
        return false;
    buffer.resize(n);
    while (buffer.size() > 3 && buffer.back() == L'\\')
        buffer.pop_back();
    id.key = buffer;
    return true;
}

bool isSameFile(const CFileSpec& a, const CFileSpec& b) {
    if (a == b)
        return true;
    CFileIdentity ia, ib;
    return getFileIdentity(a, ia) && getFileIdentity(b, ib) && ia == ib;
}

} // namespace Detail
} // namespace FileSys
