#include "QlnPlugin/QlnSlave.h"

#include <cstring>

namespace QlnPlugin {
namespace {

using namespace BatchProtocol;

struct CSlaveState {
    SlaveJob queuedJob;
    SlaveIdentity master;
    SlaveIdentity identity;
    HFT routerHFT = nullptr;
    HFT slaveHFT = nullptr;
    HFTServer server = 0;
    CDescriptorFn descriptor = nullptr;
    CCommandFn command = nullptr;
    EJobState jobState = jobIdle;
    ASCallback idleCallback = 0;
    SlaveResult result;

    CSlaveState() {
        std::memset(&queuedJob, 0, sizeof queuedJob);
        std::memset(&master, 0, sizeof master);
        std::memset(&identity, 0, sizeof identity);
        std::memset(&result, 0, sizeof result);
    }
};

CSlaveState& state() {
    static CSlaveState s;
    return s;
}

int32_t sendToRouter(const SlaveIdentity* receiver, int32_t code, void* data) {
    HFT router = state().routerHFT;
    if (!router)
        return BPerrNoReceiver;
    return reinterpret_cast<BPEntryProc>(router[kEntrySelector])(&state().identity, receiver, code, data);
}

void buildSlaveHFT() {
    CSlaveState& s = state();
    HFT table = HFTNew(s.server, 1);
    if (!table)
        return;
    HFTReplaceEntryEx(table, kEntrySelector, ASCallbackCreateProto(&slaveEntry), gExtensionID, HFTEntryReplaceable);
    s.slaveHFT = table;
}

HFT provideSlaveHFT(HFTServer, ASVersion version, void*) {
    try {
        if (version != ASVersion(kHFTVersion))
            return nullptr;
        if (!state().slaveHFT)
            buildSlaveHFT();
        return state().slaveHFT;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void exportSlaveHFT(const char* hftName, const char* displayName, CDescriptorFn descriptor, CCommandFn command) {
    CSlaveState& s = state();
    s.descriptor = descriptor;
    s.command = command;
    s.identity = makeIdentity(BPKindSlave, hftName, displayName);
    s.slaveHFT = nullptr;
    s.server = HFTServerNew(s.identity.hftName, ASCallbackCreateProto(&provideSlaveHFT), 0, nullptr);
}

bool registerWithRouter() {
    CSlaveState& s = state();
    s.routerHFT = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), ASVersion(kHFTVersion));
    if (s.routerHFT)
        sendToRouter(nullptr, BPCONNECT, nullptr);
    return true;
}

bool connectToRouter() { return registerWithRouter(); }

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    try {
        if (!sender || !receiver || sender->size != int32_t(sizeof(SlaveIdentity)) ||
            receiver->size != int32_t(sizeof(SlaveIdentity)))
            return BPerrIdentitySize;
        if (!sameIdentity(*receiver, state().identity))
            return BPerrNotAddressed;
        switch (code) {
        case BPREGISTER: {
            SlaveInfo* info = static_cast<SlaveInfo*>(data);
            if (!info || info->size != kSlaveInfoSize || !state().descriptor)
                return BPerrInfoSize;
            return state().descriptor(info);
        }
        case BPEXECUTE:
            return queueJob(static_cast<const SlaveJob*>(data), sender);
        case BPJOBDONE:
        case BPJOBFAILED:
        case BPRESULTFILE:
            return BPerrCodeNotAccepted;
        default:
            return BPerrUnknownCode;
        }
    } catch (...) {
        return BPerrCommandFailed;
    }
}

int32_t queueJob(const SlaveJob* job, const SlaveIdentity* sender) {
    if (!job || job->size != kSlaveJobMediumSize)
        return BPerrJobSize;
    CSlaveState& s = state();
    if (s.jobState != jobIdle)
        return BPerrBusy;
    std::memcpy(&s.master, sender, sizeof(SlaveIdentity));
    std::memset(&s.queuedJob, 0, sizeof s.queuedJob);
    std::memcpy(&s.queuedJob, job, size_t(kSlaveJobMediumSize));
    s.jobState = jobQueued;
    return BPnoErr;
}

int32_t runQueuedJob() {
    CSlaveState& s = state();
    std::memset(&s.result, 0, sizeof s.result);
    s.result.size = kSlaveResultSize;
    s.result.status = BPnoErr;
    if (s.command)
        s.command(&s.queuedJob, &s.result);
    const int32_t status = s.result.status;
    if (status == BPnoErr)
        s.jobState = jobDonePending;
    else if (status != BPnotFinished)
        s.jobState = jobFailedPending;
    return status;
}

void jobIdleProc(void*) {
    try {
        CSlaveState& s = state();
        switch (s.jobState) {
        case jobQueued:
            runQueuedJob();
            break;
        case jobDonePending:
            s.jobState = jobIdle;
            sendToRouter(&s.master, BPJOBDONE, &s.result);
            break;
        case jobFailedPending:
            s.jobState = jobIdle;
            sendToRouter(&s.master, BPJOBFAILED, &s.result);
            break;
        case jobIdle:
            break;
        }
    } catch (...) {
        // Nothing may leave an idle procedure; the host would only log it.
    }
}

bool registerJobIdleProc() {
    CSlaveState& s = state();
    if (!s.idleCallback) {
        s.idleCallback = ASCallbackCreateProto(&jobIdleProc);
        if (!s.idleCallback)
            return false;
        AVAppRegisterIdleProc(s.idleCallback, nullptr, 30);
    }
    return true;
}

bool startJobIdleProc() { return registerJobIdleProc(); }

void reportProducedFile(const std::string& path) {
    CSlaveState& s = state();
    if (s.jobState != jobQueued)
        return;
    std::string text = path;
    sendToRouter(&s.master, BPRESULTFILE, text.data());
}

const SlaveIdentity& getSlaveIdentity() { return state().identity; }
EJobState getJobState() { return state().jobState; }
const SlaveResult& getLastResult() { return state().result; }
const SlaveJob& getQueuedJob() { return state().queuedJob; }

bool growGlobalBlock(GlobalBlock& block, size_t bytes) {
    if (!block.handle) {
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!handle)
            return false;
        block.handle = handle;
        block.used = int32_t(bytes);
        return true;
    }
    HGLOBAL grown = GlobalReAlloc(block.handle, size_t(block.used) + bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown)
        return false;
    block.handle = grown;
    block.used += int32_t(bytes);
    return true;
}

void* lockGlobalBlock(const GlobalBlock& block) { return block.handle ? GlobalLock(block.handle) : nullptr; }

void unlockGlobalBlock(const GlobalBlock& block) {
    if (block.handle)
        GlobalUnlock(block.handle);
}

void freeGlobalBlock(GlobalBlock& block) {
    if (block.handle)
        GlobalFree(block.handle);
    block.handle = nullptr;
    block.used = 0;
}

bool appendBlockString(GlobalBlock& block, const std::string& text) {
    if (text.size() > c_BlockTextSlot - 1)
        return false;
    if (!growGlobalBlock(block, c_BlockTextSlot))
        return false;
    char* base = static_cast<char*>(lockGlobalBlock(block));
    if (!base)
        return false;
    copyToSlot(base + block.used - c_BlockTextSlot, c_BlockTextSlot, text.c_str());
    unlockGlobalBlock(block);
    return true;
}

bool appendBlockCode(GlobalBlock& block, const char* code) {
    if (!growGlobalBlock(block, c_BlockCodeSlot))
        return false;
    char* base = static_cast<char*>(lockGlobalBlock(block));
    if (!base)
        return false;
    char* slot = base + block.used - c_BlockCodeSlot;
    std::memset(slot, 0, c_BlockCodeSlot);
    if (code)
        std::memcpy(slot, code, strnlen(code, c_BlockCodeSlot));
    unlockGlobalBlock(block);
    return true;
}

namespace Detail {
void resetSlaveState() { state() = CSlaveState{}; }
} // namespace Detail

} // namespace QlnPlugin
