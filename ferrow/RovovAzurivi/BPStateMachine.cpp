/*
 * Runs the engine in small steps from the host's idle callback: choose a job, take a file, execute
 * its commands one after another, finish the file, begin again. The state lives in the engine-wide
 * values, so the master's handlers can move it from waiting to done or failed when a slave
 * reports. Step first deals with a stop request and a pending protocol status, then does the work
 * of the current state, then updates the window and logs the result's detail. End undoes the
 * registrations and may happen inside a step, so code that follows must look at mEnded.
 */
#include "BPStateMachine.h"

#include <windows.h>

#include "BPApplication.h"
#include "BPJobLog.h"
#include "BPWatchFolder.h"
#include "ZNTErrors.h"
#include "ZNTRestart.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

#include <exception>

namespace {

constexpr ASUns32 kIdlePeriodTicks = 20;

std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }

std::string stateText(int32_t state) { return text(kTextStateBase + state); }

// A status without a text of its own is shown by its number.
std::string protocolStatusText(int32_t status) {
    std::string t = text(kTextProtocolStatusBase + status);
    return t.empty() ? "Protocol status " + std::to_string(status) : t;
}

// In this combination one file's failure does not end the work at once: the other files are still
// processed and the bag fails at its end.
bool isJobBagOfAllFiles(const ZNTWatchFolder& w) {
    return (w.mFlags & ZNTWatchFolder::ProcessAllFiles) && w.mProcessingMode == ZNTWatchFolder::JobBag;
}

std::string errorText(int32_t status) { return "(error " + std::to_string(status) + ")"; }

// The step guard is released on every way out of a step.
struct StepGuard {
    bool& flag;
    // Without the release after an exception, MainIdleProc would turn away all later calls.
    explicit StepGuard(bool& f) : flag(f) { flag = true; }
    ~StepGuard() { flag = false; }
};

} // namespace

// With no jobs the machine goes straight to the stop state, with neither idle callback nor window.
// Otherwise the job position starts at the end, which makes the first SelectNextJob begin a pass
// at the first job.
CBPStateMachine::CBPStateMachine(BPJobMapType& jobs, const CBPPluginMap& pluginMap)
    : mPluginMap(pluginMap), mJobs(jobs), mJobPosition(jobs.end()) {
    BPEngineValues& v = BPGetEngineValues();
    if (mJobs.empty()) {
        v.engineState = kEngineStop;
        return;
    }
    v.engineState = kEngineChooseJob;
    // A run starts afresh; what an earlier machine left does not count.
    v.lastProtocolStatus = 0;
    v.conditionCommand = false;
    // Set so that the start of the first pass is not taken for the end of a pass in which no job
    // had a turn.
    v.jobChosenThisPass = true;
    v.idlePass = false;
    mBPMainIdleProcCB = ASCallbackCreateProto(&CBPStateMachine::MainIdleProc);
    // Without the callback no step would ever be made, so the window is not opened either.
    if (!mBPMainIdleProcCB) {
        ZNTReportInternalError("mBPMainIdleProcCB != NULL", 0, nullptr, "BPStateMachine", __LINE__);
        return;
    }
    AVAppRegisterIdleProc(mBPMainIdleProcCB, this, kIdlePeriodTicks);
    mIdleRegistered = true;
    mNotificationCB = ASCallbackCreateProto(&CBPFileIntake::DocumentSavedProc);
    // The run goes on without the notification if its callback cannot be made.
    if (mNotificationCB) {
        AVAppRegisterNotification(AVDocDidSaveNSEL, gExtensionID, mNotificationCB, &mIntake);
        mNotificationRegistered = true;
    }
    if (ZNTRestart* restart = ZNTRestart::GetInstance())
        restart->mRestartScheduler->Start();
    v.noExtendedHandshake = true;
    mStateDialog.DoModeless();
}

CBPStateMachine::~CBPStateMachine() { End(); }

// Ends the run once; later calls, such as the destructor's, return at once. Each callback is
// unregistered before it is destroyed, since the host would otherwise still hold a pointer to it.
void CBPStateMachine::End() {
    if (mEnded)
        return;
    mEnded = true;
    if (mIdleRegistered) {
        AVAppUnregisterIdleProc(mBPMainIdleProcCB, this);
        mIdleRegistered = false;
    }
    if (mBPMainIdleProcCB) {
        ASCallbackDestroy(mBPMainIdleProcCB);
        mBPMainIdleProcCB = 0;
    }
    if (mNotificationRegistered) {
        AVAppUnregisterNotification(AVDocDidSaveNSEL, gExtensionID, mNotificationCB, &mIntake);
        mNotificationRegistered = false;
    }
    if (mNotificationCB) {
        ASCallbackDestroy(mNotificationCB);
        mNotificationCB = 0;
    }
    mStateDialog.EndDialog(true);
    BPEngineValues& v = BPGetEngineValues();
    v.engineState = kEngineStop;
    if (gRestartInstance)
        gRestartInstance->mRestartScheduler->mPaused = true;
    v.noExtendedHandshake = false;
    // Makes the first step of the next run log its start line.
    v.startLogged = true;
    // The jobs are read anew at the next start: no master handler or
    // observer may act on a watch folder of this run.
    BPDetachLogCB(gCurrentWatchFolder);
    gCurrentWatchFolder = nullptr;
    mDisplay = BPStateDisplay{};
}

void CBPStateMachine::MainIdleProc(void* clientData) {
    auto* machine = static_cast<CBPStateMachine*>(clientData);
    BPEngineValues& v = BPGetEngineValues();
    // An idle call that arrives while a step is still running returns here, so steps never nest.
    if (!machine || v.stepGuard || machine->mEnded)
        return;
    try {
        // Lives until the end of the try block, so the guard is already released when the ended
        // handler is called below.
        StepGuard guard(v.stepGuard);
        ZNTWatchFolder::RefreshSemaphores();
        machine->Step();
    } catch (const std::exception& e) {
        ZNTReportInternalError(e.what(), 0, nullptr, "BPStateMachine", __LINE__);
    } catch (...) {
        ZNTReportInternalError("Unknown exception caught!!", 0, nullptr, "BPStateMachine", __LINE__);
    }
    if (machine->mEnded && machine->mEndedHandler) {
        // The owner may destroy the machine: nothing of it is touched after.
        auto handler = machine->mEndedHandler;
        try {
            handler(machine);
        } catch (...) {
            ZNTReportInternalError("Unknown exception caught!!", 0, nullptr, "BPStateMachine", __LINE__);
        }
    }
}

// NULL between two passes, when the position is at the end.
BPJob* CBPStateMachine::CurrentJob() { return mJobPosition == mJobs.end() ? nullptr : &mJobPosition->second; }

std::string CBPStateMachine::CurrentJobName() const {
    return mJobPosition == mJobs.end() ? std::string() : mJobPosition->first;
}

void CBPStateMachine::Step() {
    if (mEnded)
        return;
    BPEngineValues& v = BPGetEngineValues();
    if (v.startLogged) {
        BPLogLine("Ferrow started", kRowLightGreen);
        BPLogWaitingBegin();
        v.startLogged = false;
    }
    // Replaces the state before the switch, so the stop is carried out in this same step whatever
    // the engine was doing.
    if (v.stopRequest) {
        if (gCurrentWatchFolder)
            gCurrentWatchFolder->mAborted = true;
        v.startLogged = true;
        v.engineState = kEngineStop;
    }
    // Handlers leave a status here between steps; it is logged once and cleared.
    if (v.lastProtocolStatus != 0) {
        BPLogLine(protocolStatusText(v.lastProtocolStatus), kRowRed);
        v.lastProtocolStatus = 0;
    }
    switch (v.engineState) {
    case kEngineStop: StepStop(); break;
    case kEngineChooseJob: StepChooseJob(); break;
    case kEngineChooseFile: StepChooseFile(); break;
    case kEngineNextCommand: StepNextCommand(); break;
    case kEngineExecute: StepExecute(); break;
    // The state is left as it is here apart from what the built-in check does; a slave's report
    // changes it through the master's handlers.
    case kEngineWaitingForSlave:
        mDisplay.state = stateText(kEngineWaitingForSlave);
        CheckBuiltInCommand();
        break;
    case kEngineCommandFailed: StepCommandFailed(); break;
    case kEngineCommandDone: StepCommandDone(); break;
    case kEngineFinishFile: StepFinishFile(); break;
    default:
        ZNTReportInternalError("engine state 1..9", v.engineState, nullptr, "BPStateMachine", __LINE__);
        v.engineState = kEngineStop;
        break;
    }
    if (mEnded)
        return;
    mStateDialog.Update(mDisplay);
    // Logged once. The pointer must become NULL after the free, or MasterCollectResult would free
    // the same block again at the next result.
    if (char* detail = v.lastResult.detail) {
        BPLogLineAndError(detail, v.lastResult.status == 0 ? kRowGreen : kRowRed);
        ASfree(detail);
        v.lastResult.detail = nullptr;
    }
}

void CBPStateMachine::StepStop() {
    mDisplay.state = stateText(kEngineStop);
    if (ZNTWatchFolder* w = gCurrentWatchFolder; w && FileInProgress()) {
        // Stopped in the middle of a file: it is finished into the Error
        // folder, not dropped back into the in folder, as the log says.
        w->mAborted = false;
        w->mFailed = true;
        // Takes the place of the stop text, so the window and the last log line name the folder
        // instead.
        mDisplay.state = text(kTextMovedTo) + w->mErrorFolder.GetPath();
        BPLogLineAndError(stateText(kEngineStop), kRowLightRed);
        WriteFileErrorReport();
        FinishFile();
    }
    // Done here because Step no longer updates the window once End has run.
    mStateDialog.Update(mDisplay);
    BPLogLine(mDisplay.state, kRowLightRed);
    BPDetachLogCB(gCurrentWatchFolder);
    gCurrentWatchFolder = nullptr;
    End();
}

// Answers true when the run has ended; the caller must then return without touching the state.
bool CBPStateMachine::EndForRestart() {
    if (!gRestartRequested)
        return false;
    // Between two files: the restart service may go on now.
    if (ZNTRestart* restart = ZNTRestart::GetInstance())
        restart->mImmediate = true;
    End();
    return true;
}

void CBPStateMachine::StepChooseJob() {
    BPEngineValues& v = BPGetEngineValues();
    // Also while no job has its turn (schedules waiting), the engine is
    // between two files: a restart need not wait for a trigger.
    if (EndForRestart())
        return;
    // When no job has its turn the state stays as it is, and the next step tries again from the
    // following position.
    if (SelectNextJob()) {
        mDisplay.job = CurrentJobName();
        mDisplay.file.clear();
        mDisplay.state.clear();
        mDisplay.command.clear();
        v.engineState = kEngineChooseFile;
        return;
    }
    BPLogWaitingDot();
    if (v.idlePass) {
        mDisplay = BPStateDisplay{};
        mDisplay.state = text(kTextIdlePass);
    }
}

// Takes the current job's next file, or decides what an empty pick means: a bag with a failed
// file, a file taken but not opened, a bag ready to finish, or the end of the job's turn.
void CBPStateMachine::StepChooseFile() {
    BPEngineValues& v = BPGetEngineValues();
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (w)
        mDisplay.state = stateText(kEngineChooseFile) + w->mInFolder.GetPath();
    if (EndForRestart())
        return;
    BPJob* job = CurrentJob();
    mTakenLogged = false;
    if (PickNextFile()) {
        // Picking may itself have set the failed state, which must survive so that the failure is
        // handled in the next step.
        if (v.engineState != kEngineCommandFailed)
            v.engineState = kEngineNextCommand;
        if (job)
            job->mTakenFile = true;
        LogTakenFile();
        return;
    }
    // The bag has no more files and one had failed earlier. With mFailed set, StepCommandFailed
    // does not treat this as one more failed file but goes on to finish the whole bag.
    if (w && job && isJobBagOfAllFiles(*w) && job->mPendingJobBagError) {
        job->mPendingJobBagError = false;
        v.engineState = kEngineCommandFailed;
        w->mFailed = true;
    }
    if (FileInProgress()) {
        // Taken but not opened: the job took a file and keeps its turn, and
        // its failure is told under the job's and the file's names.
        LogTakenFile();
        if (job)
            job->mTakenFile = true;
    } else if (job && job->mTakenFile) {
        job->mTriggeredRun = false;
        job->mTakenFile = false;
    }
    // A failure goes first. Otherwise a bag that is in progress and not rejected is finished, and
    // in all other cases another job gets its turn.
    if (v.engineState != kEngineCommandFailed)
        v.engineState = (w && w->mInProgress && !w->mJobBagRejected) ? kEngineFinishFile : kEngineChooseJob;
}

void CBPStateMachine::LogTakenFile() {
    const ZNTFileSpec* file = FileInProgress();
    // One entry per file: StepChooseFile clears the flag before each pick, and it may call this
    // from two places.
    if (mTakenLogged || !file)
        return;
    mTakenLogged = true;
    const ZNTWatchFolder* w = gCurrentWatchFolder;
    mDisplay.file = file->GetFileName();
    BPLogWaitingEnd();
    BPLogRowAndError("Job: ", CurrentJobName(), w ? w->mInFolder.GetPath() : std::string(), "", kRowDarkGrey);
    BPLogRowAndError("File/Folder:", mDisplay.file, "", "", kRowLightGrey);
}

void CBPStateMachine::StepNextCommand() {
    BPEngineValues& v = BPGetEngineValues();
    if (NextCommand()) {
        v.engineState = kEngineExecute;
        return;
    }
    // NextCommand can also answer false because it failed; its state is then kept.
    if (v.engineState == kEngineCommandFailed)
        return;
    // Work on the folder is still in progress: only this document is closed, and the next file is
    // chosen before anything is finished.
    if (gCurrentWatchFolder && gCurrentWatchFolder->mInProgress) {
        v.engineState = CloseDocumentOfGoodFile() ? kEngineChooseFile : kEngineCommandFailed;
    } else {
        v.engineState = kEngineFinishFile;
    }
}

bool CBPStateMachine::CloseDocumentOfGoodFile() {
    if (CloseDocument())
        return true;
    BPJobResult& last = BPGetEngineValues().lastResult;
    // A failed close with status 0 would be reported as a success, so it gets an error status. A
    // status that is already set tells more and stays.
    if (last.status == 0)
        last.status = BatchProtocol::BPerrCommandFailed;
    return false;
}

void CBPStateMachine::StepExecute() {
    BPEngineValues& v = BPGetEngineValues();
    const BPCommand* c = CurrentCommand();
    mDisplay.state = stateText(kEngineExecute);
    mDisplay.command = c ? BPCommandBranchText(*c) : std::string();
    // Set before the command is started, because a slave may report during the call itself. The
    // master's handlers ignore reports in any other state, and setting it afterwards would
    // overwrite theirs.
    v.engineState = kEngineWaitingForSlave;
    if (c)
        BPLogRowAndError("Action: ", c->mSlaveName, c->mCommandName, c->mParameter, kRowLightGrey);
    if (!ExecuteCommand())
        v.engineState = kEngineCommandFailed;
}

void CBPStateMachine::StepCommandFailed() {
    BPEngineValues& v = BPGetEngineValues();
    const BPJobResult& r = v.lastResult;
    if (ZNTWatchFolder* w = gCurrentWatchFolder) {
        BPJob* job = CurrentJob();
        // Since mFailed is still clear, this is the failure of a single file and not the closing
        // failure of the bag.
        if (isJobBagOfAllFiles(*w) && !w->mFailed) {
            // One file of the bag failed: the bag goes on with its other
            // files and ends in the Error folder.
            if (job)
                job->mPendingJobBagError = true;
            BPWriteLogRow(BPFailureCells("JobBag file process error", r.status, r.message, mDisplay.file,
                                         CurrentJobName()),
                          kRowRed, true);
            WriteFileErrorReport();
            v.engineState = kEngineChooseFile;
            CloseDocument();
            return;
        }
        w->mFailed = true;
    }
    mDisplay.state = stateText(kEngineCommandFailed);
    // With the message "No text" and status 5 the line ends in ":No text (error 5)"; with status 0
    // the bracket is left out.
    if (r.message[0])
        mDisplay.state += ":" + std::string(r.message) + (r.status != 0 ? " " + errorText(r.status) : std::string());
    v.engineState = kEngineFinishFile;
}

void CBPStateMachine::StepCommandDone() {
    BPEngineValues& v = BPGetEngineValues();
    mDisplay.state = stateText(kEngineCommandDone);
    if (v.lastResult.message[0])
        mDisplay.state += ":" + std::string(v.lastResult.message);
    // Each finished command leads back to StepNextCommand, which finds out whether another one
    // follows.
    v.engineState = kEngineNextCommand;
}

// Closes the document, names the target folder, logs a failure and lets FinishFile do the rest.
// The engine then chooses another job, or stops if finishing failed for a reason other than the
// share.
void CBPStateMachine::StepFinishFile() {
    BPEngineValues& v = BPGetEngineValues();
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w) {
        v.engineState = kEngineStop;
        return;
    }
    // The commands' work is in the document until it is saved: the folder
    // and the outcome are decided once it is.
    if (!w->mFailed && !CloseDocumentOfGoodFile())
        w->mFailed = true;
    // A failed file goes to the Error folder. A good one goes to the result folder when the
    // original is to be deleted, otherwise to the processed folder.
    const ZNTFileSpec& folder = w->mFailed                                     ? w->mErrorFolder
                                : w->mOriginalBehaviour == ZNTWatchFolder::Del ? w->mResultFolder
                                                                               : w->mProcessedFolder;
    mDisplay.state = text(kTextMovedTo) + folder.GetPath();
    BPLogRowAndError("Moved to:", folder.GetPath(), "", "", kRowLightGrey);
    // The outcome is held before FinishFile runs, and the success line below depends on this copy.
    const bool failed = w->mFailed;
    if (failed) {
        const ZNTFileSpec* file = FileInProgress();
        BPWriteLogRow(BPFailureCells("Error", v.lastResult.status, v.lastResult.message,
                                     file ? file->GetFileName() : mDisplay.file, CurrentJobName()),
                      kRowRed, true);
        WriteFileErrorReport();
    }
    const bool finished = FinishFile();
    // Only a file whose result arrived is a success.
    if (!failed && finished)
        BPLogLine("Success", kRowGreen);
    BPLogWaitingBegin();
    EmptyTempFolder();
    // A failed finish stops the engine, for someone to mend the folders;
    // a share that is away for a while comes back by itself, and an engine
    // stopped for it would stay stopped on an unattended machine.
    v.engineState = finished || FinishFailedForShare() ? kEngineChooseJob : kEngineStop;
}

void CBPStateMachine::EmptyTempFolder() {
    // Only Ferrow's own "tmp": a half-built data folder is never emptied.
    if (!BPTempFolderReady())
        return;
    for (const ZNTFileSpec& file :
         BPTempFolder.FSScanFolder("*", ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FilesOnly))
        (void)file.FSRemove();
}

// Moves on to the next job that may work now. Starting behind the current job gives the jobs
// turns: one file or bag, then the next job.
bool CBPStateMachine::SelectNextJob() {
    BPEngineValues& v = BPGetEngineValues();
    if (mJobPosition == mJobs.end()) {
        // A pass in which no job was chosen is an idle one. If all jobs are disabled, the first
        // call runs to the end and answers false, and the second finds the flag still clear and
        // sets idlePass.
        v.idlePass = !v.jobChosenThisPass;
        mJobPosition = mJobs.begin();
        v.jobChosenThisPass = false;
    } else {
        ++mJobPosition;
    }
    for (; mJobPosition != mJobs.end(); ++mJobPosition) {
        BPJob& job = mJobPosition->second;
        if (job.mDisabled)
            continue;
        if (job.mScheduler.mEnabled) {
            // A paused schedule is started now and asked for its trigger in a later pass. The
            // position stays on this job, so the next call goes on behind it.
            if (job.mScheduler.mPaused) {
                job.mScheduler.Start();
                return false;
            }
            // A triggered job that has taken a file goes on without a new trigger until its folder
            // gives no more files.
            if (!(job.mTriggeredRun && job.mTakenFile)) {
                if (!job.mScheduler.HasTriggered())
                    return false;
                job.mTriggeredRun = true;
                job.mTakenFile = false;
            }
        }
        // The log observer is taken off the old folder before the pointer changes, and attached to
        // the new one after.
        BPDetachLogCB(gCurrentWatchFolder);
        gCurrentWatchFolder = &job.mWatchFolder;
        BPAttachLogCB(gCurrentWatchFolder);
        job.mWatchFolder.SetFlag(ZNTWatchFolder::ExtendedResult, false);
        job.mWatchFolder.mScanStopped = false;
        v.jobChosenThisPass = true;
        return true;
    }
    // The position is now at the end, so CurrentJob answers NULL and the next call begins a new
    // pass.
    return false;
}
