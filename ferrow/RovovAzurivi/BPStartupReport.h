#pragma once
// The report of what job loading found wrong before processing starts: the
// collected text, with OK disabled while problems are reported, so the user
// can only leave with Cancel and processing does not start.
#include <cstdint>
#include <string>

#include "ZNTDialog.h"

class StartupReportDlg : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 20500;
    static constexpr int32_t kReportItem = 3;

    StartupReportDlg(bool errors, std::string report);

    bool OnInit() override;

    bool mErrors;
    std::string mReport;
};
