#include "PkSlave.h"

#include "PIExcept.h"
#include "PkTools.h"

#include <cstring>

namespace Pellkit {

using namespace BatchProtocol;

namespace {

struct CSlaveState {
    SlaveIdentity own = makeIdentity(BPKindSlave, "VELT_KestroSlave", "Pellkit");
    SlaveIdentity peer{};
    SlaveJob job{};
    SlaveResult result{};
    EJobState state = jobIdle;
    HFT router = nullptr;
    HFT forms = nullptr;
    HFTServer server = 0;
    HFT slaveHFT = nullptr;
    ASCallback provider = 0;
    ASCallback idle = 0;
};

CSlaveState& state() {
    static CSlaveState s;
    return s;
}

HFT buildSlaveHFT(HFTServer server) {
    HFT table = HFTNew(server, 1);
    if (table)
        HFTReplaceEntry(table, kEntrySelector, ASCallbackCreateProto(&slaveEntry), 1);
    return table;
}

HFT provideSlaveHFT(HFTServer server, ASVersion version, void*) {
    if (version != ASVersion(kHFTVersion))
        return nullptr;
    CSlaveState& s = state();
    if (!s.slaveHFT) {
        DURING
            s.slaveHFT = buildSlaveHFT(server);
        HANDLER
            s.slaveHFT = nullptr;
        END_HANDLER
    }
    return s.slaveHFT;
}

void sendToMaster(int32_t code, void* data) {
    CSlaveState& s = state();
    if (!s.router)
        return;
    DURING
        reinterpret_cast<BPEntryProc>(s.router[kEntrySelector])(&s.own, &s.peer, code, data);
    HANDLER
    END_HANDLER
}

// Grows the block by one slot and answers the slot's address, locked; null
// (the block freed and emptied) when the memory cannot be had.
char* growBlock(GlobalBlock& block, size_t slot) {
    HGLOBAL grown = block.handle ? GlobalReAlloc(block.handle, SIZE_T(block.used) + slot, GMEM_MOVEABLE)
                                 : GlobalAlloc(GMEM_MOVEABLE, slot);
    if (!grown) {
        if (block.handle)
            GlobalFree(block.handle);
        block.handle = nullptr;
        block.used = 0;
        return nullptr;
    }
    block.handle = grown;
    char* base = static_cast<char*>(GlobalLock(grown));
    if (!base) {
        GlobalFree(grown);
        block.handle = nullptr;
        block.used = 0;
        return nullptr;
    }
    char* at = base + block.used;
    std::memset(at, 0, slot);
    block.used += int32_t(slot);
    return at;
}

} // namespace

bool appendNameEntry(GlobalBlock& block, const std::string& name) {
    char* slot = growBlock(block, kNameSlot);
    if (!slot)
        return false;
    std::memcpy(slot, name.data(), std::min(name.size(), kNameSlot - 1));
    GlobalUnlock(block.handle);
    return true;
}

bool appendCodeEntry(GlobalBlock& block, const char* code) {
    char* slot = growBlock(block, kCodeSlot);
    if (!slot)
        return false;
    if (code)
        std::memcpy(slot, code, slotLength(code, kCodeSlot));
    GlobalUnlock(block.handle);
    return true;
}

bool exportSlaveHFT(int32_t event, void*, void*) {
    if (event != 11)
        return true;
    CSlaveState& s = state();
    s.slaveHFT = nullptr;
    s.provider = ASCallbackCreateProto(&provideSlaveHFT);
    s.server = HFTServerNew(s.own.hftName, s.provider, 0, nullptr);
    return false;
}

bool registerWithRouter(int32_t event, void*, void*) {
    if (event != 12)
        return true;
    CSlaveState& s = state();
    ASInt16 major = 0, minor = 0;
    AVAppGetVersion(&major, &minor);
    // Below 5 the form exports need the table and the load depends on it;
    // later hosts take it when it is there.
    s.forms = ASExtensionMgrGetHFT(ASAtomFromString("Forms"), 0x10001);
    gFormsHFT = s.forms;
    if (major < 5 && !s.forms)
        return true;
    s.router = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), ASVersion(kHFTVersion));
    if (s.router)
        reinterpret_cast<BPEntryProc>(s.router[kEntrySelector])(&s.own, nullptr, BPCONNECT, nullptr);
    return false;
}

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!sender || !receiver || sender->size != int32_t(sizeof(SlaveIdentity)) ||
        receiver->size != int32_t(sizeof(SlaveIdentity)))
        return BPerrIdentitySize;
    if (!sameIdentity(*receiver, state().own))
        return BPerrNotAddressed;
    switch (code) {
    case BPREGISTER:
        return fillSlaveInfo(static_cast<SlaveInfo*>(data));
    case BPEXECUTE:
        return acceptJob(sender, static_cast<const SlaveJob*>(data));
    case BPJOBDONE:
    case BPJOBFAILED:
    case BPRESULTFILE:
        return BPerrCodeNotAccepted;
    default:
        return BPerrUnknownCode;
    }
}

int32_t fillSlaveInfo(SlaveInfo* info) {
    if (!info || info->size != kSlaveInfoOldSize)
        return BPerrInfoSize;
    appendNameEntry(info->commands, text(kIdSave));
    appendNameEntry(info->parameters[0], text(kIdSaveParam));
    appendCodeEntry(info->fileTypes[0], "PDF");
    return BPnoErr;
}

int32_t acceptJob(const SlaveIdentity* sender, const SlaveJob* job) {
    if (!job || job->size != kSlaveJobShortSize)
        return BPerrJobSize;
    CSlaveState& s = state();
    if (s.state != jobIdle)
        return BPerrBusy;
    std::memcpy(&s.peer, sender, sizeof s.peer);
    std::memset(&s.job, 0, sizeof s.job);
    std::memcpy(&s.job, job, size_t(kSlaveJobShortSize));
    s.state = jobQueued;
    return BPnoErr;
}

bool registerJobIdleProc() {
    CSlaveState& s = state();
    if (s.idle)
        return true;
    s.idle = ASCallbackCreateProto(&jobIdleProc);
    if (!s.idle)
        return false;
    AVAppRegisterIdleProc(s.idle, nullptr, 30);
    return true;
}

void jobIdleProc(void*) {
    CSlaveState& s = state();
    switch (s.state) {
    case jobQueued:
        runJob(s.job);
        // A tool that set nothing did not finish: that is a failure.
        if (s.state == jobQueued)
            s.state = jobFailed;
        break;
    case jobDone:
        s.state = jobIdle;
        sendToMaster(BPJOBDONE, &s.result);
        break;
    case jobFailed:
        s.state = jobIdle;
        sendToMaster(BPJOBFAILED, &s.result);
        break;
    default:
        break;
    }
}

const SlaveJob& queuedJob() { return state().job; }
SlaveResult& jobResult() { return state().result; }
EJobState jobState() { return state().state; }
void setJobState(EJobState st) { state().state = st; }
const SlaveIdentity& ownIdentity() { return state().own; }
HFT formsTable() { return state().forms; }

void reportResultFile(const std::string& path) {
    if (state().state != jobQueued)
        return;
    std::string copy = path;
    sendToMaster(BPRESULTFILE, copy.data());
}

namespace Detail {
void resetSlaveState() { state() = CSlaveState{}; }
} // namespace Detail

} // namespace Pellkit
