// The watch folder's file operations: each step tried three times two
// seconds apart, copies waited for until they open, every outcome told to
// the observers.
#include <windows.h>

#include "ZNTErrors.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr int kAttempts = 3;
constexpr int32_t kPauseSeconds = 2;
// Counts pauses of one second each for a single file, so it is independent of the retry numbers
// above.
constexpr int kAccessPauses = 20;

constexpr const char* kRemoveOldMessage = "Unable to remove old file on destination";
constexpr const char* kCopyMessage = "Unable to copy file as part of move operation";
constexpr const char* kRemoveSourceMessage = "Unable to remove source file";

// Runs `step` up to three times; answers the last code.
template <typename Step>
ZNTErr withRetries(Step step) {
    ZNTErr e = ZNTNoErr;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Pausing before a retry and not after a failure means a step that fails every time costs
        // two pauses, 4 seconds, and the last failure is returned at once.
        if (attempt > 0)
            ZNTWatchFolder::SleepSeconds(kPauseSeconds);
        e = step();
        if (e == ZNTNoErr)
            break;
    }
    return e;
}

// A rename on one volume, replacing atomically with copy mode 1: a crash can
// then never leave the file in both places. False when the system refused
// (another volume, a holder, an existing destination); the caller then takes
// the copy-and-remove road, which tells the step that failed.
bool renameOnOneVolume(const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode) {
    // Folders always go by the copy road, even within one volume.
    if (!source.IsValid() || !destination.IsValid() || source.FSIsValidFolder())
        return false;
    if (source.IsSamePathNoCase(destination))
        return false; // the copy refuses this with 87
    // Without the replace flag an existing destination makes the rename fail.
    // MOVEFILE_COPY_ALLOWED is left out in both cases, so the system refuses a move to another
    // volume instead of copying by itself, and the caller keeps control of the retries and the
    // step codes.
    DWORD flags = mode == 1 ? MOVEFILE_REPLACE_EXISTING : 0;
    if (mode == 1 && destination.FSIsValidFolder())
        return false;
    return MoveFileExA(source.GetPath().c_str(), destination.GetPath().c_str(), flags) != FALSE;
}

} // namespace

// Waiting n seconds gives n + 1 refresh points: for 2 it is refresh, sleep, refresh, sleep,
// refresh. The last one comes just before the caller's next step, which may block for long. Zero
// or less only refreshes.
void ZNTWatchFolder::SleepSeconds(int32_t seconds) {
    // Second by second: the semaphores this host holds stay live for hosts
    // of other machines while it waits.
    for (int32_t second = 0; second < seconds; ++second) {
        RefreshSemaphores();
        Sleep(1000);
    }
    RefreshSemaphores();
}

// A folder counts as accessible when every file below it opens for reading; an empty one passes at
// once. Each file gets its own wait, so the total can grow with the number of files, but the first
// one that times out ends the walk.
bool ZNTWatchFolder::WaitUntilAccessible(const ZNTFileSpec& spec) {
    if (spec.FSIsValidFolder()) {
        for (const ZNTFileSpec& entry :
             spec.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersAndFiles))
            if (!WaitUntilAccessible(entry))
                return false;
        return true;
    }
    if (spec.FSCanOpen(ZNTFileSpec::OpenRead))
        return true;
    for (int pause = 1; pause <= kAccessPauses; ++pause) {
        SleepSeconds(1);
        // The file is tried once before the loop and again after each of the first 19 pauses; the
        // 20th pause ends in false.
        if (pause == kAccessPauses)
            return false;
        if (spec.FSCanOpen(ZNTFileSpec::OpenRead))
            return true;
    }
    return false;
}

// Answers 0, the code of the step that failed, or -1 when the copy never became readable.
// `failedStep` may be null and is written on failure only: 1 for removing the source, 2 for
// removing the old destination, 3 for the copy or the wait after it. A caller that reads it after
// success must set it beforehand.
int32_t ZNTWatchFolder::MoveFile(const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode,
                                 int32_t* failedStep) {
    // Observers get the two paths first; a failed step appends its message and then the system's
    // error text.
    std::vector<std::string> texts{source.GetPath(), destination.GetPath()};
    if (renameOnOneVolume(source, destination, mode)) {
        NotifyStatusCallbacks(OpMoved, StatusDone, texts);
        return ZNTNoErr;
    }
    if (mode == 1 && destination.IsValid() && destination.FSExists()) {
        ZNTErr e = withRetries([&] { return destination.FSRemove(); });
        if (e != ZNTNoErr) {
            texts.push_back(kRemoveOldMessage);
            texts.push_back(ZNTOSErrorString(uint32_t(e)));
            NotifyStatusCallbacks(OpMoved, StatusFailed, texts);
            if (failedStep)
                *failedStep = 2;
            return e;
        }
    }
    ZNTErr e = withRetries([&] { return source.FSCopyTo(destination, mode); });
    if (e != ZNTNoErr) {
        texts.push_back(kCopyMessage);
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpMoved, StatusFailed, texts);
        if (failedStep)
            *failedStep = 3;
        return e;
    }
    // The source may go only once the copy opens; after a timeout both are still there.
    if (!WaitUntilAccessible(destination)) {
        if (failedStep)
            *failedStep = 3;
        return -1;
    }
    e = withRetries([&] { return source.FSRemove(); });
    // At this point the copy is complete, so a failure leaves the file in both places, which step
    // 1 tells the caller.
    if (e != ZNTNoErr) {
        texts.push_back(kRemoveSourceMessage);
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpMoved, StatusFailed, texts);
        if (failedStep)
            *failedStep = 1;
        return e;
    }
    NotifyStatusCallbacks(OpMoved, StatusDone, texts);
    return ZNTNoErr;
}

int32_t ZNTWatchFolder::CopyFile(const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode) {
    std::vector<std::string> texts{source.GetPath(), destination.GetPath()};
    ZNTErr e = withRetries([&] { return source.FSCopyTo(destination, mode); });
    if (e != ZNTNoErr) {
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpCopied, StatusFailed, texts);
        return e;
    }
    if (!WaitUntilAccessible(destination)) {
        NotifyStatusCallbacks(OpCopied, StatusFailed, texts);
        return -1;
    }
    NotifyStatusCallbacks(OpCopied, StatusDone, texts);
    return ZNTNoErr;
}

// The observers are given the folder's path, not that of the new file inside it.
int32_t ZNTWatchFolder::CopyFileToFolder(const ZNTFileSpec& source, const ZNTFileSpec& folder, int32_t mode) {
    std::vector<std::string> texts{source.GetPath(), folder.GetPath()};
    ZNTErr e = withRetries([&] { return folder.FSCopyToFolder(source, mode); });
    if (e != ZNTNoErr) {
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpCopiedToFolder, StatusFailed, texts);
        return e;
    }
    NotifyStatusCallbacks(OpCopiedToFolder, StatusDone, texts);
    return ZNTNoErr;
}

int32_t ZNTWatchFolder::RemoveFile(const ZNTFileSpec& spec) {
    // The empty second text fills the place of a destination, so an error text comes third, as in
    // the copy operations.
    std::vector<std::string> texts{spec.GetPath(), std::string()};
    ZNTErr e = withRetries([&] { return spec.FSRemove(); });
    if (e != ZNTNoErr) {
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpRemoved, StatusFailed, texts);
        return e;
    }
    NotifyStatusCallbacks(OpRemoved, StatusDone, texts);
    return ZNTNoErr;
}

// The rename acts on the link itself and leaves its target alone. It neither replaces an existing
// destination nor crosses volumes, and there is no copy to fall back on, so those cases fail after
// the retries.
int32_t ZNTWatchFolder::MoveLink(const ZNTFileSpec& source, const ZNTFileSpec& destination) {
    std::vector<std::string> texts{source.GetPath(), destination.GetPath()};
    ZNTErr e = withRetries([&] {
        if (MoveFileExA(source.GetPath().c_str(), destination.GetPath().c_str(), 0))
            return ZNTNoErr;
        DWORD error = GetLastError();
        // A failure that left no error code becomes ERROR_GEN_FAILURE, because 0 would end the
        // retries as a success.
        return ZNTErr(error ? error : ERROR_GEN_FAILURE);
    });
    if (e != ZNTNoErr) {
        texts.push_back(ZNTOSErrorString(uint32_t(e)));
        NotifyStatusCallbacks(OpMoved, StatusFailed, texts);
        return e;
    }
    NotifyStatusCallbacks(OpMoved, StatusDone, texts);
    return ZNTNoErr;
}
