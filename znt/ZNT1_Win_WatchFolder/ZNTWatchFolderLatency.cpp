// Readiness of a watched entry: nobody holds its semaphore, it opens
// exclusively, and its size and time stayed the same over one period.
#include <windows.h>

#include "ZNTErrors.h"
#include "ZNTSemaphore.h"
#include "ZNTWatchFileSpec.h"
#include "ZNTWatchFolder.h"

namespace {
// Counts measured items across calls: every sixth runs the callback.
uint32_t gMeasuredItems = 0;
} // namespace

uint32_t ZNTLatencyMechanismSpec::Now() {
    // The monotonic tick count, not the wall clock: a step back of local time
    // (daylight saving, a corrected clock) must not stall readiness.
    return uint32_t(GetTickCount64() / 100);
}

bool ZNTLatencyMechanismSpec::HasPeriodElapsed() const {
    if (!mChecked)
        return true;
    return uint32_t(Now() - mLastCheck) >= mPeriod; // wrap-safe
}

void ZNTLatencyMechanismSpec::ComputeLatencyValues(const ZNTWatchFileSpecList* list,
                                                   ZNTLatencyMechanismSpec& record) {
    if (!list) {
        ZNTReportInternalError("NULL != pList", 0, "ZNTLatencyMechanismSpec::ComputeLatencyValues: List Ptr is empty",
                               "ZNTWatchFolderLatency", __LINE__);
        return;
    }
    record.mSizeSum = 0;
    record.mCount = 0;
    record.mChecksum = 0;
    for (const auto& item : list->mItems) {
        if (record.mCallback && ++gMeasuredItems > 5) {
            gMeasuredItems = 0;
            record.mCallback();
        }
        ++record.mCount;
        uint32_t time = uint32_t(item->mTargetSpec.FSGetLastModiDate());
        record.mChecksum = ((record.mChecksum << 1) | (record.mChecksum >> 31)) ^ time;
        if (!item->mTargetSpec.FSIsValidFolder())
            record.mSizeSum += item->mTargetSpec.FSGetFileSize();
    }
}

bool ZNTLatencyMechanismSpec::CheckIntegrity(const ZNTWatchFileSpecList* list, ZNTLatencyMechanismSpec& record) {
    if (!list) {
        ZNTReportInternalError("NULL != pList", 0, "ZNTLatencyMechanismSpec::CheckIntegrity: spec Ptr is empty",
                               "ZNT_Win_WatchFolderLatency", __LINE__);
        return false;
    }
    if (list->empty())
        return false;
    if (!record.HasPeriodElapsed())
        return false;
    ZNTLatencyMechanismSpec measured = record;
    ComputeLatencyValues(list, measured);
    bool same = record.mChecked && measured.mSizeSum == record.mSizeSum && measured.mCount == record.mCount &&
                measured.mChecksum == record.mChecksum;
    record.mSizeSum = measured.mSizeSum;
    record.mCount = measured.mCount;
    record.mChecksum = measured.mChecksum;
    record.mChanges += !same;
    record.mLastCheck = Now();
    record.mChecked = true;
    return same;
}

bool ZNTLatencyMechanismSpec::CheckIntegrity(ZNTWatchFileSpec* spec) {
    if (!spec) {
        ZNTReportInternalError("NULL != spec", 0, "ZNTLatencyMechanismSpec::CheckIntegrity: spec Ptr is empty",
                               "ZNT_Win_WatchFolderLatency", __LINE__);
        return false;
    }
    ZNTWatchFileSpecList list(spec->mParent);
    list.Append(spec->Clone());
    return CheckIntegrity(&list, spec->mLatency);
}

void ZNTWatchFileSpec::ComputeReadiness(bool readOnly) {
    if (!mParent) {
        ZNTReportInternalError("mParent != NULL", 0, "ComputeReadiness: Parent is undefined!", "ZNTWatchFileSpec",
                               __LINE__);
        return;
    }
    if (mSymbolicLink) {
        // Ready for its move as soon as nobody holds it: it is never opened,
        // measured or changed, for all of that would reach its target.
        ZNTSemaphore listed(mListedSpec);
        const ZNTErr locked = LockedByOthers(listed);
        if (locked == 2) {
            mParent->mAborted = true;
            mParent->mScanStopped = true;
            return;
        }
        mReady = locked != 183;
        return;
    }
    ZNTSemaphore semaphore(mTargetSpec);
    uint32_t access = readOnly ? ZNTFileSpec::OpenRead : (ZNTFileSpec::OpenRead | ZNTFileSpec::OpenWrite);
    DWORD attributes = GetFileAttributesA(mTargetSpec.GetPath().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(mTargetSpec.GetPath().c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    ZNTErr locked = LockedByOthers(semaphore);
    if (locked == ZNTNoErr && !mListedSpec.IsSamePathNoCase(mTargetSpec)) {
        // A link: a pick locks the link itself, so another host's lock there
        // takes its target too (measured as free, it would hold the settle
        // gate shut for as long as that host works on it).
        ZNTSemaphore listed(mListedSpec);
        locked = LockedByOthers(listed);
    }
    if (locked == 2) {
        mParent->mAborted = true;
        mParent->mScanStopped = true;
        return;
    }
    if (locked == 183) {
        mReady = false;
        return;
    }
    mReady = mTargetSpec.FSCanOpen(access);
    NoteAccess(mReady ? ERROR_SUCCESS : GetLastError());
    if (mReady)
        mReady = ZNTLatencyMechanismSpec::CheckIntegrity(this);
}

void ZNTWatchFileSpec::NoteAccess(uint32_t error) {
    // A file held by its writer is only not ready yet; one that this host
    // may not open stays so until someone mends it, and is named once the
    // refusal has lasted a while (a moment's refusal may be a copy that
    // sets its rights last).
    if (error != ERROR_ACCESS_DENIED) {
        mAccessDenied = false;
        return;
    }
    const uint32_t now = ZNTLatencyMechanismSpec::Now();
    if (!mAccessDenied) {
        mAccessDenied = true;
        mAccessDeniedSince = now;
        return;
    }
    if (uint32_t(now - mAccessDeniedSince) >= ZNTWatchFolder::kAccessDeniedPeriods * mLatency.mPeriod)
        mParent->NoteRefusedEntry(ZNTWatchFolder::RefusedEntry::Unreadable, mListedSpec.GetPath());
}

void ZNTWatchJobBagSpec::ComputeReadiness(bool readOnly) {
    if (!mParent) {
        ZNTReportInternalError("GetParent() != NULL", 0, "ComputeReadiness: Parent is undefined!",
                               "ZNTWatchJobBagSpec", __LINE__);
        return;
    }
    if (!mValid) {
        mReady = false;
        return;
    }
    ZNTSemaphore semaphore(mTargetSpec);
    ZNTErr locked = LockedByOthers(semaphore);
    if (locked == 2) {
        mReady = false;
        mParent->mScanStopped = true;
        mParent->mAborted = true;
        return;
    }
    if (locked == 183) {
        mReady = false;
        return;
    }
    if (IsSingle()) {
        ZNTWatchFileSpec::ComputeReadiness(readOnly);
        return;
    }
    for (const auto& f : mFiles.mItems)
        f->ComputeReadiness(readOnly);
    mReady = ZNTLatencyMechanismSpec::CheckIntegrity(&mFiles, mLatency);
}
