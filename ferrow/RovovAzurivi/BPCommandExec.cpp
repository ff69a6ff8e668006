// Walking a job's command list for one file (IF, ELSE, END, error
// statements), evaluating conditions on the last result, handing commands
// to their slaves and running the built-in commands.
#include "BPCommandExec.h"

#include <windows.h>

#include "BPRouter.h"
#include "BPStateMachine.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

#include <cstring>

using namespace BatchProtocol;

namespace {

std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }

// Returns whether op is known, not the outcome, which goes to out. Status 3 with op 4 and value 3
// sets out to true; op 9 returns false and leaves out untouched.
bool compare(int32_t status, int32_t op, int32_t value, bool& out) {
    switch (op) {
    case 0: out = status == value; return true;
    case 1: out = status != value; return true;
    case 2: out = status > value; return true;
    case 3: out = status < value; return true;
    case 4: out = status >= value; return true;
    case 5: out = status <= value; return true;
    default: return false; // leaves the condition as it was
    }
}

std::string folderPath(const ZNTFileSpec& spec) { return spec.IsValid() ? spec.GetPath() : std::string(); }

// A result the engine makes itself, taken as the last job result.
SlaveResult ownResult(int32_t status, const std::string& message) {
    SlaveResult r;
    // Zeroing leaves the fields not set below at zero and the message slot empty.
    std::memset(&r, 0, sizeof r);
    r.size = kSlaveResultSize;
    r.status = status;
    copyToSlot(r.message, sizeof r.message, message.c_str());
    return r;
}

} // namespace

// Null both without a current job and when the position is past the last command. The pointer
// leads into the job's own list, so it holds only while that list is unchanged.
const BPCommand* CBPStateMachine::CurrentCommand() const {
    if (mJobPosition == mJobs.end())
        return nullptr;
    const std::vector<BPCommand>& commands = mJobPosition->second.mCommands;
    return mCommandPosition < commands.size() ? &commands[mCommandPosition] : nullptr;
}

size_t CBPStateMachine::CommandCount() const {
    return mJobPosition == mJobs.end() ? 0 : mJobPosition->second.mCommands.size();
}

// One past the last command also means "not started": the next NextCommand then begins at 0.
void CBPStateMachine::ResetCommandPosition() { mCommandPosition = CommandCount(); }

// Moves to the next command to run and returns false at the end of the list. With If, CommandInIf,
// Else, CommandInElse, End and a false condition, leaving 0 skips 1 and 2 and returns true at 3;
// the next call skips End and stops at 5, from where a further call starts over.
bool CBPStateMachine::NextCommand() {
    BPEngineValues& v = BPGetEngineValues();
    const size_t count = CommandCount();
    if (count == 0)
        return false;
    const std::vector<BPCommand>& commands = mJobPosition->second.mCommands;
    if (mCommandPosition >= count) {
        mCommandPosition = 0;
    } else {
        // The If is itself returned as a command to run, so the result it tests exists only when
        // the walk leaves it. Evaluating it on arrival would use the result of the command before.
        if (commands[mCommandPosition].mKind == BPCommand::If)
            EvaluateCondition();
        ++mCommandPosition;
    }
    for (; mCommandPosition < count; ++mCommandPosition) {
        const BPCommand& c = commands[mCommandPosition];
        const bool skipped = c.mKind == BPCommand::Else || c.mKind == BPCommand::End ||
                             (c.mKind == BPCommand::ErrorInIf && !mConditionResult) ||
                             (c.mKind == BPCommand::ErrorInElse && mConditionResult) ||
                             (c.mKind == BPCommand::CommandInIf && !mConditionResult) ||
                             (c.mKind == BPCommand::CommandInElse && mConditionResult);
        if (skipped)
            continue;
        // An error statement in the branch taken ends the walk. False also means the end of the
        // list; engineState tells the two apart. With source 1 the statement's own number and text
        // replace the last result, otherwise that result stands.
        if (c.IsErrorStatement()) {
            v.engineState = kEngineCommandFailed;
            if (c.mErrorSource == 1) {
                v.lastResult.status = c.mErrorNumber;
                copyToSlot(v.lastResult.message, sizeof v.lastResult.message, c.mErrorText.c_str());
            }
            v.conditionCommand = false;
            return false;
        }
        v.conditionCommand = c.mKind == BPCommand::If;
        return true;
    }
    return false;
}

// Tests the last result's status against one or two comparisons. Status 5 with "> 0", connective 1
// and "< 5" gives true and false, so false; connective 2 would give true.
void CBPStateMachine::EvaluateCondition() {
    const BPCommand* c = CurrentCommand();
    if (!c)
        return;
    const int32_t s = BPGetEngineValues().lastResult.status;
    // Starts from the old outcome, so an unknown first operator leaves the condition as it was.
    bool first = mConditionResult;
    if (compare(s, c->mOperator1, c->mValue1, first))
        mConditionResult = first;
    bool second = false;
    // Another connective or an unknown second operator leaves the first comparison's outcome
    // alone.
    if ((c->mConnective == 1 || c->mConnective == 2) && compare(s, c->mOperator2, c->mValue2, second))
        mConditionResult = c->mConnective == 1 ? (mConditionResult && second) : (mConditionResult || second);
}

// The placeholder text stands for the parameter of the current watch folder; without a watch
// folder it is passed on as it is.
std::string CBPStateMachine::GetCommandParameter() const {
    const BPCommand* c = CurrentCommand();
    if (!c)
        return std::string();
    if (ZNTString::IsEqualNoCase(c->mParameter, text(kTextParameterPlaceholder)) && gCurrentWatchFolder)
        return gCurrentWatchFolder->GetCurrentParameter();
    return c->mParameter;
}

// Runs the program to its end and keeps the result path, exit code and end time in the engine
// values, where CheckBuiltInCommand picks them up. A failed start is collected as a result here,
// and the answer is false.
bool CBPStateMachine::RunProgram(const BPCommand& c) {
    BPEngineValues& v = BPGetEngineValues();
    v.programResultFile = BPProgramResultPath(c.mParameter);
    v.programEndedAt = 0;
    v.programExitCode = 0;
    // A result left by an earlier run would be taken for this run's, so the program is not started
    // while one remains.
    if (BPRemoveOldProgramResult(v.programResultFile) != BPProgramStart::Started) {
        SlaveResult r = ownResult(kProgramFailedStatus, text(kTextProgramOldResult) + v.programResultFile);
        MasterCollectResult(&r);
        return false;
    }
    DWORD exitCode = 0, error = 0;
    if (BPRunProgram(c.mParameter, &exitCode, &error) != BPProgramStart::Started) {
        SlaveResult r = ownResult(kProgramFailedStatus, text(kTextProgramNotStarted) + c.mParameter + " (" +
                                                            std::to_string(error) + ")");
        MasterCollectResult(&r);
        return false;
    }
    v.programExitCode = exitCode;
    // Taken after the wait, so the grace time for the result file counts from the program's end,
    // however long it ran.
    v.programEndedAt = GetTickCount64();
    return true;
}

// True means the command was taken on, not that it succeeded. A command that does nothing returns
// true at once, and CheckBuiltInCommand reports its result later.
bool CBPStateMachine::ExecuteCommand() {
    BPEngineValues& v = BPGetEngineValues();
    const BPCommand* c = CurrentCommand();
    if (!c)
        return false;
    if (BPIsProgramCommand(*c))
        return RunProgram(*c);
    if (BPIsNoOperationCommand(*c))
        return true;

    SlaveJob job;
    // Slots that are not filled below, such as the folders when there is no watch folder, stay
    // empty texts.
    std::memset(&job, 0, sizeof job);
    job.size = kSlaveJobSize;
    copyToSlot(job.command, kTextSlot, c->mCommandName.c_str());
    copyToSlot(job.parameter, kTextSlot, GetCommandParameter().c_str());
    // A converted document lives under its saved name: the slave checks
    // the job against the active document, so the job names that file.
    const std::string file = JobFilePath();
    // A path of exactly kTextSlot characters is refused too, because the slot must also hold the
    // closing zero.
    if (file.size() >= kTextSlot) {
        // The record cannot carry the path (a working copy whose path fits
        // the system's limit, not the slot): cut short, it would name
        // another file, and the slave would refuse it for no true reason.
        SlaveResult r = ownResult(BPerrCommandFailed, "The path of the file is too long for a command (" +
                                                          std::to_string(file.size()) + " characters, at most " +
                                                          std::to_string(kTextSlot - 1) + "): " + file);
        // The failure is delivered here, so the return value is true: false would say that the
        // command could not be handed over.
        MasterOnJobFailed(&r);
        return true;
    }
    copyToSlot(job.filePath, kTextSlot, file.c_str());
    if (ZNTWatchFolder* w = gCurrentWatchFolder) {
        // Works on a copy, since EnterParentFolder changes the object. The job folder is the name
        // above the in folder: for "Orders/In" it is "Orders".
        ZNTFileSpec jobFolder = w->mInFolder;
        if (jobFolder.IsValid() && jobFolder.EnterParentFolder() == ZNTNoErr && jobFolder.IsValid())
            copyToSlot(job.jobFolder, kTextSlot, jobFolder.GetFileName().c_str());
        copyToSlot(job.fileParameter, kTextSlot, w->GetCurrentParameter().c_str());
        copyToSlot(job.inFolder, kTextSlot, folderPath(w->mInFolder).c_str());
        copyToSlot(job.processedFolder, kTextSlot, folderPath(w->mProcessedFolder).c_str());
        copyToSlot(job.errorFolder, kTextSlot, folderPath(w->mErrorFolder).c_str());
        copyToSlot(job.resultFolder, kTextSlot, folderPath(w->mResultFolder).c_str());
        if (const ZNTFileSpec* source = ZNTWatchFolder::GetCurrentFileSpec(false))
            copyToSlot(job.inFilePath, kTextSlot, source->GetPath().c_str());
        if (const ZNTFileSpec* working = ZNTWatchFolder::GetCurrentFileSpec(true))
            copyToSlot(job.workingCopyPath, kTextSlot, working->GetPath().c_str());
    }
    // Must be set before the job goes out, because AVAlertReplacement reads it while the slave
    // runs.
    v.noExtendedHandshake = !mPluginMap.HasExtendedHandshake(c->mSlaveName);
    GetRouterHFT();
    return BPExecuteJob(mPluginMap.FindSlave(c->mSlaveName), job) == BPnoErr;
}

// Looks once for the result of a built-in command and delivers it as done or failed. Without a
// result it returns silently, so it has to be called again until the grace time is over.
void CBPStateMachine::CheckBuiltInCommand() {
    const BPCommand* c = CurrentCommand();
    if (!c)
        return;
    BPEngineValues& v = BPGetEngineValues();
    if (BPIsProgramCommand(*c)) {
        std::string line;
        if (BPReadProgramResult(v.programResultFile, line)) {
            // Only the first character decides: "0 pages" is success, while "12" and an empty line
            // are failures. The whole line is kept as the message.
            SlaveResult r = ownResult(line.empty() || line[0] != '0' ? kProgramFailedStatus : BPnoErr, line);
            if (r.status == BPnoErr)
                MasterOnJobDone(&r);
            else
                MasterOnJobFailed(&r);
            return;
        }
        if (GetTickCount64() - v.programEndedAt >= kProgramResultGraceMs) {
            // The program's exit code only appears in this message; it does not decide between
            // success and failure.
            SlaveResult r = ownResult(kProgramFailedStatus, text(kTextProgramNoResult) + v.programResultFile +
                                                                " (" + std::to_string(v.programExitCode) + ")");
            MasterOnJobFailed(&r);
        }
        return;
    }
    if (BPIsNoOperationCommand(*c)) {
        SlaveResult r = ownResult(BPnoErr, std::string());
        MasterOnJobDone(&r);
    }
}
