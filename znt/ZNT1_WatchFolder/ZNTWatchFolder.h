#pragma once
// The hot folder of one job: its folders, options and the run-time state of
// the item in progress, its observers and the list of failed operations.
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZNTFileIdentity.h"
#include "ZNTFileSpec.h"
#include "ZNTFileType.h"
#include "ZNTWatchFileSpec.h"

// A file with a text, as the commands report results and extra files.
struct FileSpecWithName {
    ZNTFileSpec spec;
    std::string name;
};

class ZNTWatchFolder {
public:
    // Option flags.
    enum : uint32_t {
        Cach = 0x1,
        ReadOnly = 0x2,
        JAndF = 0x4,
        Non = 0x8,
        NonNow = 0x10,
        Param = 0x20,
        NonPDFFiles = 0x40,
        CTr = 0x80,
        AuxDialogFlag = 0x100, // never stored
        COrg = 0x200,
        DocChange = 0x400,
        ExtendedResult = 0x800, // run-time only, never stored
        NPFilesToResult = 0x1000,
        ProcessAllFiles = 0x2000,
        Convert = 0x4000,
    };
    enum : int32_t { File = 0, JobBag = 1, Hie = 2 };
    enum : int32_t { Keep = 0, Del = 1 };
    enum : int32_t { SortNone = 0, FNames = 1, CrTime = 2, ModTime = 3, Size = 4, Alias = 5, MacPrio = 6, RecTime = 7 };
    enum : int32_t { acent = 0, descent = 1 };

    // Operation and status codes told to the observers.
    enum : int32_t { OpMoved = 0, OpCopied = 1, OpCopiedToFolder = 2, OpRemoved = 3 };
    enum : int32_t { StatusDone = 2, StatusFailed = 3 };

    struct CStatusCallback {
        virtual ~CStatusCallback() = default;
        virtual void FileOperationDone(int32_t operation, int32_t status, const std::vector<std::string>& texts) = 0;
    };

    struct OldFileOperation {
        enum : int32_t { Move = 0, Copy = 1, Delete = 2 };
        ZNTFileSpec mSource;
        ZNTFileSpec mDestination;
        int32_t mOperation = Move;
        int32_t mFlag = 0;
    };

    explicit ZNTWatchFolder(const ZNTFileTypeList& types);
    ZNTWatchFolder(const ZNTWatchFolder& other);
    ZNTWatchFolder& operator=(const ZNTWatchFolder& other);
    virtual ~ZNTWatchFolder();

    // ---- virtual operations, in slot order after the destructor
    virtual bool AcceptFile(const ZNTFileSpec& file);
    virtual bool SelectFiles(ZNTWatchFileSpecList& list);
    virtual void AdjustExtraFileName(ZNTFileSpec& destination);
    virtual void OnFileFinished();

    // ---- the current folder's item
    static const ZNTFileSpec* GetCurrentFileSpec(bool fileInProgress);
    std::string GetCurrentParameter() const;
    // The one writer of mCurrentSpec: the item before is destroyed and
    // `item` (none to drop it) becomes this folder's, which is its parent.
    // Answers the new current item.
    ZNTWatchFileSpec* SetCurrentSpec(std::unique_ptr<ZNTWatchFileSpec> item);

    // ---- observers
    void AddStatusCallback(CStatusCallback* observer);
    void RemoveStatusCallback(CStatusCallback* observer);
    void NotifyStatusCallbacks(int32_t operation, int32_t status, const std::vector<std::string>& texts);

    // ---- destination folders
    ZNTErr GetResultFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current);
    ZNTErr GetOriginalFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current);
    ZNTFileSpec GetUnprocessableFolder();
    // The same for an entry of the list: the folder of its own parameter.
    ZNTFileSpec GetUnprocessableFolder(const ZNTWatchFileSpec* item);

    // ---- finishing
    static int32_t FinishCurrentFile();
    // The file systems that the destination folders lie on, noted when the
    // job takes its first file; a destination that went away meanwhile is
    // made again (RestoreFolder) only where it would lie on the same one, so
    // that a share that went away is never replaced by a local folder.
    void NoteFolderFileSystems();
    bool RestoreFolder(const ZNTFileSpec& folder);
    // A folder that a file of the finish goes into, made with every missing
    // level below the job's folder that holds it; that folder itself only by
    // RestoreFolder (error 3 when it stays gone).
    ZNTErr MakeDestinationFolder(const ZNTFileSpec& folder);
    // The engine changed `file` itself (a header rewritten, the document
    // saved in place): when it is the taken original, that change is no new
    // version of it.
    static void NoteOwnChange(const ZNTFileSpec& file);
    // Whether `file` is the taken original and another version is there now.
    static bool IsReplacedOriginal(const ZNTFileSpec& file);

    // ---- picking
    static const ZNTFileSpec* GetNextFile();
    ZNTErr CopyToWorkingFolder();
    // Where working folders are made: "WatchFolder temp" beside the plug-in.
    static ZNTFileSpec GetWorkingFolderRoot();

    // ---- semaphores
    static ZNTErr Lock(const ZNTFileSpec& entry);
    static ZNTErr ReleaseSemaphores();
    // Whether this process holds the semaphore of `entry`; and the release
    // of that one semaphore (an abandoned pick).
    static bool IsLockedByThisProcess(const ZNTFileSpec& entry);
    static ZNTErr ReleaseSemaphore(const ZNTFileSpec& entry);
    // Whether the semaphore file this process holds for `entry` is still the
    // one at its name: a file removed by someone else is held in vain.
    static bool HoldsSemaphoreInPlace(const ZNTFileSpec& entry);
    // Shows every semaphore this process holds as live to hosts on other
    // machines, whose checks cannot see its share marks: called at each idle
    // step and in every pause and wait; at most one refresh a few seconds.
    static void RefreshSemaphores();

    // ---- file operations with retries
    static void SleepSeconds(int32_t seconds);
    static bool WaitUntilAccessible(const ZNTFileSpec& spec);
    int32_t MoveFile(const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode,
                     int32_t* failedStep = nullptr);
    int32_t CopyFile(const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode);
    int32_t CopyFileToFolder(const ZNTFileSpec& source, const ZNTFileSpec& folder, int32_t mode);
    int32_t RemoveFile(const ZNTFileSpec& spec);
    // Moves a symbolic link itself (a rename, never the copy of MoveFile,
    // which would follow it), with the retries and reports of MoveFile.
    int32_t MoveLink(const ZNTFileSpec& source, const ZNTFileSpec& destination);

    // ---- the list of failed operations
    void ReadOldFiles();
    void RetryOldFiles();
    void WriteOldFiles();
    // The sources of failed operations that the scan must not take: this
    // folder's list and, for a folder that writes it, the list as the hosts
    // sharing the in folder left it (a host that has not finished a file
    // since then has not read it), other hosts' drives spelled as this one's.
    std::vector<ZNTFileSpec> GetListedOldFileSources() const;
    // Where the list and its note lie.
    ZNTFileSpec GetDataFolder() const { return mInFolder + kDataFolderName; }
    static constexpr const char* kDataFolderName = "$WatchFolderData$";
    static constexpr const char* kOldFilesName = "WatchFolderOldFiles";
    static constexpr const char* kOldFilesNoteName = "OldFiles.txt";
    // Held, shared with nobody, by the host that reads or rewrites the list.
    static constexpr const char* kOldFilesLockName = "WatchFolderOldFiles.lock";

    // ---- entries that are never taken, each named once
    struct RefusedEntry {
        enum : int32_t { UnusableName = 1, SymbolicLink = 2, Unreadable = 3 };
        int32_t mReason = UnusableName;
        std::string mName; // its path, the name as ZNTReadableName shows it
    };
    // Notes an entry for the engine to name, unless it was noted before.
    void NoteRefusedEntry(int32_t reason, const std::string& name);
    // A refusal of access that lasted this many latency periods is named.
    static constexpr uint32_t kAccessDeniedPeriods = 3;
    // The entries noted since the last call, for the engine to name.
    std::vector<RefusedEntry> TakeRefusedEntries();

    // ---- what the engine tells of the item in progress
    // Sets or clears option bits; the engine changes COrg and ExtendedResult
    // with the commands' results.
    void SetFlag(uint32_t flags, bool on);
    // A command reported a result file; or a further file that goes where
    // the item goes.
    void AddResultFile(const ZNTFileSpec& file);
    void AddExtraFile(const ZNTFileSpec& file);
    // The largest single file the commands work on becomes at most `largest`.
    void LowerLargestFile(uint64_t largest);

    // ---- the settings block of a job file
    std::string Serialize() const;
    bool DeSerialize(const std::string& text);

    // ---- checking the four folders
    bool CheckFolders() const;
    bool VerifyFolders(std::string& report) const;
    // Whether two tested folders count as one: the same folder by path or
    // identity, or, where the outputs would be scanned again, one inside the
    // other.
    bool AreSameFolders(const ZNTFileSpec& a, const ZNTFileSpec& b, bool withIn) const;

    // ---- settings
    std::set<CStatusCallback*> mStatusCallbacks;
    ZNTFileSpec mInFolder;
    ZNTFileSpec mResultFolder;
    ZNTFileSpec mProcessedFolder;
    ZNTFileSpec mErrorFolder;
    ZNTFileTypeList mFileTypes;
    uint32_t mFlags = 0x4484;
    int32_t mProcessingMode = File;
    int32_t mOriginalBehaviour = Keep;
    int32_t mSortKey = FNames;
    int32_t mSortOrder = acent;
    std::string mNamePattern;
    // ---- run-time state
    bool mFailed = false;
    bool mAborted = false;
    bool mScanStopped = false;
    ZNTWatchFileSpecList mFileList;
    std::unique_ptr<ZNTWatchFileSpec> mCurrentSpec; // written by SetCurrentSpec only
    ZNTFileSpec mFileInProgress;
    ZNTFileSpec mWorkingCopy;
    ZNTFileSpec mAccompanyingFile;
    std::list<FileSpecWithName> mResultFiles;
    bool mResultFileReported = false;
    std::list<FileSpecWithName> mExtraFiles;
    ZNTFileSpec mWorkingFolder;
    ZNTFileSpec mWorkingSubFolder;
    std::string mJobBagName;
    bool mInProgress = false;
    std::list<OldFileOperation> mOldFiles;
    // The list as this folder last read or wrote it: what it added or dropped
    // since is told apart from what other hosts wrote meanwhile.
    std::list<OldFileOperation> mOldFilesSeen;
    bool mDialogOption = false;
    bool mWriteOldFiles = false;
    std::string mRejectedJobBag;
    bool mJobBagExhausted = false;
    bool mNothingPickedYet = true;
    bool mJobBagRejected = false;
    bool mUnusableNamesFound = false;
    // Noted and not yet named by the engine; and every one ever noted.
    std::vector<RefusedEntry> mRefusedEntries;
    std::set<std::string> mRefusedEntriesNoted;
    // Why the working copy of the file handed out could not be made: the
    // file is handed out as it lies in the in folder, for the engine to fail
    // it into the error folder with this reason instead of running the job.
    ZNTErr mWorkingCopyError = ZNTNoErr;
    // After a finish that could not deliver a result or report: the folder
    // that refused it, and the journal where it waits for the next scan of
    // any host to deliver it (empty when the finish ran unrecorded).
    ZNTFileSpec mRefusingFolder;
    ZNTFileSpec mWaitingJournal;
    // The original of a single file as it was taken; at the finish another
    // version in its place (dropped under its name meanwhile) stays in In to
    // be taken again, and mNewVersionKept says so.
    ZNTFileVersion mTakenVersion;
    bool mNewVersionKept = false;
    // The largest single file that the commands can work on (0: any size).
    // A larger one is handed out where it lies, never copied into a working
    // folder, with mFileTooLarge set, so that it can fail into Error.
    uint64_t mLargestFile = 0;
    bool mFileTooLarge = false;
    std::vector<std::pair<ZNTFileSpec, uint32_t>> mFolderFileSystems;
    bool mFolderFileSystemsNoted = false;

private:
    // The folder that holds `spec`, by its text: it need not exist yet.
    static ZNTFileSpec ParentOf(const ZNTFileSpec& spec);
    // One file operation of finishing. Every operation is planned before the
    // first one runs, so that the plan can be recorded where every host of
    // the in folder finds it (see RunFinishSteps).
    struct FinishStep {
        // Reserve: the semaphore that marks a job bag's future place (the
        // source); taken once the record names it, released before the
        // record goes, and removed by the completion of a killed finish.
        // MakeFolder: a destination folder with its missing parents, made
        // once the record is written, so a kill before leaves none empty.
        enum : int32_t { Move = 0, Copy = 1, CopyToFolder = 2, Remove = 3, Reserve = 4, MakeFolder = 5 };
        int32_t mOperation = Move;
        ZNTFileSpec mSource;
        ZNTFileSpec mDestination; // the folder for CopyToFolder
        int32_t mMode = 0;
        bool mCounts = true;    // its failure is the finish's code
        bool mGate = false;     // its failure leaves the original where it is
        bool mGated = false;    // skipped once a gate failed
        bool mOriginal = false; // a failed move of the original is listed for a retry
        bool mListCopy = false; // so is a failed copy of the original
    };
    FinishStep& AddStep(int32_t operation, const ZNTFileSpec& source, const ZNTFileSpec& destination, int32_t mode);
    void ReservePlace(const ZNTFileSpec& place);
    // A step that makes `folder`; its failure counts when `counts`.
    FinishStep& PlanFolder(const ZNTFileSpec& folder, bool counts);
    // FSGetIndexedFileName that also passes over the destinations planned so far.
    bool TakeIndexedName(ZNTFileSpec& spec) const;
    int32_t RunFinishSteps();
    // The journal of a finish: its folder in the data folder, locked by a
    // semaphore, holding the files staged from this host's own folders and
    // the planned steps. Invalid when none could be made.
    ZNTFileSpec BeginFinishJournal();
    // Removes the journal, or keeps it with a record of the `undelivered`
    // steps whose files it holds (true), for the next scan of any host.
    bool EndFinishJournal(const ZNTFileSpec& journal, bool madeDataFolder, const std::vector<FinishStep>& undelivered);
    bool WriteLateDeliveries(const ZNTFileSpec& journal, const ZNTFileSpec& item,
                             const std::vector<FinishStep>& steps) const;
    // Completes the finishes that killed processes left half done. With
    // `held` (the entry just locked by a pick) false when such a finish names
    // that entry and another process is completing it.
    bool CompleteInterruptedFinishes(const ZNTFileSpec* held);
    // Runs the steps still to do; answers those that failed with their
    // source still in place. `late`: deliveries that failed once, which take
    // a free name rather than replace what lies at theirs.
    std::vector<FinishStep> ReplayFinishSteps(const std::vector<FinishStep>& steps, bool late);
    // Copies what of folder `source` is missing from its copy, or not whole
    // there; true when nothing is missing any more.
    bool CompleteFolderCopy(const ZNTFileSpec& source, const ZNTFileSpec& copy);
    struct FinishRecord {
        ZNTFileSpec mItem;
        std::vector<FinishStep> mSteps;
        std::vector<ZNTFileSpec> mStaging; // being staged: the finish has moved nothing yet
        bool mLate = false;
    };
    void ReadFinishRecord(const ZNTFileSpec& journal, FinishRecord& record) const;
    bool JournalIsSettled(const ZNTFileSpec& journal, const FinishRecord& record) const;

    std::vector<FinishStep> mSteps;
    std::set<std::string> mPlannedNames; // upper case

    // Folder `base` with the current item's parameter folder, when one applies;
    // a base that went away is made again first (RestoreFolder), or else the
    // parameter folder is named without being made.
    void AddParameterFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current);
    int32_t Finish();
    int32_t MoveFinishedItem();
    bool ChooseJobBagName(const ZNTFileSpec& originalFolder);
    int32_t MoveOriginal(const ZNTFileSpec& folder);
    int32_t MoveBagMembers(const ZNTFileSpec& destination, int32_t mode);
    int32_t CopyOriginalToResult();
    int32_t MoveListedFiles(std::list<FileSpecWithName>& list, bool extra);
    int32_t RemoveListedFiles(std::list<FileSpecWithName>& list);
    int32_t RemoveWorkingFolder();
    // Whether a listed file may be removed: never the original, nothing in
    // the in, result, processed or error folders.
    bool IsRemovableListedFile(const ZNTFileSpec& file) const;
    bool IsResultFileOfBag(const ZNTFileSpec& member) const;
    bool AllMembersHandedOut() const;
    // Drops the current item: its semaphore released, the item destroyed.
    void AbandonCurrentItem();
    // The path of the file handed out below the working sub-folder.
    const ZNTFileSpec* WorkingCopyOf(const ZNTFileSpec& file);
    // A source of the list of failed operations may only be run when it
    // names what this folder owns.
    bool IsAcceptableOldFile(const OldFileOperation& entry) const;
    // The rewrite of the list under its lock; what went wrong, or empty.
    std::string WriteOldFilesLocked(const ZNTFileSpec& dataFolder);
};

// The watch folder of the job in progress; not owned.
extern ZNTWatchFolder* gCurrentWatchFolder;
