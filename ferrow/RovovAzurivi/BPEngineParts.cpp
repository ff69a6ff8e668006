// The pieces the engine start runs: the job list, the start-up report and
// the state machine.
#include "BPEngine.h"

#include "BPJobListDialog.h"
#include "BPStartupReport.h"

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
    return parts;
}
