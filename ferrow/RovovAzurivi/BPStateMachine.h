#pragma once
// The engine's processing: one state machine that, from the host's idle
// loop, chooses a job, takes a file of its hot folder, runs the job's
// command list on it through the slaves and the built-in commands, and
// finishes the file. Each step does one state's action and never waits;
// waiting for a slave or a program is a state the next steps look at again.
// Also the engine-wide values that the master's handlers, the alert
// replacement and the state window read or change.
#include "PIHeaders.h"

#include "BPFileIntake.h"
#include "BPJob.h"
#include "BPPluginMap.h"
#include "BPStateDialog.h"
#include "BatchProtocol.h"
#include "ZNTFileSpec.h"

#include <cstdint>
#include <functional>
#include <map>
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

typedef std::map<std::string, BPJob> BPJobMapType;

class CBPStateMachine {
public:
    // Without jobs the machine stays passive (state 1) until destroyed.
    CBPStateMachine(BPJobMapType& jobs, const CBPPluginMap& pluginMap);
    CBPStateMachine(const CBPStateMachine&) = delete;
    CBPStateMachine& operator=(const CBPStateMachine&) = delete;
    ~CBPStateMachine();

    // The host's idle procedure.
    static void MainIdleProc(void* clientData);

    // One step: one state's action.
    void Step();

    // The machine ended (a stop, a restart, a failed finish): it is
    // passive from then on and its owner destroys it. The handler, when
    // set, is called after the step that ended it and may destroy it.
    bool IsEnded() const { return mEnded; }
    void SetEndedHandler(std::function<void(CBPStateMachine*)> handler) { mEndedHandler = std::move(handler); }

    // ---- jobs
    bool SelectNextJob();
    BPJob* CurrentJob();
    std::string CurrentJobName() const;

    // ---- command sequencing
    bool NextCommand();
    void EvaluateCondition();
    bool ExecuteCommand();
    std::string GetCommandParameter() const;
    void CheckBuiltInCommand();
    // The command at the position; NULL before the first.
    const BPCommand* CurrentCommand() const;
    // Before the first command of the current job (a new file).
    void ResetCommandPosition();

    // ---- the file in progress, through the intake (BPMachineIntake.cpp)
    bool PickNextFile();
    void CloseDocument();
    bool FinishFile();
    void WriteFileErrorReport();
    // The file taken, or NULL.
    const ZNTFileSpec* FileInProgress() const;
    // The path a slave's job names: the open document's own file.
    std::string JobFilePath() const;

    ASCallback mBPMainIdleProcCB = 0;
    // Notification 8 goes to the intake, which knows the host document.
    ASCallback mNotificationCB = 0;
    CBPStateDialog mStateDialog;
    const CBPPluginMap& mPluginMap;
    BPJobMapType& mJobs;
    BPJobMapType::iterator mJobPosition;
    CBPFileIntake mIntake;
    // Index into the current job's commands; the end stands for "before the first".
    size_t mCommandPosition = 0;
    BPStateDisplay mDisplay;
    bool mConditionResult = false;

private:
    void StepStop();
    void StepChooseJob();
    void StepChooseFile();
    void StepNextCommand();
    void StepExecute();
    void StepCommandFailed();
    void StepCommandDone();
    void StepFinishFile();
    bool RunProgram(const BPCommand& command);
    void EmptyTempFolder();
    // Unregisters, closes the window and leaves the machine passive; once.
    void End();
    size_t CommandCount() const;

    bool mEnded = false;
    bool mIdleRegistered = false;
    bool mNotificationRegistered = false;
    std::function<void(CBPStateMachine*)> mEndedHandler;
};
