#include "BPStartupReport.h"

#include <utility>

// Owner kind 0: the active window, as for the questions of job loading.
StartupReportDlg::StartupReportDlg(bool errors, std::string report)
    : ZNTDialog(kTemplateID, 0), mErrors(errors), mReport(std::move(report)) {
    AddEditText(kReportItem);
    AddButton(1);
}

bool StartupReportDlg::OnInit() {
    std::string shown;
    if (mErrors) {
        shown += mReport;
        if (ZNTCoreControl* ok = FindControl(1))
            ok->Enable(false);
    }
    if (ZNTCoreControl* report = FindControl(kReportItem))
        report->SetText(shown);
    return true;
}
