#pragma once
// Tessel's side of the batch protocol: its identity and one-entry slave HFT,
// the connection to the router, the single-job queue run from an idle
// procedure, the reports to the master, and the global-memory lists of the
// info record. Tessel's two callbacks (BPProRegister, HandleCommand) fill in
// the commands.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <string>

namespace Tessel {

typedef int32_t (*CInfoFn)(BatchProtocol::SlaveInfo* info);
typedef void (*CJobFn)(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);

enum EJobState : int32_t { jobIdle = 0, jobQueued = 1, jobDone = 2, jobFailed = 3 };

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
// On failure the block is freed and emptied.
bool growGlobalBlock(BatchProtocol::GlobalBlock& block, size_t bytes);
void* lockGlobalBlock(const BatchProtocol::GlobalBlock& block);
void unlockGlobalBlock(const BatchProtocol::GlobalBlock& block);
void freeGlobalBlock(BatchProtocol::GlobalBlock& block);
// False for a name of 128 characters or more (nothing appended) or a failed growth.
bool appendBlockString(BatchProtocol::GlobalBlock& block, const std::string& name);
bool appendBlockCode(BatchProtocol::GlobalBlock& block, const char* code);

// Tessel's callbacks.
int32_t BPProRegister(BatchProtocol::SlaveInfo* info);
void HandleCommand(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);

namespace Detail {
void resetSlaveState();
} // namespace Detail

} // namespace Tessel
