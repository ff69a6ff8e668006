/*
 * Binds the plug-in to the batch router by forwarding every call to BatchSlave with one
 * process-wide slave core. Exporting fills in the callbacks and the identity, connecting announces
 * the core, and queued jobs are then worked off by the idle procedure.
 */
#include "QlnPlugin/QlnSlave.h"

namespace QlnPlugin {
namespace {

using namespace BatchProtocol;

BatchSlave::CSlaveCore newSlave() { return BatchSlave::CSlaveCore(kSlaveInfoSize, kSlaveJobMediumSize); }

// Built at first use, so it does not depend on the order of static construction.
BatchSlave::CSlaveCore& state() {
    static BatchSlave::CSlaveCore s = newSlave();
    return s;
}

HFT provideSlaveHFT(HFTServer, ASVersion version, void*) {
    return BatchSlave::provideTable(state(), version, &slaveEntry);
}

} // namespace

void exportSlaveHFT(const char* hftName, const char* displayName, CDescriptorFn descriptor, CCommandFn command) {
    BatchSlave::CSlaveCore& s = state();
    // The callbacks and the identity are stored before the server is exported, so whoever obtains
    // the table finds them complete.
    s.info = descriptor;
    s.run = command;
    s.identity = makeIdentity(BPKindSlave, hftName, displayName);
    BatchSlave::exportServer(s, &provideSlaveHFT);
}

bool registerWithRouter() {
    BatchSlave::connect(state());
    return true;
}

bool connectToRouter() { return registerWithRouter(); }

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    return BatchSlave::answer(state(), sender, receiver, code, data);
}

int32_t queueJob(const SlaveJob* job, const SlaveIdentity* sender) { return BatchSlave::queue(state(), sender, job); }

int32_t runQueuedJob() { return BatchSlave::runJob(state()); }

void jobIdleProc(void*) {
    try {
        BatchSlave::idleStep(state());
    } catch (...) {
        // Nothing may leave an idle procedure; the host would only log it.
    }
}

bool registerJobIdleProc() { return BatchSlave::registerIdleProc(state(), &jobIdleProc); }

bool startJobIdleProc() { return registerJobIdleProc(); }

void reportProducedFile(const std::string& path) { BatchSlave::reportFile(state(), BPRESULTFILE, path.c_str()); }

// These getters return references into the shared core; copy what must outlast the next job or
// reset.
const SlaveIdentity& getSlaveIdentity() { return state().identity; }
EJobState getJobState() { return state().state; }
const SlaveResult& getLastResult() { return state().result; }
const SlaveJob& getQueuedJob() { return state().job; }

namespace Detail {
// Assigns in place: references stay valid but show fresh contents, and the callbacks stored by
// exportSlaveHFT are replaced too.
void resetSlaveState() { state() = newSlave(); }
} // namespace Detail

} // namespace QlnPlugin
