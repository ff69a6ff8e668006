#pragma once
// The engine's processing: one state machine that, from the host's idle
// loop, chooses a job, takes a file of its hot folder, runs the job's
// command list on it through the slaves and the built-in commands, and
// finishes the file. Each step does one state's action and never waits;
// waiting for a slave or a program is a state the next steps look at again.
#include "PIHeaders.h"

#include "BPEngineValues.h"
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
    // False when the document could not be saved.
    bool CloseDocument();
    bool FinishFile();
    // The last finish failed because the hot folder's share was away.
    bool FinishFailedForShare() const;
    void WriteFileErrorReport();
    // The file taken, or NULL.
    const ZNTFileSpec* FileInProgress() const;
    // The path a slave's job names: the open document's own file.
    std::string JobFilePath() const;
    // The rows that name the job and the file taken, once per file and
    // before anything the file's intake reports about it.
    void LogTakenFile();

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
    bool mTakenLogged = false;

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
    // Closes the document of a file whose commands went well; a document
    // that cannot be saved fails the file (state 7).
    bool CloseDocumentOfGoodFile();
    // Ends the machine when the restart service waits for it.
    bool EndForRestart();
    // Unregisters, closes the window and leaves the machine passive; once.
    void End();
    size_t CommandCount() const;

    bool mEnded = false;
    bool mIdleRegistered = false;
    bool mNotificationRegistered = false;
    std::function<void(CBPStateMachine*)> mEndedHandler;
};
