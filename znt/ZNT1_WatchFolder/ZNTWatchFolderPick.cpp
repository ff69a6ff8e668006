// Handing the engine the next ready, locked file of the current watch folder.
#include <windows.h>

#include <string>
#include <vector>

#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

// A run that was killed never removed its working folders ("ZNT*.TMP", as
// the temporary folders are named) from the root of its installation. They
// are swept once per process and root, at its first use; a folder whose
// files another process of the same installation still holds open cannot
// be removed and stays.
void sweepLeftWorkingFolders(const ZNTFileSpec& root) {
    static std::vector<std::string>* swept = new std::vector<std::string>;
    for (const std::string& done : *swept)
        if (ZNTString::IsEqualNoCase(done, root.GetPath()))
            return;
    swept->push_back(root.GetPath());
    for (const ZNTFileSpec& entry : root.FSScanFolder("ZNT*", ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersOnly)) {
        const std::string name = entry.GetFileName();
        if (name.size() > 4 && ZNTString::IsEqualNoCase(name.substr(name.size() - 4), ".TMP"))
            (void)entry.FSRemove();
    }
}

} // namespace

ZNTFileSpec ZNTWatchFolder::GetWorkingFolderRoot() {
    ZNTFileSpec root = ZNTPrefs::GetModuleFolder();
    if (!root.IsValid())
        return root;
    root.EnterParentFolder();
    // Not entered (a file holds the name, or it cannot be made): no root, so
    // that no working folder goes into the plug-in's own folder instead.
    if (root.FSEnterSubFolder("WatchFolder temp", ZNTFileSpec::SubCreate) != ZNTNoErr)
        return ZNTFileSpec();
    sweepLeftWorkingFolders(root);
    return root;
}

void ZNTWatchFolder::AbandonCurrentItem() {
    if (mCurrentSpec)
        ReleaseSemaphore(mCurrentSpec->mListedSpec);
    SetCurrentSpec(nullptr);
    mInProgress = false;
}

const ZNTFileSpec* ZNTWatchFolder::WorkingCopyOf(const ZNTFileSpec& file) {
    mWorkingCopy = mWorkingSubFolder;
    if (mCurrentSpec && mCurrentSpec->mKind == ZNTWatchFileSpec::KindJobBag) {
        std::string rest;
        mWorkingCopy.AppendSubPath(mCurrentSpec->mTargetSpec.GetFileName());
        if (ZNTFileSpec::RelativeTo(file.GetPath(), mCurrentSpec->mTargetSpec.GetPath(), rest))
            mWorkingCopy.AppendSubPath(rest);
    } else {
        mWorkingCopy.AppendSubPath(file.GetFileName());
    }
    return &mWorkingCopy;
}

ZNTErr ZNTWatchFolder::CopyToWorkingFolder() {
    ZNTFileSpec root = GetWorkingFolderRoot();
    ZNTFileSpec inside;
    ZNTErr e = root.IsValid() ? ZNTFileSpec::FSCreateTempFolder(nullptr, &root, inside) : ZNTErr(3);
    if (e != ZNTNoErr) {
        mWorkingFolder = ZNTFileSpec();
        NotifyStatusCallbacks(OpCopiedToFolder, StatusFailed,
                              {mCurrentSpec->mTargetSpec.GetPath(), root.GetPath(), ZNTOSErrorString(uint32_t(e))});
        return e;
    }
    mWorkingFolder = inside;
    mWorkingFolder.EnterParentFolder();
    ZNTFileSpec destination = mWorkingFolder;
    if (mProcessingMode != JobBag) {
        ZNTFileSpec holder = mCurrentSpec->mListedSpec;
        holder.EnterParentFolder();
        std::string rest;
        if (ZNTFileSpec::RelativeTo(holder.GetPath(), mInFolder.GetPath(), rest))
            destination.FSEnterSubFolder(rest, ZNTFileSpec::SubCreateRecursive);
    }
    mWorkingSubFolder = destination;
    return CopyFileToFolder(mCurrentSpec->mTargetSpec, destination, 0);
}

const ZNTFileSpec* ZNTWatchFolder::GetNextFile() {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return nullptr;
    if (!w->mFolderFileSystemsNoted) {
        w->NoteFolderFileSystems();
        // What a killed run of this installation left goes when the job
        // starts, also when this host takes no file before it ends.
        if (w->mFlags & CTr)
            (void)GetWorkingFolderRoot();
    }
    if (w->mJobBagExhausted) {
        w->mJobBagExhausted = false;
        w->SetCurrentSpec(nullptr);
        w->mInProgress = false;
    }
    if (w->mCurrentSpec) {
        ZNTWatchFileSpec* current = w->mCurrentSpec.get();
        if (current->mKind == ZNTWatchFileSpec::KindJobBag && IsLockedByThisProcess(current->mListedSpec)) {
            if (!current->HasMoreProcessableFiles()) {
                w->mJobBagExhausted = true;
                return nullptr;
            }
            const ZNTFileSpec* f = current->NextProcessableFile();
            if (!f) {
                w->mJobBagExhausted = true;
                return nullptr;
            }
            w->mFileInProgress = *f;
            w->mInProgress = true;
            if ((w->mFlags & CTr) && w->mWorkingCopyError == ZNTNoErr)
                return w->WorkingCopyOf(w->mFileInProgress);
            return &w->mFileInProgress;
        }
        // A plain item, or a bag whose lock is gone: never hand out a file
        // without holding its lock.
        w->AbandonCurrentItem();
    }
    w->mWorkingCopyError = ZNTNoErr;
    w->mFileTooLarge = false;
    // A finish that a killed host left half done is completed before the
    // scan, so that its original is not taken again.
    w->CompleteInterruptedFinishes(nullptr);
    ZNTWatchFileSpecList& list = w->mFileList;
    list.GetFileList();
    if (w->mScanStopped)
        return nullptr;
    if (list.mUnusableNames)
        w->mUnusableNamesFound = true;
    list.RemoveVanishedItems();
    if (list.empty())
        return nullptr;
    list.EvaluateFileList();
    if (w->mScanStopped)
        return nullptr;
    w->SelectFiles(list);
    const ZNTFileSpec* file = list.GetNextProcessableFileFromList();
    if (!file) {
        // Ready files that the job does not take leave the in folder in
        // every pass, also when nothing is picked. Without Non they stay
        // listed (and measured no more) until a pick.
        if (w->mFlags & Non)
            list.MoveUnprocessableFilesInList();
        if (w->mCurrentSpec) // a bag with nothing to hand out
            w->AbandonCurrentItem();
        return nullptr;
    }
    ZNTWatchFileSpec* current = w->mCurrentSpec.get();
    if (current->mKind == ZNTWatchFileSpec::KindJobBag && current->GetJobBagList() &&
        current->GetJobBagList()->mUnusableNames) {
        w->mJobBagRejected = true;
        w->mRejectedJobBag = current->mListedSpec.GetPath();
        w->AbandonCurrentItem();
        return nullptr;
    }
    w->mJobBagRejected = false;
    w->mNothingPickedYet = false;
    ZNTFileSpec picked = *file; // the pointer lies in the item
    if (w->mProcessingMode == JobBag && current->mKind == ZNTWatchFileSpec::KindJobBag) {
        w->mInProgress = true;
        w->SelectFiles(*current->GetJobBagList());
    }
    if (Lock(current->mListedSpec) != ZNTNoErr) {
        w->SetCurrentSpec(nullptr);
        w->mInProgress = false;
        return nullptr;
    }
    // Its last holder may have died finishing it after the scan began.
    if (!w->CompleteInterruptedFinishes(&current->mListedSpec) || !current->mListedSpec.FSExists()) {
        w->AbandonCurrentItem();
        return nullptr;
    }
    w->mFileInProgress = picked;
    // A folder of a bag changes with its members: only a single file has one
    // version to compare at the finish.
    w->mTakenVersion = current->mKind == ZNTWatchFileSpec::KindJobBag ? ZNTFileVersion()
                                                                        : ZNTFileVersionOf(current->mTargetSpec);
    // A failed move of some other unprocessable entry does not abandon this
    // valid pick; the entry stays listed and is tried again.
    list.MoveUnprocessableFilesInList();
    w->mFileTooLarge = w->mLargestFile != 0 && w->mTakenVersion.mKnown && w->mTakenVersion.mSize > w->mLargestFile;
    if (w->mFileTooLarge) {
        // Copied, it would fill the working folder's disk only to fail.
        w->mWorkingFolder = ZNTFileSpec();
        w->mWorkingSubFolder = ZNTFileSpec();
        return &w->mFileInProgress;
    }
    if (w->mFlags & CTr) {
        const ZNTErr copied = w->CopyToWorkingFolder();
        if (copied != ZNTNoErr) {
            // No working copy after its tries (a name too long for the
            // working folder, a full disk): left in the in folder, the file
            // would be picked again before every other, and fail again, for
            // ever. It is handed out as it lies, under its lock, with the
            // reason, for the engine to fail it into the error folder.
            if (w->mWorkingFolder.IsValid() && ZNTIsInside(w->mWorkingFolder, GetWorkingFolderRoot()))
                w->mWorkingFolder.FSRemove();
            w->mWorkingFolder = ZNTFileSpec();
            w->mWorkingSubFolder = ZNTFileSpec();
            w->mWorkingCopyError = copied;
            return &w->mFileInProgress;
        }
        return w->WorkingCopyOf(w->mFileInProgress);
    }
    return &w->mFileInProgress;
}
