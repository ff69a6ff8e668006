#pragma once
// The semaphore file that marks a hot-folder entry as taken: hidden, held
// open without sharing, deleted by the system when its handle closes.
#include <windows.h>

#include <string>

#include "ZNTFileSpec.h"

class ZNTSemaphore {
public:
    // The semaphore of entry `entry` (nothing is created yet).
    explicit ZNTSemaphore(const ZNTFileSpec& entry);
    ZNTSemaphore(const ZNTSemaphore&) = delete;
    ZNTSemaphore& operator=(const ZNTSemaphore&) = delete;
    ~ZNTSemaphore() { Close(); }

    ZNTErr Create();
    ZNTErr Close();
    bool IsHeld() const;
    // Held, and the file at its name is the one held.
    bool IsInPlace() const;
    const ZNTFileSpec& GetSpec() const { return mSemaSpec; }

    // The semaphore name of entry name `name`.
    static std::string SemaphoreName(const std::string& name);

private:
    ZNTFileSpec mSemaSpec;
    HANDLE mHandle = INVALID_HANDLE_VALUE;
};

// 0 free, 183 held by someone (this process included), 2 an empty name. A
// stale semaphore (it opens and holds the marker) is removed on the way.
ZNTErr LockedByOthers(ZNTSemaphore& semaphore);

// Removes the semaphore file a dead owner left where it was known to hold
// one: when nobody holds it and it holds the marker or the start of it (its
// owner killed while writing it). True when it was removed.
bool RemoveAbandoned(ZNTSemaphore& semaphore);
