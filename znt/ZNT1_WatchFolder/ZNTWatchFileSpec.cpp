/*
 * Holds what a plain watched entry answers by itself, and how lists of entries are copied and tied
 * to their folder. EvaluateFileList computes validity first, and processability only once an entry
 * is ready; most answers draw on flags and modes of the parent folder. The duplication mark is set
 * from that folder's state and used up by the first reader.
 */
#include "ZNTWatchFileSpec.h"

#include "ZNTErrors.h"
#include "ZNTWatchFolder.h"

// Expands to a bare return, so it fits void methods only; the flag the method would compute keeps
// its old value. The name must be a string literal, as it is joined to the message.
#define WFS_PARENT_CHECK(name)                                                                       \
    if (!mParent) {                                                                                  \
        ZNTReportInternalError("mParent != NULL", 0, name ": Parent is undefined!", "ZNTWatchFileSpec", \
                               __LINE__);                                                            \
        return;                                                                                      \
    }

ZNTWatchFileSpec::ZNTWatchFileSpec(int32_t kind, const ZNTFileSpec& listed, ZNTWatchFolder* parent,
                                   const std::string& parameter, const ZNTFileSpec& target, const ZNTFileSpec& base)
    : mParent(parent), mKind(kind), mListedSpec(listed), mTargetSpec(target), mBaseSpec(base),
      mParameter(parameter) {}

// Would slice a derived item down to this class, so a derived type has to override it.
std::unique_ptr<ZNTWatchFileSpec> ZNTWatchFileSpec::Clone() const { return std::make_unique<ZNTWatchFileSpec>(*this); }

void ZNTWatchFileSpec::ComputeSpecValidity() {
    WFS_PARENT_CHECK("ComputeSpecValidity");
    mValid = mListedSpec.IsValid() && mListedSpec.FSExists() && mTargetSpec.IsValid() && mTargetSpec.FSExists() &&
             mBaseSpec.IsValid() && mBaseSpec.FSExists();
}

void ZNTWatchFileSpec::ComputeProcessableFiles() {
    WFS_PARENT_CHECK("ComputeProcessableFiles");
    ZNTFileSpec copy(mTargetSpec);
    // A link to a file outside the in folder is never handed out: finishing
    // would move or remove what the link points to.
    // A symbolic link is never asked about either: the answer would read
    // its target.
    mProcessable = !mSymbolicLink && ZNTLinkTargetAllowed(*this) && mParent->AcceptFile(copy);
}

void ZNTWatchFileSpec::ComputeDuplicationOfOriginal() {
    WFS_PARENT_CHECK("ComputeDuplicationOfOriginal");
    const ZNTWatchFolder& w = *mParent;
    if (w.mFailed)
        return;
    bool copyOriginal = (w.mFlags & ZNTWatchFolder::COrg) && !w.mResultFileReported;
    // Del without ExtendedResult marks the original even when COrg is off. A mark already set is
    // never cleared here.
    bool deleteWithoutExtended = w.mOriginalBehaviour == ZNTWatchFolder::Del &&
                                 !(w.mFlags & ZNTWatchFolder::ExtendedResult);
    if (copyOriginal || deleteWithoutExtended)
        mDuplicateOriginal = true;
}

void ZNTWatchFileSpec::SetParent(ZNTWatchFolder* parent) {
    mParent = parent;
    if (ZNTWatchFileSpecList* own = GetJobBagList())
        own->SetParent(parent);
}

// A symbolic link is listed with itself as target, so it answers false.
bool ZNTWatchFileSpec::IsAlias() const { return mListedSpec.GetPath() != mTargetSpec.GetPath(); }

ZNTWatchFileSpec* ZNTWatchFileSpec::NextMarkedForDuplication() {
    if (!mDuplicateOriginal)
        return nullptr;
    // Cleared on reading: a second call gives null until the mark is computed again.
    mDuplicateOriginal = false;
    return this;
}

// ---- the list ----------------------------------------------------------------

ZNTWatchFileSpecList::ZNTWatchFileSpecList(const ZNTWatchFileSpecList& other) : mParent(other.mParent) {
    *this = other;
}

ZNTWatchFileSpecList& ZNTWatchFileSpecList::operator=(const ZNTWatchFileSpecList& other) {
    if (this == &other)
        return *this;
    // Without the self-check above, this would destroy the items about to be cloned.
    Clear();
    mItems.reserve(other.mItems.size());
    for (const auto& item : other.mItems)
        mItems.push_back(item->Clone());
    mSkipNextScan = other.mSkipNextScan;
    mUnusableNames = other.mUnusableNames;
    return *this;
}

void ZNTWatchFileSpecList::Clear() { mItems.clear(); }

void ZNTWatchFileSpecList::SetParent(ZNTWatchFolder* parent) {
    mParent = parent;
    for (const auto& item : mItems)
        item->SetParent(parent);
}
