// Scanning, evaluating, sorting and picking the entries of an in folder.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTSemaphore.h"
#include "ZNTString.h"
#include "ZNTWatchFileSpec.h"
#include "ZNTWatchFolder.h"

#define LIST_PARENT_CHECK(name, answer)                                                                    \
    if (!mParent) {                                                                                        \
        ZNTReportInternalError("mParent != NULL", 0, name ": Parent is undefined!", "ZNTWatchFileSpecList", \
                               __LINE__);                                                                  \
        return answer;                                                                                     \
    }

namespace {

ZNTFileTypeList everything() { return ZNTFileTypeList(ZNTFileTypeAll); }

// The fold of ZNTString::IsEqualNoCase, without a call per byte for ASCII.
char foldByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') ? char(u - 'a' + 'A') : c;
    return char(std::toupper(u));
}

std::string folded(std::string text) {
    for (char& c : text)
        c = foldByte(c);
    return text;
}

// IsSamePathNoCase, with the fold inline.
bool samePathFolded(const ZNTFileSpec& a, const ZNTFileSpec& b) {
    const std::string& x = a.GetPathRef();
    const std::string& y = b.GetPathRef();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i] && foldByte(x[i]) != foldByte(y[i]))
            return false;
    return true;
}

// Whether the name ends in "." and the extension, ignoring case.
bool hasExtension(const std::string& name, const std::string& extension) {
    if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.')
        return false;
    for (size_t i = 0, at = name.size() - extension.size(); i < extension.size(); ++i)
        if (foldByte(name[at + i]) != foldByte(extension[i]))
            return false;
    return name.find('.', name.size() - extension.size()) == std::string::npos;
}

bool isSemaphoreName(const std::string& name) { return hasExtension(name, ZNTFileTypeSemaphore.GetExtension()); }

// Entries a scan never lists: the folder of the failed-operation list and
// the semaphore files of whoever works on the folder.
bool neverListed(const std::string& name) {
    return name == ZNTWatchFolder::kDataFolderName || isSemaphoreName(name);
}

// Names the entries of `folder` that no narrow call reaches, in the form
// `names` holds them; like the scan, never a dot name or a semaphore file.
void noteUnusableNames(ZNTWatchFolder& w, const ZNTFileSpec& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name.compare(0, 1, ".") != 0 && !isSemaphoreName(name))
            w.NoteRefusedEntry(ZNTWatchFolder::RefusedEntry::UnusableName, folder.GetPath() + "\\" + name);
}

// A symbolic link below the in folder is never taken (nor walked, nor is its
// target asked about): it is named once; `true` when `entry` is one.
bool refusedLink(ZNTWatchFolder& w, const ZNTFolderEntry& entry) {
    if (!entry.IsReparsePoint())
        return false;
    w.NoteRefusedEntry(ZNTWatchFolder::RefusedEntry::SymbolicLink, entry.spec.GetPath());
    return true;
}

// Whether the last component of a path begins with "." (a hidden entry).
bool nameBeginsWithDot(const std::string& path) {
    size_t sep = path.rfind('\\');
    return path.compare(sep == std::string::npos ? 0 : sep + 1, 1, ".") == 0;
}

// A host killed after it moved its entry out, but before its semaphore was
// closed, leaves a semaphore that marks nothing; no lock of that entry ever
// meets it again, so the scan gives it to the marker check, which removes it
// when nobody holds it and it holds the marker.
void removeOrphanedSemaphores(const ZNTFolderEntryList& entries) {
    // Most scans meet no semaphore: then nothing is built.
    if (std::none_of(entries.begin(), entries.end(), [](const ZNTFolderEntry& e) { return isSemaphoreName(e.name); }))
        return;
    std::unordered_set<std::string> marks;
    for (const ZNTFolderEntry& e : entries)
        if (!isSemaphoreName(e.name))
            marks.insert(folded(ZNTSemaphore::SemaphoreName(e.name)));
    for (const ZNTFolderEntry& e : entries) {
        const ZNTFileSpec& x = e.spec;
        if (!isSemaphoreName(e.name))
            continue;
        const std::string& name = e.name;
        if (marks.count(folded(name)))
            continue;
        ZNTFileSpec entry = x;
        entry.SetFileName(name.substr(0, name.rfind('.')));
        ZNTSemaphore semaphore(entry);
        if (ZNTString::IsEqualNoCase(semaphore.GetSpec().GetFileName(), name))
            (void)LockedByOthers(semaphore);
    }
}

// Whether the shell may take the entry for a link (a shortcut file): only
// those are asked, the listing tells the rest (a folder is never one).
bool mayBeShellLink(const ZNTFolderEntry& entry) {
    return !entry.IsFolder() &&
           (hasExtension(entry.name, "lnk") || hasExtension(entry.name, "pif") || hasExtension(entry.name, "url"));
}

// The target of a listed entry (the entry itself, or `resolved` for a
// shell link) and whether it is a folder; the listing's attributes stand
// for the entry itself unless it is a shell link.
bool resolveListed(const ZNTFolderEntry& entry, ZNTFileSpec& resolved, const ZNTFileSpec*& target, bool& wasLink) {
    target = &entry.spec;
    wasLink = false;
    if (!mayBeShellLink(entry))
        return entry.IsFolder();
    resolved = entry.spec;
    resolved.FSResolveAlias(wasLink);
    target = &resolved;
    return resolved.FSIsValidFolder();
}

// Whether another process holds the entry's semaphore (as Lock makes it).
bool takenByOthers(const ZNTWatchFileSpec& item) {
    ZNTSemaphore semaphore(item.mListedSpec);
    return LockedByOthers(semaphore) == 183;
}

bool seen(std::vector<std::string>& visited, const ZNTFileSpec& folder) {
    for (const std::string& v : visited)
        if (ZNTIsSameEntry(ZNTFileSpec(v), folder))
            return true;
    visited.push_back(folder.GetPath());
    return false;
}

} // namespace

std::unique_ptr<ZNTWatchFileSpec> ZNTWatchFileSpecList::Take(size_t i) {
    std::unique_ptr<ZNTWatchFileSpec> item = std::move(mItems[i]);
    mItems.erase(mItems.begin() + std::ptrdiff_t(i));
    return item;
}

void ZNTWatchFileSpecList::Erase(size_t i) { mItems.erase(mItems.begin() + std::ptrdiff_t(i)); }

bool ZNTWatchFileSpecList::Contains(const ZNTFileSpec& listed, const ZNTFileSpec& target,
                                    const ZNTFileSpec& base) const {
    for (const auto& item : mItems)
        if (item->mListedSpec.IsSamePathNoCase(listed) && item->mTargetSpec.IsSamePathNoCase(target) &&
            item->mBaseSpec.IsSamePathNoCase(base))
            return true;
    return false;
}

void ZNTWatchFileSpecList::GetFileList() {
    LIST_PARENT_CHECK("GetFileList", );
    ZNTWatchFolder& w = *mParent;
    bool cache = w.mFlags & ZNTWatchFolder::Cach;
    mFreshScan = false;
    if (mSkipNextScan) {
        mSkipNextScan = false;
        if (cache && !NoItemProcessable())
            return;
    } else if (cache) {
        if (mItems.empty() && !w.mNothingPickedYet) {
            mSkipNextScan = true;
            return;
        }
        if (!NoItemProcessable())
            return;
    }
    ++mScanStamp;
    mFreshScan = true;
    std::vector<ZNTFileSpec> bases;
    const char* pattern = w.mNamePattern.empty() ? "*" : w.mNamePattern.c_str();
    if (w.mFlags & ZNTWatchFolder::Param) {
        for (const ZNTFolderEntry& f : w.mInFolder.FSScanFolderEntries(pattern, everything(), ZNTFileSpec::FoldersOnly))
            if (!neverListed(f.name) && !refusedLink(w, f))
                bases.push_back(f.spec);
    } else {
        bases.push_back(w.mInFolder);
    }
    for (const ZNTFileSpec& base : bases) {
        std::string parameter = base.GetFileName();
        if (w.mProcessingMode != ZNTWatchFolder::JobBag) {
            ScanFolder(base, parameter, w.mInFolder);
            continue;
        }
        std::vector<std::string> unusable;
        if (base.FSHasUnusableNames(&unusable))
            mUnusableNames = true;
        noteUnusableNames(w, base, unusable);
        const ZNTFolderEntryList baseEntries =
            base.FSScanFolderEntries(pattern, everything(), ZNTFileSpec::FoldersAndFiles);
        removeOrphanedSemaphores(baseEntries);
        for (const ZNTFolderEntry& entry : baseEntries) {
            const ZNTFileSpec& x = entry.spec;
            if (neverListed(entry.name))
                continue;
            // A symbolic link is an entry of one, whatever it points to: it
            // is never scanned, and only ever moved itself.
            const bool link = refusedLink(w, entry);
            ZNTFileSpec resolved;
            const ZNTFileSpec* target = &x;
            bool wasLink = false;
            bool folder = !link && resolveListed(entry, resolved, target, wasLink);
            const ZNTFileSpec& y = *target;
            if (!folder && !(w.mFlags & ZNTWatchFolder::JAndF) && !(link && entry.IsFolder()))
                continue;
            auto bag = std::make_unique<ZNTWatchJobBagSpec>(
                folder ? ZNTWatchFileSpec::KindJobBag : ZNTWatchFileSpec::KindSingleFileBag, x, &w, parameter, y,
                base);
            bag->mSymbolicLink = link;
            if (w.mSortKey == ZNTWatchFolder::MacPrio)
                bag->ComputePriority();
            auto known = std::find_if(mItems.begin(), mItems.end(), [&](const std::unique_ptr<ZNTWatchFileSpec>& i) {
                return i->mListedSpec.IsSamePathNoCase(x);
            });
            ZNTWatchFileSpec* item = nullptr;
            if (known != mItems.end()) {
                item = known->get();
            } else {
                item = bag.get();
                item->mListedAt = ZNTLatencyMechanismSpec::Now();
                mItems.push_back(std::move(bag));
            }
            item->mScanStamp = mScanStamp;
            if (folder) {
                item->ComputeSpecValidity();
                if (item->mValid)
                    item->ScanContents();
                if (w.mScanStopped)
                    return;
            }
        }
    }
    if (!mItems.empty())
        Sort(w.mSortKey, w.mSortOrder);
}

uint64_t ZNTWatchFileSpecList::ListedHash(const ZNTFileSpec& listed, const ZNTFileSpec& target,
                                          const ZNTFileSpec& base) {
    // FNV-1a over the fold of IsSamePathNoCase, the paths apart; equal
    // paths ignoring case give equal hashes, and no key is built.
    uint64_t h = 14695981039346656037ull;
    for (const ZNTFileSpec* spec : {&listed, &target, &base}) {
        for (char c : spec->GetPathRef())
            h = (h ^ static_cast<unsigned char>(foldByte(c))) * 1099511628211ull;
        h = (h ^ 0x100u) * 1099511628211ull;
    }
    return h;
}

int32_t ZNTWatchFileSpecList::ScanFolder(const ZNTFileSpec& folder, const std::string& parameter,
                                         const ZNTFileSpec& base) {
    LIST_PARENT_CHECK("ScanFolder", 0);
    ScanState state;
    seen(state.visited, folder);
    state.listed.reserve(mItems.size());
    for (const auto& item : mItems)
        state.listed.emplace(ListedHash(item->mListedSpec, item->mTargetSpec, item->mBaseSpec), item.get());
    return ScanFolderIn(folder, parameter, base, state);
}

int32_t ZNTWatchFileSpecList::ScanFolderIn(const ZNTFileSpec& folder, const std::string& parameter,
                                           const ZNTFileSpec& base, ScanState& state) {
    std::vector<std::string>& visited = state.visited;
    // False when an item has the entry already (this scan has then seen it);
    // true for a new entry, whose item `added` records.
    auto isNew = [&](const ZNTFileSpec& x, const ZNTFileSpec& y) {
        const uint64_t h = ListedHash(x, y, base);
        auto [from, to] = state.listed.equal_range(h);
        for (auto it = from; it != to; ++it) {
            ZNTWatchFileSpec* item = it->second;
            if (samePathFolded(item->mListedSpec, x) && samePathFolded(item->mTargetSpec, y) &&
                samePathFolded(item->mBaseSpec, base)) {
                item->mScanStamp = mScanStamp;
                return false;
            }
        }
        return true;
    };
    auto added = [&](std::unique_ptr<ZNTWatchFileSpec> item) {
        item->mScanStamp = mScanStamp;
        item->mListedAt = ZNTLatencyMechanismSpec::Now();
        state.listed.emplace(ListedHash(item->mListedSpec, item->mTargetSpec, item->mBaseSpec), item.get());
        mItems.push_back(std::move(item));
    };
    ZNTWatchFolder& w = *mParent;
    const char* pattern = w.mNamePattern.empty() ? "*" : w.mNamePattern.c_str();
    // Without a name pattern the one listing also tells of unusable names.
    bool unusable = false;
    std::vector<std::string> unusableNames;
    const ZNTFolderEntryList entries =
        w.mNamePattern.empty()
            ? folder.FSScanFolderEntriesOfAll(ZNTFileSpec::FoldersAndFiles, unusable, &unusableNames)
            : folder.FSScanFolderEntries(pattern, everything(), ZNTFileSpec::FoldersAndFiles);
    removeOrphanedSemaphores(entries);
    if (!w.mNamePattern.empty())
        unusable = folder.FSHasUnusableNames(&unusableNames);
    if (unusable)
        mUnusableNames = true;
    noteUnusableNames(w, folder, unusableNames);
    int32_t priority = 0;
    for (const ZNTFolderEntry& entry : entries) {
        const ZNTFileSpec& x = entry.spec;
        if (neverListed(entry.name))
            continue;
        if (refusedLink(w, entry)) {
            // A link in a job bag refuses the bag, which would otherwise be
            // copied and moved through it; a link to a file of the in folder
            // is listed, never to be taken, for the move of Non.
            if (w.mProcessingMode == ZNTWatchFolder::JobBag)
                mUnusableNames = true;
            else if (!entry.IsFolder() && isNew(x, x)) {
                added(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, x, &w, parameter, x, base));
                mItems.back()->mSymbolicLink = true;
            }
            continue;
        }
        ZNTFileSpec resolved;
        const ZNTFileSpec* target = nullptr;
        bool wasLink = false;
        bool folderEntry = resolveListed(entry, resolved, target, wasLink);
        const ZNTFileSpec& y = *target;
        // Only real folders of the in folder's tree are walked: no reparse
        // point, no link out of the tree, and no folder twice (link cycles).
        auto mayDescend = [&] {
            return !entry.IsReparsePoint() && (!wasLink || ZNTIsInsideOrSame(y, w.mInFolder)) &&
                   !seen(visited, y);
        };
        switch (w.mProcessingMode) {
        case ZNTWatchFolder::Hie:
            if (folderEntry) {
                if (mayDescend())
                    ScanFolderIn(y, parameter, x, state);
                continue;
            }
            [[fallthrough]];
        case ZNTWatchFolder::File:
            if (folderEntry || !isNew(x, y))
                continue;
            added(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, x, &w, parameter, y, base));
            if (w.mSortKey == ZNTWatchFolder::MacPrio)
                mItems.back()->ComputePriority();
            break;
        default: // the contents of a job bag
            if (entry.IsFolder() && !wasLink) {
                if (mayDescend())
                    priority = std::max(priority, ScanFolderIn(y, parameter, base, state));
                continue;
            }
            if (wasLink || !isNew(x, y))
                continue;
            added(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindJobBagFile, x, &w, parameter, y, base));
            if (w.mSortKey == ZNTWatchFolder::MacPrio) {
                mItems.back()->ComputePriority();
                priority = std::max(priority, mItems.back()->mPriority);
            }
            break;
        }
    }
    return priority;
}

void ZNTWatchFileSpecList::RemoveVanishedItems() {
    // What the scan of this step has just listed exists; only the rest is
    // asked for (all of it when the step did not scan).
    const bool fresh = mFreshScan;
    mFreshScan = false;
    for (size_t i = mItems.size(); i-- > 0;) {
        const ZNTFileSpec& listed = mItems[i]->mListedSpec;
        const bool seen = fresh && mItems[i]->mScanStamp == mScanStamp;
        if (!listed.IsValid() || (!seen && !listed.FSExists()) || nameBeginsWithDot(listed.GetPath()))
            Erase(i);
    }
}

void ZNTWatchFileSpecList::EvaluateFileList() {
    LIST_PARENT_CHECK("EvaluateFileList", );
    ZNTWatchFolder& w = *mParent;
    const std::vector<ZNTFileSpec> listed = w.GetListedOldFileSources();
    for (size_t i = mItems.size(); i-- > 0;)
        for (const ZNTFileSpec& source : listed)
            if (mItems[i]->mListedSpec.IsSamePathNoCase(source)) {
                Erase(i);
                break;
            }
    for (const auto& item : mItems) {
        if (!item->mValid)
            item->ComputeSpecValidity();
        if (!item->mReady) {
            item->ComputeSpecValidity();
            item->ComputeReadiness(w.mFlags & ZNTWatchFolder::ReadOnly);
            if (w.mScanStopped)
                return;
            if (item->mReady) {
                item->ComputeProcessableFiles();
                item->ComputeSelectedFiles();
            }
        }
    }
}

bool ZNTWatchFileSpecList::NoItemProcessable() const {
    for (const auto& item : mItems)
        if (item->mProcessable)
            return false;
    return true;
}

const ZNTFileSpec* ZNTWatchFileSpecList::GetNextProcessableFileFromList() {
    LIST_PARENT_CHECK("GetNextProcessableFileFromList", nullptr);
    auto mayHandOut = [](const std::unique_ptr<ZNTWatchFileSpec>& i) {
        return i->mValid && i->mReady && i->mSelected && i->mProcessable;
    };
    auto candidate = std::find_if(mItems.begin(), mItems.end(), mayHandOut);
    // A ready item is not evaluated again, so another host may have taken
    // it since: it is ready no more, and the next one is tried at once (each
    // host would otherwise lose a step on every file the others took). Nor
    // is it processable, which would keep a cached list from being scanned
    // again for as long as the other host works on it.
    while (candidate != mItems.end() && takenByOthers(**candidate)) {
        (*candidate)->mReady = false;
        (*candidate)->mProcessable = false;
        candidate = std::find_if(candidate + 1, mItems.end(), mayHandOut);
    }
    if (candidate == mItems.end()) {
        mGateHolding = false;
        return nullptr;
    }
    if (!mGateHolding)
        mGateHoldingSince = (*candidate)->mLatency.mLastCheck;
    for (const auto& item : mItems)
        if (item->mKind != ZNTWatchFileSpec::KindJobBag && !item->mLatency.HasPeriodElapsed() &&
            int32_t(item->mListedAt - mGateHoldingSince) <= 0 &&
            (item->mReady || item->mLatency.mChanges < kMaxSettleChanges)) {
            mGateHolding = true;
            return nullptr;
        }
    mGateHolding = false;
    return mParent->SetCurrentSpec(Take(size_t(candidate - mItems.begin())))->NextProcessableFile();
}

ZNTErr ZNTWatchFileSpecList::MoveUnprocessableFilesInList() {
    LIST_PARENT_CHECK("MoveUnprocessableFilesInList", 2);
    ZNTWatchFolder& w = *mParent;
    for (size_t i = 0; i < mItems.size();) {
        ZNTWatchFileSpec* item = mItems[i].get();
        if (!item->mReady || item->mProcessable) {
            ++i;
            continue;
        }
        if (w.mFlags & ZNTWatchFolder::Non) {
            // The entry goes to the folder of its own parameter; a taken name
            // is indexed whatever happens to originals.
            ZNTFileSpec destination = w.GetUnprocessableFolder(item);
            destination.AppendSubPath(item->mListedSpec.GetFileName());
            if (!destination.FSGetIndexedFileName())
                return 183;
            int32_t e = item->mSymbolicLink ? w.MoveLink(item->mListedSpec, destination)
                                            : w.MoveFile(item->mListedSpec, destination, 0, nullptr);
            if (e != ZNTNoErr)
                return e;
        }
        Erase(i);
    }
    return ZNTNoErr;
}

ZNTWatchFileSpecList::SortKeys ZNTWatchFileSpecList::ReadKeys(const ZNTWatchFileSpec& item, int32_t key) {
    SortKeys k;
    k.name = item.mListedSpec.GetFileName();
    switch (key) {
    case ZNTWatchFolder::CrTime:
        k.time = item.mListedSpec.FSGetCreationDate();
        break;
    case ZNTWatchFolder::ModTime:
        k.time = item.mListedSpec.FSGetLastModiDate();
        break;
    case ZNTWatchFolder::Size:
        k.size = int32_t(item.mListedSpec.FSGetFileSize());
        break;
    case ZNTWatchFolder::Alias:
        k.alias = item.IsAlias();
        break;
    case ZNTWatchFolder::MacPrio:
        k.priority = item.mPriority;
        break;
    default:
        break;
    }
    return k;
}

bool ZNTWatchFileSpecList::CompareItems(const SortKeys& x, const SortKeys& y, int32_t key, int32_t order) {
    bool descending = order == ZNTWatchFolder::descent;
    auto byValue = [&](auto a, auto b) {
        if (a != b)
            return descending ? a > b : a < b;
        return x.name < y.name; // ties by name ascending, whatever the order
    };
    switch (key) {
    case ZNTWatchFolder::FNames:
        return descending ? x.name > y.name : x.name < y.name;
    case ZNTWatchFolder::CrTime:
    case ZNTWatchFolder::ModTime:
        return byValue(x.time, y.time);
    case ZNTWatchFolder::Size:
        return byValue(x.size, y.size);
    case ZNTWatchFolder::Alias:
        // Links first ascending: a link is the "smaller" value.
        return byValue(!x.alias, !y.alias);
    case ZNTWatchFolder::MacPrio:
        return byValue(x.priority, y.priority);
    default:
        return false;
    }
}

void ZNTWatchFileSpecList::Sort(int32_t key, int32_t order) {
    std::vector<SortKeys> keys;
    keys.reserve(mItems.size());
    for (const auto& item : mItems)
        keys.push_back(ReadKeys(*item, key));
    // The positions are sorted, not the keys with their names.
    std::vector<uint32_t> at(mItems.size());
    for (uint32_t i = 0; i < at.size(); ++i)
        at[i] = i;
    std::sort(at.begin(), at.end(),
              [&](uint32_t a, uint32_t b) { return CompareItems(keys[a], keys[b], key, order); });
    std::vector<std::unique_ptr<ZNTWatchFileSpec>> sorted;
    sorted.reserve(mItems.size());
    for (uint32_t i : at)
        sorted.push_back(std::move(mItems[i]));
    mItems.swap(sorted);
}
