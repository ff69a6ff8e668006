#pragma once
// The engine-wide values: one set per process, owned by the state machine
// (BPStateMachine.h) and read or changed by the master's handlers, the alert
// replacement, the file intake and the state window.
#include "BatchProtocol.h"

#include <cstdint>
#include <string>

// The states; the state window and the job log show text 21200 + state.
enum BPEngineStateValue : int32_t {
    kEngineStop = 1,
    kEngineChooseJob = 2,
    kEngineChooseFile = 3,
    kEngineNextCommand = 4,
    kEngineExecute = 5,
    kEngineWaitingForSlave = 6,
    kEngineCommandFailed = 7,
    kEngineCommandDone = 8,
    kEngineFinishFile = 9,
};

constexpr int32_t kTextStateBase = 21200;         // + state
constexpr int32_t kTextMovedTo = 21209;           // + folder path
constexpr int32_t kTextIdlePass = 21210;          // no job had a file in a whole pass
constexpr int32_t kTextProgramNotStarted = 21211; // + path, error
constexpr int32_t kTextProgramNoResult = 21212;   // + path
constexpr int32_t kTextProgramOldResult = 21213;  // + path
constexpr int32_t kTextProtocolStatusBase = 21400; // + status

// A program's result file may lag behind the program's end a little (a
// network folder, a virus scanner); after this the command fails.
constexpr uint32_t kProgramResultGraceMs = 5000;
// The status of a program command that failed (its result file does not
// begin with 0, or is missing).
constexpr int32_t kProgramFailedStatus = BatchProtocol::BPerrCommandFailed;

struct BPJobResult {
    int32_t status = 0;
    char message[BatchProtocol::kTextSlot] = {};
    char* detail = nullptr; // host memory (ASmalloc), or NULL
};

// Process-wide; the current watch folder is the hot folders' own
// `gCurrentWatchFolder`, which their picking and finishing act on.
struct BPEngineValues {
    int32_t engineState = kEngineStop;
    int32_t lastProtocolStatus = 0;
    BPJobResult lastResult;
    bool conditionCommand = false;
    // Routes host alerts to the job log (the command's slave cannot show
    // them itself); true while a machine lives, per command afterwards.
    bool noExtendedHandshake = false;
    bool startLogged = true;
    bool stopRequest = false;
    bool jobChosenThisPass = true;
    bool idlePass = false;
    bool stepGuard = false;
    // The program command's result file ("<program>.ap") and when the
    // program ended (tick count, ms).
    std::string programResultFile;
    uint64_t programEndedAt = 0;
    uint32_t programExitCode = 0;
};
BPEngineValues& BPGetEngineValues();
// Frees the held detail copy and returns every value to its start.
void BPResetEngineValues();

