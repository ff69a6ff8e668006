// The start-up report: the text job loading collected, OK disabled while
// problems are reported so that only Cancel leaves it.
#include "BPStartupReport.h"

#include "job_list_fixture.h"

namespace {

using winsi::ui::DialogScript;

class StartupReport : public jl::Test {
protected:
    int run(bool errors, const std::string& report, const DialogScript& script) {
        winsi::ui::expectDialog("20500", script);
        StartupReportDlg dialog(errors, report);
        const int item = dialog.DoModal().GetID();
        EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
        return item;
    }
};

TEST_F(StartupReport, ProblemsAreShownAndOnlyCancelLeaves) {
    const std::string report = "The jobs cannot start.\r\n\r\n"
                               "Job: Alpha\r\nPlugin \"Tessel\" is not available.\r\n"
                               "Job: beta\r\nIn folder does not exist: C:\\Hot\\In\r\n\r\n";
    // Enter and the close box are Cancel as well; OK cannot be pressed.
    for (const DialogScript& leave : {DialogScript().click(2), DialogScript().enter(), DialogScript().closeBox()}) {
        SCOPED_TRACE(leave.text());
        EXPECT_EQ(run(true, report, leave), 2);
        const auto shown = jl::lastDialog("20500");
        EXPECT_EQ(jl::item(shown.opened, StartupReportDlg::kReportItem).text, report);
        EXPECT_FALSE(jl::item(shown.opened, 1).enabled);
        EXPECT_FALSE(jl::item(shown.closed, 1).enabled);
        EXPECT_TRUE(jl::item(shown.opened, 2).enabled);
    }
}

TEST_F(StartupReport, WithoutProblemsTheTextIsLeftOutAndOKGoesOn) {
    EXPECT_EQ(run(false, "Job: ignored\r\n", DialogScript().click(1)), 1);
    const auto shown = jl::lastDialog("20500");
    EXPECT_EQ(jl::item(shown.opened, StartupReportDlg::kReportItem).text, "");
    EXPECT_TRUE(jl::item(shown.opened, 1).enabled);
}

} // namespace
