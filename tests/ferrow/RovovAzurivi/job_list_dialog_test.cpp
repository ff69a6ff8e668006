// The job list run headless under the UI driver: the lines and their
// enabling, switching a job, Duplicate with its refused names, Delete, and
// what OK, Start and Cancel leave in the job folder.
#include "BPJobListDialog.h"
#include "BPStartupReport.h"

#include "job_list_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using winsi::ui::DialogScript;

// Runs the list dialog on the global job map with scripted input, then reads back what it recorded
// on opening and closing, the alerts shown and the files in the job folder. run serves where
// nothing but the list opens; where its clicks open more, expectList comes first, then those
// dialogs and alerts, then runList, because the queue is taken in order. Both ways check that no
// step is left over, so a dialog that fails to open is noticed. The tables that run the dialog
// empty the map for each row, since it outlives the dialog.
class JobList : public jl::Test {
protected:
    // Runs the dialog on the job map with the script; the closing item.
    // Steps are taken in order: what the list's actions open is expected
    // after the list, between expectList and runList.
    static void expectList(const DialogScript& script) { winsi::ui::expectDialog("20000", script); }
    int runList() {
        CBPJobDialog dialog(nullptr);
        const int item = dialog.DoModal().GetID();
        EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
        return item;
    }
    int run(const DialogScript& script) {
        expectList(script);
        CBPJobDialog dialog(nullptr);
        const int item = dialog.DoModal().GetID();
        EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
        return item;
    }
    // Sorted by bytes the jobs stand at Alpha 0, beta 1 and gamma 2, the indices the scripts
    // select by; beta is switched off. The map must be empty first: addJob appends a command to an
    // entry that exists, so a second call would give each job two.
    void threeJobs() {
        addJob("gamma");
        addJob("Alpha");
        addJob("beta", true);
    }
};

TEST_F(JobList, ShowsEveryJobInNameOrderWithTheFirstSelected) {
    threeJobs();
    EXPECT_EQ(run(DialogScript().click(2)), 2);
    const auto shown = jl::lastDialog("20000");
    const auto list = jl::item(shown.opened, CBPJobDialog::kJobList);
    // Byte order: upper case first; a switched-off job in brackets.
    EXPECT_THAT(list.lines, ElementsAre(" Alpha ", "[beta]", " gamma "));
    EXPECT_THAT(list.selection, ElementsAre(0));
    EXPECT_EQ(jl::item(shown.opened, CBPJobDialog::kJobOn).check, BST_CHECKED);
}

// Every language library gives both dialogs the items the code drives, of
// the same classes, and the texts the list's actions show.
TEST_F(JobList, EveryLanguageHasTheItemsOfBothDialogs) {
    threeJobs();
    using Items = std::vector<std::pair<int, std::string>>;
    const Items list = {{1, "Button"}, {2, "Button"}, {3, "ListBox"}, {4, "Button"}, {5, "Button"}, {6, "Button"},
                        {7, "Button"}, {9, "Button"}, {10, "Button"}, {11, "Button"}};
    const Items report = {{1, "Button"}, {2, "Button"}, {3, "Edit"}};
    // Items whose id is 0 or below are left out; what remains must match exactly, so an additional
    // item with an id of its own fails too.
    auto itemsOf = [](const winsi::ui::Record& r) {
        Items out;
        for (auto& i : r.opened)
            if (i.id > 0)
                out.emplace_back(i.id, i.cls);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const char* language : {"en", "de", "fr", "sp"}) {
        SCOPED_TRACE(language);
        // Has to come before the dialogs are run, which take their items from the language set
        // here. For en it loads the library SetUp already loaded; the second handle is noted as
        // well, so TearDown frees it as often as it was loaded.
        useLanguage(language);
        EXPECT_EQ(run(DialogScript().click(2)), 2);
        EXPECT_EQ(itemsOf(jl::lastDialog("20000")), list);
        winsi::ui::expectDialog("20500", DialogScript().click(2));
        StartupReportDlg problems(true, "Job: Alpha\r\n");
        EXPECT_EQ(problems.DoModal().GetID(), 2);
        EXPECT_EQ(itemsOf(jl::lastDialog("20500")), report);
        for (int32_t id : {CBPJobDialog::kTextNameEmpty, CBPJobDialog::kTextNameTooLong, CBPJobDialog::kTextNameTaken,
                           CBPJobDialog::kTextNameRefused, CBPJobDialog::kTextDuplicatePrompt,
                           CBPJobDialog::kTextDeleteQuestion})
            EXPECT_FALSE(jl::text(id).empty()) << id;
    }
    EXPECT_THAT(jl::messageBoxTexts(), IsEmpty());
}

TEST_F(JobList, EnablingFollowsTheList) {
    struct Row {
        const char* what;
        bool jobs;
        DialogScript script;
        // selection holds for the actions on one chosen line, any for those that need no more than
        // a job in the list. Both rows have them equal; the state where they part, jobs but no
        // selection, comes after a Delete.
        bool selection, any;
    };
    const Row rows[] = {
        {"no jobs", false, DialogScript().click(2), false, false},
        {"jobs, the first selected", true, DialogScript().click(2), true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BPJobMap().clear();
        if (row.jobs)
            threeJobs();
        EXPECT_EQ(run(row.script), 2);
        const auto shown = jl::lastDialog("20000");
        for (const auto* items : {&shown.opened, &shown.closed}) {
            for (int id : {CBPJobDialog::kNew, CBPJobDialog::kRestartSchedule})
                EXPECT_TRUE(jl::item(*items, id).enabled) << id;
            EXPECT_EQ(jl::item(*items, CBPJobDialog::kEdit).enabled, row.selection);
            EXPECT_EQ(jl::item(*items, CBPJobDialog::kDuplicate).enabled, row.selection);
            EXPECT_EQ(jl::item(*items, CBPJobDialog::kDelete).enabled, row.selection);
            EXPECT_EQ(jl::item(*items, CBPJobDialog::kStart).enabled, row.any);
            EXPECT_EQ(jl::item(*items, CBPJobDialog::kJobOn).enabled, row.any);
            EXPECT_EQ(jl::item(*items, 1).enabled, true);
        }
    }
    EXPECT_THAT(jl::messageBoxTexts(), IsEmpty());
}

TEST_F(JobList, TheCheckBoxShowsAndSwitchesTheSelectedJob) {
    struct Row {
        const char* what;
        DialogScript script;
        std::vector<std::string> lines;
        int selected;
        int check;
        bool alphaDisabled, betaDisabled;
    };
    const int list = CBPJobDialog::kJobList, on = CBPJobDialog::kJobOn;
    // The box acts on the line selected at that moment. In the last row Alpha turns to [Alpha],
    // gamma and then Alpha are selected, and the tick brings back " Alpha "; gamma, passed on the
    // way, keeps its state.
    const Row rows[] = {
        {"selecting a switched-off job clears the box", DialogScript().select(list, 1).click(2),
         {" Alpha ", "[beta]", " gamma "}, 1, BST_UNCHECKED, false, true},
        {"ticking it switches the job on in place", DialogScript().select(list, 1).check(on).click(2),
         {" Alpha ", " beta ", " gamma "}, 1, BST_CHECKED, false, false},
        {"clearing it switches the job off in place", DialogScript().uncheck(on).click(2),
         {"[Alpha]", "[beta]", " gamma "}, 0, BST_UNCHECKED, true, true},
        {"back and forth ends where it began",
         DialogScript().uncheck(on).select(list, 2).select(list, 0).check(on).click(2),
         {" Alpha ", "[beta]", " gamma "}, 0, BST_CHECKED, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BPJobMap().clear();
        threeJobs();
        EXPECT_EQ(run(row.script), 2);
        const auto closed = jl::lastDialog("20000").closed;
        EXPECT_EQ(jl::item(closed, list).lines, row.lines);
        EXPECT_THAT(jl::item(closed, list).selection, ElementsAre(row.selected));
        EXPECT_EQ(jl::item(closed, on).check, row.check);
        // Cancel keeps the change in memory only.
        EXPECT_EQ(BPJobMap()["Alpha"].mDisabled, row.alphaDisabled);
        EXPECT_EQ(BPJobMap()["beta"].mDisabled, row.betaDisabled);
        EXPECT_THAT(jl::jobFolderFiles(), IsEmpty());
    }
}

// How the dialog ends decides what reaches the job folder: OK and Start
// remove the deleted jobs' files, then write every job, then the restart
// settings; Cancel and the close box touch nothing.
TEST_F(JobList, OKAndStartSaveAlikeAndCancelWritesNothing) {
    struct Row {
        const char* what;
        DialogScript script;
        int item;
        bool saves;
    };
    const Row rows[] = {
        {"OK", DialogScript().click(1), 1, true},
        {"Enter", DialogScript().enter(), 1, true},
        {"Start", DialogScript().click(CBPJobDialog::kStart), CBPJobDialog::kStart, true},
        {"Cancel", DialogScript().click(2), 2, false},
        {"close box", DialogScript().closeBox(), 2, false},
    };
    // Filled by the OK row; Enter and Start must then write the same bytes for the three jobs.
    std::string savedByOK;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        delete gRestartInstance; // it saves its settings as it goes
        gRestartInstance = nullptr;
        // Emptied after the restart instance is gone, because the file it saves on deletion would
        // otherwise lie in the folder and break the exact lists of the Cancel rows.
        std::filesystem::remove_all(jl::linuxPath(jl::kJobFolder));
        std::filesystem::create_directories(jl::linuxPath(jl::kJobFolder));
        BPJobMap().clear();
        // Alpha is both in the deleted names and in the map, so the order of saving shows: writing
        // first and removing afterwards would leave JAlpha missing.
        BPDeletedJobNames() = {"Gone", "Alpha"};
        jl::writeFile(jl::jobFile("Gone"), "old job");
        jl::writeFile(jl::jobFile("Alpha"), "old Alpha");
        threeJobs();

        EXPECT_EQ(run(row.script), row.item);
        if (!row.saves) {
            EXPECT_THAT(jl::jobFolderFiles(), ElementsAre("JAlpha", "JGone"));
            EXPECT_EQ(jl::readFile(jl::jobFile("Alpha")), "old Alpha");
            continue;
        }
        // "Alpha" was deleted and made again: the new job keeps its file.
        EXPECT_THAT(jl::jobFolderFiles(), ElementsAre("$VeltraRestartPrefs", "JAlpha", "Jbeta", "Jgamma"));
        EXPECT_EQ(jl::readFile(jl::jobFile("beta")), BPJobFileText(BPJobMap()["beta"]));
        EXPECT_EQ(BPDeletedJobNames(), (std::set<std::string>{"Alpha", "Gone"})); // the set keeps its names
        std::string all;
        for (const char* name : {"Alpha", "beta", "gamma"})
            all += jl::readFile(jl::jobFile(name));
        if (savedByOK.empty())
            savedByOK = all;
        EXPECT_EQ(all, savedByOK);
    }
    EXPECT_THAT(jl::messageBoxTexts(), IsEmpty());
}

TEST_F(JobList, DeleteAsksWithTheNameAndOnlyOKRemovesTheJob) {
    threeJobs();
    jl::writeFile(jl::jobFile("beta"), "beta's file");
    const std::string question = jl::text(CBPJobDialog::kTextDeleteQuestion) + " (beta)";
    // The first Delete is answered with Cancel and leaves beta selected, which is why the second
    // click needs no new selection.
    expectList(DialogScript()
                   .select(CBPJobDialog::kJobList, 1)
                   .click(CBPJobDialog::kDelete)
                   .click(CBPJobDialog::kDelete)
                   .click(2));
    winsi::ui::expectMessageBox(IDCANCEL, question);
    winsi::ui::expectMessageBox(IDOK, question);
    EXPECT_EQ(runList(), 2);
    EXPECT_THAT(jl::messageBoxTexts(), ElementsAre(question, question));
    const auto closed = jl::lastDialog("20000").closed;
    EXPECT_THAT(jl::item(closed, CBPJobDialog::kJobList).lines, ElementsAre(" Alpha ", " gamma "));
    // No neighbour takes over the selection: with two jobs still listed, Delete is disabled and
    // the box is clear.
    EXPECT_THAT(jl::item(closed, CBPJobDialog::kJobList).selection, IsEmpty());
    EXPECT_FALSE(jl::item(closed, CBPJobDialog::kDelete).enabled);
    EXPECT_EQ(jl::item(closed, CBPJobDialog::kJobOn).check, BST_UNCHECKED);
    EXPECT_EQ(BPJobMap().count("beta"), 0u);
    EXPECT_EQ(BPDeletedJobNames(), std::set<std::string>{"beta"});
    // Cancel of the list: the file stays, and the job comes back at the next start.
    EXPECT_EQ(jl::readFile(jl::jobFile("beta")), "beta's file");
}

TEST_F(JobList, DeletedJobFilesGoAtOK) {
    threeJobs();
    // A write or removal that reports an error fails the test here; TearDown puts the former
    // handler back.
    BPJobFileWriteError = [](const std::string& message) { ADD_FAILURE() << message; };
    ASSERT_TRUE(BPWriteJobFile("beta", BPJobMap()["beta"]));
    expectList(DialogScript().select(CBPJobDialog::kJobList, 1).click(CBPJobDialog::kDelete).click(1));
    winsi::ui::expectMessageBox(IDOK, "(beta)");
    EXPECT_EQ(runList(), 1);
    EXPECT_FALSE(jl::exists(jl::jobFile("beta")));
    EXPECT_TRUE(jl::exists(jl::jobFile("Alpha")));
}

// A deleted job's name reaches the file system only as a plain file of the
// job folder: a folder of that name, or a name that would climb out of the
// folder, stays and is reported; a file already gone is no error.
TEST_F(JobList, RemovalTakesOnlyPlainFilesOfTheJobFolder) {
    std::vector<std::string> reported;
    BPJobFileWriteError = [&](const std::string& message) { reported.push_back(message); };
    jl::fs::create_directories(jl::linuxPath(jl::jobFile("Dir")));
    jl::writeFile(jl::jobFile("Dir") + "\\inside", "kept");
    // The target of the climbing name: with the folder and the J in front it becomes
    // C:\Ferrow\Preferences\Ja\..\..\x, and the two steps up lead to C:\Ferrow\x.
    jl::writeFile("C:\\Ferrow\\x", "outside");
    jl::writeFile(jl::jobFile("Plain"), "goes");
    BPDeletedJobNames() = {"Dir", "Missing", "Plain", "a\\..\\..\\x"};
    // The job map is empty, so OK has no job to write and both reports come from the removals.
    expectList(DialogScript().click(1));
    EXPECT_EQ(runList(), 1);
    EXPECT_FALSE(jl::exists(jl::jobFile("Plain")));
    EXPECT_EQ(jl::readFile(jl::jobFile("Dir") + "\\inside"), "kept");
    EXPECT_EQ(jl::readFile("C:\\Ferrow\\x"), "outside");
    // Missing and Plain report nothing. The set runs in byte order, upper case first, so Dir comes
    // before the name that starts with a.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_THAT(reported[0], ::testing::HasSubstr("Dir"));
    EXPECT_THAT(reported[1], ::testing::HasSubstr("a\\..\\..\\x"));
}

// Every name the duplicate must not take, with the text that refuses it;
// testing a name makes no job.
TEST_F(JobList, RefusedNamesOfADuplicate) {
    threeJobs();
    struct Row {
        std::string name;
        // The id of the refusing text, or 0 when the name is free.
        int32_t text;
    };
    // The limit is 30 characters: 30 pass, 31 are refused. The literals are split after \x01 and
    // \xDF because a hex escape takes in the hex digits that follow, so \x01b would be the one
    // character 0x1B. Bytes such as 0xFC and 0xDF are accepted.
    const Row rows[] = {
        {"", CBPJobDialog::kTextNameEmpty},
        {"Alpha", CBPJobDialog::kTextNameTaken},
        {"ALPHA", CBPJobDialog::kTextNameTaken}, // one file on a file system that ignores case
        {"Beta", CBPJobDialog::kTextNameTaken},
        {std::string(31, 'x'), CBPJobDialog::kTextNameTooLong},
        {"a\\b", CBPJobDialog::kTextNameRefused},
        {"a/b", CBPJobDialog::kTextNameRefused},
        {"a\tb", CBPJobDialog::kTextNameRefused},
        {"a\x01" "b", CBPJobDialog::kTextNameRefused},
        {"line\nend", CBPJobDialog::kTextNameRefused},
        {".", CBPJobDialog::kTextNameRefused},
        {"..", CBPJobDialog::kTextNameRefused},
        {"a:b", CBPJobDialog::kTextNameRefused},
        {"a<b>", CBPJobDialog::kTextNameRefused},
        {"what?", CBPJobDialog::kTextNameRefused},
        {"say \"so\"", CBPJobDialog::kTextNameRefused},
        {"a|b", CBPJobDialog::kTextNameRefused},
        {"star*", CBPJobDialog::kTextNameRefused},
        {"trailing.", CBPJobDialog::kTextNameRefused},
        {"trailing ", CBPJobDialog::kTextNameRefused},
        // Free names.
        {std::string(30, 'x'), 0},
        {"Alpha 2", 0},
        {"v1.5 archive", 0},
        {" leading blank", 0},
        {"Gr\xFC\xDF" "e", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("name \"" + row.name + "\"");
        EXPECT_EQ(CBPJobDialog::RefusedNameText(row.name), row.text);
    }
    // Guards against a lookup that adds an empty job for a name it does not find.
    EXPECT_EQ(BPJobMap().size(), 3u);
}

TEST_F(JobList, DuplicateAsksAgainAfterARefusalAndInsertsTheCopyAboveItsSource) {
    threeJobs();
    const std::string tooLong(31, 'n');
    const std::string thirty(30, 'n');
    expectList(DialogScript().select(CBPJobDialog::kJobList, 2).click(CBPJobDialog::kDuplicate).click(2));
    // The first answers are refused, each with its alert; the proposal is
    // what was entered last.
    winsi::ui::expectDialog("30100", DialogScript().expectText(4, "gamma").set(4, "a/b").click(1));
    winsi::ui::expectMessageBox(IDOK, jl::text(CBPJobDialog::kTextNameRefused));
    winsi::ui::expectDialog("30100", DialogScript().expectText(4, "a/b").set(4, "GAMMA").click(1));
    winsi::ui::expectMessageBox(IDOK, jl::text(CBPJobDialog::kTextNameTaken));
    winsi::ui::expectDialog("30100", DialogScript().set(4, tooLong).click(1));
    winsi::ui::expectMessageBox(IDOK, jl::text(CBPJobDialog::kTextNameTooLong));
    winsi::ui::expectDialog("30100", DialogScript().expectText(4, tooLong).set(4, thirty).click(1));
    EXPECT_EQ(runList(), 2);

    EXPECT_EQ(jl::item(jl::lastDialog("30100").opened, 3).text, jl::text(CBPJobDialog::kTextDuplicatePrompt));
    const auto closed = jl::lastDialog("20000").closed;
    // Sorted by name the copy would follow gamma; it stands above because it goes in at its
    // source's place.
    EXPECT_THAT(jl::item(closed, CBPJobDialog::kJobList).lines,
                ElementsAre(" Alpha ", "[beta]", " " + thirty + " ", " gamma "));
    // Checked before the map is indexed, as indexing with an absent name would add an empty job
    // and hide the failure.
    ASSERT_EQ(BPJobMap().count(thirty), 1u);
    const BPJob& copy = BPJobMap()[thirty];
    // Folder and command parameter stay gamma's: they are copied and not adapted to the new name.
    EXPECT_EQ(copy.mWatchFolder.mInFolder.GetPath(), "C:\\Hot\\gamma\\In");
    ASSERT_EQ(copy.mCommands.size(), 1u);
    EXPECT_EQ(copy.mCommands[0].mParameter, "gamma");
    EXPECT_FALSE(copy.mDisabled);
    // Three jobs and one copy: the three refused names left nothing behind.
    EXPECT_EQ(BPJobMap().size(), 4u);
    EXPECT_EQ(BPCurrentJobName(), "gamma");
    EXPECT_THAT(jl::jobFolderFiles(), IsEmpty());
}

TEST_F(JobList, ADuplicateKeepsTheSwitchAndCancelOfTheNameChangesNothing) {
    threeJobs();
    expectList(DialogScript()
                   .select(CBPJobDialog::kJobList, 1)
                   .click(CBPJobDialog::kDuplicate)
                   .select(CBPJobDialog::kJobList, 0)
                   .click(CBPJobDialog::kDuplicate)
                   .click(1));
    winsi::ui::expectDialog("30100", DialogScript().set(4, "beta copy").click(1));
    // A name is entered and then the dialog cancelled, so the later count of unused shows that the
    // text was dropped.
    winsi::ui::expectDialog("30100", DialogScript().set(4, "unused").click(2));
    EXPECT_EQ(runList(), 1);
    EXPECT_THAT(jl::item(jl::lastDialog("20000").closed, CBPJobDialog::kJobList).lines,
                ElementsAre(" Alpha ", "[beta copy]", "[beta]", " gamma "));
    EXPECT_TRUE(BPJobMap()["beta copy"].mDisabled);
    EXPECT_EQ(BPJobMap().count("unused"), 0u);
    // OK writes the copy under its own name; reopened, the list is in name order.
    EXPECT_TRUE(jl::exists(jl::jobFile("beta copy")));
    // A second run on the same map: the list is built anew from it, and beta, being the beginning
    // of beta copy, sorts first.
    run(DialogScript().click(2));
    EXPECT_THAT(jl::item(jl::lastDialog("20000").opened, CBPJobDialog::kJobList).lines,
                ElementsAre(" Alpha ", "[beta]", "[beta copy]", " gamma "));
}

} // namespace
