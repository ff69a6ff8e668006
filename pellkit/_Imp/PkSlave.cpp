/*
 * Holds one slave state for the whole module and lets the shared batch core do the protocol work
 * on it. Event 11 offers the slave's table, event 12 looks up "Forms" and connects to the router.
 * A job then waits in the core until the idle procedure hands it to runJob; the outcome goes to
 * the master at a later idle call. The tools read the job and write the result in place through
 * the accessors.
 */
#include "PkSlave.h"

#include "PIExcept.h"
#include "PkTools.h"

#include <cstring>

namespace Pellkit {

using namespace BatchProtocol;

namespace {

struct CSlaveState {
    BatchSlave::CSlaveCore core{kSlaveInfoOldSize, kSlaveJobShortSize};
    HFT forms = nullptr;

    CSlaveState() {
        core.identity = makeIdentity(BPKindSlave, "VELT_KestroSlave", "Pellkit");
        core.info = &fillSlaveInfo;
    }
};

CSlaveState& state() {
    // Built at first use; resetSlaveState assigns a fresh value over it, so references stay valid
    // across a reset.
    static CSlaveState s;
    return s;
}

BatchSlave::CSlaveCore& core() { return state().core; }

HFT provideSlaveHFT(HFTServer, ASVersion version, void*) { return BatchSlave::provideTable(core(), version, &slaveEntry); }

// A call of the router's entry; a host error it raises ends with the call.
template <class F>
void toMaster(F&& call) {
    // Without a router connection the call is dropped silently.
    if (!core().routerHFT)
        return;
    DURING
        call();
    HANDLER
    END_HANDLER
}

} // namespace

bool appendNameEntry(GlobalBlock& block, const std::string& name) {
    // Cutting to 31 characters leaves the slot's last byte for the NUL; matches() in the tools
    // accepts the same cut.
    return BatchSlave::appendName(block, kNameSlot, name.substr(0, kNameSlot - 1), BatchSlave::freeList);
}

bool appendCodeEntry(GlobalBlock& block, const char* code) {
    return BatchSlave::appendCode(block, code, BatchSlave::freeList);
}

bool exportSlaveHFT(int32_t event, void*, void*) {
    if (event != 11)
        return true;
    BatchSlave::exportServer(core(), &provideSlaveHFT);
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
    // Returning here skips the connection, so on such a host no job can come from the router. On
    // later hosts a null table only makes the exports that need it fail.
    if (major < 5 && !s.forms)
        return true;
    BatchSlave::connect(s.core);
    return false;
}

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    return BatchSlave::answer(core(), sender, receiver, code, data);
}

int32_t fillSlaveInfo(SlaveInfo* info) {
    // The caller must set the size first; another layout is refused before anything is written.
    if (!info || info->size != kSlaveInfoOldSize)
        return BPerrInfoSize;
    appendNameEntry(info->commands, text(kIdSave));
    appendNameEntry(info->parameters[0], text(kIdSaveParam));
    appendCodeEntry(info->fileTypes[0], "PDF");
    return BPnoErr;
}

int32_t acceptJob(const SlaveIdentity* sender, const SlaveJob* job) { return BatchSlave::queue(core(), sender, job); }

bool registerJobIdleProc() { return BatchSlave::registerIdleProc(core(), &jobIdleProc); }

void jobIdleProc(void*) {
    BatchSlave::CSlaveCore& s = core();
    if (s.state == jobQueued) {
        runJob(s.job);
        // A tool that set nothing did not finish: that is a failure.
        if (s.state == jobQueued)
            s.state = jobFailed;
        return;
    }
    // A zero code means there is nothing to report.
    if (const int32_t code = BatchSlave::takeReport(s))
        toMaster([&] { BatchSlave::send(s, &s.master, code, &s.result); });
}

const SlaveJob& queuedJob() { return core().job; }
SlaveResult& jobResult() { return core().result; }
EJobState jobState() { return core().state; }
void setJobState(EJobState st) { core().state = st; }
const SlaveIdentity& ownIdentity() { return core().identity; }
HFT formsTable() { return state().forms; }

void reportResultFile(const std::string& path) {
    // Tools must call this before finish(), which ends the queued state; afterwards nothing would
    // be sent.
    if (core().state == jobQueued)
        toMaster([&] { BatchSlave::reportFile(core(), BPRESULTFILE, path.c_str()); });
}

namespace Detail {
void resetSlaveState() { state() = CSlaveState{}; }
} // namespace Detail

} // namespace Pellkit
