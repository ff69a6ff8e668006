// Finishing the current item: the original, its copy, the results and the
// working folder go where the run's outcome sends them. The operations are
// planned first and then run in the planned order (RunFinishSteps).
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

bool isBag(const ZNTWatchFileSpec* item) {
    return item && (item->mKind == ZNTWatchFileSpec::KindJobBag || item->mKind == ZNTWatchFileSpec::KindSingleFileBag);
}

std::string upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isSemaphoreFile(const ZNTFileSpec& entry) {
    std::string name = entry.GetFileName();
    size_t dot = name.rfind('.');
    return dot != std::string::npos && ZNTString::IsEqualNoCase(name.substr(dot + 1), "!_$");
}

} // namespace

ZNTFileSpec ZNTWatchFolder::ParentOf(const ZNTFileSpec& spec) {
    return ZNTFileSpec(ZNTFileSpec::ParentText(spec.GetPath()));
}

int32_t ZNTWatchFolder::FinishCurrentFile() {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return 2;
    return w->Finish();
}

int32_t ZNTWatchFolder::Finish() {
    if (!mCurrentSpec)
        return 2;
    mRefusingFolder = ZNTFileSpec();
    mWaitingJournal = ZNTFileSpec();
    mInProgress = false;
    mNewVersionKept = false;
    ReadOldFiles();
    RetryOldFiles();
    if (mAborted) {
        RemoveListedFiles(mResultFiles);
        RemoveListedFiles(mExtraFiles);
        mResultFiles.clear();
        mExtraFiles.clear();
        if (mFlags & CTr)
            RemoveWorkingFolder();
        mAborted = false;
        mFailed = false;
        ReleaseSemaphores();
        mResultFileReported = false;
        // A bag left half done is dropped as a whole: it stays in the in
        // folder and is picked again with all its files.
        if (mCurrentSpec->mKind == ZNTWatchFileSpec::KindJobBag)
            SetCurrentSpec(nullptr);
        return ZNTNoErr;
    }
    // A file handed out without its working copy never ran its job.
    if (mWorkingCopyError != ZNTNoErr || mFileTooLarge)
        mFailed = true;
    if (!mFileInProgress.IsValid() || !mFileInProgress.FSExists()) {
        MoveFinishedItem();
        mResultFileReported = false;
        return 2;
    }
    mCurrentSpec->ComputeDuplicationOfOriginal();
    mResultFileReported = false;
    if (mFailed) {
        RemoveListedFiles(mResultFiles);
        mResultFiles.clear();
    }
    if (mCurrentSpec->mKind == ZNTWatchFileSpec::KindJobBag && mCurrentSpec->HasMoreProcessableFiles() && !mFailed)
        return ZNTNoErr;
    if (mTakenVersion.mKnown && mCurrentSpec->mKind != ZNTWatchFileSpec::KindJobBag) {
        const ZNTFileVersion now = ZNTFileVersionOf(mCurrentSpec->mTargetSpec);
        mNewVersionKept = now.mKnown && now != mTakenVersion;
    }
    mTakenVersion = ZNTFileVersion();
    int32_t result = MoveFinishedItem();
    mJobBagName.clear();
    if (mWriteOldFiles)
        WriteOldFiles();
    OnFileFinished();
    return result;
}

int32_t ZNTWatchFolder::MoveFinishedItem() {
    int32_t result = ZNTNoErr;
    auto keep = [&](int32_t e) {
        if (e != ZNTNoErr)
            result = e;
    };
    bool bag = isBag(mCurrentSpec.get());
    ZNTFileSpec folder;
    GetOriginalFolder(folder, mCurrentSpec.get());
    if (bag && !ChooseJobBagName(folder))
        return 183;
    mSteps.clear();
    mPlannedNames.clear();
    if (bag && folder.IsValid())
        ReservePlace(folder + mJobBagName);
    keep(MoveOriginal(folder));
    keep(MoveListedFiles(mExtraFiles, true));
    if (!mFailed) {
        // Results of a good run are delivered also when the original could
        // not be moved: each on its own.
        if (bag) {
            ZNTFileSpec resultFolder;
            GetResultFolder(resultFolder, mCurrentSpec.get());
            ReservePlace(resultFolder + mJobBagName);
        }
        keep(MoveListedFiles(mResultFiles, false));
    } else {
        mResultFiles.clear();
    }
    keep(RunFinishSteps());
    if (mFlags & CTr)
        RemoveWorkingFolder();
    ReleaseSemaphores();
    if (mFailed)
        SetCurrentSpec(nullptr);
    return result;
}

bool ZNTWatchFolder::ChooseJobBagName(const ZNTFileSpec& originalFolder) {
    mJobBagName = mCurrentSpec->mTargetSpec.GetFileName();
    if (mOriginalBehaviour == Del && !mFailed)
        return true;
    if (originalFolder.IsValid()) {
        ZNTFileSpec place = originalFolder + mJobBagName;
        if (!place.FSGetIndexedFileName())
            return false;
        mJobBagName = place.GetFileName();
    }
    ZNTFileSpec resultFolder;
    GetResultFolder(resultFolder, mCurrentSpec.get());
    if (resultFolder.IsValid()) {
        ZNTFileSpec place = resultFolder + mJobBagName;
        if (!place.FSGetIndexedFileName())
            return false;
        mJobBagName = place.GetFileName();
    }
    return true;
}

int32_t ZNTWatchFolder::MoveBagMembers(const ZNTFileSpec& destination, int32_t mode) {
    // Some members were never handed out: only those that were go, each to
    // its place below the destination; the bag stays with the rest.
    auto* files = mCurrentSpec->GetJobBagList();
    int32_t result = ZNTNoErr;
    if (!files)
        return result;
    for (const auto& f : files->mItems) {
        if (f->mSelected || !f->mTargetSpec.FSExists())
            continue;
        std::string rest;
        if (!ZNTFileSpec::RelativeTo(f->mTargetSpec.GetPath(), mCurrentSpec->mTargetSpec.GetPath(), rest))
            continue;
        if (!destination.IsValid()) {
            AddStep(FinishStep::Remove, f->mTargetSpec, ZNTFileSpec(), 0).mGated = true;
            continue;
        }
        ZNTFileSpec target = destination + rest;
        PlanFolder(ParentOf(target), false).mGated = true;
        AddStep(FinishStep::Move, f->mTargetSpec, target, mode).mGated = true;
    }
    return result;
}

bool ZNTWatchFolder::AllMembersHandedOut() const {
    const ZNTWatchFileSpecList* files = mCurrentSpec->GetJobBagList();
    if (!files)
        return true;
    for (const auto& f : files->mItems)
        if (f->mSelected && f->mTargetSpec.FSExists())
            return false;
    // A file that joined the folder after the last scan was never handed out either.
    for (const ZNTFileSpec& entry :
         mCurrentSpec->mTargetSpec.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FilesOnly)) {
        bool known = false;
        for (const auto& f : files->mItems)
            known = known || f->mTargetSpec.IsSamePathNoCase(entry);
        if (!known && !isSemaphoreFile(entry))
            return false;
    }
    return true;
}

int32_t ZNTWatchFolder::MoveOriginal(const ZNTFileSpec& folder) {
    int32_t mode = mOriginalBehaviour == Del ? 1 : 0;
    bool marked = mCurrentSpec->mDuplicateOriginal;
    if (isBag(mCurrentSpec.get()) && mCurrentSpec->mKind == ZNTWatchFileSpec::KindJobBag) {
        if (marked && !mFailed)
            if (int32_t e = CopyOriginalToResult())
                return e;
        // A member that was never handed out is never moved or removed.
        bool allHandedOut = AllMembersHandedOut();
        ZNTFileSpec bagDestination = folder.IsValid() ? folder + mJobBagName : ZNTFileSpec();
        if (!allHandedOut)
            return MoveBagMembers(bagDestination, mode);
        if (!folder.IsValid())
            AddStep(FinishStep::Remove, mCurrentSpec->mListedSpec, ZNTFileSpec(), 0).mGated = true;
        else
            AddStep(FinishStep::Move, mCurrentSpec->mListedSpec, bagDestination, mode).mGated = true;
        return ZNTNoErr;
    }
    if (marked && !mFailed) {
        mCurrentSpec->NextMarkedForDuplication();
        if (int32_t e = CopyOriginalToResult())
            return e;
    }
    if (mNewVersionKept) {
        // Someone dropped another file under its name meanwhile: that one is
        // no original of this run and waits in In for its own.
        mAccompanyingFile = ZNTFileSpec();
        return ZNTNoErr;
    }
    const ZNTFileSpec& original = mCurrentSpec->mListedSpec; // a link moves, never its target
    if (!folder.IsValid()) {
        AddStep(FinishStep::Remove, original, ZNTFileSpec(), 0).mGated = true;
        return ZNTNoErr;
    }
    ZNTFileSpec destination = folder + original.GetFileName();
    // A failed original never replaces an earlier failed file of its name.
    bool indexed = mOriginalBehaviour != Del || mFailed;
    int32_t moveMode = indexed ? 0 : mode;
    if (indexed && !TakeIndexedName(destination))
        return 183;
    FinishStep& move = AddStep(FinishStep::Move, original, destination, moveMode);
    move.mGated = true;
    move.mOriginal = true;
    if (mAccompanyingFile.IsValid() && mAccompanyingFile.FSExists()) {
        ZNTFileSpec companion = folder + mAccompanyingFile.GetFileName();
        if (!indexed || TakeIndexedName(companion)) {
            FinishStep& copy = AddStep(FinishStep::Copy, mAccompanyingFile, companion, moveMode);
            copy.mGated = true;
            copy.mCounts = false;
        }
        mAccompanyingFile = ZNTFileSpec();
    }
    return ZNTNoErr;
}

bool ZNTWatchFolder::IsResultFileOfBag(const ZNTFileSpec& member) const {
    std::string bagName = mCurrentSpec->mTargetSpec.GetFileName();
    for (const FileSpecWithName& r : mResultFiles) {
        const std::string& path = r.spec.GetPath();
        size_t at = path.rfind(bagName);
        if (at == std::string::npos)
            return false;
        if (member.GetPath().find(path.substr(at + bagName.size())) != std::string::npos)
            return true;
    }
    return false;
}

int32_t ZNTWatchFolder::CopyOriginalToResult() {
    if (mFailed)
        return ZNTNoErr;
    int32_t mode = mOriginalBehaviour == Del ? 1 : 0;
    ZNTFileSpec resultFolder;
    GetResultFolder(resultFolder, mCurrentSpec.get());
    if (mCurrentSpec->mKind != ZNTWatchFileSpec::KindJobBag) {
        std::string name = mCurrentSpec->mTargetSpec.GetFileName();
        for (const FileSpecWithName& r : mResultFiles)
            if (ZNTString::IsEqualNoCase(r.spec.GetFileName(), name))
                return ZNTNoErr; // the result takes the original's place
        // With a new version in its place, the old one lives on only in the
        // working copy; without one there is nothing of it to copy.
        const bool workingCopy = (mFlags & CTr) && mWorkingCopy.IsValid() && mWorkingCopy.FSExists();
        if (mNewVersionKept && !workingCopy)
            return ZNTNoErr;
        ZNTFileSpec destination = resultFolder + name;
        if (mode == 0 && !TakeIndexedName(destination))
            return 183;
        FinishStep& copy =
            AddStep(FinishStep::Copy, mNewVersionKept ? mWorkingCopy : mCurrentSpec->mTargetSpec, destination, mode);
        copy.mGate = true;
        copy.mListCopy = !mNewVersionKept;
        if (mAccompanyingFile.IsValid() && mAccompanyingFile.FSExists()) {
            ZNTFileSpec companion = resultFolder + mAccompanyingFile.GetFileName();
            if (mode == 1 || TakeIndexedName(companion))
                AddStep(FinishStep::Copy, mAccompanyingFile, companion, mode).mCounts = false;
        }
        return ZNTNoErr;
    }
    ZNTFileSpec bagFolder = resultFolder + mJobBagName;
    ReservePlace(bagFolder);
    const size_t first = mSteps.size();
    if (mOriginalBehaviour == Del && AllMembersHandedOut()) {
        const ZNTFileSpec& source = mResultFiles.empty() ? mCurrentSpec->mListedSpec : mCurrentSpec->mTargetSpec;
        AddStep(FinishStep::Copy, source, bagFolder, 1);
    } else if (mOriginalBehaviour == Del) {
        // Only what was processed: a member never handed out stays behind.
        for (const auto& f : mCurrentSpec->GetJobBagList()->mItems) {
            std::string rest;
            if (f->mSelected || !f->mTargetSpec.FSExists() ||
                !ZNTFileSpec::RelativeTo(f->mTargetSpec.GetPath(), mCurrentSpec->mTargetSpec.GetPath(), rest))
                continue;
            ZNTFileSpec into = ParentOf(bagFolder + rest);
            PlanFolder(into, false);
            AddStep(FinishStep::CopyToFolder, f->mTargetSpec, into, 1);
        }
    } else {
        while (ZNTWatchFileSpec* member = mCurrentSpec->NextMarkedForDuplication()) {
            if (IsResultFileOfBag(member->mTargetSpec))
                continue;
            ZNTFileSpec into = bagFolder;
            std::string rest;
            if (ZNTFileSpec::RelativeTo(member->mTargetSpec.GetPath(), mCurrentSpec->mTargetSpec.GetPath(), rest)) {
                into = ParentOf(bagFolder + rest);
            }
            PlanFolder(into, false);
            AddStep(FinishStep::CopyToFolder, member->mTargetSpec, into, 0);
        }
    }
    // The code of the last copy decides, as one copy of the whole bag would.
    for (size_t i = first; i < mSteps.size(); ++i)
        mSteps[i].mCounts = false;
    if (mSteps.size() > first)
        mSteps.back().mGate = mSteps.back().mCounts = true;
    return ZNTNoErr;
}

int32_t ZNTWatchFolder::MoveListedFiles(std::list<FileSpecWithName>& list, bool extra) {
    if (!extra && mFailed)
        return ZNTNoErr;
    if (list.empty())
        return ZNTNoErr;
    ZNTFileSpec folder;
    GetResultFolder(folder, mCurrentSpec.get());
    // A plain file taken as a bag of one lies itself at the bag's place when
    // its original goes to this same folder (a failed run: the error folder
    // for both), so its files go beside it there.
    ZNTFileSpec originalFolder;
    GetOriginalFolder(originalFolder, mCurrentSpec.get());
    bool besideOriginal = mCurrentSpec && mCurrentSpec->mKind == ZNTWatchFileSpec::KindSingleFileBag &&
                          originalFolder.IsValid() && originalFolder.IsSamePathNoCase(folder);
    if (isBag(mCurrentSpec.get()) && !besideOriginal)
        folder.AppendSubPath(mJobBagName);
    PlanFolder(folder, true);
    int32_t result = ZNTNoErr;
    std::set<std::string> handled;
    while (!list.empty()) {
        ZNTFileSpec file = list.front().spec;
        list.pop_front();
        if (!handled.insert(file.GetPath()).second)
            continue;
        // Processed in place, the document's own file is now the new version.
        if (mNewVersionKept && mCurrentSpec && file.IsSamePathNoCase(mCurrentSpec->mTargetSpec))
            continue;
        ZNTFileSpec destination = folder + file.GetFileName();
        if (mOriginalBehaviour != Del && !TakeIndexedName(destination)) {
            result = 183;
            continue;
        }
        if (extra)
            AdjustExtraFileName(destination);
        // Each file on its own: one failure drops none of the others, and
        // every failure is told by the move itself.
        AddStep(FinishStep::Move, file, destination, 1);
    }
    return result;
}

ZNTWatchFolder::FinishStep& ZNTWatchFolder::AddStep(int32_t operation, const ZNTFileSpec& source,
                                                    const ZNTFileSpec& destination, int32_t mode) {
    FinishStep step;
    step.mOperation = operation;
    step.mSource = source;
    step.mDestination = destination;
    step.mMode = mode;
    if (operation == FinishStep::Move || operation == FinishStep::Copy)
        mPlannedNames.insert(upper(destination.GetPath()));
    else if (operation == FinishStep::CopyToFolder)
        mPlannedNames.insert(upper((destination + source.GetFileName()).GetPath()));
    mSteps.push_back(step);
    return mSteps.back();
}

void ZNTWatchFolder::ReservePlace(const ZNTFileSpec& place) {
    for (const FinishStep& s : mSteps)
        if (s.mOperation == FinishStep::Reserve && s.mSource.GetPath() == place.GetPath())
            return;
    FinishStep step;
    step.mOperation = FinishStep::Reserve;
    step.mSource = place;
    mSteps.push_back(step);
}

ZNTWatchFolder::FinishStep& ZNTWatchFolder::PlanFolder(const ZNTFileSpec& folder, bool counts) {
    FinishStep step;
    step.mOperation = FinishStep::MakeFolder;
    step.mDestination = folder;
    step.mCounts = counts;
    mSteps.push_back(step);
    return mSteps.back();
}

bool ZNTWatchFolder::TakeIndexedName(ZNTFileSpec& spec) const {
    const std::string wanted = spec.GetPath();
    if (!spec.FSGetIndexedFileName())
        return false;
    if (!mPlannedNames.count(upper(spec.GetPath())))
        return true;
    // Taken by an earlier step of this finish: the counters as the file
    // system's indexed names count them, past every planned one.
    for (int counter = 0; counter <= 999; ++counter) {
        ZNTFileSpec candidate(ZNTFileSpec::IndexedPath(wanted, counter));
        if (!candidate.FSExists() && !mPlannedNames.count(upper(candidate.GetPath()))) {
            spec = candidate;
            return true;
        }
    }
    return false;
}

int32_t ZNTWatchFolder::RunFinishSteps() {
    if (std::all_of(mSteps.begin(), mSteps.end(),
                    [](const FinishStep& s) { return s.mOperation == FinishStep::Reserve; })) {
        mSteps.clear(); // no place to reserve for
        mPlannedNames.clear();
        return ZNTNoErr;
    }
    bool madeDataFolder = !GetDataFolder().FSIsValidFolder();
    const ZNTFileSpec journal = BeginFinishJournal();
    // A bag's places are marked only once the record names them and are
    // released before it goes, so that a host killed at any moment leaves
    // no mark the completion of its finish does not remove.
    std::vector<ZNTFileSpec> reserved;
    for (const FinishStep& s : mSteps)
        if (s.mOperation == FinishStep::Reserve && Lock(s.mSource) == ZNTNoErr)
            reserved.push_back(s.mSource);
    int32_t result = ZNTNoErr;
    bool gateFailed = false;
    std::vector<FinishStep> undelivered;
    for (const FinishStep& s : mSteps) {
        if (s.mOperation == FinishStep::Reserve || (s.mGated && gateFailed))
            continue;
        int32_t step = 0;
        int32_t e = ZNTNoErr;
        switch (s.mOperation) {
        case FinishStep::MakeFolder:
            e = MakeDestinationFolder(s.mDestination);
            break;
        case FinishStep::Move:
            e = MoveFile(s.mSource, s.mDestination, s.mMode, &step);
            break;
        case FinishStep::Copy:
            e = CopyFile(s.mSource, s.mDestination, s.mMode);
            break;
        case FinishStep::CopyToFolder:
            e = CopyFileToFolder(s.mSource, s.mDestination, s.mMode);
            break;
        default:
            e = RemoveFile(s.mSource);
            break;
        }
        if (e == ZNTNoErr)
            continue;
        if (s.mCounts)
            result = e;
        gateFailed = gateFailed || s.mGate;
        // Not delivered, unless only the removal of its source failed.
        if (s.mOperation != FinishStep::MakeFolder && s.mOperation != FinishStep::Remove && step != 1 &&
            s.mSource.FSExists()) {
            undelivered.push_back(s);
            mRefusingFolder = s.mOperation == FinishStep::CopyToFolder ? s.mDestination : ParentOf(s.mDestination);
        } else if (s.mOperation == FinishStep::MakeFolder) {
            mRefusingFolder = s.mDestination;
        }
        // The list of failed operations names the original where it lies,
        // never a staged copy of it.
        if (s.mListCopy)
            mOldFiles.push_back({mCurrentSpec->mTargetSpec, s.mDestination, OldFileOperation::Copy, s.mMode});
        if (s.mOriginal && step == 1)
            mOldFiles.push_back({mCurrentSpec->mListedSpec, ZNTFileSpec(), OldFileOperation::Delete, s.mMode});
        else if (s.mOriginal)
            mOldFiles.push_back({mCurrentSpec->mListedSpec, s.mDestination, OldFileOperation::Move, s.mMode});
    }
    for (const ZNTFileSpec& place : reserved)
        ReleaseSemaphore(place);
    if (EndFinishJournal(journal, madeDataFolder, undelivered))
        mWaitingJournal = journal;
    mSteps.clear();
    mPlannedNames.clear();
    return result;
}

bool ZNTWatchFolder::IsRemovableListedFile(const ZNTFileSpec& file) const {
    if (!file.IsValid())
        return false;
    if (mCurrentSpec && (ZNTIsInsideOrSame(mCurrentSpec->mTargetSpec, file) ||
                         ZNTIsInsideOrSame(mCurrentSpec->mListedSpec, file)))
        return false;
    for (const ZNTFileSpec* folder : {&mInFolder, &mResultFolder, &mProcessedFolder, &mErrorFolder})
        if (folder->IsValid() && (ZNTIsInsideOrSame(file, *folder) || ZNTIsInsideOrSame(*folder, file)))
            return false;
    return true;
}

int32_t ZNTWatchFolder::RemoveListedFiles(std::list<FileSpecWithName>& list) {
    while (!list.empty()) {
        ZNTFileSpec file = list.front().spec;
        list.pop_front();
        if (mWorkingFolder.IsValid() && ZNTIsInsideOrSame(file, mWorkingFolder))
            continue; // goes with the working folder
        if (!IsRemovableListedFile(file))
            continue;
        if (int32_t e = RemoveFile(file)) {
            list.clear();
            return e;
        }
    }
    return ZNTNoErr;
}

int32_t ZNTWatchFolder::RemoveWorkingFolder() {
    if (!mWorkingFolder.IsValid() || !mWorkingFolder.FSExists())
        return ZNTNoErr;
    // Only a folder that picking made below "WatchFolder temp".
    ZNTFileSpec root = GetWorkingFolderRoot();
    if (!root.IsValid() || !ZNTIsInside(mWorkingFolder, root) || !IsRemovableListedFile(mWorkingFolder))
        return ZNTNoErr;
    return RemoveFile(mWorkingFolder);
}
