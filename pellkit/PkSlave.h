#pragma once
// Pellkit's side of the batch protocol: its identity and one-entry slave HFT
// "VELT_KestroSlave", the connection to the router, the enquiry answered in
// the older 2060-byte form (32-byte name slots), the 776-byte job queue and
// the idle procedure that runs the job and reports it at the next idle.
#include "PIHeaders.h"

#include "BatchProtocol.h"
#include "BatchSlave.h"

#include <string>

namespace Pellkit {

using BatchSlave::EJobState;
using BatchSlave::jobIdle;
using BatchSlave::jobQueued;
using BatchSlave::jobDone;
using BatchSlave::jobFailed;

// Application event handlers (events 11 and 12); false = done.
bool exportSlaveHFT(int32_t event, void* data, void* parameter);
bool registerWithRouter(int32_t event, void* data, void* parameter);
bool registerJobIdleProc();

int32_t slaveEntry(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                   int32_t code, void* data);
int32_t fillSlaveInfo(BatchProtocol::SlaveInfo* info);
int32_t acceptJob(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveJob* job);
void jobIdleProc(void* clientData);

constexpr size_t kNameSlot = BatchProtocol::kNarrowNameSlot;
constexpr size_t kCodeSlot = BatchProtocol::kFileTypeSlot;
// One more slot; on a failed growth the old block is freed, the block emptied
// and the answer false. Names keep at most 31 characters and a NUL; codes at
// most four characters without a terminator.
bool appendNameEntry(BatchProtocol::GlobalBlock& block, const std::string& name);
bool appendCodeEntry(BatchProtocol::GlobalBlock& block, const char* code);

// The job in progress and its outcome, for the tools.
const BatchProtocol::SlaveJob& queuedJob();
BatchProtocol::SlaveResult& jobResult();
EJobState jobState();
void setJobState(EJobState state);
// BPRESULTFILE to the master of the job (only while a job runs).
void reportResultFile(const std::string& path);
const BatchProtocol::SlaveIdentity& ownIdentity();
// The "Forms" table when it was imported, else null.
HFT formsTable();

namespace Detail {
// A new load: nothing of an earlier host is kept.
void resetSlaveState();
} // namespace Detail

} // namespace Pellkit
