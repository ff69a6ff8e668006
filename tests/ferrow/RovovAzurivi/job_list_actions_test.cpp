// The job list's editing actions end to end: New and Edit (also the
// double-click) through the job folder dialog, a rename whose old file goes
// only at the list's OK, a job made through New and Start that is byte for
// byte the demo's prepared job, and the restart schedule saved with the
// restart settings.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "BPGlobals.h"
#include "BPJobListDialog.h"
#include "BPWatchFolderDialog.h"
#include "ZNTRestart.h"
#include "engine_dialogs_fixture.h"

namespace {

using ::testing::ElementsAre;
using ferrowtest::exists;
using winsi::ui::DialogScript;
using L = CBPJobDialog;
using J = CBPWatchFolderDialog;

// Queues scripts for the job list and the dialogs its buttons open, runs the list, then checks the
// job map in memory, the items recorded at closing and the files in the job folder. Scripts are
// taken in the order they were queued, so a test queues the list first, then what its clicks open.
// DoModal gives back the closing item: 1 for OK, 2 for Cancel, L::kStart for Start. The job map,
// the deleted names and the restart instance are globals, so two runs in one test share them
// unless reset in between.
constexpr char kList[] = "20000";
constexpr char kJob[] = "20100";
constexpr char kFolder[] = "C:\\Ferrow\\Preferences";

class JobListActions : public ed::Test {
protected:
    // The slaves are added before the plug-in map is made; the demo test, which adds one more,
    // makes the map again afterwards.
    void SetUp() override {
        ed::Test::SetUp();
        addSlaves();
        map = std::make_unique<CBPPluginMap>();
        gBPPreferencesFolder = ZNTFileSpec(kFolder);
    }
    // The restart instance saves its settings when deleted, so it goes while gBPPreferencesFolder
    // still names the job folder; the null pointer keeps the next test from using the deleted
    // object.
    void TearDown() override {
        delete gRestartInstance;
        gRestartInstance = nullptr;
        gBPPreferencesFolder = ZNTFileSpec();
        ed::Test::TearDown();
    }
    static std::string jobFile(const std::string& name) { return std::string(kFolder) + "\\J" + name; }
    void addJob(const std::string& name) {
        BPJob job = jobWithFolders();
        job.mCommands = {ed::command("Alpha", "Run", name)};
        BPJobMap()[name] = job;
    }
    int32_t runList(const DialogScript& script) {
        winsi::ui::expectDialog(kList, script);
        CBPJobDialog dialog(map.get());
        return dialog.DoModal().GetID();
    }
    // A job folder dialog that names the job, adds one slave command and
    // confirms; the folders come through the standard set-up below C:\Jobs.
    static void newJobDialogs(const std::string& name) {
        winsi::ui::expectDialog(kJob, DialogScript()
                                          .set(J::kName, name)
                                          .click(J::kOptions)
                                          .click(J::kAdd)
                                          .click(1));
        winsi::ui::expectDialog("30300", DialogScript().click(5).click(1));
        winsi::ui::expectDialog("30500", DialogScript().click(2));
        winsi::ui::expectFolder("C:\\Jobs");
        winsi::ui::expectDialog("20400", DialogScript().click(3));
        // Entry 1 of drop-down 5, counted from 0, is what gives the made job the slave VELT_Beta.
        winsi::ui::expectDialog("20300", DialogScript().dropdown(5, 1).dropdown(7, 0).dropdown(9, 0).click(1));
    }

    std::unique_ptr<CBPPluginMap> map;
};

TEST_F(JobListActions, NewAppendsTheJobAndOKWritesAFileTheReaderTakes) {
    addJob("Zeta");
    ed::makeFolder("C:\\Jobs");
    winsi::ui::expectDialog(kList, DialogScript().click(L::kNew).click(L::kNew).click(1));
    newJobDialogs("Alpha");
    winsi::ui::expectDialog(kJob, DialogScript().click(2)); // the second New is cancelled
    CBPJobDialog dialog(map.get());
    EXPECT_EQ(dialog.DoModal(), 1);

    auto closed = ed::dialogRecord(kList).closed;
    // By name Alpha would come before Zeta, so this order tells appending from sorting; index 1 is
    // the new job's line.
    EXPECT_THAT(ed::item(closed, L::kJobList).lines, ElementsAre(" Zeta ", " Alpha ")) << "appended at the end";
    EXPECT_THAT(ed::item(closed, L::kJobList).selection, ElementsAre(1));
    EXPECT_EQ(ed::item(closed, L::kJobOn).check, BST_CHECKED);
    ASSERT_EQ(BPJobMap().count("Alpha"), 1u);
    EXPECT_EQ(BPJobMap().size(), 2u);
    const BPJob made = BPJobMap()["Alpha"];
    // All three bits, 0x4000, 0x0400 and 0x0001, must be set; a plain test for non-zero would pass
    // with one of them.
    EXPECT_EQ(made.mWatchFolder.mFlags & 0x4401u, 0x4401u) << "Cach, DocChange and Convert";
    EXPECT_EQ(made.mWatchFolder.mSortOrder, ZNTWatchFolder::acent);
    EXPECT_EQ(made.mWatchFolder.mInFolder.GetPath(), "C:\\Jobs\\In");
    ASSERT_EQ(made.mCommands.size(), 1u);
    EXPECT_EQ(made.mCommands[0].mSlaveHFTName, "VELT_Beta");

    // The list's OK wrote it, and it reads back as it was made.
    ASSERT_TRUE(exists(jobFile("Alpha")));
    // Emptied so that the job found below can come from the file alone; made is a copy and
    // outlives the clearing.
    BPJobMap().clear();
    ASSERT_TRUE(BPReadJobFile(ZNTFileSpec(jobFile("Alpha"))));
    ASSERT_EQ(BPJobMap().count("Alpha"), 1u);
    EXPECT_EQ(BPJobFileText(BPJobMap()["Alpha"]), BPJobFileText(made));
}

TEST_F(JobListActions, ARenameRemovesTheOldFileOnlyAtTheListsOK) {
    addJob("Alpha");
    addJob("Beta");
    ASSERT_TRUE(BPWriteJobFile("Alpha", BPJobMap()["Alpha"]));
    ASSERT_TRUE(BPWriteJobFile("Beta", BPJobMap()["Beta"]));

    // Renamed through the double-click, then the list cancelled: the map
    // changed in memory only.
    winsi::ui::expectDialog(kList, DialogScript().dblclick(L::kJobList, 0).click(2));
    winsi::ui::expectDialog(kJob, DialogScript().set(J::kName, "Gamma").click(1));
    {
        CBPJobDialog dialog(map.get());
        EXPECT_EQ(dialog.DoModal(), 2);
    }
    auto closed = ed::dialogRecord(kList).closed;
    EXPECT_THAT(ed::item(closed, L::kJobList).lines, ElementsAre(" Gamma ", " Beta "));
    EXPECT_THAT(ed::item(closed, L::kJobList).selection, ElementsAre(0));
    EXPECT_EQ(BPJobMap().count("Alpha"), 0u);
    EXPECT_EQ(BPJobMap().count("Gamma"), 1u);
    // The rename puts the old name in this set at once; the file is not touched until the list's
    // OK works through the set.
    EXPECT_EQ(BPDeletedJobNames(), std::set<std::string>{"Alpha"});
    EXPECT_TRUE(exists(jobFile("Alpha")));
    EXPECT_FALSE(exists(jobFile("Gamma")));

    // The same through Edit, confirmed with the list's OK.
    BPJobMap().clear();
    // Just the memory is reset: JAlpha and JBeta are still on disk from above, which is what the
    // second run needs to have something to remove.
    BPDeletedJobNames().clear();
    addJob("Alpha");
    addJob("Beta");
    winsi::ui::expectDialog(kList, DialogScript()
                                       .select(L::kJobList, 1) // Beta keeps its name
                                       .click(L::kEdit)
                                       .select(L::kJobList, 0)
                                       .click(L::kEdit)
                                       .click(1));
    winsi::ui::expectDialog(kJob, DialogScript().click(1));
    winsi::ui::expectDialog(kJob, DialogScript().set(J::kName, "Gamma").click(1));
    {
        CBPJobDialog dialog(map.get());
        EXPECT_EQ(dialog.DoModal(), 1);
    }
    EXPECT_FALSE(exists(jobFile("Alpha")));
    EXPECT_TRUE(exists(jobFile("Gamma")));
    EXPECT_TRUE(exists(jobFile("Beta")));
    // Beta was confirmed without a new name and so is not recorded; a set that held it would send
    // its file for removal as well.
    EXPECT_EQ(BPDeletedJobNames(), std::set<std::string>{"Alpha"});
    // The records count from 0 across the whole test: 0 is the double-click, 1 is Beta and 2 is
    // the rename of Alpha.
    EXPECT_EQ(ed::dialogRecord(kJob, 2).opened.empty(), false);
    EXPECT_EQ(ed::item(ed::dialogRecord(kJob, 1).opened, J::kName).text, "Beta");
}

TEST_F(JobListActions, NewMakesTheDemosPreparedJobAndStartWritesItsFile) {
    addSlave("VELT_Quillon", "Quillon",
             {{"Blend", {}}, {"Quillon: Optimize with a PDF Optimizer preset", {"Standard", "Fast Web View"}}});
    map = std::make_unique<CBPPluginMap>();
    ed::makeFolder("C:\\Hot");
    winsi::ui::expectDialog(kList, DialogScript().click(L::kNew).click(L::kStart));
    winsi::ui::expectDialog(kJob, DialogScript()
                                      .set(J::kName, "Demo")
                                      .click(J::kOptions)
                                      .click(J::kAdd)
                                      .click(1));
    winsi::ui::expectDialog("30300", DialogScript().click(5).click(24).click(1));
    winsi::ui::expectDialog("30500", DialogScript().click(2));
    winsi::ui::expectFolder("C:\\Hot");
    winsi::ui::expectDialog("30400", DialogScript().uncheck(7).click(1)); // the demo's job keeps no cache
    winsi::ui::expectDialog("20400", DialogScript().click(3));
    winsi::ui::expectDialog("20300", DialogScript().dropdown(5, 2).dropdown(7, 1).dropdown(9, 1).click(1));
    {
        CBPJobDialog dialog(map.get());
        EXPECT_EQ(dialog.DoModal(), L::kStart);
    }
    // Binary mode on both sides keeps line ends and other bytes as they are, as the comparison is
    // byte for byte.
    std::ifstream prepared(std::string(DEMO_DATA_DIR) + "/JDemo", std::ios::binary);
    std::ifstream written(ed::linuxPath(jobFile("Demo")), std::ios::binary);
    // Without this check two files that failed to open would both read as empty strings and
    // compare equal.
    ASSERT_TRUE(prepared && written);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string want((std::istreambuf_iterator<char>(prepared)), std::istreambuf_iterator<char>());
    const std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, want);
}

TEST_F(JobListActions, TheRestartScheduleIsEditedAndSavedWithTheRestartSettings) {
    ZNTRestart* restart = ZNTRestart::GetInstance();
    ASSERT_TRUE(restart);
    const std::string state = std::string(kFolder) + "\\$VeltraRestartPrefs";
    // Cancel of the schedule dialog changes nothing; OK changes the schedule,
    // which the list's OK then saves.
    winsi::ui::expectDialog(kList, DialogScript().click(L::kRestartSchedule).click(L::kRestartSchedule).click(1));
    winsi::ui::expectDialog("30250", DialogScript().check(35).set(8, "300").click(2));
    winsi::ui::expectDialog("30250", DialogScript().check(35).set(8, "90").set(40, "0").set(41, "0").set(42, "0").click(1));
    const int32_t before = restart->mRestartScheduler->mInterval;
    {
        CBPJobDialog dialog(map.get());
        EXPECT_EQ(dialog.DoModal(), 1);
    }
    // If the interval had been 90 from the start, the next check would hold without any edit.
    EXPECT_NE(before, 90);
    EXPECT_EQ(restart->mRestartScheduler->mInterval, 90);
    EXPECT_TRUE(restart->mRestartScheduler->mIntervalOn);
    // Checked before the delete below, which saves the settings too, so the file seen here is not
    // the work of that delete.
    ASSERT_TRUE(exists(state));
    // With the pointer null, GetInstance has to build a new object, which takes its values from
    // the state file; restart dangles from here on.
    delete gRestartInstance;
    gRestartInstance = nullptr;
    ZNTRestart* again = ZNTRestart::GetInstance();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mRestartScheduler->mInterval, 90) << "read back from the state file";
    EXPECT_TRUE(again->mRestartScheduler->mIntervalOn);
}

} // namespace
