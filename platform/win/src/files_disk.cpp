// Free space of volumes (GetDiskFreeSpace), from statvfs of the mount's
// folder or from a value a test has set for the volume.
#include <windows.h>
#include <winsi/standin.h>

#include <map>
#include <sys/statvfs.h>

#include "files_core.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace {

// The numbers a test has set for one volume, in bytes. There is one free figure, so the caller's
// free space and the total free space come out equal for such a volume.
struct Space {
    uint64_t freeBytes, totalBytes;
};

// The table is made on first use and not deleted, so the pointer held by the reset hook stays
// valid. The functions here that read or change it hold detail::tableMutex().
std::map<std::wstring, Space>& injected() {
    static auto* m = [] {
        auto* table = new std::map<std::wstring, Space>;
        detail::registerResetHook("disk space", [table] { table->clear(); });
        return table;
    }();
    return *m;
}

// Both the setter and the lookup build their key here, so they must agree: drive C gives "C:", a
// UNC path gives its server and share in folded case. Whatever follows the share is left out.
std::wstring volumeKey(const WinPath& p) {
    return p.unc ? detail::foldCase(L"\\\\" + p.server + L"\\" + p.share) : std::wstring(1, p.drive) + L":";
}

// An empty root means the root of the current folder. The path must resolve to something that
// exists before a test's value is looked up, so setting a value does not make a missing volume
// appear.
bool volumeSpace(const std::wstring& root, uint64_t& freeCaller, uint64_t& total, uint64_t& totalFree,
                 uint32_t& clusterBytes) {
    PathContext ctx = currentContext();
    std::wstring r = root.empty() ? (ctx.cwd ? ctx.cwd->root() : std::wstring()) : root;
    WinPath w;
    if (uint32_t e = parsePath(r, ctx.cwd ? &*ctx.cwd : nullptr, w))
        return fail(e, false);
    std::string folder;
    if (uint32_t e = mountRoot(w, ctx.mounts, folder))
        return fail(e == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_INVALID_DRIVE) : e, false);
    Resolved res;
    if (uint32_t e = resolvePath(ctx, r, res))
        return fail(e, false);
    if (!res.exists)
        return fail(ERROR_PATH_NOT_FOUND, false);
    // The cluster size reported for a volume with a test's value; the statvfs route below replaces
    // it.
    clusterBytes = 4096;
    {
        std::lock_guard lock(detail::tableMutex());
        auto it = injected().find(volumeKey(w));
        if (it != injected().end()) {
            freeCaller = totalFree = it->second.freeBytes;
            total = it->second.totalBytes;
            return true;
        }
    }
    struct statvfs vs;
    if (::statvfs(res.linux.c_str(), &vs) != 0)
        return fail(detail::errnoToError(errno), false);
    // The block counts are in units of f_frsize; f_bsize stands in where a file system reports
    // zero there.
    uint64_t frsize = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    // At least one 512-byte sector, so that cluster / 512 is never zero and the divisions in
    // diskFreeSpace are defined.
    clusterBytes = uint32_t(frsize < 512 ? 512 : frsize);
    // f_bavail leaves out the blocks reserved for privileged users, while f_bfree below includes
    // them.
    freeCaller = uint64_t(vs.f_bavail) * frsize;
    totalFree = uint64_t(vs.f_bfree) * frsize;
    total = uint64_t(vs.f_blocks) * frsize;
    return true;
}

DWORD clamp32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(v); }

BOOL diskFreeSpace(const char* fn, const std::wstring& root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters,
                   LPDWORD totalClusters) {
    if (detail::injectedFault(fn, root))
        return FALSE;
    uint64_t freeCaller, total, totalFree;
    uint32_t cluster;
    if (!volumeSpace(root, freeCaller, total, totalFree, cluster))
        return FALSE;
    if (spc)
        *spc = cluster / 512;
    if (bps)
        *bps = 512;
    // With clusters of 4096 bytes, 100 GiB free gives 26214400. From 16 TiB on the count no longer
    // fits 32 bits and stays at 0xFFFFFFFF instead of wrapping to a small number.
    if (freeClusters)
        *freeClusters = clamp32(freeCaller / cluster);
    if (totalClusters)
        *totalClusters = clamp32(total / cluster);
    return TRUE;
}

BOOL diskFreeSpaceEx(const char* fn, const std::wstring& root, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                     PULARGE_INTEGER totalFree) {
    if (detail::injectedFault(fn, root))
        return FALSE;
    uint64_t fc, t, tf;
    uint32_t cluster;
    if (!volumeSpace(root, fc, t, tf, cluster))
        return FALSE;
    if (freeToCaller)
        freeToCaller->QuadPart = fc;
    if (total)
        total->QuadPart = t;
    if (totalFree)
        totalFree->QuadPart = tf;
    return TRUE;
}

} // namespace

extern "C" BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters, LPDWORD totalClusters) {
    return diskFreeSpace("GetDiskFreeSpaceW", root ? root : L"", spc, bps, freeClusters, totalClusters);
}

extern "C" BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters, LPDWORD totalClusters) {
    return diskFreeSpace("GetDiskFreeSpaceA", fromAcp(root), spc, bps, freeClusters, totalClusters);
}

extern "C" BOOL GetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                    PULARGE_INTEGER totalFree) {
    return diskFreeSpaceEx("GetDiskFreeSpaceExW", root ? root : L"", freeToCaller, total, totalFree);
}

extern "C" BOOL GetDiskFreeSpaceExA(LPCSTR root, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                    PULARGE_INTEGER totalFree) {
    return diskFreeSpaceEx("GetDiskFreeSpaceExA", fromAcp(root), freeToCaller, total, totalFree);
}

namespace winsi {

// Takes a volume root and nothing deeper; with no current folder passed to the parser, the result
// does not depend on the process's state. A second call for the same volume replaces the first
// value.
bool setVolumeSpace(const std::wstring& root, uint64_t freeBytes, uint64_t totalBytes) {
    WinPath w;
    if (files::parsePath(root, nullptr, w) || !w.isRoot())
        return false;
    std::lock_guard lock(detail::tableMutex());
    injected()[volumeKey(w)] = Space{freeBytes, totalBytes};
    return true;
}

void clearVolumeSpace() {
    std::lock_guard lock(detail::tableMutex());
    injected().clear();
}

} // namespace winsi
