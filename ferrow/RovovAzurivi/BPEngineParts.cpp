// The pieces the engine start runs: the job list, the start-up report and
// the state machine.
#include "BPEngine.h"

#include "BPJobListDialog.h"
#include "BPStartupReport.h"
#include "BPStateMachine.h"

BPEngineParts BPDefaultEngineParts() {
    BPEngineParts parts;
    parts.runJobDialog = [](CBPPluginMap& map) -> LONG {
        CBPJobDialog dialog(&map);
        return dialog.DoModal().GetID();
    };
    // Shown only when problems were found, so with OK disabled.
    parts.runStartupReport = [](const std::string& report) -> LONG {
        StartupReportDlg dialog(true, report);
        return dialog.DoModal().GetID();
    };
    // The machine's idle step hands it back once the step that ended it has
    // returned; the engine destroys it then.
    parts.createStateMachine = [](std::map<std::string, BPJob>& jobs) -> CBPStateMachine* {
        CBPPluginMap* map = BPEnginePluginMap();
        if (!map)
            return nullptr;
        auto* machine = new CBPStateMachine(jobs, *map);
        machine->SetEndedHandler(&BPEngineStateMachineEnded);
        return machine;
    };
    parts.destroyStateMachine = [](CBPStateMachine* machine) { delete machine; };
    // Without jobs a machine stays passive in state 1 and never ends itself.
    parts.isProcessing = [](CBPStateMachine* machine) {
        return !machine->IsEnded() && BPGetEngineValues().engineState != kEngineStop;
    };
    return parts;
}
