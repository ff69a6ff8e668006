#pragma once
// What every slave of the batch protocol does alike: its one-entry slave HFT,
// the connection to the router, the entry's checks, the single-job queue that
// an idle procedure runs, the reports to the job's master, and the
// global-memory lists of the info record. A slave keeps its commands, its
// record forms and its state (a CSlaveCore of its own); this library holds no
// state, so each module that links it stays apart from the others.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <string>

namespace BatchSlave {

enum EJobState : int32_t { jobIdle = 0, jobQueued = 1, jobDone = 2, jobFailed = 3 };

typedef int32_t (*CInfoFn)(BatchProtocol::SlaveInfo* info);
typedef void (*CJobFn)(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);
typedef HFT (*CProviderFn)(HFTServer server, ASVersion version, void* clientData);
typedef void (*CIdleFn)(void* clientData);

struct CSlaveCore {
    // The forms this slave takes: the info record's size and the job's.
    int32_t infoSize;
    int32_t jobSize;

    BatchProtocol::SlaveIdentity identity{};
    BatchProtocol::SlaveIdentity master{}; // the sender of the queued job
    BatchProtocol::SlaveJob job{}; // the queued job, the rest of the record zeroed
    BatchProtocol::SlaveResult result{};
    EJobState state = jobIdle;
    CInfoFn info = nullptr; // answers the enquiry
    CJobFn run = nullptr; // runs a job (runJob)
    HFTServer server = 0;
    HFT slaveHFT = nullptr;
    HFT routerHFT = nullptr;
    ASCallback idleCallback = 0;

    CSlaveCore(int32_t infoSize, int32_t jobSize) : infoSize(infoSize), jobSize(jobSize) {}
};

// Publishes the server of the slave's HFT under the identity's HFT name; the
// table is built at its first request (provideTable).
void exportServer(CSlaveCore& s, CProviderFn provider);
// The provider's answer: the table of version 1 with entry at selector 1,
// built once; null for any other version or when it cannot be built.
HFT provideTable(CSlaveCore& s, ASVersion version, BatchProtocol::BPEntryProc entry);
// Imports the router's table and connects to it, when the router is there.
void connect(CSlaveCore& s);
// Calls the router's entry as this slave; BPerrNoReceiver without a router.
int32_t send(const CSlaveCore& s, const BatchProtocol::SlaveIdentity* receiver, int32_t code, void* data);

// The slave entry's answer: whole identities, the receiver this slave, the
// enquiry in the slave's info form answered by info, a job queued, the
// reports of a slave refused. Nothing thrown leaves it.
int32_t answer(CSlaveCore& s, const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
               int32_t code, void* data);
// Takes a job in the slave's job form while the queue is empty and the idle
// procedure that runs it is registered (else BPerrBusy).
int32_t queue(CSlaveCore& s, const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveJob* job);

// Registers the idle procedure once; false when its callback cannot be had.
bool registerIdleProc(CSlaveCore& s, CIdleFn proc);
// Runs the queued job through run on a fresh 272-byte result: BPnoErr ends it
// done, BPnotFinished leaves it queued for the next idle, anything else (a
// throw too) ends it failed. Answers the status.
int32_t runJob(CSlaveCore& s);
// Ends a finished job: the queue empty again and the report it owes its
// master, BPJOBDONE or BPJOBFAILED (0 when no job has finished).
int32_t takeReport(CSlaveCore& s);
// One idle step: a queued job run (runJob), a finished one reported.
void idleStep(CSlaveCore& s);
// A produced file of the running job, reported to its master under code;
// nothing while no job runs or without a path.
void reportFile(const CSlaveCore& s, int32_t code, const char* path);

// Text of a fixed slot, up to its first NUL or the slot's end.
inline std::string slotText(const char* slot, size_t width = BatchProtocol::kTextSlot) {
    return std::string(slot, BatchProtocol::slotLength(slot, width));
}
inline void setMessage(BatchProtocol::SlaveResult& result, const std::string& text) {
    BatchProtocol::copyToSlot(result.message, sizeof result.message, text.c_str());
}

// Global-memory lists of the info record. What a failed growth does to the
// list so far differs between slaves: kept as it was, or freed and emptied.
enum EOnFailure : int32_t { keepList = 0, freeList = 1 };
// Grows the list by bytes, zeroed.
bool growList(BatchProtocol::GlobalBlock& block, size_t bytes, EOnFailure onFailure);
// Appends a slot of width bytes holding name and a NUL; a name of width
// characters or more is refused (false, nothing appended).
bool appendName(BatchProtocol::GlobalBlock& block, size_t width, const std::string& name, EOnFailure onFailure);
// Appends a 4-byte code slot: at most four characters, no terminator.
bool appendCode(BatchProtocol::GlobalBlock& block, const char* code, EOnFailure onFailure);

} // namespace BatchSlave
