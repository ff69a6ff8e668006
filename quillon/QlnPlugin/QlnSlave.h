#pragma once
// Quillon's side of the batch protocol: its identity, the one-entry slave
// HFT the router calls, the connection to the router, the single-job queue
// run from an idle procedure, the reports to the master, and the
// global-memory lists of the info record.
#include "PIHeaders.h"

#include "BatchProtocol.h"
#include "BatchSlave.h"

#include <string>

namespace QlnPlugin {

typedef BatchSlave::CInfoFn CDescriptorFn;
typedef BatchSlave::CJobFn CCommandFn;

using EJobState = BatchSlave::EJobState;
constexpr EJobState jobIdle = BatchSlave::jobIdle;
constexpr EJobState jobQueued = BatchSlave::jobQueued;
constexpr EJobState jobDonePending = BatchSlave::jobDone;
constexpr EJobState jobFailedPending = BatchSlave::jobFailed;

bool exportQlnHFT();
void exportSlaveHFT(const char* hftName, const char* displayName, CDescriptorFn descriptor, CCommandFn command);
bool registerWithRouter();
bool connectToRouter();
bool registerJobIdleProc();
bool startJobIdleProc();

int32_t slaveEntry(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                   int32_t code, void* data);
int32_t queueJob(const BatchProtocol::SlaveJob* job, const BatchProtocol::SlaveIdentity* sender);
int32_t runQueuedJob();
void jobIdleProc(void* clientData);
void reportProducedFile(const std::string& path);

const BatchProtocol::SlaveIdentity& getSlaveIdentity();
EJobState getJobState();
const BatchProtocol::SlaveResult& getLastResult();
// The job being run (valid while the state is not idle).
const BatchProtocol::SlaveJob& getQueuedJob();

// Global-memory lists: 128-byte text slots and 4-byte code slots. A failed
// growth keeps the list as it was.
constexpr size_t c_BlockTextSlot = BatchProtocol::kWideNameSlot;
constexpr size_t c_BlockCodeSlot = BatchProtocol::kFileTypeSlot;
inline bool growGlobalBlock(BatchProtocol::GlobalBlock& block, size_t bytes) {
    return BatchSlave::growList(block, bytes, BatchSlave::keepList);
}
inline void freeGlobalBlock(BatchProtocol::GlobalBlock& block) { BatchProtocol::GlobalBlock::Free(block); }
// False for a text of 128 characters or more (nothing appended).
inline bool appendBlockString(BatchProtocol::GlobalBlock& block, const std::string& text) {
    return BatchSlave::appendName(block, c_BlockTextSlot, text, BatchSlave::keepList);
}
inline bool appendBlockCode(BatchProtocol::GlobalBlock& block, const char* code) {
    return BatchSlave::appendCode(block, code, BatchSlave::keepList);
}

namespace Detail {
// A new load: no job, no router, no idle procedure yet.
void resetSlaveState();
} // namespace Detail

} // namespace QlnPlugin
