// The job folder dialog: the command list's structure rules as a table of
// edits, the kinds of new lines, the error statement's editor, the checks
// of OK, and the watch-folder and schedule buttons.
#include <gmock/gmock.h>

#include "BPGlobals.h"
#include "BPWatchFolder.h"
#include "BPWatchFolderDialog.h"
#include "ZNTString.h"
#include "engine_dialogs_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using winsi::ui::DialogScript;
using J = CBPWatchFolderDialog;
using C = BPCommand;

// Dialog numbers as strings, the form under which scripts are queued and records looked up.
// kChoose asks for the kind of a new line; the other three edit a slave command, an IF and an
// error statement.
constexpr char kJobDialog[] = "20100";
constexpr char kChoose[] = "20400";
constexpr char kSelect[] = "20300";
constexpr char kSelectIf[] = "20600";
constexpr char kError[] = "20700";

// Compared as whole texts with the alerts shown, so a change of wording in the resources has to be
// followed here.
constexpr char kIfInBlock[] = "An IF cannot stand inside an IF or ELSE part.";
constexpr char kElseWithoutIf[] = "An ELSE needs an open IF part before it.";
constexpr char kErrorOutside[] = "An error statement must stand inside an IF or ELSE part.";

// Tests queue scripts for the dialogs first, then run one and look at the job and at the recorded
// dialog. The job dialog works on the job handed to it: edits of the list stay in the job even
// when the dialog ends with item 2, and many tests depend on that.
class JobFolderDialog : public ed::Test {
protected:
    void SetUp() override {
        ed::Test::SetUp();
        // The slaves are added before the map is made, and the map is then passed to each job
        // dialog the tests open.
        addSlaves();
        map = std::make_unique<CBPPluginMap>();
    }
    // Runs the dialog on `job` with the script (none: the one queued
    // already, before the dialogs it opens); the ending item.
    int32_t run(BPJob& job, const DialogScript* script = nullptr, int32_t mode = J::Edit) {
        if (script)
            winsi::ui::expectDialog(kJobDialog, *script);
        // Built here and gone on return, so the caller looks at the job after the dialog has
        // ended. The mode defaults to editing; the tests of a new job's name build their dialog
        // themselves.
        CBPWatchFolderDialog dialog(*map, job, mode);
        return dialog.DoModal().GetID();
    }
    static C slave(const char* name, int32_t kind = C::Command) { return ed::command("Alpha", name, "", kind); }
    // The kind given here is a starting value: when the dialog puts a statement into the list, its
    // kind follows from the part it lands in.
    static C error() { return ed::marker(C::ErrorInIf); }

    std::unique_ptr<CBPPluginMap> map;
};

// One edit of the command list: the lines before, what is done, and either
// the kinds after or the alert that refused it (the list then unchanged).
struct Edit {
    const char* what;
    std::vector<C> before;
    int line; // selected before the action; -1 none
    // Adds its clicks to a script that already holds the selection; the click that closes the
    // dialog is added afterwards.
    std::function<void(DialogScript&)> action;
    // Queues the answers to the dialogs and alerts that the action brings up. It is called before
    // the job dialog runs, since nothing can be queued once DoModal has control.
    std::function<void()> nested; // the dialogs the action opens, in order
    std::vector<int32_t> after;
    // The line selected when the dialog closes; a negative number skips this check.
    int selectedAfter;
    // Null for an accepted edit, and then no alert at all may have appeared.
    const char* refusedWith;
};

TEST_F(JobFolderDialog, EditsKeepTheBlockStructureOrAreUndone) {
    // Buttons of the kind dialog as used here: 3 is a slave command, 4 a command with a file, 5 a
    // built-in command without parameter, 6 an IF, 7 an error statement and 2 cancels.
    auto choose = [](int button) { winsi::ui::expectDialog(kChoose, DialogScript().click(button)); };
    const std::vector<Edit> edits = {
        {"an IF block added to an empty list", {}, -1, [](DialogScript& s) { s.click(J::kAdd); },
         [&] {
             // One IF brings its ELSE and END along, so the empty list grows by three lines and
             // the IF is selected.
             choose(6);
             winsi::ui::expectDialog(kSelectIf, DialogScript().click(1));
         },
         {C::If, C::Else, C::End}, 0, nullptr},
        {"a command added above a selected IF stays outside",
         {slave("Run", C::If), ed::marker(C::Else), ed::marker(C::End)}, 0,
         [](DialogScript& s) { s.click(J::kAdd); },
         [&] {
             choose(3);
             winsi::ui::expectDialog(kSelect, DialogScript().click(1));
         },
         {C::Command, C::If, C::Else, C::End}, 0, nullptr},
        {"an error statement outside a block", {slave("Run")}, 0, [](DialogScript& s) { s.click(J::kAdd); },
         [&] {
             // The structure is checked after the statement's own dialog was confirmed, so that
             // dialog has to be queued before the alert. The list then goes back to its one
             // command.
             choose(7);
             winsi::ui::expectDialog(kError, DialogScript().click(1));
             winsi::ui::expect("host.alert", IDOK, kErrorOutside);
         },
         {C::Command}, 0, kErrorOutside},
        {"an error statement inside the ELSE part",
         {slave("Run", C::If), ed::marker(C::Else), slave("Stop", C::CommandInElse), ed::marker(C::End)}, 3,
         [](DialogScript& s) { s.click(J::kAdd); },
         [&] {
             choose(7);
             winsi::ui::expectDialog(kError, DialogScript().click(1));
         },
         {C::If, C::Else, C::CommandInElse, C::ErrorInElse, C::End}, 3, nullptr},
        {"deleting an IF keeps its commands outside",
         {slave("Run", C::If), slave("A", C::CommandInIf), error(), ed::marker(C::Else), slave("B", C::CommandInElse),
          ed::marker(C::ErrorInElse), ed::marker(C::End), slave("C")},
         0, [](DialogScript& s) { s.click(J::kDelete); }, [] {}, {C::Command, C::Command, C::Command}, 0, nullptr},
        {"deleting the last line selects the new last",
         {slave("A"), slave("B")}, 1, [](DialogScript& s) { s.click(J::kDelete); }, [] {}, {C::Command}, 0, nullptr},
        {"duplicating the ELSE", {slave("Run", C::If), ed::marker(C::Else), ed::marker(C::End)}, 1,
         [](DialogScript& s) { s.click(J::kDuplicate); },
         [] { winsi::ui::expect("host.alert", IDOK, kElseWithoutIf); }, {C::If, C::Else, C::End}, 1, kElseWithoutIf},
        {"duplicating the END", {slave("Run", C::If), ed::marker(C::Else), ed::marker(C::End)}, 2,
         [](DialogScript& s) { s.click(J::kDuplicate); }, [] {}, {C::If, C::Else, C::End, C::End}, 2, nullptr},
        {"duplicating an IF", {slave("Run", C::If), ed::marker(C::Else), ed::marker(C::End)}, 0,
         [](DialogScript& s) { s.click(J::kDuplicate); }, [] { winsi::ui::expect("host.alert", IDOK, kIfInBlock); },
         {C::If, C::Else, C::End}, 0, kIfInBlock},
        {"the first ELSE command moved up joins the IF part",
         {slave("Run", C::If), slave("A", C::CommandInIf), ed::marker(C::Else), slave("B", C::CommandInElse),
          ed::marker(C::End)},
         3, [](DialogScript& s) { s.click(J::kUp); }, [] {},
         {C::If, C::CommandInIf, C::CommandInIf, C::Else, C::End}, 2, nullptr},
        {"the IF moved below its ELSE", {slave("Run", C::If), ed::marker(C::Else), ed::marker(C::End)}, 0,
         [](DialogScript& s) { s.click(J::kDown); }, [] { winsi::ui::expect("host.alert", IDOK, kElseWithoutIf); },
         {C::If, C::Else, C::End}, 0, kElseWithoutIf},
        {"a plain built-in command added at the end", {slave("A")}, -1,
         [](DialogScript& s) { s.select(J::kList, 0).click(J::kDown).click(J::kAdd); }, [&] { choose(5); },
         {C::Command, C::Command}, 0, nullptr},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        // Drops the scripts and records of the row before, so the alerts and the dialog record
        // read below belong to this row.
        winsi::ui::clear();
        BPJob job;
        job.mCommands = e.before;
        DialogScript script;
        if (e.line >= 0)
            script.select(J::kList, e.line);
        e.action(script);
        // Ends the dialog without OK, so the checks of OK do not run and even lists that OK would
        // refuse can be examined.
        script.click(2);
        winsi::ui::expectDialog(kJobDialog, script);
        e.nested();
        {
            // The block ends the dialog's life before the job is examined.
            CBPWatchFolderDialog dialog(*map, job, J::Edit);
            EXPECT_EQ(dialog.DoModal(), 2);
        }
        EXPECT_THAT(ed::kinds(job.mCommands), ElementsAreArray(e.after));
        // The state of the controls at the moment of closing. The list box must have as many lines
        // as the job has commands, also after an edit that was undone.
        auto closed = ed::dialogRecord(kJobDialog).closed;
        EXPECT_EQ(ed::item(closed, J::kList).lines.size(), e.after.size());
        if (e.selectedAfter >= 0) {
            EXPECT_THAT(ed::item(closed, J::kList).selection, ElementsAre(e.selectedAfter));
        }
        if (e.refusedWith)
            EXPECT_THAT(ed::texts("host.alert"), ElementsAre(e.refusedWith));
        else
            EXPECT_TRUE(ed::texts("host.alert").empty());
    }
}

// Five clicks on the add button meet five kind dialogs in the order queued. Two of them come to
// nothing, one at the file chooser and one at the kind dialog, so three lines are expected.
TEST_F(JobFolderDialog, NewLinesOfEachKind) {
    BPJob job;
    winsi::ui::expectDialog(kJobDialog, DialogScript()
                                            .click(J::kAdd) // a slave command
                                            .click(J::kAdd) // a file command, the chooser cancelled
                                            .click(J::kAdd) // a file command
                                            .click(J::kAdd) // a plain built-in command
                                            .click(J::kAdd) // the kind dialog cancelled
                                            .click(2));
    winsi::ui::expectDialog(kChoose, DialogScript().click(3));
    // The second slave, its first command and that command's second parameter, which come out
    // below as Beta, Go and slow.
    winsi::ui::expectDialog(kSelect, DialogScript().dropdown(5, 1).dropdown(7, 0).dropdown(9, 1).click(1));
    winsi::ui::expectDialog(kChoose, DialogScript().click(4));
    // Cancelling the file chooser drops the whole new line, not just its parameter.
    winsi::ui::expectOpenFile("cancel");
    winsi::ui::expectDialog(kChoose, DialogScript().click(4));
    winsi::ui::expectOpenFile("C:\\Windows\\notepad.exe");
    winsi::ui::expectDialog(kChoose, DialogScript().click(5));
    winsi::ui::expectDialog(kChoose, DialogScript().click(2));
    // The folder and the chosen file are made on the emulated drive before the dialog runs.
    ed::makeFolder("C:\\Windows");
    {
        FILE* f = std::fopen(ed::linuxPath("C:\\Windows\\notepad.exe").c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    EXPECT_EQ(run(job), 2);
    ASSERT_EQ(job.mCommands.size(), 3u);
    // Each new line goes above the selected one.
    const C& plain = job.mCommands[0];
    // The order is the reverse of the clicks: the slave command was added first and each later
    // line pushed it down.
    const C& withFile = job.mCommands[1];
    const C& beta = job.mCommands[2];
    EXPECT_EQ(beta.mSlaveName, "Beta");
    EXPECT_EQ(beta.mCommandName, "Go");
    EXPECT_EQ(beta.mParameter, "slow");
    // The stored slave identifier is the shown name with "VELT_" in front; built-in commands carry
    // "Ferrow" as their slave's name.
    EXPECT_EQ(beta.mSlaveHFTName, "VELT_Beta");
    EXPECT_EQ(withFile.mSlaveName, "Ferrow");
    EXPECT_EQ(withFile.mCommandName, "Run with file");
    EXPECT_EQ(withFile.mParameter, "C:\\Windows\\notepad.exe");
    EXPECT_EQ(plain.mCommandName, "Run without parameter");
    EXPECT_EQ(plain.mParameter, "");
    EXPECT_THAT(ed::item(ed::dialogRecord(kJobDialog).closed, J::kList).lines,
                ElementsAre("Ferrow->Run without parameter", "Ferrow->Run with file->C:\\Windows\\notepad.exe",
                            "Beta->Go->slow"));
}

TEST_F(JobFolderDialog, EditingALineOpensTheDialogOfItsKindAndMarkersCannotBeEdited) {
    BPJob job;
    C iff = slave("Run", C::If);
    iff.mConnective = 1;
    C err = error();
    err.mErrorSource = 1;
    err.mErrorNumber = 5;
    job.mCommands = {iff, err, ed::marker(C::Else), ed::marker(C::End), ed::command("Ferrow", "Run without parameter", "")};
    // Two ways lead to the editor, a double click and the edit button, and each line has to open
    // the dialog of its own kind. The double click on the END comes last so that a marker is
    // selected when the dialog closes, which the button checks at the end need.
    winsi::ui::expectDialog(kJobDialog, DialogScript()
                                            .dblclick(J::kList, 0)
                                            .select(J::kList, 1)
                                            .click(J::kEditEntry)
                                            .select(J::kList, 2)
                                            .dblclick(J::kList, 4) // plain: no dialog
                                            .dblclick(J::kList, 3) // END: nothing
                                            .click(2));
    // Changes the connective from 1 to 2 and nothing else, so the kind must come back unchanged.
    winsi::ui::expectDialog(kSelectIf, DialogScript().dropdown(12, 2).click(1));
    // The number is read up to the first character that is no digit, so "12 apples" is stored as
    // 12.
    winsi::ui::expectDialog(kError, DialogScript().set(5, "12 apples").set(6, "too big").click(1));
    EXPECT_EQ(run(job), 2);
    EXPECT_EQ(job.mCommands[0].mConnective, 2);
    EXPECT_EQ(job.mCommands[0].mKind, C::If);
    EXPECT_EQ(job.mCommands[1].mErrorNumber, 12);
    EXPECT_EQ(job.mCommands[1].mErrorText, "too big");
    EXPECT_EQ(job.mCommands[1].mKind, C::ErrorInIf);
    auto r = ed::dialogRecord(kJobDialog);
    // A marker can be neither edited nor deleted by itself, since it belongs to its IF.
    // Duplicating stays enabled, and the structure check decides about the result.
    EXPECT_FALSE(ed::item(r.closed, J::kDelete).enabled) << "line 3 is END";
    EXPECT_FALSE(ed::item(r.closed, J::kEditEntry).enabled);
    EXPECT_TRUE(ed::item(r.closed, J::kDuplicate).enabled);
    // The IF uses a dialog of its own, and the built-in command without parameter has nothing to
    // choose, so the one for slave commands stays closed.
    EXPECT_EQ(ed::dialogRecords(kSelect).size(), 0u);
}

TEST_F(JobFolderDialog, TheErrorStatementEditorValidatesItsFields) {
    struct Row {
        const char* number;
        const char* text;
        const char* refused;
        int32_t stored;
    } rows[] = {
        {"7", "plain", nullptr, 7},
        {"-3x", "", nullptr, -3},
        {"", "none", nullptr, 0},
        {"2147483648", "x", "The error number is not valid.", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number + std::string(" / ") + row.text);
        winsi::ui::clear();
        C entry = error();
        // Old values that differ from each row, so that an entry left alone can be told from one
        // written to.
        entry.mErrorNumber = 99;
        entry.mErrorText = "old";
        // The entry starts with the last error as its source, which leaves the number field
        // disabled. Choosing the defined error enables it, so that click has to come before the
        // number is set.
        DialogScript script = DialogScript().click(ErrorStatementDialog::kDefinedError).set(5, row.number).set(6, row.text).click(1);
        // A refused OK leaves the dialog open, and the script needs a further click to end it.
        if (row.refused)
            script.click(2);
        winsi::ui::expectDialog(kError, script);
        if (row.refused)
            winsi::ui::expectMessageBox(IDOK, row.refused);
        ErrorStatementDialog dialog(entry);
        EXPECT_EQ(dialog.DoModal(), row.refused ? 2 : 1);
        auto r = ed::dialogRecord(kError);
        EXPECT_FALSE(ed::item(r.opened, 5).enabled) << "last error chosen at first";
        EXPECT_TRUE(ed::item(r.closed, 5).enabled);
        if (row.refused) {
            // Number, text and source all keep their old values: the entry is written once every
            // field has passed.
            EXPECT_EQ(entry.mErrorNumber, 99);
            EXPECT_EQ(entry.mErrorText, "old");
            EXPECT_EQ(entry.mErrorSource, 0);
        } else {
            EXPECT_EQ(entry.mErrorNumber, row.stored);
            EXPECT_EQ(entry.mErrorText, row.text);
            EXPECT_EQ(entry.mErrorSource, 1);
        }
    }
}

TEST_F(JobFolderDialog, AnErrorTextWithATabOrLineBreakIsRefused) {
    // A single-line field drops what is typed of these; a text brought in
    // otherwise still cannot be kept, since a job file line could not hold it.
    for (const char* bad : {"two\tcells", "two\r\nlines", "end\n"}) {
        SCOPED_TRACE(bad);
        winsi::ui::clear();
        C entry = error();
        // A defined error, so the number field can be used from the start and the text remains the
        // one thing to refuse.
        entry.mErrorSource = 1;
        entry.mErrorText = bad;
        entry.mErrorNumber = 4;
        // The text is not touched by the script; the bad one arrives through the entry itself.
        winsi::ui::expectDialog(kError, DialogScript().set(5, "8").click(1).click(2));
        winsi::ui::expectMessageBox(IDOK, "The error text cannot hold a tab or a line break.");
        ErrorStatementDialog dialog(entry);
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(entry.mErrorText, bad);
        // The 8 was valid, yet it is not stored, because the text was refused in the same OK.
        EXPECT_EQ(entry.mErrorNumber, 4);
    }
}

TEST_F(JobFolderDialog, OKChecksTheNameTheCommandsAndTheFolders) {
    // Looking up a name in the map creates an empty job under it, which is all that is needed for
    // a name to be taken.
    BPJobMap()["Existing"];
    BPJobMap()["Other"];
    // The longest name accepted; the next row adds one letter to pass the limit.
    const std::string thirty(30, 'n');
    struct Row {
        const char* what;
        std::string name;
        int32_t mode;
        bool commands;
        bool folders;
        int32_t refused; // the alert's string; 0: accepted
    } rows[] = {
        {"30 characters", thirty, J::New, true, true, 0},
        {"31 characters", thirty + "n", J::New, true, true, kTextNameTooLong},
        {"empty", "", J::New, true, true, kTextNameEmpty},
        {"taken", "Existing", J::New, true, true, kTextNameTaken},
        {"taken in other case", "EXISTING", J::New, true, true, kTextNameTaken},
        {"kept while editing", "Existing", J::Edit, true, true, 0},
        {"renamed to another job", "Other", J::Edit, true, true, kTextNameTaken},
        {"only its case changed", "EXISTing", J::Edit, true, true, 0},
        {"a backslash", "a\\b", J::New, true, true, kTextNameRefused},
        {"a slash", "a/b", J::New, true, true, kTextNameRefused},
        {"dot dot", "..", J::New, true, true, kTextNameRefused},
        {"dot", ".", J::New, true, true, kTextNameRefused},
        {"no command", "Fresh", J::New, false, true, kTextNoCommand},
        {"a missing folder", "Fresh", J::New, true, false, 30020},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        winsi::ui::clear();
        BPJob job = jobWithFolders();
        if (!row.folders)
            job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\Missing");
        if (row.commands)
            job.mCommands = {slave("Run")};
        // The dialog learns through this global which job is being edited. It is empty for a new
        // job, which therefore has no name of its own to be excused from the comparison.
        BPCurrentJobName() = row.mode == J::Edit ? "Existing" : "";
        DialogScript script = DialogScript().set(J::kName, row.name).click(1);
        if (row.refused)
            script.click(2);
        winsi::ui::expectDialog(kJobDialog, script);
        // The expected text is loaded from the same resource by its number, so the row does not
        // depend on the wording.
        if (row.refused)
            winsi::ui::expectMessageBox(IDOK, ZNTString::FromResource(row.refused, -1));
        CBPWatchFolderDialog dialog(*map, job, row.mode);
        EXPECT_EQ(dialog.DoModal(), row.refused ? 2 : 1);
        // The name at opening is kept apart from the current one, also when OK is refused. After
        // an accepted rename it still tells under which name the job was known.
        EXPECT_EQ(BPOriginalJobName(), row.mode == J::Edit ? "Existing" : "");
        if (!row.refused) {
            EXPECT_EQ(BPCurrentJobName(), row.name);
        }
        EXPECT_EQ(ed::texts("messagebox").size(), row.refused ? 1u : 0u);
    }
}

TEST_F(JobFolderDialog, ABrokenJobOpensWithItsAlertAndOKIsRefused) {
    // Written and read back as a job file: the reader keeps the kinds.
    BPJob written = jobWithFolders();
    // An ELSE with no IF before it, a list that the dialog's own edits would refuse but a file can
    // hold.
    written.mCommands = {ed::marker(C::Else), slave("Run"), ed::marker(C::End)};
    ASSERT_TRUE(BPWriteJobFile("Broken", written));
    // The map is emptied so that the job comes from the file and not from memory.
    BPJobMap().clear();
    ZNTFileSpec file;
    ASSERT_TRUE(BPJobFilePath("Broken", file));
    ASSERT_TRUE(BPReadJobFile(file));
    // A copy, since clearing the map on the next line destroys the job stored there.
    BPJob job = BPJobMap()["Broken"];
    BPJobMap().clear();
    ASSERT_THAT(ed::kinds(job.mCommands), ElementsAre(C::Else, C::Command, C::End));
    BPCurrentJobName() = "Broken";
    // The check's alert comes while the dialog opens, before its script runs.
    winsi::ui::expect("host.alert", IDOK, kElseWithoutIf);
    winsi::ui::expectDialog(kJobDialog, DialogScript().click(1).click(2));
    // The alert for the click on OK, queued after the one for opening. OK is refused, so the
    // script's last click ends the dialog.
    winsi::ui::expect("host.alert", IDOK, kElseWithoutIf);
    CBPWatchFolderDialog dialog(*map, job, J::Edit);
    EXPECT_EQ(dialog.DoModal(), 2);
    // A list that fails the check at opening is not displayed, although the dialog itself still
    // comes up.
    EXPECT_TRUE(ed::item(ed::dialogRecord(kJobDialog).opened, J::kList).lines.empty());
    EXPECT_EQ(ed::texts("host.alert").size(), 2u);
}

TEST_F(JobFolderDialog, OKSetsTheAcceptedFileTypesFromTheNonPDFFlag) {
    // With the flag set, OK stores the whole list of known types, which includes PDF itself;
    // without it, the list holds one PDF entry.
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        BPJob job = jobWithFolders();
        job.mCommands = {slave("Run")};
        if (other)
            job.mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles;
        // OK refuses an empty name, so one has to be set for the dialog to end with 1.
        BPCurrentJobName() = "Types";
        const DialogScript ok = DialogScript().click(1);
        EXPECT_EQ(run(job, &ok), 1);
        const ZNTFileTypeList& types = job.mWatchFolder.mFileTypes;
        if (other) {
            EXPECT_EQ(types.Count(), CBPWatchFolder::GetKnownFileTypes().Count());
            EXPECT_TRUE(types.Contains(ZNTFileType("JPG", ZNTFourCC("JPEG"))));
            EXPECT_TRUE(types.Contains(ZNTFileTypePDF));
        } else {
            ASSERT_EQ(types.Count(), 1u);
            EXPECT_STREQ(types[0].GetExtension(), "PDF");
            // Type codes have four characters, so "PDF" is filled up with a blank.
            EXPECT_EQ(types[0].GetTypeCode(), ZNTFourCC("PDF "));
        }
    }
}

TEST_F(JobFolderDialog, FolderOptionsRunUntilTheFoldersPassAndTheScheduleFollowsItsBox) {
    BPJob job = jobWithFolders();
    job.mCommands = {slave("Run")};
    // Originals that are deleted need no folder for processed files, so the path and its label
    // must be disabled at opening.
    job.mWatchFolder.mOriginalBehaviour = ZNTWatchFolder::Del;
    ed::makeFolder("C:\\Hot\\Other");
    // One click on the options button leads to both runs of the options dialog below. The schedule
    // box is ticked first, so that the schedule dialog starts from a job with its schedule on.
    winsi::ui::expectDialog(kJobDialog, DialogScript().click(J::kOptions).check(J::kScheduleOn).click(J::kSchedule).click(2));
    // The first confirmation names the in folder as result folder too: refused, shown again.
    winsi::ui::expectDialog("30300", DialogScript().click(8).click(1));
    winsi::ui::expectFolder("C:\\Hot\\In");
    winsi::ui::expectMessageBox(IDOK, "different");
    // The second run picks another result folder and also changes what happens to the originals
    // from deleting to keeping.
    winsi::ui::expectDialog("30300", DialogScript().click(8).click(20).click(1));
    winsi::ui::expectFolder("C:\\Hot\\Other");
    // Switches the schedule off inside its own dialog. That later choice wins over the tick set in
    // the job dialog, in the job as well as in the box.
    winsi::ui::expectDialog("30250", DialogScript().uncheck(39).click(1));
    EXPECT_EQ(run(job), 2);
    EXPECT_EQ(job.mWatchFolder.mResultFolder.GetPath(), "C:\\Hot\\Other");
    EXPECT_EQ(job.mWatchFolder.mOriginalBehaviour, ZNTWatchFolder::Keep);
    EXPECT_FALSE(job.mScheduler.mEnabled);
    auto r = ed::dialogRecord(kJobDialog);
    EXPECT_FALSE(ed::item(r.opened, J::kProcessedPath).enabled) << "originals deleted";
    EXPECT_FALSE(ed::item(r.opened, J::kProcessedLabel).enabled);
    // Keeping the originals makes the folder for processed files matter again, so the controls are
    // refreshed after the options dialog and not at opening alone.
    EXPECT_TRUE(ed::item(r.closed, J::kProcessedPath).enabled);
    EXPECT_EQ(ed::item(r.closed, J::kResultPath).text, "C:\\Hot\\Other");
    EXPECT_EQ(ed::item(r.closed, J::kScheduleOn).check, BST_UNCHECKED);
    EXPECT_EQ(ed::dialogRecord("30300").caption, "Folders and options of the job");
    // Two runs, the refused one and the accepted one; a pair of equal folders does not leave the
    // loop.
    EXPECT_EQ(ed::dialogRecords("30300").size(), 2u);
}

} // namespace
