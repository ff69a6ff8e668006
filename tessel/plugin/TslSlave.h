#pragma once
// Tessel's side of the batch protocol: its identity and one-entry slave HFT,
// the connection to the router, the single-job queue run from an idle
// procedure, the reports to the master, and the global-memory lists of the
// info record. Tessel's two callbacks (BPProRegister, HandleCommand) fill in
// the commands.
#include "PIHeaders.h"

#include "BatchProtocol.h"
#include "BatchSlave.h"

#include <string>

namespace Tessel {

using BatchSlave::CInfoFn;
using BatchSlave::CJobFn;
using BatchSlave::EJobState;
using BatchSlave::jobIdle;
using BatchSlave::jobQueued;
using BatchSlave::jobDone;
using BatchSlave::jobFailed;

bool exportSlaveHFT(const char* extensionName, const char* displayName, CInfoFn info, CJobFn job);
bool registerWithRouter();
bool registerJobIdleProc();

int32_t slaveEntry(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                   int32_t code, void* data);
int32_t queueJob(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveJob* job);
void jobIdleProc(void* clientData);
void runQueuedJob();

// Only while a job runs; Tessel's own commands produce no files.
void reportProducedFile(const char* path);
void reportMessage0A(const char* path);
void reportMessage09(const char* path);

const BatchProtocol::SlaveIdentity& getSlaveIdentity();
EJobState getJobState();
const BatchProtocol::SlaveResult& getLastResult();

constexpr size_t c_NameSlot = BatchProtocol::kWideNameSlot;
constexpr size_t c_CodeSlot = BatchProtocol::kFileTypeSlot;
// On a failed growth the list is freed and emptied.
inline void freeGlobalBlock(BatchProtocol::GlobalBlock& block) { BatchProtocol::GlobalBlock::Free(block); }
// False for a name of 128 characters or more (nothing appended) or a failed growth.
inline bool appendBlockString(BatchProtocol::GlobalBlock& block, const std::string& name) {
    return BatchSlave::appendName(block, c_NameSlot, name, BatchSlave::freeList);
}
inline bool appendBlockCode(BatchProtocol::GlobalBlock& block, const char* code) {
    return BatchSlave::appendCode(block, code, BatchSlave::freeList);
}

// Tessel's callbacks.
int32_t BPProRegister(BatchProtocol::SlaveInfo* info);
void HandleCommand(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);

namespace Detail {
void resetSlaveState();
} // namespace Detail

} // namespace Tessel
