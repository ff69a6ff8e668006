// Ferrow's frame and engine start in an embedded host with the PDF services:
// the data folders, the alert replacement, the job files read at a start,
// the check of every job against the slaves of test parties, the load
// report, the documents question and the engine's hold on its state machine.
#include "engine_fixture.h"

#include "BPApplication.h"
#include "BPEngine.h"
#include "BPJobLog.h"
#include "BPRouter.h"

#include "ZNTPrefs.h"
#include "ZNTApplication.h"
#include "ZNTRestart.h"
#include "ZNTString.h"
#include "documents.h"
#include "host.h"
#include "host_imports.h"
#include "pdf_factory.h"
#include "sandbox.h"
#include "ui_records.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;
using testsupport::records;
using ::testing::HasSubstr;
using ::testing::Not;

// Tests the engine's start with its outer parts replaced: the fixture brings up the embedded host,
// router, data folders and job log, then puts lambdas in BPGetEngineParts for the job dialog, the
// load report and the machine's life. A test writes job files or fills a job map, sets the answers
// these lambdas give, and calls BPEngineStart or a single step such as BPLoadJobs. The lambdas
// record what reached them in the fixture's counters and vectors, which the test then compares.
// Much of the engine's state is global, so SetUp and TearDown both clear it, and the machine must
// go before the replaced parts do.
constexpr const char* kModule = "C:\\Plug-ins\\Ferrow.api";
constexpr const char* kData = "C:\\Plug-ins\\Ferrow";

// A fake machine: the engine only holds, hands back and destroys it.
struct FakeMachine {
    // Position in the order of creation, from 0, so the list of destroyed ids tells which machine
    // was ended.
    int id;
};

// Fixture whose members are both the inputs of the replaced engine parts (the answers) and their
// record (counters, reports, ids). The parts capture this, so they must be reset before the
// fixture goes.
class EngineStart : public EngineTest {
protected:
    void SetUp() override {
        slaveHandshake = kHandshakeExtended;
        ASSERT_NO_FATAL_FAILURE(startHost(host::Settings{}, testsupport::kImportsDocuments));
        h->runPhases();
        ASSERT_NO_FATAL_FAILURE(startRouter());
        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary(kModule));
        // The folders are placed beside the module path just given to useEnglishLibrary, so that
        // call has to come first; the job log in turn needs the log folder.
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        BPJobLog();
        makeHotFolders();

        BPJobMap().clear();
        // Records the path and answers false, which keeps the damaged file on disk and makes the
        // reading of the job files fail.
        BPAskRemoveDamagedJobFile = [this](const std::string& path) {
            damaged.push_back(path);
            return false;
        };
        // A reference to the engine's own set of parts: each assignment below takes effect at once
        // for the next start.
        BPEngineParts& parts = BPGetEngineParts();
        parts.runJobDialog = [this](CBPPluginMap& map) {
            ++dialogRuns;
            // The names are copied here because the map belongs to the engine and can be replaced
            // by a later start.
            dialogSlaves = map.GetSlaveNames();
            return dialogAnswer;
        };
        parts.runStartupReport = [this](const std::string& report) {
            reports.push_back(report);
            return reportAnswer;
        };
        // The engine gets a FakeMachine's address under another type. That holds only while every
        // part that takes the machine is replaced too; real machine code must never see this
        // pointer. The id is taken before the element is added, so the first machine is 0 and the
        // second 1.
        parts.createStateMachine = [this](std::map<std::string, BPJob>& jobs) {
            machineJobs = jobs.size();
            machines.push_back(std::make_unique<FakeMachine>(FakeMachine{int(machines.size())}));
            return reinterpret_cast<CBPStateMachine*>(machines.back().get());
        };
        // Only notes the id. The object stays in machines until the fixture ends, so no later
        // machine can get the same address and a comparison of old and new pointers is meaningful.
        parts.destroyStateMachine = [this](CBPStateMachine* m) {
            destroyed.push_back(reinterpret_cast<FakeMachine*>(m)->id);
        };
        // Decides what a second start does with a held machine: true has it refused, false has the
        // machine replaced.
        parts.isProcessing = [this](CBPStateMachine*) { return machineProcessing; };
        gRestartInProgress = false;
    }
    void TearDown() override {
        // Must run while the fake parts are still in place; after BPResetEngineParts the fake
        // pointer would go to the real destroy function.
        BPEngineDestroyStateMachine();
        BPResetEngineParts();
        BPReleaseGlobals();
        BPAskRemoveDamagedJobFile = nullptr;
        EngineTest::TearDown();
        // Cleared last so that no path of this test is carried into the next one.
        gBPPreferencesFolder = ZNTFileSpec();
    }
    void beforeHostEnds() override {
        // Views are closed first, then any document left open without a view, all while the host
        // still runs.
        for (uint32_t v : hostpdf::avAppDocs())
            hostpdf::avDocClose(v, true);
        hostpdf::closeAllDocuments();
    }
    // A job on the hot folder, enabled, with these commands.
    BPJob job(std::vector<BPCommand> commands, const std::string& hot = kHot) {
        // The hot folder is a parameter so that a test can name one that does not exist, such as
        // C:\Missing, and get a folder problem without touching the commands.
        BPJob j;
        useFolders(j.mWatchFolder, hot, false);
        j.mCommands = std::move(commands);
        return j;
    }
    void addQuillon() {
        // Gives the checks one command with two listed parameters and one with none.
        addSlave("VELT_Quillon", "Quillon", {{"Optimize", {"Standard", "Fast Web View"}}, {"Blend", {}}});
    }
    std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }
    // The day's job logs (every "Ferrow Log ..." of the log folder).
    static std::string jobLogText() {
        std::string all;
        // The directory is walked in no fixed order, so with several logs the joined text is good
        // for searching but not for comparing the order of entries.
        for (const auto& e : fs::directory_iterator(linuxPath(BPLogFolder.GetPath())))
            if (e.path().filename().string().rfind("Ferrow Log ", 0) == 0)
                all += readFile(BPLogFolder.GetPath() + "\\" + e.path().filename().string());
        return all;
    }

    std::vector<std::string> damaged;
    int dialogRuns = 0;
    LONG dialogAnswer = kJobDialogStart;
    // Slave names seen by the latest dialog run; overwritten, not added to.
    std::vector<std::string> dialogSlaves;
    std::vector<std::string> reports;
    // 2 is the cancelling answer, so a job with problems stops the start unless a test sets
    // another value.
    LONG reportAnswer = 2;
    std::vector<std::unique_ptr<FakeMachine>> machines;
    std::vector<int> destroyed;
    // Number of jobs handed to the latest machine when it was created.
    size_t machineJobs = 0;
    bool machineProcessing = true;
};

// ---- data folders ---------------------------------------------------------------

TEST_F(EngineStart, TheDataFolderIsBuiltBesideTheModuleWithItsThreeSubFolders) {
    for (const char* sub : {"Preferences", "Logfiles", "tmp"})
        EXPECT_TRUE(fs::is_directory(linuxPath(std::string(kData) + "\\" + sub))) << sub;
    EXPECT_EQ(BPJobFolder.GetPath(), std::string(kData) + "\\Preferences");
    EXPECT_EQ(BPLogFolder.GetPath(), std::string(kData) + "\\Logfiles");
    EXPECT_EQ(BPTempFolder.GetPath(), std::string(kData) + "\\tmp");
    EXPECT_TRUE(BPTempFolderReady());
}

TEST_F(EngineStart, AFolderThatCannotBeMadeIsReportedOnceAndLeavesTheLaterFoldersUnset) {
    // SetUp has already built the folders, so the globals are released and two of the folders
    // deleted to make the next call create them again. Preferences stays on disk and is entered as
    // before, Logfiles fails, and tmp is never reached.
    BPReleaseGlobals();
    BPLogFolder = ZNTFileSpec();
    fs::remove_all(linuxPath(std::string(kData) + "\\Logfiles"));
    fs::remove_all(linuxPath(std::string(kData) + "\\tmp"));
    // The pattern matches only the Logfiles folder, so the failure cannot hit another
    // CreateDirectory call.
    winsi::failNext("CreateDirectory", "*\\Logfiles", ERROR_ACCESS_DENIED);
    winsi::ui::expectMessageBox(IDOK);
    EXPECT_NE(GetPrefAndLogFolder(), ZNTNoErr);
    // A count of one shows that the failure is reported once and that nothing more is said about
    // tmp.
    const auto boxes = records("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("Can't enter SubFolder \"Logfiles\" from: C:\\Plug-ins\\Ferrow"));
    EXPECT_EQ(BPJobFolder.GetPath(), std::string(kData) + "\\Preferences");
    EXPECT_FALSE(fs::exists(linuxPath(std::string(kData) + "\\tmp")));
    EXPECT_FALSE(BPTempFolderReady()) << "tmp was never entered, so it must not be emptied";
}

TEST_F(EngineStart, ReleasingTheGlobalsTwiceReleasesNothingTwice) {
    // Each global gets content first, so that the empty results below prove a release and not just
    // an untouched start. The accessors build their object anew when asked after a release, which
    // is why they can be called here at all.
    BPDeletedJobNames().insert("Gone");
    BPCurrentJobName() = "Current";
    BPJobMap()["A"] = job({});
    BPReleaseGlobals();
    BPReleaseGlobals();
    EXPECT_TRUE(BPJobMap().empty());
    EXPECT_FALSE(BPJobFolder.IsValid());
    EXPECT_FALSE(BPTempFolderReady());
    EXPECT_TRUE(BPDeletedJobNames().empty()) << "built again, empty";
    EXPECT_TRUE(BPCurrentJobName().empty());
}

// ---- alert replacement ------------------------------------------------------------

TEST_F(EngineStart, AlertsReachTheUserUnlessTheStateMachineRoutesThemToTheJobLog) {
    ASSERT_FALSE(BPImportReplaceAndRegister(ZNTEvImportReplaceRegister, nullptr, nullptr));
    // The host's alert is scripted to answer IDCANCEL, which is 2, and the replacement has to pass
    // that through. A routed alert returns 1, so the two ways can be told apart by the result
    // alone.
    winsi::ui::expect("host.alert", IDCANCEL, "Shown to the user");
    EXPECT_EQ(AVAlert(2, "Shown to the user", "OK", "Cancel", nullptr, false), 2) << "the user's answer";
    EXPECT_EQ(records("host.alert").size(), 1u);

    // This flag switches the replacement to the job log. No further host alert is scripted: the
    // count of records staying at 1 shows that the second call never reached the host.
    BPGetEngineValues().noExtendedHandshake = true;
    EXPECT_EQ(AVAlert(2, "Written to the log", "OK", "Cancel", nullptr, false), 1);
    EXPECT_EQ(records("host.alert").size(), 1u) << "a routed alert shows nothing";
    const std::string all = jobLogText();
    EXPECT_THAT(all, HasSubstr("AVAlert: "));
    EXPECT_THAT(all, HasSubstr("Written to the log"));
    EXPECT_THAT(all, Not(HasSubstr("Shown to the user")));
}

TEST_F(EngineStart, ImportReplaceRegisterConnectsTheMasterOnlyAtEventTwelve) {
    // These callbacks return true for failure. The wrong event fails the call, yet the alert is
    // replaced by then, so a failed return does not mean that nothing was done.
    EXPECT_TRUE(BPImportReplaceAndRegister(ZNTEvInit, nullptr, nullptr)) << "another event fails the call";
    EXPECT_NE(BPDetail::AlertReplacementCallback(), ASCallback(0))
        << "the alert is replaced whatever the event";
    // Counted just before the call, so the test does not depend on how many rows the router
    // already has.
    const int rows = RouterRowCount();
    EXPECT_FALSE(BPImportReplaceAndRegister(ZNTEvImportReplaceRegister, nullptr, nullptr));
    EXPECT_EQ(RouterRowCount(), rows + 1);
    EXPECT_TRUE(BPExportHFTs(ZNTEvInit, nullptr, nullptr)) << "export answers only event 11";
}

TEST_F(EngineStart, TheMenuCommandIsAlwaysEnabledAndItsCloneKeepsNameAndFunction) {
    CBPMenuCmd cmd(kFerrowMenuCommand, &BPStartFromMenu);
    // Clone hands over a new object that the caller must delete. The cast at the end shows that it
    // has the derived type and is not cut down to a plain ZNTMenuCommand.
    std::unique_ptr<ZNTMenuCommand> clone(cmd.Clone());
    std::string name;
    EXPECT_EQ(clone->GetName(name), "Ferrow...");
    EXPECT_FALSE(clone->IsDisabled(0));
    EXPECT_FALSE(clone->IsMarked(0));
    ASSERT_NE(dynamic_cast<CBPMenuCmd*>(clone.get()), nullptr);
}

// ---- checking command lines ---------------------------------------------------------

TEST_F(EngineStart, CommandLinesAreCheckedAgainstTheSlavesTheirCommandsAndParameters) {
    addQuillon();
    // \xE4 is one byte, the a with two dots in the Western code page. The escape ends there
    // because the r after it is no hexadecimal digit.
    addSlave("VELT_Tricks", "Quite A Box Of Tricks",
             {{"Thicken hair lines", {"0.1"}}, {"Haarlinien verst\xE4rken", {}}, {"Rotate", {"90"}}});
    CBPPluginMap map;
    makeFolder("C:\\Tools");
    writeFile("C:\\Tools\\run.exe", "x");
    const std::string notAvailable = text(kTextNotAvailable);
    // With an empty text the expected messages would lose their main part and the cases would
    // prove little, so a failed resource lookup stops the test here.
    ASSERT_FALSE(notAvailable.empty());
    const std::string builtIn = text(kTextBuiltInSlave);
    const std::string withFile = text(kTextRunWithFile);
    const std::string placeholder = text(kTextParameterPlaceholder);
    // parameterFlag is the last argument of BPReadJobCommands and lets the placeholder text pass
    // as a parameter. message is what the check must add to the report, empty for a usable line.
    struct Case {
        const char* what;
        BPCommand command;
        bool parameterFlag;
        bool usable;
        std::string message;
    } cases[] = {
        {"listed command and parameter", command("Quillon", "Optimize", "Fast Web View"), false, true, ""},
        {"empty parameter", command("Quillon", "Blend", ""), false, true, ""},
        {"unknown slave", command("Nobody", "Optimize", ""), false, false,
         "Plugin \"Nobody\"" + notAvailable + "\r\n"},
        {"empty slave name", command("", "Optimize", ""), false, false,
         "Plugin \"\"" + notAvailable + "\r\n"},
        {"command compared exactly", command("Quillon", "optimize", ""), false, false,
         "Plugin \"Quillon\": " + text(kTextCommandWord) + "\"optimize\"" + notAvailable + "\r\n"},
        {"parameter not listed", command("Quillon", "Optimize", "Fast web view"), false, false,
         "Plugin \"Quillon\": Parameter \"Fast web view\"" + notAvailable + "\r\n"},
        {"placeholder without the flag", command("Quillon", "Optimize", placeholder), false, false,
         "Plugin \"Quillon\": Parameter \"" + placeholder + "\"" + notAvailable + "\r\n"},
        {"placeholder with the flag", command("Quillon", "Optimize", placeholder), true, true, ""},
        {"exemption, English", command("Quite A Box Of Tricks", "Thicken hair lines", "anything"), false,
         true, ""},
        {"exemption, German in the code page",
         command("Quite A Box Of Tricks", "Haarlinien verst\xE4rken", "2 pt"), false, true, ""},
        {"the exempt slave's other parameters are checked", command("Quite A Box Of Tricks", "Rotate", "9"),
         false, false, "Plugin \"Quite A Box Of Tricks\": Parameter \"9\"" + notAvailable + "\r\n"},
        {"no exemption for other slaves", command("Quillon", "Thicken hair lines", "x"), false, false,
         "Plugin \"Quillon\": " + text(kTextCommandWord) + "\"Thicken hair lines\"" + notAvailable + "\r\n"},
        {"ELSE passes unchecked", command("", "", "", BPCommand::Else), false, true, ""},
        {"END passes unchecked", command("", "", "", BPCommand::End), false, true, ""},
        {"error statement passes unchecked", command("", "", "", BPCommand::ErrorInElse), false, true, ""},
        {"built-in file command, file there", command(builtIn, withFile, "C:\\Tools\\run.exe"), false, true,
         ""},
        {"built-in file command, file missing", command(builtIn, withFile, "C:\\Tools\\gone.exe"), false,
         false, text(kTextFileOfCommand) + "\"C:\\Tools\\gone.exe\"" + notAvailable + "\r\n"},
        {"built-in file command, no path", command(builtIn, withFile, ""), false, false,
         text(kTextFileOfCommand) + "\"\"" + notAvailable + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Text already in the report must survive, as the messages of several commands and jobs
        // are gathered in one string. For the slave Nobody the result is "before", a line break,
        // then the one line about the plug-in.
        std::string report = "before\r\n";
        EXPECT_EQ(BPReadJobCommands(c.command, map, report, c.parameterFlag), c.usable);
        EXPECT_EQ(report, "before\r\n" + c.message);
    }
}

TEST_F(EngineStart, TheOutsideSlaveExemptionIgnoresCaseInTheCodePage) {
    // The capital letter is byte C4 and the small one E4, so folding only A to Z would miss this
    // match. The third case has a plain a in that place and must fail, and the last shows that the
    // slave's name counts as well as the command.
    EXPECT_TRUE(BPIsOutsideSlaveExemption(command("QUITE A BOX OF TRICKS", "HAARLINIEN VERST\xC4RKEN", "")));
    EXPECT_TRUE(BPIsOutsideSlaveExemption(command("quite a box of tricks", "thicken HAIR lines", "")));
    EXPECT_FALSE(BPIsOutsideSlaveExemption(command("Quite A Box Of Tricks", "Haarlinien verstarken", "")));
    EXPECT_FALSE(BPIsOutsideSlaveExemption(command("Quillon", "Thicken hair lines", "")));
}

TEST_F(EngineStart, BuiltInCommandsAreRecognisedByTheirTextsIgnoringCase) {
    const std::string builtIn = text(kTextBuiltInSlave);
    std::string upper = builtIn;
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The built-in slave's commands fall into two kinds, the one that takes a file and the one
    // without a parameter, and a line must never count as both. The command text alone is not
    // enough: other carries a built-in command's text under Quillon and is neither.
    const BPCommand file = command(upper, text(kTextRunWithFile), "C:\\x");
    const BPCommand plain = command(builtIn, text(kTextRunWithoutParameter), "");
    const BPCommand other = command("Quillon", text(kTextRunWithoutParameter), "");
    EXPECT_TRUE(BPIsBuiltinCommand(file));
    EXPECT_TRUE(BPIsFileCommand(file));
    EXPECT_FALSE(BPIsPlainBuiltinCommand(file));
    EXPECT_TRUE(BPIsPlainBuiltinCommand(plain));
    EXPECT_FALSE(BPIsFileCommand(plain));
    EXPECT_FALSE(BPIsBuiltinCommand(other));
    EXPECT_FALSE(BPIsPlainBuiltinCommand(other));
}

// ---- the load report --------------------------------------------------------------------

TEST_F(EngineStart, TheLoadReportListsEveryEnabledJobWithProblemsInNameOrder) {
    addQuillon();
    CBPPluginMap map;
    std::map<std::string, BPJob> jobs;
    // Added before A job on purpose: the map sorts by name, so the report has to start with A job.
    jobs["B job"] = job({command("Nobody", "Optimize", "")});
    jobs["A job"] = job({command("Quillon", "Optimize", "Smallest File")});
    // Both lines pass. The second shows that the built-in command without a parameter is not
    // faulted for having one.
    jobs["C fine"] = job({command("Quillon", "Optimize", "Standard"),
                          command(text(kTextBuiltInSlave), text(kTextRunWithoutParameter), "anything")});
    // Has an unknown slave and a missing folder, so it would be reported twice over if disabled
    // jobs were checked.
    jobs["D off"] = job({command("Nobody", "x", "")}, "C:\\Missing");
    jobs["D off"].mDisabled = true;

    reportAnswer = 2;
    EXPECT_FALSE(BPLoadJobs(jobs, map));
    ASSERT_EQ(reports.size(), 1u);
    const std::string& r = reports[0];
    const std::string na = text(kTextNotAvailable);
    // Compared as a whole to fix the layout: the heading and an empty line, for each faulty job
    // its name and then its messages, and one more line break at the end.
    EXPECT_EQ(r, text(kTextLoadReportHead) + "\r\n\r\n" +
                     "Job: A job\r\nPlugin \"Quillon\": Parameter \"Smallest File\"" + na + "\r\n" +
                     "Job: B job\r\nPlugin \"Nobody\"" + na + "\r\n" + "\r\n");
    // Where nobody reads the report, the job log keeps each reason with its job.
    const std::string log = jobLogText();
    for (const std::string& reason :
         {text(kTextLoadReportHead), "Plugin \"Quillon\": Parameter \"Smallest File\"" + na,
          "Plugin \"Nobody\"" + na, std::string("A job"), std::string("B job")})
        EXPECT_THAT(log, HasSubstr(reason));
    EXPECT_THAT(log, Not(HasSubstr("C fine")));
    EXPECT_THAT(log, Not(HasSubstr("D off")));

    // The same jobs with the same problems: only the answer differs, so the result of the load is
    // the user's decision and not the check's.
    reportAnswer = kStartupReportOK;
    EXPECT_TRUE(BPLoadJobs(jobs, map)) << "OK on the report lets the start go on";
}

TEST_F(EngineStart, FolderProblemsOfAnEnabledJobFailTheLoadAndADisabledJobIsNotChecked) {
    addQuillon();
    CBPPluginMap map;
    std::map<std::string, BPJob> jobs;
    // Loaded alone first. Its folder is the one that fails the job On below, so being disabled is
    // what spares it.
    jobs["Off"] = job({command("Nobody", "x", "")}, "C:\\Missing");
    jobs["Off"].mDisabled = true;
    EXPECT_TRUE(BPLoadJobs(jobs, map));
    EXPECT_TRUE(reports.empty()) << "no problems, no report";

    jobs["On"] = job({command("Quillon", "Optimize", "")}, "C:\\Missing");
    EXPECT_FALSE(BPLoadJobs(jobs, map));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("Job: On\r\n"));
    EXPECT_THAT(reports[0], Not(HasSubstr("Job: Off")));
    EXPECT_THAT(jobLogText(), HasSubstr("C:\\Missing"));
}

// ---- reading job files ---------------------------------------------------------------------

TEST_F(EngineStart, EveryJobFileIsReadAndOtherFilesOfTheFolderAreLeftAlone) {
    // A job's file is named J plus the job's name. The other entries each miss one condition: J
    // has no name after the letter, two files start with another character, and JFolder is a
    // folder.
    BPWriteJobFile("Alpha", job({command("Quillon", "Optimize", "Standard")}));
    // The dot checks that the rest of the name is not cut off as a file extension.
    BPWriteJobFile("Beta.v2", job({}));
    writeFile(BPJobFolder.GetPath() + "\\J", "not a job");
    writeFile(BPJobFolder.GetPath() + "\\$VeltraRestartPrefs", "restart state");
    writeFile(BPJobFolder.GetPath() + "\\notes.txt", "not a job either");
    makeFolder(BPJobFolder.GetPath() + "\\JFolder");
    // Has no file, so it must be gone afterwards: reading replaces the job map and does not merge
    // into it.
    BPJobMap()["Stale"] = job({});

    EXPECT_TRUE(BPReadJobFiles());
    std::vector<std::string> names;
    for (const auto& [name, j] : BPJobMap())
        names.push_back(name);
    EXPECT_THAT(names, ::testing::ElementsAre("Alpha", "Beta.v2"));
    ASSERT_EQ(BPJobMap()["Alpha"].mCommands.size(), 1u);
    EXPECT_EQ(BPJobMap()["Alpha"].mCommands[0].mParameter, "Standard");
    EXPECT_TRUE(damaged.empty());
}

TEST_F(EngineStart, ADamagedJobFileStopsTheReadingAndTheStart) {
    // The hook answers false, so the file is still there for the start further down, which meets
    // it again and asks again.
    writeFile(BPJobFolder.GetPath() + "\\JBroken", "no schedule block here");
    EXPECT_FALSE(BPReadJobFiles());
    EXPECT_EQ(damaged.size(), 1u);
    EXPECT_TRUE(fs::exists(linuxPath(BPJobFolder.GetPath() + "\\JBroken")))
        << "kept unless the user removes it";

    damaged.clear();
    BPEngineStart();
    EXPECT_EQ(damaged.size(), 1u);
    // The jobs are read before the dialog is shown, so a damaged file ends the start without the
    // job list appearing.
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_EQ(BPEngineStateMachine(), nullptr);
}

// ---- the start --------------------------------------------------------------------------------

TEST_F(EngineStart, TheMachineIsCreatedOnlyWhenTheJobListEndsWithStartAndTheJobsLoad) {
    addQuillon();
    BPWriteJobFile("Demo", job({command("Quillon", "Optimize", "Fast Web View")}));
    struct Case {
        const char* what;
        LONG dialog;
        bool brokenJob;
        LONG report;
        bool machine;
    } cases[] = {
        {"Cancel in the job list", 2, false, 1, false},
        {"OK in the job list", 1, false, 1, false},
        {"Start, jobs load cleanly", kJobDialogStart, false, 2, true},
        {"Start, a job fails and the report is cancelled", kJobDialogStart, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A machine left by the case before would count as processing and have this start refused.
        // With none held the call does nothing, as in the first pass.
        BPEngineDestroyStateMachine();
        reports.clear();
        dialogRuns = 0;
        dialogAnswer = c.dialog;
        reportAnswer = c.report;
        if (c.brokenJob)
            BPWriteJobFile("Zulu", job({command("Nobody", "Optimize", "")}));
        BPEngineStart();
        // One run in every case proves that dialogSlaves was filled by this start and is not left
        // from an earlier one.
        EXPECT_EQ(dialogRuns, 1);
        EXPECT_THAT(dialogSlaves, ::testing::ElementsAre("Quillon")) << "a fresh map of the slaves";
        EXPECT_EQ(BPEngineStateMachine() != nullptr, c.machine);
        // A load report appears only for the broken job. When the list ends with Cancel or OK the
        // report answer in the table is never asked for.
        EXPECT_EQ(reports.size(), c.brokenJob ? 1u : 0u);
        if (c.machine) {
            EXPECT_EQ(machineJobs, 1u);
        }
        // Zulu is deleted from disk because each start reads the folder again, and a case added
        // after this one would find it.
        ZNTFileSpec zulu;
        if (c.brokenJob && BPJobFilePath("Zulu", zulu))
            zulu.FSRemove();
    }
}

TEST_F(EngineStart, NoJobFilesStartsAMachineWithNoJobs) {
    BPEngineStart();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(reports.empty());
    ASSERT_NE(BPEngineStateMachine(), nullptr);
    // An empty job folder is no error: the start goes through the dialog and a machine is made for
    // an empty map.
    EXPECT_EQ(machineJobs, 0u);
}

TEST_F(EngineStart, ASecondStartWhileTheMachineRunsIsRefusedAndAnEndedMachineIsForgotten) {
    addQuillon();
    BPWriteJobFile("Demo", job({command("Quillon", "Optimize", "Standard")}));
    BPEngineStart();
    CBPStateMachine* first = BPEngineStateMachine();
    ASSERT_NE(first, nullptr);
    CBPPluginMap* map = BPEnginePluginMap();
    // Serves as a marker: reading the job files again would rebuild the job from disk and lose it.
    BPJobMap()["Demo"].mTakenFile = true; // run-time state the machine depends on

    winsi::ui::expectMessageBox(IDOK, text(kTextEngineRunning));
    BPEngineStart();
    EXPECT_EQ(records("messagebox").size(), 1u);
    EXPECT_EQ(dialogRuns, 1) << "nothing of the start ran";
    EXPECT_EQ(BPEngineStateMachine(), first);
    EXPECT_EQ(BPEnginePluginMap(), map) << "the running machine's map is not replaced";
    EXPECT_TRUE(BPJobMap()["Demo"].mTakenFile) << "the jobs were not read again under it";

    // Any address that differs from the machine's will do; it is only compared, never read
    // through.
    BPEngineStateMachineEnded(reinterpret_cast<CBPStateMachine*>(&dialogRuns)); // not the engine's
    EXPECT_EQ(BPEngineStateMachine(), first);
    // Trace: the engine holds machine 0, so this call destroys it and clears the hold. The
    // repeated call finds nothing held that matches, and the list stays at the single 0.
    BPEngineStateMachineEnded(first);
    EXPECT_EQ(BPEngineStateMachine(), nullptr);
    EXPECT_THAT(destroyed, ::testing::ElementsAre(0));
    BPEngineStateMachineEnded(first);
    EXPECT_THAT(destroyed, ::testing::ElementsAre(0)) << "destroyed once";

    BPEngineStart();
    EXPECT_EQ(dialogRuns, 2);
    ASSERT_NE(BPEngineStateMachine(), nullptr);
    // Valid as a check because the first fake is still allocated, so the new one cannot have been
    // given its address.
    EXPECT_NE(BPEngineStateMachine(), first);
}

TEST_F(EngineStart, AMachineThatDoesNotProcessIsReplacedByTheNextStart) {
    BPEngineStart();
    CBPStateMachine* passive = BPEngineStateMachine();
    ASSERT_NE(passive, nullptr);
    // Such a machine would block every later start if merely holding one were enough to refuse.
    // The start has to destroy number 0 and then run in full, dialog included.
    machineProcessing = false; // no jobs: it registered nothing and never ends itself
    BPEngineStart();
    EXPECT_TRUE(records("messagebox").empty()) << "not refused";
    EXPECT_EQ(dialogRuns, 2);
    EXPECT_THAT(destroyed, ::testing::ElementsAre(0));
    EXPECT_NE(BPEngineStateMachine(), passive);
}

TEST_F(EngineStart, AfterAHostRestartTheJobListIsSkipped) {
    addQuillon();
    BPWriteJobFile("Demo", job({command("Quillon", "Optimize", "Standard")}));
    ZNTRestart::GetInstance();
    // The flag is global and is taken back right after the start, before the checks, so a failed
    // check cannot leave it set.
    gRestartInProgress = true;
    BPEngineStart();
    gRestartInProgress = false;
    // The machine exists although no dialog answered Start, so after a restart the start goes
    // straight on to loading the jobs.
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_NE(BPEngineStateMachine(), nullptr);
}

TEST_F(EngineStart, OpenDocumentsAreClosedOnlyWhenTheUserAgrees) {
    const std::string dir = testsupport::freshDir("docs");
    pdftest::writePdf(dir + "/one.pdf", pdftest::pages(1));
    pdftest::writePdf(dir + "/two.pdf", pdftest::pages(2));
    struct Case {
        const char* what;
        // One answer for each question expected, 1 to agree and 2 to decline. With 1 then 2, the
        // first document is closed, the second stays, left is 1 and no machine is made: what was
        // closed before the refusal is not opened again.
        std::vector<int> answers;
        bool machine;
        size_t left;
    } cases[] = {
        {"declined", {2}, false, 2},
        {"agreed for both", {1, 1}, true, 0},
        {"agreed, then declined", {1, 2}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BPEngineDestroyStateMachine();
        // The declined cases leave documents open, which would spoil the count of the next case.
        for (uint32_t v : hostpdf::avAppDocs())
            hostpdf::avDocClose(v, true);
        ASSERT_TRUE(hostpdf::avDocOpenFromFile(dir + "/one.pdf"));
        ASSERT_TRUE(hostpdf::avDocOpenFromFile(dir + "/two.pdf"));
        for (int a : c.answers)
            winsi::ui::expectDialog("30000", winsi::ui::DialogScript().click(a));
        BPEngineStart();
        EXPECT_EQ(BPEngineStateMachine() != nullptr, c.machine);
        EXPECT_EQ(hostpdf::avAppDocs().size(), c.left);
        // Shows that each scripted answer was used. In the declined case there is a single answer
        // for two documents, so the questions end at the first refusal.
        EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    }
}

TEST_F(EngineStart, AnExceptionInAPartEndsTheStartWithAnInternalErrorReport) {
    // The return type must be written out: a body that only throws would otherwise give void,
    // which does not fit a part returning LONG.
    BPGetEngineParts().runJobDialog = [](CBPPluginMap&) -> LONG { throw std::runtime_error("dialog broke"); };
    winsi::ui::expectMessageBox(IDOK, "dialog broke");
    BPEngineStart();
    EXPECT_EQ(BPEngineStateMachine(), nullptr);
    const auto boxes = records("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("dialog broke"));
    // An exception skips the rest of the start, so the modal phase has to be ended on that way out
    // too, or the host's later dialogs would get the wrong parent.
    EXPECT_EQ(h->modalParent(), h->mainWindow()) << "the modal phase was ended";

    // An int has no what() text, so this takes the path for unknown exceptions with its fixed
    // message. It also shows that the engine can be started again after the first failure.
    BPGetEngineParts().runJobDialog = [](CBPPluginMap&) -> LONG { throw 42; };
    winsi::ui::expectMessageBox(IDOK, "Unknown exception caught!!");
    BPEngineStart();
    // The box of the first failure is still in the records, so only the last one is looked at.
    EXPECT_THAT(records("messagebox").back().text, HasSubstr("Unknown exception caught!!"));
}

} // namespace
