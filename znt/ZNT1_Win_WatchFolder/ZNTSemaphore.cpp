#include "ZNTSemaphore.h"

#include <algorithm>
#include <cctype>
#include <map>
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

// An owner killed between making its semaphore and writing the marker leaves
// the file empty or cut short, and nothing deletes it on close here: once it
// is older than any creation still in progress it is as stale as a whole
// marker, or its entry would wait for ever.
constexpr uint64_t kCutShortSemaphoreAge = 60ull * 10000000ull; // in file-time units (100 ns)

bool OldEnoughToBeAbandoned(const ZNTFileSpec& spec) {
    const uint64_t written = spec.FSGetLastModiDate();
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    if (written == 0 || !FileTimeToLocalFileTime(&utc, &local))
        return false;
    const uint64_t now = (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    return now > written && now - written >= kCutShortSemaphoreAge;
}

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
    return ZNTNoErr;
}

ZNTErr ZNTSemaphore::Close() {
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
    if (!spec.FSExists())
        return ZNTNoErr;
    if (!spec.FSCanOpen(ZNTFileSpec::OpenRead))
        return 183;
    const std::string head = HeadOf(spec);
    if (!IsMarker(head) && !(IsMarker(head, true) && OldEnoughToBeAbandoned(spec)))
        return 183;
    spec.FSRemove(); // a stale semaphore; a failure shows at the next Lock
    return ZNTNoErr;
}

bool RemoveAbandoned(ZNTSemaphore& semaphore) {
    const ZNTFileSpec& spec = semaphore.GetSpec();
    if (spec.GetPath().empty() || semaphore.IsHeld() || !spec.FSExists() || !spec.FSCanOpen(ZNTFileSpec::OpenRead))
        return false;
    return IsMarker(HeadOf(spec), true) && spec.FSRemove() == ZNTNoErr;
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
