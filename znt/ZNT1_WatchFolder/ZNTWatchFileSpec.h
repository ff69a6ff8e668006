#pragma once
// One watched entry of a hot folder (a file, a shell link to a file, or a
// job bag), its states and its latency record; and the list of them.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZNTFileSpec.h"

class ZNTWatchFolder;
class ZNTWatchFileSpec;
class ZNTWatchFileSpecList;

// Whether an entry stayed unchanged over one period. Times are tenths of a
// second of the monotonic tick count; sums wrap on purpose.
struct ZNTLatencyMechanismSpec {
    uint32_t mLastCheck = 0;
    uint32_t mPeriod = 15;
    uint32_t mSizeSum = 0;
    uint32_t mCount = 0;
    uint32_t mChecksum = 0;
    // Checks that found other values than the check before (the first always does).
    uint32_t mChanges = 0;
    ZNTFileSpec::Callback mCallback = &ZNTProcessPendingMessages;
    // The tick count may be 0 at a check, so "never checked" is its own bit.
    bool mChecked = false;

    static uint32_t Now();
    bool HasPeriodElapsed() const;
    static bool CheckIntegrity(const ZNTWatchFileSpecList* list, ZNTLatencyMechanismSpec& record);
    static bool CheckIntegrity(ZNTWatchFileSpec* spec);
    static void ComputeLatencyValues(const ZNTWatchFileSpecList* list, ZNTLatencyMechanismSpec& record);
};

class ZNTWatchFileSpec {
public:
    enum : int32_t { KindFile = 1, KindJobBag = 2, KindJobBagFile = 3, KindSingleFileBag = 4 };

    ZNTWatchFileSpec(int32_t kind, const ZNTFileSpec& listed, ZNTWatchFolder* parent, const std::string& parameter,
                     const ZNTFileSpec& target, const ZNTFileSpec& base);
    ZNTWatchFileSpec(const ZNTWatchFileSpec&) = default;
    ZNTWatchFileSpec& operator=(const ZNTWatchFileSpec&) = delete;

    virtual ~ZNTWatchFileSpec() = default;
    // A copy of the same kind, for its caller to own.
    virtual std::unique_ptr<ZNTWatchFileSpec> Clone() const;
    virtual void ScanContents() {}
    virtual void ComputeSpecValidity();
    virtual void ComputeReadiness(bool readOnly);
    virtual void ComputeSelectedFiles() {}
    virtual void ComputeProcessableFiles();
    virtual void ComputeDuplicationOfOriginal();
    virtual bool IsAlias() const;
    virtual const ZNTFileSpec* NextProcessableFile() { return &mTargetSpec; }
    virtual bool HasMoreProcessableFiles() const { return false; }
    virtual ZNTWatchFileSpecList* GetJobBagList() { return nullptr; }
    virtual ZNTWatchFileSpec* NextMarkedForDuplication();
    virtual ZNTWatchFileSpec* GetWatchFileSpec() { return this; }
    virtual void Reserved() {}

    void ComputePriority() { mPriority = 0; } // no file priorities on this platform
    // Makes `parent` the folder of this item and of the files of its own list.
    void SetParent(ZNTWatchFolder* parent);
    // Follows the refusals of readiness's open (the system's error of it, or 0).
    void NoteAccess(uint32_t error);

    ZNTWatchFolder* mParent;
    int32_t mKind;
    ZNTFileSpec mListedSpec;
    ZNTFileSpec mTargetSpec;
    ZNTFileSpec mBaseSpec;
    std::string mParameter;
    int32_t mPriority = 0;
    bool mValid = false;
    bool mReady = false;
    bool mSelected = true;
    bool mProcessable = false;
    bool mDuplicateOriginal = false;
    bool mHandedOut = false;
    // A symbolic link: never taken, opened, measured or changed through;
    // only ever moved itself, as an entry the job does not take.
    bool mSymbolicLink = false;
    // Since when (latency time) every open of readiness was refused access.
    bool mAccessDenied = false;
    uint32_t mAccessDeniedSince = 0;
    // The list's scan that last listed the entry.
    uint32_t mScanStamp = 0;
    // When (latency time) a scan first listed the entry.
    uint32_t mListedAt = 0;
    ZNTLatencyMechanismSpec mLatency;
};

class ZNTWatchFileSpecList {
public:
    explicit ZNTWatchFileSpecList(ZNTWatchFolder* parent = nullptr) : mParent(parent) {}
    ZNTWatchFileSpecList(const ZNTWatchFileSpecList& other);
    // Takes the other list's items as clones; keeps its own parent.
    ZNTWatchFileSpecList& operator=(const ZNTWatchFileSpecList& other);
    ~ZNTWatchFileSpecList() { Clear(); }

    void Clear();
    size_t size() const { return mItems.size(); }
    bool empty() const { return mItems.empty(); }
    ZNTWatchFileSpec* operator[](size_t i) const { return mItems[i].get(); }
    void Append(std::unique_ptr<ZNTWatchFileSpec> item) { mItems.push_back(std::move(item)); }
    // The item at `i` leaves the list, to its new owner.
    std::unique_ptr<ZNTWatchFileSpec> Take(size_t i);
    // Removes and destroys the item at `i`.
    void Erase(size_t i);
    // Makes `parent` the folder of the list and of every item in it.
    void SetParent(ZNTWatchFolder* parent);

    void GetFileList();
    int32_t ScanFolder(const ZNTFileSpec& folder, const std::string& parameter, const ZNTFileSpec& base);
    bool Contains(const ZNTFileSpec& listed, const ZNTFileSpec& target, const ZNTFileSpec& base) const;
    void RemoveVanishedItems();
    void EvaluateFileList();
    const ZNTFileSpec* GetNextProcessableFileFromList();
    ZNTErr MoveUnprocessableFilesInList();
    bool NoItemProcessable() const;
    // Sorts on keys read once for every item before the sort.
    void Sort(int32_t key, int32_t order);
    // Whether x comes before y for the key and order, on keys read already.
    struct SortKeys {
        std::string name;
        uint64_t time = 0;
        int32_t size = 0;
        bool alias = false;
        int32_t priority = 0;
    };
    static bool CompareItems(const SortKeys& x, const SortKeys& y, int32_t key, int32_t order);
    static SortKeys ReadKeys(const ZNTWatchFileSpec& item, int32_t key);

    // The settle gate holds the ready items back while an entry was measured
    // a moment ago, so that files dropped together are picked in the sort
    // order. Only entries listed before the gate began holding (before its
    // first held item was found ready, or in that same tenth of a second:
    // the scan of the step that finds it ready lists them just before) hold
    // it: a steady stream of arrivals would hold it for ever. An entry found
    // changed at this many checks is being written, not settling, and holds
    // back no one: one slow copy would stall the whole folder.
    static constexpr uint32_t kMaxSettleChanges = 3;

    ZNTWatchFolder* mParent;
    std::vector<std::unique_ptr<ZNTWatchFileSpec>> mItems;
    bool mSkipNextScan = false;
    bool mUnusableNames = false;
    // Whether the gate holds, and since when (latency time): when the
    // first item it holds back was found ready.
    bool mGateHolding = false;
    uint32_t mGateHoldingSince = 0;
    // Counts the scans of GetFileList; set while the items it listed are
    // known to exist, until RemoveVanishedItems has used that.
    uint32_t mScanStamp = 0;
    bool mFreshScan = false;

private:
    // What one scan knows: the folders walked, and the items listed (case
    // folded), so a scan of n entries costs O(n), not n look-ups of the list.
    struct ScanState {
        std::vector<std::string> visited;
        std::unordered_multimap<uint64_t, ZNTWatchFileSpec*> listed; // by ListedHash
    };
    static uint64_t ListedHash(const ZNTFileSpec& listed, const ZNTFileSpec& target, const ZNTFileSpec& base);
    int32_t ScanFolderIn(const ZNTFileSpec& folder, const std::string& parameter, const ZNTFileSpec& base,
                         ScanState& state);
};

// A job bag: a folder of the in folder whose files are handed out one after
// the other and finished as a whole; or, with JAndF, a plain file taken as a
// bag of one file.
class ZNTWatchJobBagSpec : public ZNTWatchFileSpec {
public:
    ZNTWatchJobBagSpec(int32_t kind, const ZNTFileSpec& listed, ZNTWatchFolder* parent, const std::string& parameter,
                       const ZNTFileSpec& target, const ZNTFileSpec& base);
    ZNTWatchJobBagSpec(const ZNTWatchJobBagSpec& other);

    std::unique_ptr<ZNTWatchFileSpec> Clone() const override;
    void ScanContents() override;
    void ComputeSpecValidity() override;
    void ComputeReadiness(bool readOnly) override;
    void ComputeSelectedFiles() override;
    void ComputeProcessableFiles() override;
    void ComputeDuplicationOfOriginal() override;
    const ZNTFileSpec* NextProcessableFile() override;
    bool HasMoreProcessableFiles() const override;
    ZNTWatchFileSpecList* GetJobBagList() override { return &mFiles; }
    ZNTWatchFileSpec* NextMarkedForDuplication() override;

    bool IsSingle() const { return mKind != KindJobBag; }

    ZNTWatchFileSpecList mFiles;
};

// Whether an item's target may be handed out: a shell link is followed only
// to a target inside the watch folder's in folder.
bool ZNTLinkTargetAllowed(const ZNTWatchFileSpec& item);
