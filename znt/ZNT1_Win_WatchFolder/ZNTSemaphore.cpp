#include "ZNTSemaphore.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <memory>

#include "ZNTConstants.h"
#include "ZNTErrors.h"
#include "ZNTWatchFolder.h"

namespace {

using SemaphoreMap = std::map<std::string, std::unique_ptr<ZNTSemaphore>>;
SemaphoreMap* gSemaphores = nullptr;

// The marker, ignoring letter case; with `orStart` also the start of it
// (an owner killed while it wrote the marker).
bool IsMarker(const std::string& text, bool orStart = false) {
    if (text.size() < ZNTSemaphoreMarker.size() && !orStart)
        return false;
    for (size_t i = 0; i < std::min(text.size(), ZNTSemaphoreMarker.size()); ++i) {
        unsigned char a = static_cast<unsigned char>(text[i]);
        unsigned char b = static_cast<unsigned char>(ZNTSemaphoreMarker[i]);
        if (a == 0 || (a != b && std::tolower(a) != std::tolower(b)))
            return false;
    }
    return true;
}

// The first 256 bytes of a semaphore file ("" when it cannot be read).
std::string HeadOf(const ZNTFileSpec& spec) {
    std::string head;
    HANDLE h = CreateFileA(spec.GetPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char buffer[256];
        DWORD got = 0;
        if (ReadFile(h, buffer, sizeof buffer, &got, nullptr))
            head.assign(buffer, got);
        CloseHandle(h);
    }
    return head;
}

// Every semaphore of this process that is open, for the refresh.
std::set<ZNTSemaphore*>& openSemaphores() {
    static auto* open = new std::set<ZNTSemaphore*>;
    return *open;
}

uint64_t asTicks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// What this process saw of a semaphore file that opens: its time and size,
// and since when (monotonic milliseconds) it has been so. An owner killed
// before or while it wrote the marker leaves it empty or cut short, and one
// killed while holding leaves it whole; on another machine a live owner's
// file looks the same. Only one that nobody changed for the stale age is
// dead.
struct Sighting {
    uint64_t written = 0, size = 0;
    ULONGLONG since = 0, looked = 0;
};
std::map<std::string, Sighting>& sightings() {
    static auto* seen = new std::map<std::string, Sighting>;
    return *seen;
}

bool UnchangedForStaleAge(const ZNTFileSpec& spec) {
    // No data access: a holder's own share mode cannot refuse the query.
    HANDLE h = CreateFileA(spec.GetPath().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION data;
    const BOOL known = GetFileInformationByHandle(h, &data);
    CloseHandle(h);
    if (!known)
        return false;
    const uint64_t written = asTicks(data.ftLastWriteTime);
    const uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const ULONGLONG now = GetTickCount64();
    auto& seen = sightings();
    auto it = seen.find(spec.GetPath());
    if (it == seen.end() || it->second.written != written || it->second.size != size || now < it->second.since) {
        // Forgotten once nobody asked for a long while (the file went, or its
        // entry did).
        for (auto old = seen.begin(); old != seen.end();)
            old = now - old->second.looked > 10ull * kSemaphoreStaleSeconds * 1000 ? seen.erase(old) : std::next(old);
        seen[spec.GetPath()] = Sighting{written, size, now, now};
        return false;
    }
    it->second.looked = now;
    return now - it->second.since >= ULONGLONG(kSemaphoreStaleSeconds) * 1000;
}

void Forget(const ZNTFileSpec& spec) { sightings().erase(spec.GetPath()); }

} // namespace

std::string ZNTSemaphore::SemaphoreName(const std::string& name) {
    std::string shortened = name;
    ZNTFileSpec::ShortenName(shortened);
    return shortened + "." + ZNTFileTypeSemaphore.GetExtension();
}

ZNTSemaphore::ZNTSemaphore(const ZNTFileSpec& entry) {
    if (!entry.IsValid())
        return;
    mSemaSpec = entry;
    mSemaSpec.SetFileName(SemaphoreName(entry.GetFileName()));
}

ZNTErr ZNTSemaphore::Create() {
    if (mSemaSpec.GetPath().empty()) {
        ZNTReportInternalError("mSemaSpec.GetFullPath() != \"\"", 2, "Create: Name is empty!", "ZNT_Win_Semaphore",
                               __LINE__);
        return 2;
    }
    mHandle = CreateFileA(mSemaSpec.GetPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (mHandle == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return ZNTErr(e ? e : ERROR_GEN_FAILURE);
    }
    DWORD written = 0;
    if (!WriteFile(mHandle, ZNTSemaphoreMarker.data(), DWORD(ZNTSemaphoreMarker.size()), &written, nullptr) ||
        written != ZNTSemaphoreMarker.size())
        return 29;
    openSemaphores().insert(this);
    return ZNTNoErr;
}

void ZNTSemaphore::Refresh() {
    if (mHandle == INVALID_HANDLE_VALUE)
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A clock set back, or two refreshes within the file system's time
    // resolution (a second over SFTP), must still change the time.
    const uint64_t next = std::max<uint64_t>(asTicks(now), mRefreshedTo + 10000000ull);
    const FILETIME to{DWORD(next), DWORD(next >> 32)};
    if (SetFileTime(mHandle, nullptr, nullptr, &to))
        mRefreshedTo = next;
}

ZNTErr ZNTSemaphore::Close() {
    openSemaphores().erase(this);
    if (mHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(mHandle);
        mHandle = INVALID_HANDLE_VALUE;
    }
    return ZNTNoErr;
}

bool ZNTSemaphore::IsHeld() const {
    if (mHandle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(mHandle, &info) != FALSE;
}

bool ZNTSemaphore::IsInPlace() const {
    BY_HANDLE_FILE_INFORMATION held, named;
    if (mHandle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(mHandle, &held))
        return false;
    // No data access: the holder's own share mode cannot refuse the query.
    HANDLE h = CreateFileA(mSemaSpec.GetPath().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = GetFileInformationByHandle(h, &named);
    CloseHandle(h);
    return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

ZNTErr LockedByOthers(ZNTSemaphore& semaphore) {
    const ZNTFileSpec& spec = semaphore.GetSpec();
    if (spec.GetPath().empty()) {
        ZNTReportInternalError("mSemaSpec.GetFullPath() != \"\"", 2, "LockedByOthers: Name is empty!",
                               "ZNTWatchFolderSemaphores", __LINE__);
        return 2;
    }
    if (semaphore.IsHeld())
        return ZNTNoErr;
    if (!spec.FSExists()) {
        Forget(spec);
        return ZNTNoErr;
    }
    // Held on this machine: its share marks say so at once.
    if (!spec.FSCanOpen(ZNTFileSpec::OpenRead))
        return 183;
    if (!IsMarker(HeadOf(spec), true) || !UnchangedForStaleAge(spec))
        return 183;
    spec.FSRemove(); // a stale semaphore; a failure shows at the next Lock
    Forget(spec);
    return ZNTNoErr;
}

bool RemoveAbandoned(ZNTSemaphore& semaphore) {
    const ZNTFileSpec& spec = semaphore.GetSpec();
    if (spec.GetPath().empty() || semaphore.IsHeld() || !spec.FSExists() || !spec.FSCanOpen(ZNTFileSpec::OpenRead))
        return false;
    if (!IsMarker(HeadOf(spec), true) || !UnchangedForStaleAge(spec) || spec.FSRemove() != ZNTNoErr)
        return false;
    Forget(spec);
    return true;
}

ZNTErr ZNTWatchFolder::Lock(const ZNTFileSpec& entry) {
    auto semaphore = std::make_unique<ZNTSemaphore>(entry);
    ZNTErr e = semaphore->Create();
    if (e != ZNTNoErr)
        return e; // closed and destroyed here, which deletes a file it made
    if (!gSemaphores)
        gSemaphores = new SemaphoreMap;
    (*gSemaphores)[entry.GetPath()] = std::move(semaphore);
    return ZNTNoErr;
}

ZNTErr ZNTWatchFolder::ReleaseSemaphores() {
    if (!gSemaphores)
        return ZNTNoErr;
    for (auto& [path, semaphore] : *gSemaphores)
        semaphore->Close();
    delete gSemaphores;
    gSemaphores = nullptr;
    return ZNTNoErr;
}

void ZNTWatchFolder::RefreshSemaphores() {
    static ULONGLONG last = 0;
    const ULONGLONG now = GetTickCount64();
    if (last != 0 && now - last < ULONGLONG(kSemaphoreRefreshSeconds) * 1000)
        return;
    last = now;
    for (ZNTSemaphore* semaphore : openSemaphores())
        semaphore->Refresh();
}

bool ZNTWatchFolder::IsLockedByThisProcess(const ZNTFileSpec& entry) {
    return gSemaphores && gSemaphores->count(entry.GetPath()) && gSemaphores->at(entry.GetPath())->IsHeld();
}

bool ZNTWatchFolder::HoldsSemaphoreInPlace(const ZNTFileSpec& entry) {
    return gSemaphores && gSemaphores->count(entry.GetPath()) && gSemaphores->at(entry.GetPath())->IsInPlace();
}

ZNTErr ZNTWatchFolder::ReleaseSemaphore(const ZNTFileSpec& entry) {
    if (!gSemaphores)
        return ZNTNoErr;
    gSemaphores->erase(entry.GetPath());
    return ZNTNoErr;
}
