/*
 * Routes protocol messages between the registered parties and turns what slaves report into engine
 * state. RouterEntry looks up the receiver in the table that RouterRegister fills and calls that
 * party's HFT; messages for the master end in MasterEntry, whose handlers write the last result,
 * the engine state and the current watch folder. Jobs go the other way, from BPExecuteJob through
 * the imported router. Servers, HFTs and rows share one static record, so a server must be created
 * before its provide callback can match it, and a party must register before a message can reach
 * it.
 */
#include "BPRouter.h"

#include <windows.h>

#include "ZNTString.h"

#include <cstring>
#include <exception>

using namespace BatchProtocol;

namespace {

// One registered party: the HFT looked up at registration and a byte copy of its identity, which
// later serves as the lookup key.
struct CRouterRow {
    HFT hft = nullptr;
    SlaveIdentity identity{};
};

// Zero or NULL in a server or HFT field means "not made yet", and the create, build and import
// functions test for that. Rows 0 to rowCount - 1 are filled.
struct CServers {
    CRouterRow rows[kRouterRows];
    int rowCount = 0;
    HFTServer routerServer = 0;
    HFT routerHFT = nullptr;
    HFTServer masterServer = 0;
    HFT masterHFT = nullptr;
    HFT importedRouter = nullptr;
};

CServers& servers() {
    static CServers s;
    return s;
}

bool validIdentity(const SlaveIdentity* id) { return id && id->size == int32_t(sizeof(SlaveIdentity)); }

// Both record lengths are accepted, but the flags are read from the longer one alone.
bool validResult(const SlaveResult* r) {
    return r && (r->size == kSlaveResultSize || r->size == kSlaveResultOldSize);
}

// A report's path is copied at once and only when it ends inside MAX_PATH.
bool boundedPath(const char* path, std::string& out) {
    // strnlen answers MAX_PATH when no terminator lies in the first 260 bytes, so the longest path
    // accepted has 259 characters.
    size_t n = strnlen(path, MAX_PATH);
    if (n == MAX_PATH)
        return false;
    out.assign(path, n);
    return true;
}

// A file the slave reports for the current item: a path that is missing or
// too long is refused in the status; with no current item it is taken and
// dropped.
template <class Take>
int32_t takeReportedFile(const char* path, Take take) {
    BPEngineValues& v = BPGetEngineValues();
    // Cleared before the path is tested, so a good report also replaces an older status that was
    // not logged yet.
    v.lastProtocolStatus = BPnoErr;
    std::string copy;
    if (!path || !boundedPath(path, copy)) {
        v.lastProtocolStatus = BPerrNoPath;
        return BPerrNoPath;
    }
    if (gCurrentWatchFolder)
        take(copy);
    return BPnoErr;
}

int32_t routerEntryUnguarded(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!sender)
        return BPerrNoSender;
    if (sender->size != int32_t(sizeof(SlaveIdentity)))
        return BPerrIdentitySize;
    // Registering and asking for the slave list are served by the router itself. They come before
    // the receiver checks because neither needs a receiver.
    if (code == BPCONNECT)
        return RouterRegister(*sender) ? BPnoErr : BPerrNotRegistered;
    if (code == BPGETSLAVELIST)
        return RouterGetSlaveList(static_cast<GlobalBlock*>(data));
    if (!receiver)
        return BPerrNoReceiver;
    if (code != BPRESERVED8 && receiver->size != int32_t(sizeof(SlaveIdentity)))
        return BPerrIdentitySize;
    CServers& s = servers();
    // Whole records are compared, including bytes behind the end of a text, so the receiver has to
    // be an exact copy of the registered identity, such as one from the slave list. If a party
    // registered twice, its first row answers.
    for (int i = 0; i < s.rowCount; ++i)
        if (std::memcmp(&s.rows[i].identity, receiver, sizeof(SlaveIdentity)) == 0)
            return BPEXTCALL(s.rows[i].hft, sender, receiver, code, data);
    return BPerrNotRegistered;
}

int32_t masterEntryUnguarded(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!validIdentity(sender) || !validIdentity(receiver))
        return BPerrIdentitySize;
    // The router compares whole records; here sameIdentity decides whether the message is meant
    // for this master.
    if (!sameIdentity(*receiver, GetBatchProcessPro()))
        return BPerrNotAddressed;
    switch (code) {
    case BPREGISTER:
    case BPEXECUTE:
        return BPerrCodeNotAccepted;
    case BPJOBDONE:
        return MasterOnJobDone(static_cast<const SlaveResult*>(data));
    case BPJOBFAILED:
        return MasterOnJobFailed(static_cast<const SlaveResult*>(data));
    case BPRESULTFILE:
        return MasterOnResultFile(static_cast<const char*>(data), false);
    case BPRESULTFILEEX:
        return MasterOnResultFile(static_cast<const char*>(data), true);
    case BPEXTRAFILE:
        return MasterOnExtraFile(static_cast<const char*>(data));
    default:
        return BPerrUnknownCode;
    }
}

// An entry never lets an exception reach the calling party: a host error or
// anything else becomes "code not accepted".
template <class F>
int32_t guarded(F f) {
    try {
        return f();
    } catch (...) {
        return BPerrCodeNotAccepted;
    }
}

} // namespace

const SlaveIdentity& GetBatchProcessPro() {
    static const SlaveIdentity id = makeIdentity(BPKindMaster, kMasterHFTName, kMasterDisplayName);
    return id;
}

// A repeated call keeps the server already made. After a failure the field is still zero, so the
// next call tries again.
bool CreateRouterHFT() {
    CServers& s = servers();
    if (!s.routerServer)
        s.routerServer = HFTServerNew(kRouterHFTName, ASCallbackCreateProto(&ProvideRouterHFT), 0, nullptr);
    return s.routerServer != 0;
}

bool CreateMasterHFT() {
    CServers& s = servers();
    if (!s.masterServer)
        s.masterServer = HFTServerNew(kMasterHFTName, ASCallbackCreateProto(&ProvideMasterHFT), 0, nullptr);
    return s.masterServer != 0;
}

HFT ProvideRouterHFT(HFTServer server, ASVersion version, void*) {
    try {
        // The server must be the one stored by CreateRouterHFT and the version must match exactly;
        // any other request gets NULL.
        if (server != servers().routerServer || version != ASVersion(kHFTVersion))
            return nullptr;
        return BuildRouterHFT();
    } catch (...) {
        return nullptr;
    }
}

HFT ProvideMasterHFT(HFTServer server, ASVersion version, void*) {
    try {
        if (server != servers().masterServer || version != ASVersion(kHFTVersion))
            return nullptr;
        return BuildMasterHFT();
    } catch (...) {
        return nullptr;
    }
}

// Built at the first request and shared by later ones. When HFTNew fails nothing is kept, and the
// next request tries again.
HFT BuildRouterHFT() {
    CServers& s = servers();
    if (!s.routerHFT) {
        s.routerHFT = HFTNew(s.routerServer, 1);
        if (s.routerHFT)
            HFTReplaceEntry(s.routerHFT, kEntrySelector, ASCallbackCreateProto(&RouterEntry), 0);
    }
    return s.routerHFT;
}

HFT BuildMasterHFT() {
    CServers& s = servers();
    if (!s.masterHFT) {
        s.masterHFT = HFTNew(s.masterServer, 1);
        if (s.masterHFT)
            HFTReplaceEntry(s.masterHFT, kEntrySelector, ASCallbackCreateProto(&MasterEntry), 0);
    }
    return s.masterHFT;
}

int32_t RouterEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    return guarded([&] { return routerEntryUnguarded(sender, receiver, code, data); });
}

// Adds a party if a row is free and its HFT can be had at the version it states. A refusal leaves
// the table as it was. The same identity may be entered again and then takes another row.
bool RouterRegister(const SlaveIdentity& identity) {
    CServers& s = servers();
    if (s.rowCount >= kRouterRows)
        return false;
    // The name is taken by its length within the slot; the string supplies the terminator that
    // c_str() needs.
    const std::string name(identity.hftName, slotLength(identity.hftName, sizeof identity.hftName));
    HFT hft = ASExtensionMgrGetHFT(ASAtomFromString(name.c_str()), ASVersion(identity.version));
    if (!hft)
        return false;
    s.rows[s.rowCount].hft = hft;
    std::memcpy(&s.rows[s.rowCount].identity, &identity, sizeof(SlaveIdentity));
    // Counted last, when the row is complete, since lookups stop at rowCount.
    ++s.rowCount;
    return true;
}

// Counts the slaves, then copies them into one movable block. With three rows of which two are
// slaves, the block holds two identities and used is twice the identity size. On failure the
// caller's block is not written.
int32_t RouterGetSlaveList(GlobalBlock* block) {
    if (!block)
        return BPerrCodeNotAccepted;
    CServers& s = servers();
    int n = 0;
    for (int i = 0; i < s.rowCount; ++i)
        if (s.rows[i].identity.kind == BPKindSlave)
            ++n;
    if (n == 0) {
        block->handle = nullptr; // the empty block of the protocol
        block->used = 0;
        return BPnoErr;
    }
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(n) * sizeof(SlaveIdentity));
    if (!handle)
        return BPerrCodeNotAccepted;
    auto* out = static_cast<SlaveIdentity*>(GlobalLock(handle));
    if (!out) {
        GlobalFree(handle);
        return BPerrCodeNotAccepted;
    }
    int at = 0;
    for (int i = 0; i < s.rowCount; ++i)
        if (s.rows[i].identity.kind == BPKindSlave)
            std::memcpy(&out[at++], &s.rows[i].identity, sizeof(SlaveIdentity));
    GlobalUnlock(handle);
    // The handle goes out unlocked and is not kept here.
    block->handle = handle;
    block->used = int32_t(n * int(sizeof(SlaveIdentity)));
    return BPnoErr;
}

int RouterRowCount() { return servers().rowCount; }

int32_t MasterEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    return guarded([&] { return masterEntryUnguarded(sender, receiver, code, data); });
}

// Accepts a success report. Too early, too late or without a current folder, it leaves result and
// state alone and answers the status already there.
int32_t MasterOnJobDone(const SlaveResult* result) {
    BPEngineValues& v = BPGetEngineValues();
    if (!validResult(result)) {
        v.lastProtocolStatus = BPerrResultSize;
        return BPerrResultSize;
    }
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return v.lastProtocolStatus;
    // The older record has no flags to read. Bit 0 clear sets COrg and bit 0 set clears it; this
    // happens before the state test, so it also applies when no command is awaited.
    if (result->size == kSlaveResultSize)
        w->SetFlag(ZNTWatchFolder::COrg, !(result->flags & 1));
    // A second report for the same command finds the state already changed and is dropped here, so
    // it cannot overwrite the result.
    if (v.engineState != kEngineWaitingForSlave)
        return v.lastProtocolStatus;
    // Lack of memory for the detail shows in the status only; the command still counts as done.
    v.lastProtocolStatus = MasterCollectResult(result);
    v.engineState = kEngineCommandDone;
    w->mFailed = false;
    return v.lastProtocolStatus;
}

int32_t MasterOnJobFailed(const SlaveResult* result) {
    BPEngineValues& v = BPGetEngineValues();
    if (!validResult(result)) {
        v.lastProtocolStatus = BPerrResultSize;
        return BPerrResultSize;
    }
    if (v.engineState != kEngineWaitingForSlave)
        return v.lastProtocolStatus;
    v.lastProtocolStatus = MasterCollectResult(result);
    // For a condition the slave's failure is an outcome to be tested, not an error of the file, so
    // the command counts as done and the folder is not marked failed.
    if (v.conditionCommand) {
        v.engineState = kEngineCommandDone;
        if (gCurrentWatchFolder)
            gCurrentWatchFolder->mFailed = false;
    } else {
        v.engineState = kEngineCommandFailed;
    }
    return v.lastProtocolStatus;
}

int32_t MasterOnResultFile(const char* path, bool extended) {
    // takeReportedFile calls this only with a current watch folder, so the pointer needs no test
    // here.
    return takeReportedFile(path, [extended](const std::string& copy) {
        BPAddResultFile(copy);
        if (extended)
            gCurrentWatchFolder->SetFlag(ZNTWatchFolder::ExtendedResult, true);
    });
}

int32_t MasterOnExtraFile(const char* path) {
    return takeReportedFile(path, [](const std::string& copy) { BPAddFurtherFile(copy); });
}

void BPAddResultFile(const std::string& path) {
    if (ZNTWatchFolder* w = gCurrentWatchFolder)
        w->AddResultFile(ZNTFileSpec(path));
}

void BPAddFurtherFile(const std::string& path) {
    if (ZNTWatchFolder* w = gCurrentWatchFolder)
        w->AddExtraFile(ZNTFileSpec(path));
}

// Copies a slave's result into the engine's last result. The detail copy belongs to lastResult and
// comes from ASmalloc, so it has to be released with ASfree; the former one goes first, and a
// result without detail leaves NULL.
int32_t MasterCollectResult(const SlaveResult* result) {
    BPJobResult& last = BPGetEngineValues().lastResult;
    last.status = result->status;
    copyToSlot(last.message, sizeof last.message, result->message);
    if (last.detail) {
        ASfree(last.detail);
        last.detail = nullptr;
    }
    if (!result->detail)
        return BPnoErr;
    // The detail is a fixed block of the slave's: read no further than it holds.
    const SIZE_T held = GlobalSize(result->detail);
    const char* text = static_cast<const char*>(GlobalLock(result->detail));
    if (!text)
        return BPnoErr;
    // The text may fill its block without a terminator: with 8 bytes held and no zero among them,
    // 8 are copied and 9 allocated.
    const size_t n = strnlen(text, held);
    char* copy = static_cast<char*>(ASmalloc(ASSize_t(n + 1)));
    if (copy) {
        std::memcpy(copy, text, n);
        copy[n] = 0;
    }
    // Unlocked before the copy is tested, so both ways out release the lock.
    GlobalUnlock(result->detail);
    if (!copy)
        return BPerrNoMemory;
    last.detail = copy;
    return BPnoErr;
}

HFT GetRouterHFT() {
    CServers& s = servers();
    // A NULL answer is not remembered as final: the lookup is repeated at the next call, so a
    // router served later is still found.
    if (!s.importedRouter)
        s.importedRouter = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), ASVersion(kHFTVersion));
    return s.importedRouter;
}

int32_t BPEXTCALL(HFT hft, const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!hft)
        return BPerrNotRegistered;
    return reinterpret_cast<BPEntryProc>(hft[kEntrySelector])(sender, receiver, code, data);
}

int32_t BPExecuteJob(const SlaveIdentity* slave, SlaveJob& job) {
    static const int32_t forms[] = {kSlaveJobSize, kSlaveJobMediumSize, kSlaveJobShortSize};
    int32_t answer = BPerrNotRegistered;
    // Any answer but BPnoErr leads to the next shorter form, whatever the reason. Without a router
    // all three tries end as BPerrNotRegistered.
    for (int32_t form : forms) {
        job.size = form;
        answer = BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), slave, BPEXECUTE, &job);
        if (answer == BPnoErr)
            break;
    }
    BPGetEngineValues().lastProtocolStatus = answer;
    if (answer != BPnoErr) {
        SlaveResult own;
        // Zeroing leaves the detail NULL, so MasterCollectResult takes the message and frees an
        // older detail without looking for a new one.
        std::memset(&own, 0, sizeof own);
        own.size = kSlaveResultSize;
        own.status = answer;
        const std::string text = ZNTString::FromResource(kTextJobNotAccepted, -1, true);
        copyToSlot(own.message, sizeof own.message, text.c_str());
        MasterCollectResult(&own);
    }
    return answer;
}

std::string GetFolderOfPath(const std::string& fileSpec) { return ZNTFileSpec::FolderPartOf(fileSpec); }

namespace BPDetail {
void ResetRouterAndMaster() {
    servers() = CServers{};
    BPResetEngineValues();
}
} // namespace BPDetail
