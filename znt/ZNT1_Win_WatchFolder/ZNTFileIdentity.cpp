#include "ZNTFileIdentity.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "ZNTString.h"

namespace {

struct Identity {
    DWORD serial;
    uint64_t index;
    bool operator==(const Identity& o) const { return serial == o.serial && index == o.index; }
};

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // No data access and backup semantics: folders open, and no holder's
    // share mode can refuse the query.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return info;
}

std::optional<Identity> identityOf(const std::string& path) {
    auto info = informationOf(path);
    if (!info)
        return std::nullopt;
    return Identity{info->dwVolumeSerialNumber, (uint64_t(info->nFileIndexHigh) << 32) | info->nFileIndexLow};
}

std::string fullPath(const std::string& path) {
    char buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    std::string full = (n == 0 || n >= sizeof buffer) ? path : std::string(buffer, n);
    char longBuffer[MAX_PATH * 4];
    n = GetLongPathNameA(full.c_str(), longBuffer, sizeof longBuffer);
    if (n != 0 && n < sizeof longBuffer)
        full.assign(longBuffer, n);
    while (full.size() > 3 && full.back() == '\\')
        full.pop_back();
    return full;
}

// The next level up of a full path, "" above its top: a full path ends in a
// backslash only at a drive's root, and what is shorter than a root ("\" of
// a share's "\\srv") is no level.
std::string parentOf(const std::string& path) {
    if (path.empty() || path.back() == '\\')
        return {};
    std::string parent = ZNTFileSpec::ParentText(path, ZNTFileSpec::DriveRootKept);
    return parent.size() < 3 ? std::string() : parent;
}

bool textInsideOrSame(const std::string& candidate, const std::string& folder) {
    std::string c = fullPath(candidate), f = fullPath(folder);
    if (ZNTString::IsEqualNoCase(c, f))
        return true;
    if (f.back() == '\\')
        f.pop_back(); // a drive's root ("C:\"): RelativeTo adds the backslash itself
    std::string rest;
    return ZNTFileSpec::RelativeTo(c, f, rest);
}

} // namespace

bool ZNTIsSameEntry(const ZNTFileSpec& a, const ZNTFileSpec& b) {
    if (!a.IsValid() || !b.IsValid())
        return false;
    auto ia = identityOf(a.GetPath()), ib = identityOf(b.GetPath());
    if (ia && ib)
        return *ia == *ib;
    if (ia || ib)
        return false; // one exists, the other does not
    return ZNTString::IsEqualNoCase(fullPath(a.GetPath()), fullPath(b.GetPath()));
}

bool ZNTIsInsideOrSame(const ZNTFileSpec& candidate, const ZNTFileSpec& folder) {
    if (!candidate.IsValid() || !folder.IsValid())
        return false;
    auto target = identityOf(folder.GetPath());
    if (!target)
        return textInsideOrSame(candidate.GetPath(), folder.GetPath());
    // Walk up from the candidate: each level that exists is compared by
    // identity; a level that does not exist yet only leads to its parent.
    std::string level = fullPath(candidate.GetPath());
    for (int depth = 0; !level.empty() && depth < 1024; ++depth) {
        auto id = identityOf(level);
        if (id && *id == *target)
            return true;
        level = parentOf(level);
    }
    return false;
}

bool ZNTIsInside(const ZNTFileSpec& candidate, const ZNTFileSpec& folder) {
    return ZNTIsInsideOrSame(candidate, folder) && !ZNTIsSameEntry(candidate, folder);
}

bool ZNTIsInsideWithoutLinks(const ZNTFileSpec& candidate, const ZNTFileSpec& folder) {
    if (!ZNTIsInside(candidate, folder))
        return false;
    const std::string top = fullPath(folder.GetPath());
    const auto target = identityOf(folder.GetPath());
    std::string level = fullPath(candidate.GetPath());
    for (int depth = 0; !level.empty() && depth < 1024; ++depth) {
        if (ZNTString::IsEqualNoCase(level, top))
            return true;
        const DWORD a = GetFileAttributesA(level.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
        // The folder under another spelling (another drive, a short name).
        const auto id = identityOf(level);
        if (target && id && *id == *target)
            return true;
        level = parentOf(level);
    }
    return false;
}

ZNTFileVersion ZNTFileVersionOf(const ZNTFileSpec& spec) {
    ZNTFileVersion v;
    auto info = spec.IsValid() ? informationOf(spec.GetPath()) : std::nullopt;
    if (!info)
        return v;
    v.mKnown = true;
    v.mVolume = info->dwVolumeSerialNumber;
    v.mIndex = (uint64_t(info->nFileIndexHigh) << 32) | info->nFileIndexLow;
    v.mSize = (uint64_t(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
    v.mWriteTime = (uint64_t(info->ftLastWriteTime.dwHighDateTime) << 32) | info->ftLastWriteTime.dwLowDateTime;
    return v;
}
