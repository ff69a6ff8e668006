#include "ZNTWatchFolder.h"

#include <windows.h>

#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"

ZNTWatchFolder* gCurrentWatchFolder = nullptr;

ZNTWatchFolder::ZNTWatchFolder(const ZNTFileTypeList& types) : mFileTypes(types), mFileList(this) {}

ZNTWatchFolder::ZNTWatchFolder(const ZNTWatchFolder& other) : mFileList(this) { *this = other; }

// The settings and the state of the item in progress, with clones of the
// items that become this folder's. What stays behind is this folder's own:
// - the observers: not owned; their owner (the engine's job log) removes one
//   only from the folder it registered it on, so a copy would go on telling
//   an observer that may be gone;
// - mAccompanyingFile: named by the engine for the one finish that follows,
//   which clears it; no state of the folder;
// - mOldFiles and mOldFilesSeen: the failed operations are kept in the in
//   folder's data folder, read again by every finish and written back as the
//   difference from what was read; a copy holding them would retry or list
//   again what the source has done already;
// - mRejectedJobBag: read by the engine right after the pick that wrote it
//   only; the copy's next pick writes it again;
// - the refused entries noted, the working copy's error, the refusing folder
//   and waiting journal, and a finish's planned steps: each told to the engine
//   (or used) by the call of this folder that made it.
ZNTWatchFolder& ZNTWatchFolder::operator=(const ZNTWatchFolder& other) {
    if (this == &other)
        return *this;
    mInFolder = other.mInFolder;
    mResultFolder = other.mResultFolder;
    mProcessedFolder = other.mProcessedFolder;
    mErrorFolder = other.mErrorFolder;
    mFileTypes = other.mFileTypes;
    mFlags = other.mFlags;
    mProcessingMode = other.mProcessingMode;
    mOriginalBehaviour = other.mOriginalBehaviour;
    mSortKey = other.mSortKey;
    mSortOrder = other.mSortOrder;
    mNamePattern = other.mNamePattern;
    mFailed = other.mFailed;
    mAborted = other.mAborted;
    mScanStopped = other.mScanStopped;
    mFileList = other.mFileList;
    mFileList.SetParent(this);
    SetCurrentSpec(other.mCurrentSpec ? other.mCurrentSpec->Clone() : nullptr);
    mFileInProgress = other.mFileInProgress;
    mWorkingCopy = other.mWorkingCopy;
    mResultFiles = other.mResultFiles;
    mResultFileReported = other.mResultFileReported;
    mExtraFiles = other.mExtraFiles;
    mWorkingFolder = other.mWorkingFolder;
    mWorkingSubFolder = other.mWorkingSubFolder;
    mJobBagName = other.mJobBagName;
    mInProgress = other.mInProgress;
    mDialogOption = other.mDialogOption;
    mWriteOldFiles = other.mWriteOldFiles;
    mJobBagExhausted = other.mJobBagExhausted;
    mNothingPickedYet = other.mNothingPickedYet;
    mJobBagRejected = other.mJobBagRejected;
    mUnusableNamesFound = other.mUnusableNamesFound;
    mTakenVersion = other.mTakenVersion;
    mLargestFile = other.mLargestFile;
    mFileTooLarge = other.mFileTooLarge;
    mNewVersionKept = other.mNewVersionKept;
    mFolderFileSystems = other.mFolderFileSystems;
    mFolderFileSystemsNoted = other.mFolderFileSystemsNoted;
    return *this;
}

ZNTWatchFolder::~ZNTWatchFolder() {
    SetCurrentSpec(nullptr);
    // The semaphores are the process's, not this folder's: the end of any
    // folder, a copy too, releases every one.
    ReleaseSemaphores();
    if (gCurrentWatchFolder == this)
        gCurrentWatchFolder = nullptr; // never leave the engine a dangling folder
}

ZNTWatchFileSpec* ZNTWatchFolder::SetCurrentSpec(std::unique_ptr<ZNTWatchFileSpec> item) {
    mCurrentSpec = std::move(item);
    if (mCurrentSpec)
        mCurrentSpec->SetParent(this);
    return mCurrentSpec.get();
}

bool ZNTWatchFolder::AcceptFile(const ZNTFileSpec&) { return true; }

bool ZNTWatchFolder::SelectFiles(ZNTWatchFileSpecList&) { return true; }

void ZNTWatchFolder::OnFileFinished() {}

const ZNTFileSpec* ZNTWatchFolder::GetCurrentFileSpec(bool fileInProgress) {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w || !w->mCurrentSpec || w->mAborted)
        return nullptr;
    return fileInProgress ? &w->mFileInProgress : &w->mCurrentSpec->mListedSpec;
}

std::string ZNTWatchFolder::GetCurrentParameter() const {
    if ((mFlags & Param) && !mAborted && mCurrentSpec)
        return mCurrentSpec->mParameter;
    return {};
}

void ZNTWatchFolder::AddStatusCallback(CStatusCallback* observer) { mStatusCallbacks.insert(observer); }

void ZNTWatchFolder::RemoveStatusCallback(CStatusCallback* observer) { mStatusCallbacks.erase(observer); }

void ZNTWatchFolder::NotifyStatusCallbacks(int32_t operation, int32_t status, const std::vector<std::string>& texts) {
    // A copy: an observer may unregister itself while it is told.
    std::set<CStatusCallback*> observers = mStatusCallbacks;
    for (CStatusCallback* o : observers)
        if (o && mStatusCallbacks.count(o))
            o->FileOperationDone(operation, status, texts);
}

void ZNTWatchFolder::AddParameterFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current) {
    if (!folder.IsValid())
        return;
    const bool there = RestoreFolder(folder);
    if (!(mFlags & Param) || mProcessingMode == Hie)
        return;
    std::string parameter;
    if (current && !mAborted)
        parameter = current->mParameter;
    if (parameter.empty())
        return;
    // Gone, and not to be made again here: the parameter folder is named but
    // not made (with its parents), so that what goes there fails and says so.
    if (there)
        folder.FSEnterSubFolder(parameter, ZNTFileSpec::SubCreateRecursive);
    else
        folder.AppendSubPath(parameter);
}

ZNTErr ZNTWatchFolder::GetResultFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current) {
    folder = mFailed ? mErrorFolder : mResultFolder;
    AddParameterFolder(folder, current);
    return ZNTNoErr;
}

ZNTErr ZNTWatchFolder::GetOriginalFolder(ZNTFileSpec& folder, const ZNTWatchFileSpec* current) {
    if (mFailed)
        folder = mErrorFolder;
    else if (mOriginalBehaviour == Del)
        folder = ZNTFileSpec();
    else
        folder = mProcessedFolder;
    AddParameterFolder(folder, current);
    return ZNTNoErr;
}

void ZNTWatchFolder::NoteFolderFileSystems() {
    mFolderFileSystemsNoted = true;
    mFolderFileSystems.clear();
    for (const ZNTFileSpec* folder : {&mResultFolder, &mProcessedFolder, &mErrorFolder}) {
        if (!folder->IsValid() || !folder->FSIsValidFolder())
            continue;
        const ZNTFileVersion v = ZNTFileVersionOf(*folder);
        if (v.mKnown)
            mFolderFileSystems.push_back({*folder, v.mVolume});
    }
}

bool ZNTWatchFolder::RestoreFolder(const ZNTFileSpec& folder) {
    if (folder.FSIsValidFolder())
        return true;
    if (folder.FSExists())
        return false; // a file holds its name
    const uint32_t* noted = nullptr;
    for (const auto& [spec, volume] : mFolderFileSystems)
        if (spec.IsSamePathNoCase(folder))
            noted = &volume;
    if (!noted)
        return false; // not there when the job started: nothing to go by
    ZNTFileSpec parent(folder);
    if (parent.EnterParentFolder() != ZNTNoErr || !parent.FSIsValidFolder())
        return false;
    const ZNTFileVersion there = ZNTFileVersionOf(parent);
    if (!there.mKnown || there.mVolume != *noted)
        return false;
    return folder.FSCreateFolder() == ZNTNoErr || folder.FSIsValidFolder();
}

ZNTErr ZNTWatchFolder::MakeDestinationFolder(const ZNTFileSpec& folder) {
    // The job's own folder that it lies in is made again only by the rule
    // above; the levels below it belong to the finish and are made as needed.
    const ZNTFileSpec* base = nullptr;
    for (const ZNTFileSpec* f : {&mResultFolder, &mProcessedFolder, &mErrorFolder})
        if (f->IsValid() && ZNTIsInsideOrSame(folder, *f) && (!base || f->GetPath().size() > base->GetPath().size()))
            base = f;
    if (base && !RestoreFolder(*base))
        return ZNTErr(ERROR_PATH_NOT_FOUND);
    return ZNTFileSpec().FSEnterSubFolder(folder.GetPath(), ZNTFileSpec::SubCreateRecursive);
}

ZNTFileSpec ZNTWatchFolder::GetUnprocessableFolder() { return GetUnprocessableFolder(mCurrentSpec.get()); }

ZNTFileSpec ZNTWatchFolder::GetUnprocessableFolder(const ZNTWatchFileSpec* item) {
    ZNTFileSpec folder = (mFlags & NPFilesToResult) ? mResultFolder : mErrorFolder;
    AddParameterFolder(folder, item);
    return folder;
}

void ZNTWatchFolder::AdjustExtraFileName(ZNTFileSpec& destination) {
    // A bag that came in through a link names its log after itself.
    if (!mCurrentSpec || mCurrentSpec->mKind != ZNTWatchFileSpec::KindJobBag || !mCurrentSpec->IsAlias())
        return;
    std::string name = mJobBagName;
    ZNTFileSpec::ShortenName(name);
    destination.SetFileName(name + ".log");
    if (mOriginalBehaviour != Del)
        destination.FSGetIndexedFileName();
}

void ZNTWatchFolder::NoteRefusedEntry(int32_t reason, const std::string& name) {
    if (!mRefusedEntriesNoted.insert(std::to_string(reason) + ":" + name).second)
        return;
    mRefusedEntries.push_back({reason, name});
}

std::vector<ZNTWatchFolder::RefusedEntry> ZNTWatchFolder::TakeRefusedEntries() {
    std::vector<RefusedEntry> entries;
    entries.swap(mRefusedEntries);
    return entries;
}

void ZNTWatchFolder::SetFlag(uint32_t flags, bool on) {
    if (on)
        mFlags |= flags;
    else
        mFlags &= ~flags;
}

void ZNTWatchFolder::AddResultFile(const ZNTFileSpec& file) {
    mResultFiles.push_back(FileSpecWithName{file, std::string()});
    mResultFileReported = true;
}

void ZNTWatchFolder::AddExtraFile(const ZNTFileSpec& file) {
    mExtraFiles.push_back(FileSpecWithName{file, std::string()});
}

void ZNTWatchFolder::LowerLargestFile(uint64_t largest) {
    if (mLargestFile == 0 || mLargestFile > largest)
        mLargestFile = largest;
}

void ZNTWatchFolder::NoteOwnChange(const ZNTFileSpec& file) {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w || !w->mCurrentSpec || !w->mTakenVersion.mKnown || !file.IsValid())
        return;
    if (file.IsSamePathNoCase(w->mCurrentSpec->mTargetSpec))
        w->mTakenVersion = ZNTFileVersionOf(file);
}

bool ZNTWatchFolder::IsReplacedOriginal(const ZNTFileSpec& file) {
    const ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w || !w->mCurrentSpec || !w->mTakenVersion.mKnown || !file.IsValid() ||
        !file.IsSamePathNoCase(w->mCurrentSpec->mTargetSpec))
        return false;
    const ZNTFileVersion now = ZNTFileVersionOf(file);
    return now.mKnown && now != w->mTakenVersion;
}
