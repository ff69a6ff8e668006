#pragma once
// The semaphore file that marks a hot-folder entry as taken: hidden, held
// open without sharing, deleted by the system when its handle closes.
//
// The share marks that keep others from opening it hold between processes
// of one machine only: a host on another machine, reaching the folder
// through a client of its own, opens a live semaphore as freely as a dead
// one. So a holder also keeps its semaphore's modification time moving
// (`ZNTWatchFolder::RefreshSemaphores`), and a semaphore that opens is stale
// only once a judge has seen it unchanged for kSemaphoreStaleSeconds on its
// own monotonic clock: no machine's clock is compared with a time another
// machine (or the file server) wrote, so skewed clocks do not matter.
#include <windows.h>

#include <cstdint>
#include <string>

#include "ZNTFileSpec.h"

// A holder refreshes at most this often (its idle steps and pauses come far
// more often).
constexpr uint32_t kSemaphoreRefreshSeconds = 5;
// The longest a live holder's semaphore may look unchanged: a refresh
// interval, plus the longest step that blocks the holder between two
// refresh points (one file operation or one command on one document; the
// pauses and waits of the file operations and the run of a job's program
// refresh as they go), plus the attributes a client may keep cached (none
// with the mount options of ARCHITECTURE.md, 20 s with sshfs's defaults).
constexpr uint32_t kSemaphoreStaleSeconds = 60;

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
    // Moves the held file's modification time on (always to a time it has not
    // had yet: a judge only asks whether it changed).
    void Refresh();

    // The semaphore name of entry name `name`.
    static std::string SemaphoreName(const std::string& name);

private:
    ZNTFileSpec mSemaSpec;
    HANDLE mHandle = INVALID_HANDLE_VALUE;
    uint64_t mRefreshedTo = 0; // the last time written, FILETIME units
};

// 0 free, 183 held by someone (this process included), 2 an empty name. A
// stale semaphore (it opens, holds the marker or the start of it, and has
// been seen unchanged for the stale age) is removed on the way; one that
// opens and was not seen so long yet may be held on another machine: 183.
ZNTErr LockedByOthers(ZNTSemaphore& semaphore);

// Removes the semaphore file a dead owner left where it was known to hold
// one: when nobody holds it, it holds the marker or the start of it (its
// owner killed while writing it) and it has been seen unchanged for the
// stale age. True when it was removed.
bool RemoveAbandoned(ZNTSemaphore& semaphore);
