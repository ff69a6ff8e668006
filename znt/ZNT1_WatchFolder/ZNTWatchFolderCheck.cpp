// Whether the four folders of a watch folder can be used.
#include "ZNTAlert.h"
#include "ZNTFileIdentity.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

namespace {

constexpr int32_t kTextBase = 30000;
enum Problem { None, Shortcut, NoFolder, DiskFull, Missing };

// The order of the tests decides which problem is told: an unset spec is NoFolder before the disk
// is asked, and only an entry that exists without being a folder is looked at as a link. A plain
// file at the path therefore ends as NoFolder, not Missing.
Problem FolderProblem(const ZNTFileSpec& folder) {
    if (!folder.IsValid())
        return NoFolder;
    if (!folder.FSExists())
        return Missing;
    if (folder.FSIsValidFolder())
        return folder.FSIsDiskFull() ? DiskFull : None;
    // Resolving is done on a copy, since the caller's spec is const and has to go on naming the
    // link.
    ZNTFileSpec copy(folder);
    bool wasLink = false;
    copy.FSResolveAlias(wasLink);
    return wasLink ? Shortcut : NoFolder;
}

void AlertFolderProblem(int32_t offset) { ZNTAlert(offset, kTextBase, ZNTAlertPlain); }

// k is the folder number used in kPairs, 0 to 3, and each problem has four texts in that order: a
// missing Error folder gives 20 + 2 = 22. Offsets 14 to 19 in between belong to the pairs.
bool CheckFolderSpec(const ZNTFileSpec& folder, int32_t k) {
    switch (FolderProblem(folder)) {
    case None:
        return true;
    case Shortcut:
        AlertFolderProblem(2 + k);
        break;
    case NoFolder:
        AlertFolderProblem(6 + k);
        break;
    case DiskFull:
        AlertFolderProblem(10 + k);
        break;
    case Missing:
        AlertFolderProblem(20 + k);
        break;
    }
    return false;
}

// Here folder and problem have separate texts: a full In folder adds 72 + 0, then 71, then the
// path. The report is only appended to.
bool VerifyFolderSpec(const ZNTFileSpec& folder, int32_t k, std::string& report) {
    int32_t problemText = 0;
    switch (FolderProblem(folder)) {
    case None:
        return true;
    case Missing:
        problemText = 68;
        break;
    case Shortcut:
        problemText = 69;
        break;
    case NoFolder:
        problemText = 70;
        break;
    case DiskFull:
        problemText = 71;
        break;
    }
    report += ZNTString::FromResource(72 + k, kTextBase) + ZNTString::FromResource(problemText, kTextBase) +
              folder.GetPath() + "\r\n";
    return false;
}

// Processed (3) stands only in a, so the callers can drop its pairs by testing a alone.
struct Pair {
    int32_t a, b; // folder numbers: 0 In, 1 Result, 2 Error, 3 Processed
    int32_t offset;
};
// In the order of the texts; the path written is the first folder's.
constexpr Pair kPairs[] = {{0, 1, 14}, {0, 2, 15}, {1, 2, 16}, {3, 0, 17}, {3, 1, 18}, {3, 2, 19}};

} // namespace

bool ZNTWatchFolder::AreSameFolders(const ZNTFileSpec& a, const ZNTFileSpec& b, bool withIn) const {
    if (ZNTString::IsEqualNoCase(a.GetPath(), b.GetPath()))
        return true; // empty paths too
    if (!a.IsValid() || !b.IsValid())
        return false;
    if (ZNTIsSameEntry(a, b))
        return true;
    // Outputs inside the in folder (or the in folder inside an output) would
    // be scanned again without end where sub-folders are scanned.
    bool scansBelow = mProcessingMode == JobBag || mProcessingMode == Hie || (mFlags & Param);
    // Nesting matters only for pairs with the In folder, and is tested both ways round.
    return withIn && scansBelow && (ZNTIsInsideOrSame(a, b) || ZNTIsInsideOrSame(b, a));
}

bool ZNTWatchFolder::CheckFolders() const {
    const ZNTFileSpec* folders[] = {&mInFolder, &mResultFolder, &mErrorFolder, &mProcessedFolder};
    bool withProcessed = mOriginalBehaviour != Del;
    // Processed is last in the array, so a count of 3 leaves it out for Del.
    for (int32_t k = 0; k < (withProcessed ? 4 : 3); ++k)
        if (!CheckFolderSpec(*folders[k], k))
            return false;
    for (const Pair& p : kPairs) {
        if (!withProcessed && p.a == 3)
            continue;
        if (AreSameFolders(*folders[p.a], *folders[p.b], p.a == 0 || p.b == 0)) {
            ZNTAlert(p.offset, kTextBase, ZNTAlertPlain);
            return false;
        }
    }
    return true;
}

// Goes on after a problem, where CheckFolders stops at its first alert, so one call can report
// several folders and pairs.
bool ZNTWatchFolder::VerifyFolders(std::string& report) const {
    const ZNTFileSpec* folders[] = {&mInFolder, &mResultFolder, &mErrorFolder, &mProcessedFolder};
    bool withProcessed = mOriginalBehaviour != Del;
    bool ok = true;
    for (int32_t k = 0; k < (withProcessed ? 4 : 3); ++k)
        if (!VerifyFolderSpec(*folders[k], k, report))
            ok = false;
    for (const Pair& p : kPairs) {
        if (!withProcessed && p.a == 3)
            continue;
        if (AreSameFolders(*folders[p.a], *folders[p.b], p.a == 0 || p.b == 0)) {
            report += ZNTString::FromResource(p.offset, kTextBase) + " " + folders[p.a]->GetPath() + "\r\n";
            ok = false;
        }
    }
    return ok;
}
