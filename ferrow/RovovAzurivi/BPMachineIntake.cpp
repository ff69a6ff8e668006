// The machine's way to the file intake, in a unit of its own: tests of the
// states link their own file in its place.
#include "BPStateMachine.h"

bool CBPStateMachine::PickNextFile() {
    BPJob* job = CurrentJob();
    const bool opened = job && mIntake.PickNextFile(*job, CurrentJobName(), [this] { LogTakenFile(); });
    ResetCommandPosition();
    return opened;
}

bool CBPStateMachine::CloseDocument() { return mIntake.CloseDocument(); }
bool CBPStateMachine::FinishFile() { return mIntake.FinishFile(); }
bool CBPStateMachine::FinishFailedForShare() const { return mIntake.ShareAway(); }
void CBPStateMachine::WriteFileErrorReport() { mIntake.WriteFileErrorReport(); }
const ZNTFileSpec* CBPStateMachine::FileInProgress() const { return mIntake.FileInProgress(); }
std::string CBPStateMachine::JobFilePath() const { return mIntake.JobFilePath(); }
