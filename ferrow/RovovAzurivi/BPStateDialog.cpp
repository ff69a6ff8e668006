#include "BPStateDialog.h"

#include "BPStateMachine.h"
#include "ZNTRestart.h"
#include "ZNTString.h"

CBPStateDialog::CBPStateDialog() : ZNTDialog(kStateDialogTemplate, 0) {
    SetTitle(ZNTString::FromResource(kTextStateDialogTitle, -1, false));
    for (int32_t item : {kItemState, kItemJob, kItemFile, kItemCommand})
        AddStaticText(item);
}

CBPStateDialog::~CBPStateDialog() = default;

void CBPStateDialog::Show(int32_t item, const std::string& text, std::string& shown) {
    if (text == shown)
        return;
    shown = text;
    if (ZNTStaticText* control = GetStaticText(item))
        control->SetText(text);
}

void CBPStateDialog::Update(const BPStateDisplay& display) {
    Show(kItemJob, display.job, mShown.job);
    Show(kItemFile, display.file, mShown.file);
    Show(kItemState, display.state, mShown.state);
    Show(kItemCommand, display.command, mShown.command);
}

bool CBPStateDialog::OnInit() {
    BPGetEngineValues().stopRequest = false;
    return true;
}

// OK never closes the window.
bool CBPStateDialog::CanOK() { return false; }

// Cancel asks the engine to stop; the engine closes the window at its next
// step. A restart that was being completed is given up.
bool CBPStateDialog::CanCancel() {
    gRestartInProgress = false;
    BPGetEngineValues().stopRequest = true;
    return false;
}
