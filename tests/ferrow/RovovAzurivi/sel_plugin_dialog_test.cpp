// The command selection dialog on a plug-in map with two test slaves: what
// it shows for a known entry, remembered choices per slave, the parameter
// placeholder, the IF condition, and the slave's HFT name in the result.
#include <gmock/gmock.h>

#include "BPSelPluginDialog.h"
#include "engine_dialogs_fixture.h"

namespace {

using ::testing::ElementsAre;
using winsi::ui::DialogScript;
using S = CBPSelPluginDialog;

// run() picks one of these two names from ifMode, and dialogRecord() finds the recorded windows
// under the same name. A test that reads a record must therefore use the constant that matches the
// mode it ran in.
constexpr char kCommandDialog[] = "20300";
constexpr char kIfDialog[] = "20600";

class SelPluginDialog : public ed::Test {
protected:
    // Runs the dialog; the edited command when it ended with OK.
    BPCommand run(const CBPPluginMap& map, const BPCommand& entry, const DialogScript& script, bool parameterFlag = false,
                  bool ifMode = false, int32_t* ended = nullptr) {
        // The script has to be queued before DoModal(), because the modal call returns only after
        // the script has ended the dialog.
        winsi::ui::expectDialog(ifMode ? kIfDialog : kCommandDialog, script);
        CBPSelPluginDialog dialog(map, entry, parameterFlag, ifMode ? S::kIfTemplate : S::kCommandTemplate, ifMode);
        const int32_t answer = dialog.DoModal().GetID();
        if (ended)
            *ended = answer;
        // The command is read whatever button ended the dialog. A test that cares how it ended
        // passes `ended`, as the unknown-slave case below does.
        return dialog.GetCommand();
    }
};

TEST_F(SelPluginDialog, AKnownEntryShowsItsChoicesAndTheResultNamesTheChosenSlavesHFT) {
    addSlaves();
    // The order matters: the slaves are registered before the map is made. A map made without them
    // offers no slave at all, which the last test of this file relies on.
    CBPPluginMap map;
    BPCommand entry = ed::command("Beta", "Go", "slow");
    // This name is deliberately wrong for Beta. The result must carry VELT_Beta, which shows that
    // the name is looked up in the map for the chosen slave and not copied from the entry.
    entry.mSlaveHFTName = "VELT_Old";
    const BPCommand out = run(map, entry, DialogScript().click(1));
    auto r = ed::dialogRecord(kCommandDialog);
    EXPECT_EQ(r.caption, "Choose a command");
    EXPECT_THAT(ed::item(r.opened, S::kSlave).lines, ElementsAre("Alpha", "Beta"));
    EXPECT_THAT(ed::item(r.opened, S::kSlave).selection, ElementsAre(1));
    EXPECT_THAT(ed::item(r.opened, S::kCommand).lines, ElementsAre("Go"));
    EXPECT_THAT(ed::item(r.opened, S::kParameter).lines, ElementsAre("fast", "slow"));
    EXPECT_THAT(ed::item(r.opened, S::kParameter).selection, ElementsAre(1));
    EXPECT_EQ(out.mSlaveName, "Beta");
    EXPECT_EQ(out.mCommandName, "Go");
    EXPECT_EQ(out.mParameter, "slow");
    EXPECT_EQ(out.mSlaveHFTName, "VELT_Beta");

    // An unknown slave selects the first line; the lists that depend on
    // its name stay empty until a slave is chosen.
    int32_t ended = 0;
    const BPCommand unknown = run(map, ed::command("Gamma", "Zap", "x"), DialogScript().click(1), false, false, &ended);
    EXPECT_EQ(ended, 1);
    // The index picks the second dialog recorded under this template in the test; without an index
    // the first one is read.
    auto u = ed::dialogRecord(kCommandDialog, 1);
    EXPECT_THAT(ed::item(u.opened, S::kSlave).selection, ElementsAre(0));
    EXPECT_TRUE(ed::item(u.closed, S::kCommand).lines.empty());
    EXPECT_FALSE(ed::item(u.closed, S::kCommand).enabled);
    // Falling back to the first line is a real choice: pressing OK returns Alpha and its HFT name,
    // although the entry said Gamma. The command stays empty because neither the entry nor the
    // user chose one of Alpha's.
    EXPECT_EQ(unknown.mSlaveName, "Alpha");
    EXPECT_EQ(unknown.mCommandName, "");
    EXPECT_EQ(unknown.mSlaveHFTName, "VELT_Alpha");
}

TEST_F(SelPluginDialog, SwitchingSlavesBringsBackEachSlavesLastChoice) {
    addSlaves();
    CBPPluginMap map;
    // The numbers are line positions in the lists as they stand at that step, so the order of
    // steps counts: command 0 means Go only because Beta was selected first. Going back to Alpha
    // has to restore Stop and q1 without choosing them again.
    const BPCommand out = run(map, ed::command("Alpha", "Stop", "q1"),
                              DialogScript()
                                  .dropdown(S::kSlave, 1)     // Beta, nothing chosen there yet
                                  .dropdown(S::kCommand, 0)   // Go
                                  .dropdown(S::kParameter, 1) // slow
                                  .dropdown(S::kSlave, 0)     // Alpha again
                                  .click(1));
    EXPECT_EQ(out.mSlaveName, "Alpha");
    EXPECT_EQ(out.mCommandName, "Stop");
    EXPECT_EQ(out.mParameter, "q1");
    EXPECT_EQ(out.mSlaveHFTName, "VELT_Alpha");
    auto closed = ed::dialogRecord(kCommandDialog).closed;
    // The lists must be refilled along with the choice. If only the selection came back, Beta's Go
    // would still be shown under Alpha.
    EXPECT_THAT(ed::item(closed, S::kCommand).lines, ElementsAre("Run", "Stop"));
    EXPECT_THAT(ed::item(closed, S::kParameter).lines, ElementsAre("q1"));

    // The same steps with one more switch at the end. Alpha's choice came from the entry, Beta's
    // was made inside the dialog; both kinds have to be remembered.
    const BPCommand back = run(map, ed::command("Alpha", "Stop", "q1"),
                               DialogScript()
                                   .dropdown(S::kSlave, 1)
                                   .dropdown(S::kCommand, 0)
                                   .dropdown(S::kParameter, 1)
                                   .dropdown(S::kSlave, 0)
                                   .dropdown(S::kSlave, 1) // Beta's choice comes back too
                                   .click(1));
    EXPECT_EQ(back.mSlaveName, "Beta");
    EXPECT_EQ(back.mCommandName, "Go");
    EXPECT_EQ(back.mParameter, "slow");
    EXPECT_EQ(back.mSlaveHFTName, "VELT_Beta");

    // A slave not chosen before shows no command or parameter chosen.
    const BPCommand fresh = run(map, ed::command("Alpha", "Run", "p2"), DialogScript().dropdown(S::kSlave, 1).click(1));
    // Beta has just one command, yet it is not chosen for the user: the entry's Run and p2 belong
    // to Alpha and must not leak into Beta's result.
    EXPECT_EQ(fresh.mSlaveName, "Beta");
    EXPECT_EQ(fresh.mCommandName, "");
    EXPECT_EQ(fresh.mParameter, "");
}

TEST_F(SelPluginDialog, ThePlaceholderEndsEveryParameterListOnlyWithTheFlag) {
    addSlaves();
    CBPPluginMap map;
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        // Clearing the records lets dialogRecord() below find this pass's dialog as the first one;
        // otherwise the second pass would read the lists of the first.
        winsi::ui::clear();
        const BPCommand out = run(map, ed::command("Alpha", "Run", "p1"),
                                  DialogScript().dropdown(S::kCommand, 1).dropdown(S::kParameter, flag ? 1 : 0).click(1),
                                  flag);
        auto r = ed::dialogRecord(kCommandDialog);
        if (flag) {
            EXPECT_THAT(ed::item(r.opened, S::kParameter).lines, ElementsAre("p1", "p2", "<Parameter>"));
            // The closed state is checked as well as the opened one, because changing the command
            // rebuilds the parameter list and the placeholder must be added again at its end.
            EXPECT_THAT(ed::item(r.closed, S::kParameter).lines, ElementsAre("q1", "<Parameter>"));
            EXPECT_EQ(out.mParameter, "<Parameter>");
        } else {
            EXPECT_THAT(ed::item(r.opened, S::kParameter).lines, ElementsAre("p1", "p2"));
            EXPECT_THAT(ed::item(r.closed, S::kParameter).lines, ElementsAre("q1"));
            EXPECT_EQ(out.mParameter, "q1");
        }
        EXPECT_EQ(out.mCommandName, "Stop");
    }
}

TEST_F(SelPluginDialog, IfModeEditsTheConditionAndTheSecondPartFollowsTheConnective) {
    addSlaves();
    CBPPluginMap map;
    BPCommand entry = ed::command("Alpha", "Run", "p1");
    // Operators are stored as zero-based lines of the operator list, so 3 is "less". The
    // connective is left unset, which opens the dialog on "none".
    entry.mOperator1 = 3;
    entry.mValue1 = 7;
    entry.mValue2 = -2;
    const BPCommand out = run(map, entry,
                              DialogScript()
                                  .set(S::kValue1, "12 apples")
                                  .dropdown(S::kOperator1, 4)
                                  .dropdown(S::kConnective, 2)
                                  .dropdown(S::kOperator2, 5)
                                  .set(S::kValue2, "")
                                  .click(1),
                              false, true);
    auto r = ed::dialogRecord(kIfDialog);
    EXPECT_THAT(ed::item(r.opened, S::kOperator1).lines,
                ElementsAre("equal", "not equal", "greater", "less", "greater or equal", "less or equal"));
    EXPECT_THAT(ed::item(r.opened, S::kOperator1).selection, ElementsAre(3));
    EXPECT_THAT(ed::item(r.opened, S::kConnective).lines, ElementsAre("none", "and", "or"));
    EXPECT_EQ(ed::item(r.opened, S::kValue1).text, "7");
    EXPECT_EQ(ed::item(r.opened, S::kValue2).text, "-2");
    for (int id : {S::kOperator2, S::kValue2}) {
        EXPECT_FALSE(ed::item(r.opened, id).enabled) << id << " without a connective";
        EXPECT_TRUE(ed::item(r.closed, id).enabled) << id << " with \"or\"";
    }
    EXPECT_EQ(out.mKind, BPCommand::If);
    EXPECT_EQ(out.mOperator1, 4);
    EXPECT_EQ(out.mConnective, 2);
    EXPECT_EQ(out.mOperator2, 5);
    // Only the leading number of the text is used: "12 apples" gives 12. The emptied second field
    // gives 0, not the entry's old -2.
    EXPECT_EQ(out.mValue1, 12);
    EXPECT_EQ(out.mValue2, 0);

    // Numbers beyond 32 bits are held to the field, never wrapped.
    const BPCommand big = run(map, entry,
                              DialogScript()
                                  .set(S::kValue1, "4294967297")
                                  .dropdown(S::kConnective, 1)
                                  .set(S::kValue2, "-99999999999")
                                  .click(1),
                              false, true);
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, so the maximum here proves that the
    // value was clamped. The minimum below is written as a subtraction because 2147483648 does not
    // fit an int.
    EXPECT_EQ(big.mValue1, 2147483647);
    EXPECT_EQ(big.mValue2, -2147483647 - 1);
}

TEST_F(SelPluginDialog, AnEmptyMapGivesEmptyDisabledListsAndEmptyNames) {
    CBPPluginMap map;
    // The entry names a full choice, but without slaves nothing can match it. The three names come
    // back empty instead of keeping values the lists could not show.
    BPCommand entry = ed::command("Alpha", "Run", "p1");
    entry.mSlaveHFTName = "VELT_Kept";
    const BPCommand out = run(map, entry, DialogScript().click(1));
    auto r = ed::dialogRecord(kCommandDialog);
    for (int id : {S::kSlave, S::kCommand, S::kParameter}) {
        EXPECT_TRUE(ed::item(r.opened, id).lines.empty()) << id;
        EXPECT_FALSE(ed::item(r.opened, id).enabled) << id;
    }
    EXPECT_EQ(out.mSlaveName, "");
    EXPECT_EQ(out.mCommandName, "");
    EXPECT_EQ(out.mParameter, "");
    // The HFT name is replaced only when the map knows the chosen slave, so here the entry's own
    // name passes through unchanged.
    EXPECT_EQ(out.mSlaveHFTName, "VELT_Kept") << "no slave of that name in the map";
}

} // namespace
