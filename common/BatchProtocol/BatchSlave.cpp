/*
 * Carries a slave's side of the protocol from publishing its table to reporting a finished job,
 * with everything it remembers held in the CSlaveCore passed in. A request enters through answer,
 * which hands an enquiry to the slave's info function and a job to queue; idleStep later runs that
 * job and, on a following step, reports it to the stored master. The core's identity must be
 * filled before exportServer, connect must come before send can reach the router, and
 * registerIdleProc before queue accepts a job. The list functions at the end build the
 * global-memory blocks that the info record carries.
 */
#include "BatchSlave.h"

#include <algorithm>
#include <cstring>

namespace BatchSlave {

using namespace BatchProtocol;

void exportServer(CSlaveCore& s, CProviderFn provider) {
    s.slaveHFT = nullptr;
    s.server = HFTServerNew(s.identity.hftName, ASCallbackCreateProto(provider), 0, nullptr);
}

HFT provideTable(CSlaveCore& s, ASVersion version, BPEntryProc entry) {
    if (version != ASVersion(kHFTVersion))
        return nullptr;
    try {
        // The table is stored only once its entry is in place, so a failed HFTNew leaves slaveHFT
        // null and the next request tries again.
        if (!s.slaveHFT) {
            HFT table = HFTNew(s.server, 1);
            if (!table)
                return nullptr;
            HFTReplaceEntryEx(table, kEntrySelector, ASCallbackCreateProto(entry), gExtensionID, HFTEntryReplaceable);
            s.slaveHFT = table;
        }
        return s.slaveHFT;
    } catch (...) {
        return nullptr;
    }
}

void connect(CSlaveCore& s) {
    s.routerHFT = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), ASVersion(kHFTVersion));
    // The answer is dropped: without a router, send returns BPerrNoReceiver and the slave simply
    // stays unconnected.
    send(s, nullptr, BPCONNECT, nullptr);
}

int32_t send(const CSlaveCore& s, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!s.routerHFT)
        return BPerrNoReceiver;
    return reinterpret_cast<BPEntryProc>(s.routerHFT[kEntrySelector])(&s.identity, receiver, code, data);
}

int32_t answer(CSlaveCore& s, const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    try {
        // The sizes come first because sameIdentity reads all 524 bytes, including those after
        // each name's NUL.
        if (!sender || !receiver || sender->size != int32_t(sizeof(SlaveIdentity)) ||
            receiver->size != int32_t(sizeof(SlaveIdentity)))
            return BPerrIdentitySize;
        if (!sameIdentity(*receiver, s.identity))
            return BPerrNotAddressed;
        switch (code) {
        case BPREGISTER: {
            SlaveInfo* info = static_cast<SlaveInfo*>(data);
            if (!info || info->size != s.infoSize || !s.info)
                return BPerrInfoSize;
            return s.info(info);
        }
        case BPEXECUTE:
            return queue(s, sender, static_cast<const SlaveJob*>(data));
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

int32_t queue(CSlaveCore& s, const SlaveIdentity* sender, const SlaveJob* job) {
    // Only the exact form is taken, as the copy below reads jobSize bytes from the sender's
    // record.
    if (!job || job->size != s.jobSize)
        return BPerrJobSize;
    // Without the idle procedure a queued job would never run.
    if (s.state != jobIdle || !s.idleCallback)
        return BPerrBusy;
    std::memcpy(&s.master, sender, sizeof(SlaveIdentity));
    // In a slave of the 776-byte form, jobFolder and all later fields thus read as empty, with
    // nothing left from an earlier job.
    std::memset(&s.job, 0, sizeof s.job);
    std::memcpy(&s.job, job, size_t(s.jobSize));
    s.state = jobQueued;
    return BPnoErr;
}

bool registerIdleProc(CSlaveCore& s, CIdleFn proc) {
    if (s.idleCallback)
        return true;
    ASCallback cb = ASCallbackCreateProto(proc);
    if (!cb)
        return false;
    AVAppRegisterIdleProc(cb, nullptr, 30);
    // Set last, since queue takes a non-null callback as proof that idle steps will come.
    s.idleCallback = cb;
    return true;
}

int32_t runJob(CSlaveCore& s) {
    // Cleared at every run, so a job that answered BPnotFinished finds nothing of its earlier
    // result on the next idle step.
    std::memset(&s.result, 0, sizeof s.result);
    s.result.size = kSlaveResultSize;
    s.result.status = BPnoErr;
    try {
        if (s.run)
            s.run(&s.job, &s.result);
    } catch (...) {
        s.result.status = BPerrCommandFailed;
    }
    const int32_t status = s.result.status;
    if (status == BPnoErr)
        s.state = jobDone;
    else if (status != BPnotFinished)
        s.state = jobFailed;
    return status;
}

int32_t takeReport(CSlaveCore& s) {
    if (s.state != jobDone && s.state != jobFailed)
        return 0;
    const int32_t code = s.state == jobDone ? BPJOBDONE : BPJOBFAILED;
    // Idle before the report goes out, so the master can queue its next job while still handling
    // this one; queue leaves s.result alone.
    s.state = jobIdle;
    return code;
}

void idleStep(CSlaveCore& s) {
    if (s.state == jobQueued) {
        runJob(s);
        return;
    }
    if (const int32_t code = takeReport(s))
        send(s, &s.master, code, &s.result);
}

void reportFile(const CSlaveCore& s, int32_t code, const char* path) {
    // The state stays jobQueued while run is working, so files can be reported from inside it but
    // no longer once runJob has marked the job done or failed.
    if (s.state != jobQueued || !path)
        return;
    // The entry takes writable text.
    std::string text = path;
    // The text lives only for this call; a receiver that needs the path later must copy it.
    send(s, &s.master, code, text.data());
}

bool growList(GlobalBlock& block, size_t bytes, EOnFailure onFailure) {
    if (!block.handle) {
        block.used = 0;
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!handle)
            return false;
        block.handle = handle;
        block.used = int32_t(bytes);
        return true;
    }
    const size_t wanted = size_t(block.used) + bytes;
    if (wanted > size_t(INT32_MAX)) {
        if (onFailure == freeList)
            GlobalBlock::Free(block);
        return false;
    }
    // The block holds room beyond its used size: a list of n names costs a
    // few moves of the whole, not one per name. Readers go by the used size.
    const size_t held = GlobalSize(block.handle);
    if (wanted <= held) {
        block.used = int32_t(wanted);
        return true;
    }
    // With 32-byte names and blocks of just the size asked for, the third name wants 96 bytes of
    // 64 held and gets 128, so the fourth fits without a move.
    const size_t roomy = std::min(std::max(wanted, held * 2), size_t(INT32_MAX));
    HGLOBAL grown = GlobalReAlloc(block.handle, roomy, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        // The old block stays allocated: freed here, or the caller owns it still.
        if (onFailure == freeList)
            GlobalBlock::Free(block);
        return false;
    }
    block.handle = grown;
    block.used = int32_t(wanted);
    return true;
}

namespace {

// The new last slot of width bytes, locked and zeroed; null when the list
// cannot grow or be locked.
char* appendSlot(GlobalBlock& block, size_t width, EOnFailure onFailure) {
    if (!growList(block, width, onFailure))
        return nullptr;
    char* base = static_cast<char*>(GlobalBlock::Lock(block));
    if (!base) {
        if (onFailure == freeList)
            GlobalBlock::Free(block);
        return nullptr;
    }
    // With 96 bytes used and a width of 32, the new slot starts at offset 64.
    char* slot = base + block.used - int32_t(width);
    std::memset(slot, 0, width);
    return slot;
}

} // namespace

bool appendName(GlobalBlock& block, size_t width, const std::string& name, EOnFailure onFailure) {
    // A width of 32 takes 31 characters and the NUL; a longer name leaves the list untouched, even
    // under freeList.
    if (name.size() >= width)
        return false;
    char* slot = appendSlot(block, width, onFailure);
    if (!slot)
        return false;
    copyToSlot(slot, width, name.c_str());
    GlobalBlock::Unlock(block);
    return true;
}

bool appendCode(GlobalBlock& block, const char* code, EOnFailure onFailure) {
    char* slot = appendSlot(block, kFileTypeSlot, onFailure);
    if (!slot)
        return false;
    // A three-character code keeps a zero fourth byte, and a null code still appends a slot of
    // zeros.
    if (code)
        std::memcpy(slot, code, strnlen(code, kFileTypeSlot));
    GlobalBlock::Unlock(block);
    return true;
}

} // namespace BatchSlave
