/*
 * Handles a watched item that is either a bag of files or a single item, and decides which targets
 * go out for processing and which originals get duplicated. ScanContents fills mFiles; the Compute
 * methods then set flags on the files and gather selection and processability into the bag's own
 * flags. NextProcessableFile tests those flags, so it belongs after them. Each file of a bag that
 * it gives out is marked in mHandedOut, which ComputeDuplicationOfOriginal turns into the marks
 * that NextMarkedForDuplication takes off one by one.
 */
#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTWatchFileSpec.h"
#include "ZNTWatchFolder.h"

// Returns from the method that uses it, so nothing below it runs without a parent; void methods
// pass an empty answer.
#define BAG_PARENT_CHECK(name, answer)                                                                  \
    if (!mParent) {                                                                                     \
        ZNTReportInternalError("GetParent() != NULL", 0, name ": Parent is undefined!", "ZNTWatchJobBagSpec", \
                               __LINE__);                                                               \
        return answer;                                                                                  \
    }

namespace {
bool canBeHandedOut(const ZNTWatchFileSpec& f) { return f.mValid && f.mReady && f.mProcessable && f.mSelected; }
} // namespace

ZNTWatchJobBagSpec::ZNTWatchJobBagSpec(int32_t kind, const ZNTFileSpec& listed, ZNTWatchFolder* parent,
                                       const std::string& parameter, const ZNTFileSpec& target,
                                       const ZNTFileSpec& base)
    : ZNTWatchFileSpec(kind, listed, parent, parameter, target, base), mFiles(parent) {
    if (kind == KindJobBag)
        mLatency.mPeriod = 30;
}

ZNTWatchJobBagSpec::ZNTWatchJobBagSpec(const ZNTWatchJobBagSpec& other)
    : ZNTWatchFileSpec(other), mFiles(other.mFiles) {}

std::unique_ptr<ZNTWatchFileSpec> ZNTWatchJobBagSpec::Clone() const {
    return std::make_unique<ZNTWatchJobBagSpec>(*this);
}

void ZNTWatchJobBagSpec::ScanContents() {
    if (!mValid || !mTargetSpec.FSIsValidFolder())
        return;
    // The list got its parent in the constructor; setting it again makes the scan run with the
    // current mParent.
    mFiles.mParent = mParent;
    mFiles.ScanFolder(mTargetSpec, mParameter, mBaseSpec);
    ComputePriority(); // no file priorities here: the files' are 0 as well
}

void ZNTWatchJobBagSpec::ComputeSpecValidity() {
    BAG_PARENT_CHECK("ComputeSpecValidity", );
    // A target that is no folder passes only while the parent has the JAndF flag set.
    mValid = mTargetSpec.IsValid() && mTargetSpec.FSExists() &&
             (mTargetSpec.FSIsValidFolder() || (mParent->mFlags & ZNTWatchFolder::JAndF));
    if (mValid)
        for (const auto& f : mFiles.mItems)
            f->ComputeSpecValidity();
}

void ZNTWatchJobBagSpec::ComputeSelectedFiles() {
    BAG_PARENT_CHECK("ComputeSelectedFiles", );
    mParent->SelectFiles(mFiles);
    if (IsSingle())
        return;
    // The bag counts as selected when at least one file is, so an empty list leaves it unselected.
    // This must follow SelectFiles, whose result it gathers.
    mSelected = false;
    for (const auto& f : mFiles.mItems)
        mSelected = mSelected || f->mSelected;
}

void ZNTWatchJobBagSpec::ComputeProcessableFiles() {
    BAG_PARENT_CHECK("ComputeProcessableFiles", );
    if (IsSingle()) {
        ZNTWatchFileSpec::ComputeProcessableFiles();
        return;
    }
    mProcessable = false;
    for (const auto& f : mFiles.mItems) {
        // AcceptFile works on a copy, so the file's own mTargetSpec stays as it is whatever the
        // call does to its argument.
        ZNTFileSpec copy(f->mTargetSpec);
        f->mProcessable = mParent->AcceptFile(copy);
        mProcessable = mProcessable || f->mProcessable;
    }
    // Comes after the loop so that it overrides the files' result: they keep their flags, but
    // NextProcessableFile tests the bag first and gives out none.
    if (!ZNTLinkTargetAllowed(*this))
        mProcessable = false;
}

void ZNTWatchJobBagSpec::ComputeDuplicationOfOriginal() {
    BAG_PARENT_CHECK("ComputeDuplicationOfOriginal", );
    const ZNTWatchFolder& w = *mParent;
    if (w.mOriginalBehaviour == ZNTWatchFolder::Del && !w.mFailed) {
        mDuplicateOriginal = true;
        return;
    }
    bool copyOriginal = (w.mFlags & ZNTWatchFolder::COrg) && !w.mResultFileReported && !w.mFailed;
    if (IsSingle()) {
        mHandedOut = false;
        if (copyOriginal)
            mDuplicateOriginal = true;
        return;
    }
    for (const auto& f : mFiles.mItems) {
        if (!f->mHandedOut)
            continue;
        // Cleared even when no copy is wanted, so that a later pass does not count this file
        // again.
        f->mHandedOut = false;
        if (copyOriginal) {
            f->mDuplicateOriginal = true;
            mDuplicateOriginal = true;
        }
    }
}

const ZNTFileSpec* ZNTWatchJobBagSpec::NextProcessableFile() {
    BAG_PARENT_CHECK("NextProcessableFile", nullptr);
    if (!canBeHandedOut(*this))
        return nullptr;
    if (IsSingle())
        return &mTargetSpec;
    for (const auto& f : mFiles.mItems) {
        if (!canBeHandedOut(*f))
            continue;
        // Dropping the selection moves the next call on: with files A and B both eligible, three
        // calls give A, B and null. The pointer refers into the list's item, so it lasts only as
        // long as that item.
        f->mSelected = false;
        f->mHandedOut = true;
        return &f->mTargetSpec;
    }
    return nullptr;
}

bool ZNTWatchJobBagSpec::HasMoreProcessableFiles() const {
    BAG_PARENT_CHECK("HasMoreProcessableFiles", false);
    if (IsSingle())
        return false;
    for (const auto& f : mFiles.mItems)
        if (canBeHandedOut(*f))
            return true;
    return false;
}

ZNTWatchFileSpec* ZNTWatchJobBagSpec::NextMarkedForDuplication() {
    if (IsSingle())
        return ZNTWatchFileSpec::NextMarkedForDuplication();
    for (const auto& f : mFiles.mItems)
        if (f->mDuplicateOriginal) {
            // Taking the mark off makes repeated calls walk through the marked files until null;
            // the list keeps ownership.
            f->mDuplicateOriginal = false;
            return f.get();
        }
    return nullptr;
}

bool ZNTLinkTargetAllowed(const ZNTWatchFileSpec& item) {
    if (!item.IsAlias() || !item.mParent)
        return true;
    const ZNTFileSpec& in = item.mParent->mInFolder;
    // Nor through a symbolic link below the in folder, whose own target may
    // lie anywhere.
    return ZNTIsSameEntry(item.mTargetSpec, in) || ZNTIsInsideWithoutLinks(item.mTargetSpec, in);
}
