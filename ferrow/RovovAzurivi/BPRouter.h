#pragma once
// Ferrow's two servers of the batch protocol: the router "VELT_BPRouter",
// through which every party's message passes, and the master "VELT_Ferrow",
// through which the slaves report to the engine. The handlers change the
// engine-wide values (BPEngineValues.h).
#include "PIHeaders.h"

#include "BPEngineValues.h"
#include "BatchProtocol.h"
#include "ZNTWatchFolder.h"

#include <cstdint>
#include <string>

// The master's identity, made once.
const BatchProtocol::SlaveIdentity& GetBatchProcessPro();

// Server creation at the host's export phase; false refuses the load.
bool CreateRouterHFT();
bool CreateMasterHFT();
HFT ProvideRouterHFT(HFTServer server, ASVersion version, void* clientData);
HFT ProvideMasterHFT(HFTServer server, ASVersion version, void* clientData);
HFT BuildRouterHFT();
HFT BuildMasterHFT();

int32_t RouterEntry(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                    int32_t code, void* data);
bool RouterRegister(const BatchProtocol::SlaveIdentity& identity);
int32_t RouterGetSlaveList(BatchProtocol::GlobalBlock* block);
int RouterRowCount();

int32_t MasterEntry(const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                    int32_t code, void* data);
int32_t MasterOnJobDone(const BatchProtocol::SlaveResult* result);
int32_t MasterOnJobFailed(const BatchProtocol::SlaveResult* result);
int32_t MasterOnResultFile(const char* path, bool extended);
int32_t MasterOnExtraFile(const char* path);
int32_t MasterCollectResult(const BatchProtocol::SlaveResult* result);
void BPAddResultFile(const std::string& path);
void BPAddFurtherFile(const std::string& path);

// The router as the engine imports it, once; NULL while no router is served.
HFT GetRouterHFT();
// Calls entry 1 of an HFT with the four arguments (NULL HFT: 2).
int32_t BPEXTCALL(HFT hft, const BatchProtocol::SlaveIdentity* sender, const BatchProtocol::SlaveIdentity* receiver,
                  int32_t code, void* data);

// Text of a job that no form of the record got accepted.
constexpr int32_t kTextJobNotAccepted = 21008;
// Offers the job to the slave newest form first (3080, 1544, 776 bytes, in
// the same buffer). When all are refused the engine records a failed result
// of its own: the last answer with text 21008. Answers the last answer,
// which also becomes the last protocol status.
int32_t BPExecuteJob(const BatchProtocol::SlaveIdentity* slave, BatchProtocol::SlaveJob& job);

// The directory part of a path: empty for empty, the path itself for an
// existing folder or a path without a backslash.
std::string GetFolderOfPath(const std::string& fileSpec);

namespace BPDetail {
// A fresh load in one test process: no rows, no servers, no identity copy.
void ResetRouterAndMaster();
} // namespace BPDetail
