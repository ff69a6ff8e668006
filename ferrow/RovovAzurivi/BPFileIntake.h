#pragma once
// One file of a job on its way through the engine: taken from the current
// watch folder, its header checked, opened as a host document, closed, and
// finished through the watch folder into Result, Processed or Error with its
// error report beside it. The state machine calls these from its states; they
// work on the current watch folder (gCurrentWatchFolder) and the engine values.
#include <windows.h>

#include "PIHeaders.h"

#include <cstdint>
#include <functional>
#include <string>

#include "BPJob.h"
#include "ZNTFileSpec.h"

// Text and status of a file that needs a password: the engine never asks for one.
constexpr int32_t kTextPasswordNeeded = 21010;
constexpr int32_t kStatusPasswordNeeded = 16;
constexpr ASErrorCode kHostErrorPasswordNeeded = 39;
constexpr ASErrorCode kHostErrorNoMemory = 1;
// A file larger than the host opens; the host's text names its limit.
constexpr ASErrorCode kHostErrorTooLarge = 33;

// A full disk, named by the folder of the job that lies on it.
constexpr int32_t kTextInDiskFull = 30010;
constexpr int32_t kTextResultDiskFull = 30011;
constexpr int32_t kTextErrorDiskFull = 30012;
constexpr int32_t kTextProcessedDiskFull = 30013;

constexpr const char* kPrivateCopyFolderName = "$private_tmp$";
constexpr const char* kErrorReportSuffix = ".err.html";
constexpr const char* kJobBagErrorLogName = "FerrowJobBagErrorLog.html";
constexpr const char* kFileNameErrorLogName = "FerrowFileNameErrorLog.html";
// The header test reads no more than this.
constexpr size_t kHeaderBytes = 255;
// Host path limit, and how long the close waits for the host to let a document go.
constexpr int32_t kMaxPathLength = 260;
constexpr int kCloseWaitTries = 100;
constexpr DWORD kCloseWaitMilliseconds = 100;

// PDF document flags and save flags the intake uses.
constexpr ASInt32 kDocFlagModified = 0x01;
constexpr ASInt32 kDocFlagNeedsFullSave = 0x02;
constexpr ASInt32 kDocFlagRepaired = 0x10;
constexpr ASInt32 kDocFlagEngine = 0x100;
constexpr ASUns32 kSaveFull = 0x01;
constexpr ASUns32 kSaveCopy = 0x02;
constexpr ASUns32 kSaveFullCollect = 0x21;

class CBPFileIntake {
public:
    CBPFileIntake() = default;
    CBPFileIntake(const CBPFileIntake&) = delete;
    CBPFileIntake& operator=(const CBPFileIntake&) = delete;
    ~CBPFileIntake();

    // Takes and opens the next file of the current watch folder for `job`;
    // true when a document is open for it. A file that was taken but cannot
    // be read, rewritten or opened answers false with engine state 7, so that
    // it fails and is finished into Error; false with another state means no
    // file. The caller sets its command position before the first command.
    // `jobName` names the job in the rows of a failure; `taken` is called
    // once the file is taken, before anything is reported about it.
    bool PickNextFile(BPJob& job, const std::string& jobName = std::string(),
                      const std::function<void()>& taken = std::function<void()>());
    bool OpenDocument(bool isPdf);
    // Saves a modified document, notes results, closes the view and waits
    // (at most 100 x 100 ms) until the host lets the PDF document go; false
    // when the document could not be saved (the host's text is the last
    // result's message), so that what the commands did is lost.
    bool CloseDocument();
    // Closes the document and finishes the file through the watch folder;
    // false after an OS error, which is logged and shown.
    bool FinishFile();
    // After FinishFile answered false: the share that holds the hot folder
    // was away (its server or the network failed), which is said in the log.
    bool ShareAway() const { return mShareAway; }
    // The error log of the file becomes its report "<name>.err.html", handed
    // to the watch folder as an additional file of the failed file.
    void WriteFileErrorReport();
    void WriteJobBagErrorLog();
    void WriteFileNameErrorLog();
    // One row for every entry the watch folder refused since it was last
    // asked (a name not valid here, a symbolic link, a file it may not read),
    // into the error log as well when `alsoErrorLog`.
    void NameRefusedEntries(bool alsoErrorLog);

    // Notification 8 (a view's document was saved).
    void DocumentSaved(AVDoc view);
    static void DocumentSavedProc(AVDoc view, ASInt32 error, void* intake);

    // The file taken, or NULL.
    const ZNTFileSpec* FileInProgress() const { return mFileInProgress.IsValid() ? &mFileInProgress : nullptr; }
    // The path a job for the file names: that of the open document's own
    // file (a converted file's "name.jpg.pdf"), else the file taken.
    std::string JobFilePath() const;
    const ZNTFileSpec& PrivateCopy() const { return mPrivateCopy; }
    AVDoc HostDocument() const { return mHostDocument; }
    bool DocumentNotified() const { return mDocumentNotified; }

private:
    void ReleaseHostPath();
    // Reads up to kHeaderBytes; false when the file cannot be read, with
    // the system's code in *error.
    bool ReadHeader(std::string& header, DWORD* error = nullptr) const;
    // A row of the file's failure (with the file, the job and `cause`) in
    // both logs; the cause becomes the last result's message.
    void LogFailure(const std::string& what, const std::string& cause, int32_t kind);
    // The host's text for a failed open, with what the engine knows of the
    // file that the host's code alone does not say.
    std::string OpenFailureCause(ASErrorCode code, bool isPdf) const;
    // The host refused the file in progress as too large: no file of its
    // size or more is copied into a working folder again (ApplyRefusedSize
    // lowers the current folder's largest file before each pick).
    void NoteRefusedAsTooLarge();
    void ApplyRefusedSize(ZNTWatchFolder& w) const;
    // The version fix of an old host; false when the file must fail.
    bool CheckVersion(const std::string& header);
    // A converted or repaired document saved in full beside the file and
    // privately copied; false when a save failed.
    bool SaveConverted(PDDoc pd);
    void CopyErrorLogTo(const char* name);
    // The text for a full disk under the folder the finish failed in.
    static std::string FullDiskText(const ZNTWatchFolder& w);
    // The private copy and its folder, once finishing has copied it on.
    void RemovePrivateCopy();
    // The conversion's "name.jpg.pdf" beside the file, unless it is a result.
    void RemoveConversionSave(const ZNTWatchFolder& w);

    ZNTFileSpec mFileInProgress;
    ZNTFileSpec mPrivateCopy;
    ZNTFileSpec mConversionSave; // once the conversion saved it
    AVDoc mHostDocument = 0;
    ASPathName mHostPath = 0;
    bool mDocumentNotified = false;
    bool mShareAway = false;
    std::string mJobName;
    // The smallest file the host refused as larger than it opens (0: none).
    uint64_t mRefusedSize = 0;
};

// The path of the document's file as the host names it; empty without one.
std::string BPDocumentPathText(PDDoc doc);
// The folder that holds the file or folder `spec` names.
ZNTFileSpec BPParentFolderOf(const ZNTFileSpec& spec);
// name := name + "." + extension, unless the extension is empty.
void BPAppendExtension(ZNTFileSpec& spec, const std::string& extension);
// The current watch folder takes all its files as one job bag.
bool BPIsJobBagOfAllFiles();
// The path the current watch folder keeps for its job bag in progress.
std::string BPCurrentJobBagPath();
// The report name for a file: ".err.html" in place of ".pdf" or ".PDF", else
// appended; shortened (keeping one character at least) when the file's full
// path leaves fewer than 9 characters below the path limit.
std::string BPErrorReportName(const std::string& fileName, const std::string& fullPath);
