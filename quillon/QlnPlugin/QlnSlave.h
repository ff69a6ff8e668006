#pragma once
// Quillon's side of the batch protocol: its identity, the one-entry slave
// HFT the router calls, the connection to the router, the single-job queue
// run from an idle procedure, the reports to the master, and the
// global-memory lists of the info record.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <string>

namespace QlnPlugin {

typedef int32_t (*CDescriptorFn)(BatchProtocol::SlaveInfo* info);
typedef void (*CCommandFn)(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);

enum EJobState : int32_t {
    jobIdle = 0,
    jobQueued = 1,
    jobDonePending = 2,
    jobFailedPending = 3,
};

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

// Global-memory lists: 128-byte text slots and 4-byte code slots.
constexpr size_t c_BlockTextSlot = 128;
constexpr size_t c_BlockCodeSlot = 4;
// Grows the block by bytes; on failure the block keeps its old handle and size.
bool growGlobalBlock(BatchProtocol::GlobalBlock& block, size_t bytes);
void* lockGlobalBlock(const BatchProtocol::GlobalBlock& block);
void unlockGlobalBlock(const BatchProtocol::GlobalBlock& block);
void freeGlobalBlock(BatchProtocol::GlobalBlock& block);
bool appendBlockString(BatchProtocol::GlobalBlock& block, const std::string& text);
bool appendBlockCode(BatchProtocol::GlobalBlock& block, const char* code);

namespace Detail {
// A new load: no job, no router, no idle procedure yet.
void resetSlaveState();
} // namespace Detail

} // namespace QlnPlugin
