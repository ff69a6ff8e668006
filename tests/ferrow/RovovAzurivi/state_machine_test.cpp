// The engine's state machine in an embedded host: command lists walked as
// their conditions say with a scripted slave behind the real router and
// master, the program command with real programs, the stop through the
// state window's Cancel and a restart that waits until the engine is
// between two files.
#include "engine_fixture.h"

#include "BPApplication.h"
#include "BPCommandExec.h"
#include "BPJobLog.h"
#include "BPRouter.h"
#include "BPStateMachine.h"

#include "ZNTAcrobat3App.h"
#include "ZNTApplication.h"
#include "ZNTPrefs.h"
#include "ZNTRestart.h"
#include "ZNTString.h"
#include "host.h"
#include "host_imports.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// ---- the file intake seen by the machine: the watch folder hands out the
// listed files one after another; finishing records how each ended.
struct FinishedFile {
    // FinishFile() copies these fields from the last result and the current watch folder before it
    // resets the folder, so they show what the machine had decided when it finished the file.
    std::string path;
    bool failed = false;
    int32_t status = 0;
    std::string message;
};
// Everything the replaced intake methods below share with a test. The test fills in the files and
// answers before start(), the machine consumes them through PickNextFile() and FinishFile(), and
// the test then reads the records and counters. Assigning a fresh IntakeSeam clears both sides at
// once.
struct IntakeSeam {
    std::deque<std::string> files;
    ZNTFileSpec current;
    std::vector<FinishedFile> finished;
    int closes = 0;
    int errorReports = 0;
    // What FinishFile() returns. False alone ends the engine; false together with shareAway lets
    // it go on with the next file.
    bool finishAnswer = true;
    bool shareAway = false; // a failed finish met the hot folder's share away
    // The files form one job bag: the folder keeps it in progress until it
    // is finished as a whole.
    bool bag = false;
    // When set, the folder holds the file as a listed item with this
    // parameter text, its source in the in folder and `current` its copy.
    std::string parameter;
    std::string source;
};
// Global because the replaced methods are members of the machine and have no other way to reach
// the running test. SetUp() resets it, as do the tests that run several rows.
IntakeSeam g_intake;

constexpr const char* kData = "C:\\Plugins\\Ferrow";

} // namespace

// The machine's way to the intake (BPMachineIntake.cpp), replaced whole:
// these states are tested on files the test hands out and finishes.
bool CBPStateMachine::PickNextFile() {
    // The last result outlives a file, so it is cleared before the next one. Otherwise a file
    // whose commands set no result would be finished with its predecessor's status and message.
    BPJobResult& last = BPGetEngineValues().lastResult;
    last.status = 0;
    last.message[0] = 0;
    ResetCommandPosition();
    if (g_intake.files.empty()) {
        // An invalid spec is how "no file" is expressed here: FileInProgress() then returns null
        // and JobFilePath() an empty string.
        g_intake.current = ZNTFileSpec();
        return false;
    }
    if (g_intake.bag && gCurrentWatchFolder)
        gCurrentWatchFolder->mInProgress = true;
    g_intake.current = ZNTFileSpec(g_intake.files.front());
    g_intake.files.pop_front();
    // Only a test that sets `source` gets a listed item. The others run with no current item, so
    // their jobs carry no file parameter.
    if (ZNTWatchFolder* w = gCurrentWatchFolder; w && !g_intake.source.empty()) {
        w->SetCurrentSpec(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, ZNTFileSpec(g_intake.source),
                                                             w, g_intake.parameter, g_intake.current, w->mInFolder));
        w->mFileInProgress = g_intake.current;
    }
    return true;
}
bool CBPStateMachine::CloseDocument() {
    ++g_intake.closes;
    return true;
}
// Records the outcome first and then clears the file and the folder's flags, since the record is
// taken from them. The clearing happens even when the answer is false, so a failed finish does not
// leave its failure mark on the next file.
bool CBPStateMachine::FinishFile() {
    const BPJobResult& last = BPGetEngineValues().lastResult;
    FinishedFile f;
    f.path = g_intake.current.IsValid() ? g_intake.current.GetPath() : std::string();
    f.failed = gCurrentWatchFolder && gCurrentWatchFolder->mFailed;
    f.status = last.status;
    f.message = last.message;
    g_intake.finished.push_back(f);
    g_intake.current = ZNTFileSpec();
    if (gCurrentWatchFolder) {
        gCurrentWatchFolder->mFailed = false;
        gCurrentWatchFolder->mInProgress = false;
        gCurrentWatchFolder->SetCurrentSpec(nullptr);
    }
    return g_intake.finishAnswer;
}
bool CBPStateMachine::FinishFailedForShare() const { return g_intake.shareAway; }
void CBPStateMachine::WriteFileErrorReport() { ++g_intake.errorReports; }
// The pointer leads into g_intake itself and is not a copy, so the next pick or finish changes
// what it refers to.
const ZNTFileSpec* CBPStateMachine::FileInProgress() const {
    return g_intake.current.IsValid() ? &g_intake.current : nullptr;
}
std::string CBPStateMachine::JobFilePath() const { return g_intake.current.IsValid() ? g_intake.current.GetPath() : ""; }

namespace {

// ---- a scripted slave behind the router: it takes the 1544-byte job,
// answers at its next idle call (period 30) as the script says, or holds
// the job when the script says nothing.
struct SlaveAnswer {
    // The defaults mean done with status 0. A script entry written as {} is thus a plain success,
    // unlike a missing entry, which makes the slave hold the job.
    int32_t code = BPJOBDONE;
    int32_t status = BPnoErr;
};
// State of the one slave these tests register. slaveEntry() stores an accepted job here,
// slaveIdle() answers it later from the script, and `received` keeps the accepted jobs in order so
// a test can tell which commands ran.
struct ScriptedSlave {
    SlaveIdentity identity{};
    SlaveIdentity master{};
    HFT hft = nullptr;
    std::map<std::string, SlaveAnswer> script;
    // Files whose every command fails with 17.
    std::set<std::string> failFiles;
    // The names offered at registration. SetUp() compares their number with what the map learned,
    // so a name added here needs no other change there.
    std::vector<std::string> commands{"Hold", "K1", "K2", "K3", "K4"};
    std::vector<SlaveJob> received;
    SlaveJob offeredLong{}; // the last 3080-byte offer, which this slave refuses
    bool queued = false;
    SlaveJob job{};
    ASCallback idle = 0;
};
ScriptedSlave g_slave;

// The slave's side of the protocol. It identifies itself on BPREGISTER and takes a job on
// BPEXECUTE, but it only accepts the job here; the outcome goes back from slaveIdle(). That leaves
// the machine waiting between two steps, as it would for a slave that works for a while.
int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    // An entry can be called with messages meant for another receiver; answering those as its own
    // would make any slave name appear to exist.
    if (!sender || !receiver || !sameIdentity(*receiver, g_slave.identity))
        return BPerrNotAddressed;
    if (code == BPREGISTER) {
        auto* info = static_cast<SlaveInfo*>(data);
        if (!info || info->size != kSlaveInfoSize)
            return BPerrInfoSize;
        for (const std::string& c : g_slave.commands)
            appendName(info->commands, c);
        info->handshake = kHandshakeExtended;
        return BPnoErr;
    }
    if (code == BPEXECUTE) {
        // The long form is kept for inspection and then refused with the size error, which is what
        // makes the sender offer the shorter form next. Accepting it here would leave the medium
        // form untested.
        auto* job = static_cast<SlaveJob*>(data);
        if (job && job->size == kSlaveJobSize)
            g_slave.offeredLong = *job;
        if (!job || job->size != kSlaveJobMediumSize)
            return BPerrJobSize;
        // One job at a time: a second offer is refused so that it cannot overwrite the job still
        // waiting for its answer.
        if (g_slave.queued)
            return BPerrBusy;
        // Only the medium form's bytes are copied, because the offer declares no more than that.
        // SlaveJob is larger, and its remaining fields keep the zeros from initialisation.
        std::memcpy(&g_slave.job, job, kSlaveJobMediumSize);
        // The sender is remembered because the answer is sent from an idle call, where no message
        // is at hand to reply to.
        g_slave.master = *sender;
        g_slave.received.push_back(g_slave.job);
        g_slave.queued = true;
        return BPnoErr;
    }
    return BPerrUnknownCode;
}

// Answers the queued job through the router, using the script entry for its command. The entry is
// looked up on each call, so a test can release a held job simply by adding its command to the
// script later.
void slaveIdle(void*) {
    if (!g_slave.queued)
        return;
    auto it = g_slave.script.find(g_slave.job.command);
    if (it == g_slave.script.end())
        return; // held
    // Cleared before the answer goes out, so that a job offered in response to it does not meet
    // BPerrBusy.
    g_slave.queued = false;
    // A copy, because a file listed in failFiles overrides the scripted answer for this one job;
    // the script itself must stay as the test wrote it.
    SlaveAnswer answer = it->second;
    if (g_slave.failFiles.count(g_slave.job.filePath))
        answer = {BPJOBFAILED, BPerrCommandFailed};
    SlaveResult r{};
    r.size = kSlaveResultSize;
    r.status = answer.status;
    // The message names the command, so a finished file's message tells which command reported
    // last: "ran K4" means the list got as far as K4.
    copyToSlot(r.message, kTextSlot, (std::string("ran ") + g_slave.job.command).c_str());
    BPEXTCALL(GetRouterHFT(), &g_slave.identity, &g_slave.master, answer.code, &r);
}

HFT provideSlave(HFTServer server, ASVersion version, void*) {
    if (version != 1)
        return nullptr;
    // The table is built on the first request and handed out again afterwards. SetUp() replaces
    // g_slave, so each test gets a table of its own.
    if (!g_slave.hft) {
        g_slave.hft = HFTNew(server, 1);
        HFTReplaceEntry(g_slave.hft, kEntrySelector, ASCallbackCreateProto(&slaveEntry), 0);
    }
    return g_slave.hft;
}

// Takes the place of the application object so that a quit is counted and not carried out; the
// restart test needs the process to live on to check it.
class TestApplication : public ZNTApplication {
public:
    bool DoCommand(int32_t command, void*) override {
        if (command == ZNTCmdQuit)
            ++quits;
        return true;
    }
    int quits = 0;
};

// A line for the scripted slave "Tester".
BPCommand slaveCommand(const std::string& name, int32_t kind = BPCommand::Command) {
    return command("Tester", name, "", kind);
}
// Operators are 0 equal, 1 not equal, 2 greater, 3 less, 4 greater or equal, 5 less or equal;
// connectives are 0 none, 1 and, 2 or. The status the named command returns is compared with the
// values, so (4, 3, 1, 3, 10) reads "at least 3 and less than 10".
BPCommand ifCommand(const std::string& name, int32_t op1, int32_t value1, int32_t connective = 0, int32_t op2 = 0,
                    int32_t value2 = 0) {
    BPCommand c = slaveCommand(name, BPCommand::If);
    c.mOperator1 = op1;
    c.mValue1 = value1;
    c.mConnective = connective;
    c.mOperator2 = op2;
    c.mValue2 = value2;
    return c;
}
// Source 1 fails the file with the number and text given here. Source 0 reports the last command's
// own status and message, and the other two arguments are then left at their defaults.
BPCommand errorStatement(int32_t kind, int32_t source, int32_t number = 0, const std::string& text = "") {
    BPCommand c = marker(kind);
    c.mErrorSource = source;
    c.mErrorNumber = number;
    c.mErrorText = text;
    return c;
}

// Fixture that puts the real machine, router and plug-in map into an embedded host, with the file
// intake and the slave replaced by the two globals above. A test adds jobs, fills g_intake and
// g_slave.script, calls start() and then lets host time pass with run() or runUntilFinished().
class StateMachine : public EngineTest {
protected:
    StateMachine() : EngineTest(DialogParent::HostWindow) {}
    void SetUp() override {
        // The globals survive from test to test, so they are reset before anything of the host
        // starts and could call into them.
        g_intake = IntakeSeam{};
        g_slave = ScriptedSlave{};
        ASSERT_NO_FATAL_FAILURE(startHost(host::Settings{}, testsupport::kImportsBasic));
        h->runPhases();
        ASSERT_NO_FATAL_FAILURE(startRouter());

        // Ferrow beside its module in C:\\Plugins, its data folders built by the frame.
        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary("C:\\Plugins\\Ferrow.api"));
        ZNTPrefs prefs;
        prefs.mApplicationFile = ZNTFileSpec("C:\\Host\\hoststand.exe");
        // The preferences must be current before GetPrefAndLogFolder() is called, which builds the
        // data folders and, with them, the temporary folder checked below.
        prefs.SetCurrent();
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        ASSERT_TRUE(BPTempFolderReady());
        gBPPreferencesFolder = BPJobFolder;
        // The restart flags are globals too; one left set by an earlier test would stop the
        // machine here before it took a file.
        gRestartRequested = false;
        gRestartInProgress = false;
        BPJobLog();

        g_slave.identity = makeIdentity(BPKindSlave, "VELT_Tester", "Tester");
        // The table is offered under the name in the slave's identity, and before BPCONNECT, so
        // that the router can reach the entry as soon as it knows the slave.
        HFTServerNew("VELT_Tester", ASCallbackCreateProto(&provideSlave), 0, nullptr);
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &g_slave.identity, nullptr, BPCONNECT, nullptr), BPnoErr);
        g_slave.idle = ASCallbackCreateProto(&slaveIdle);
        AVAppRegisterIdleProc(g_slave.idle, nullptr, 30);
        // Built only after the slave has connected, since the map learns its commands by
        // registration. The size check below stops a test early if that exchange did not work.
        map = std::make_unique<CBPPluginMap>();
        ASSERT_EQ(map->GetCommands("Tester").size(), g_slave.commands.size());
    }
    void TearDown() override {
        // The machine goes first because it was built on the jobs and the map and may not outlive
        // them. The base class takes the host down last, when nothing here needs it any more.
        machine.reset();
        map.reset();
        BPJobMap().clear();
        jobs.clear();
        delete gRestartInstance;
        gRestartInstance = nullptr;
        // The global is cleared before the object it points to is destroyed, so it does not dangle
        // in between.
        gZNTApplication = nullptr;
        app.reset();
        EngineTest::TearDown();
    }

    BPJob& addJob(const std::string& name, std::vector<BPCommand> commands) {
        // Jobs are keyed by name, so adding the same name twice changes the existing job. The
        // reference is returned so that a test can set flags or a schedule before start().
        BPJob& job = jobs[name];
        useFolders(job.mWatchFolder, "C:\\Hot");
        job.mCommands = std::move(commands);
        return job;
    }
    void start() {
        machine = std::make_unique<CBPStateMachine>(jobs, *map);
        // The machine reports its end to its owner, which destroys it; a null `machine` is
        // therefore how the tests see that the engine has stopped. The comparison keeps a late
        // call from an older machine from destroying the one started after it.
        machine->SetEndedHandler([this](CBPStateMachine* m) {
            ++endedCalls;
            if (machine.get() == m)
                machine.reset();
        });
    }
    // The one job "Job" with these commands, started anew and run until a
    // file is finished.
    void runJob(std::vector<BPCommand> commands) {
        jobs.clear();
        addJob("Job", std::move(commands));
        start();
        runUntilFinished();
    }
    // Until `n` files are finished or the machine has ended.
    void runUntilFinished(size_t n = 1, int maxTicks = 3000) {
        // Time passes in slices of 3 ticks so the loop stops soon after the finish. `n` is the
        // total since g_intake was last reset, not an increment: a test waiting for its second
        // file passes 2. The limit of 3000 ticks, 50 seconds of host time, ends a run that hangs,
        // so callers check the count themselves.
        for (int t = 0; t < maxTicks && g_intake.finished.size() < n && machine; t += 3)
            run(3);
    }
    int32_t state() const { return BPGetEngineValues().engineState; }
    std::vector<std::string> slaveRan() const {
        std::vector<std::string> out;
        for (const SlaveJob& j : g_slave.received)
            out.push_back(j.command);
        return out;
    }
    std::string text(int32_t id) const { return ZNTString::FromResource(id, -1, false); }
    static size_t count(const std::string& haystack, const std::string& needle) {
        size_t n = 0;
        // Advances by one character and not by the needle's length, so overlapping matches count
        // as well.
        for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<CBPPluginMap> map;
    BPJobMapType jobs;
    std::unique_ptr<CBPStateMachine> machine;
    int endedCalls = 0;
    std::unique_ptr<TestApplication> app;
};

TEST_F(StateMachine, WithoutJobsItStaysPassive) {
    // Taken before start(), after the slave's own idle procedure was registered, so any difference
    // afterwards comes from the machine.
    const size_t idle = h->idleProcCount();
    start();
    EXPECT_EQ(state(), kEngineStop);
    EXPECT_EQ(h->idleProcCount(), idle) << "no idle procedure of its own";
    EXPECT_EQ(winsi::ui::findDialog(kStateDialogTemplate), nullptr);
    EXPECT_FALSE(BPGetEngineValues().noExtendedHandshake);
}

TEST_F(StateMachine, CommandListsRunAsTheirConditionsSay) {
    const std::string notAccepted = text(kTextJobNotAccepted);
    ASSERT_FALSE(notAccepted.empty());
    // A command whose slave name is known to nobody: the router finds no receiver, and the file
    // has to fail without the slave having run anything.
    BPCommand ghost = slaveCommand("K1");
    ghost.mSlaveName = "Ghost";
    BPCommand nothing;
    nothing.mSlaveName = text(kTextBuiltInSlave);
    nothing.mCommandName = text(kTextRunWithoutParameter);
    // The shape most rows share. Which commands ran shows the branch taken: K2 for the IF part, K3
    // for the ELSE part, and K4 for the list going on after the End marker.
    const std::vector<BPCommand> ifElse = {ifCommand("K1", 0, 0),
                                           slaveCommand("K2", BPCommand::CommandInIf),
                                           marker(BPCommand::Else),
                                           slaveCommand("K3", BPCommand::CommandInElse),
                                           marker(BPCommand::End),
                                           slaveCommand("K4")};
    // Works on a copy and replaces only the first line, so each row varies the condition and keeps
    // the branches.
    auto withIf = [&](BPCommand condition) {
        std::vector<BPCommand> list = ifElse;
        list[0] = condition;
        return list;
    };
    // `k1` is the answer the condition is tested against. With status 5, "equal 1 or greater than
    // 4" holds by its second half and runs K2, while "equal 5 and not equal 5" fails and runs K3.
    // Operator 9 takes the ELSE part although status and value are both 0, so it is not treated as
    // "equal".
    struct Row {
        const char* what;
        std::vector<BPCommand> commands;
        SlaveAnswer k1;
        std::vector<std::string> ran;
        bool failed;
        int32_t status;
        std::string message;
    } rows[] = {
        {"IF done with 0 runs the IF part", ifElse, {BPJOBDONE, 0}, {"K1", "K2", "K4"}, false, 0, "ran K4"},
        {"IF done with 5 runs the ELSE part", ifElse, {BPJOBDONE, 5}, {"K1", "K3", "K4"}, false, 0, "ran K4"},
        {"an IF failing with 17 is tested, not failed", withIf(ifCommand("K1", 0, 17)), {BPJOBFAILED, 17},
         {"K1", "K2", "K4"}, false, 0, "ran K4"},
        {"and: both comparisons hold", withIf(ifCommand("K1", 4, 3, 1, 3, 10)), {BPJOBDONE, 5},
         {"K1", "K2", "K4"}, false, 0, "ran K4"},
        {"and: the second fails", withIf(ifCommand("K1", 0, 5, 1, 1, 5)), {BPJOBDONE, 5}, {"K1", "K3", "K4"},
         false, 0, "ran K4"},
        {"or: the second holds", withIf(ifCommand("K1", 0, 1, 2, 2, 4)), {BPJOBDONE, 5}, {"K1", "K2", "K4"},
         false, 0, "ran K4"},
        {"an unknown operator keeps the last condition", withIf(ifCommand("K1", 9, 0)), {BPJOBDONE, 0},
         {"K1", "K3", "K4"}, false, 0, "ran K4"},
        {"an error statement with defined error 42",
         {ifCommand("K1", 0, 0), errorStatement(BPCommand::ErrorInIf, 1, 42, "Forty-two"), marker(BPCommand::End),
          slaveCommand("K4")},
         {BPJOBDONE, 0}, {"K1"}, true, 42, "Forty-two"},
        {"an error statement with the last error in the ELSE part",
         {ifCommand("K1", 0, 0), slaveCommand("K2", BPCommand::CommandInIf), marker(BPCommand::Else),
          errorStatement(BPCommand::ErrorInElse, 0), marker(BPCommand::End), slaveCommand("K4")},
         {BPJOBDONE, 3}, {"K1"}, true, 3, "ran K1"},
        {"a failing command stops the file", {slaveCommand("K1"), slaveCommand("K4")}, {BPJOBFAILED, 17}, {"K1"},
         true, 17, "ran K1"},
        {"a slave that is not registered", {ghost, slaveCommand("K4")}, {}, {}, true, BPerrNoReceiver, notAccepted},
        {"the built-in command that does nothing", {nothing, slaveCommand("K4")}, {}, {"K4"}, false, 0, "ran K4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_intake = IntakeSeam{};
        g_intake.files = {"C:\\Hot\\In\\a.pdf"};
        g_slave.received.clear();
        // A job still queued from the row before would make the slave refuse the first command of
        // this one as busy.
        g_slave.queued = false;
        // Only K1 varies by row. The others succeed with 0, so a failed file can come only from
        // K1, an error statement or the unknown slave.
        g_slave.script = {{"K1", row.k1}, {"K2", {}}, {"K3", {}}, {"K4", {}}};
        runJob(row.commands);
        EXPECT_THAT(slaveRan(), ElementsAreArray(row.ran));
        ASSERT_EQ(g_intake.finished.size(), 1u);
        const FinishedFile& f = g_intake.finished[0];
        EXPECT_EQ(f.path, "C:\\Hot\\In\\a.pdf");
        // A failing status is not enough to fail the file: as an IF condition, 17 is merely
        // compared. The same answer to a plain command fails the file and leaves K4 out.
        EXPECT_EQ(f.failed, row.failed);
        EXPECT_EQ(f.status, row.status);
        EXPECT_EQ(f.message, row.message);
        EXPECT_EQ(g_intake.errorReports, row.failed ? 1 : 0);
        // Finishing is not the machine's last step for a file, so it gets some more time to return
        // to choosing a job.
        run(60);
        EXPECT_EQ(state(), kEngineChooseJob) << "back to choosing a job";
        machine.reset();
    }
    // The unknown slave's router answer was logged once, in the next step.
    EXPECT_EQ(count(dayLog(), text(kTextProtocolStatusBase + BPerrNoReceiver)), 1u);
}

TEST_F(StateMachine, JobsOfTheSlaveCarryTheFileAndTheFolders) {
    BPJob& job = addJob("Job", {slaveCommand("K1")});
    job.mCommands[0].mParameter = "<PARAMETER>"; // the placeholder, in any case
    // The folder must be marked as one with parameters, in addition to the listed item carrying
    // the text, for the placeholder to have something to stand for.
    job.mWatchFolder.mFlags |= ZNTWatchFolder::Param;
    g_slave.script = {{"K1", {}}};
    // The file is worked on as a copy outside the hot folder, while `source` names the original
    // below the in folder. The two paths differ so that the checks on the long form can tell them
    // apart.
    g_intake.files = {"C:\\Work\\a.pdf"};
    g_intake.source = "C:\\Hot\\In\\Fast Web View\\a.pdf";
    g_intake.parameter = "Fast Web View";
    start();
    EXPECT_TRUE(BPGetEngineValues().noExtendedHandshake) << "alerts routed while the machine lives";
    runUntilFinished();
    ASSERT_EQ(g_slave.received.size(), 1u);
    const SlaveJob& j = g_slave.received[0];
    EXPECT_STREQ(j.command, "K1");
    EXPECT_STREQ(j.parameter, "Fast Web View") << "the placeholder sends the file's parameter";
    EXPECT_STREQ(j.filePath, "C:\\Work\\a.pdf");
    // The job folder is sent as a name only, the last part of C:\Hot.
    EXPECT_STREQ(j.jobFolder, "Hot");
    EXPECT_STREQ(j.fileParameter, "Fast Web View");
    // The longest form, offered first, carries the folders and both paths.
    const SlaveJob& l = g_slave.offeredLong;
    // The comparison begins at `command`, behind the size field, because the two forms differ in
    // size by design. The length is the medium form less that one int32: 1544 - 4 = 1540 bytes.
    EXPECT_EQ(std::memcmp(l.command, j.command, kSlaveJobMediumSize - sizeof(int32_t)), 0) << "the same leading fields";
    EXPECT_STREQ(l.inFolder, "C:\\Hot\\In");
    EXPECT_STREQ(l.processedFolder, "C:\\Hot\\Processed");
    EXPECT_STREQ(l.errorFolder, "C:\\Hot\\Error");
    EXPECT_STREQ(l.resultFolder, "C:\\Hot\\Result");
    EXPECT_STREQ(l.inFilePath, "C:\\Hot\\In\\Fast Web View\\a.pdf");
    EXPECT_STREQ(l.workingCopyPath, "C:\\Work\\a.pdf");
    EXPECT_FALSE(BPGetEngineValues().noExtendedHandshake) << "Tester takes the extended handshake";
    EXPECT_THAT(dayLog(), HasSubstr("Ferrow started"));
    EXPECT_THAT(dayLog(), HasSubstr("Action: "));
    EXPECT_THAT(dayLog(), HasSubstr("Success"));
}

TEST_F(StateMachine, DisabledAndUntriggeredJobsAreNotChosen) {
    addJob("A disabled", {slaveCommand("K1")}).mDisabled = true;
    BPJob& scheduled = addJob("B scheduled", {slaveCommand("K1")});
    // The schedule is enabled but its interval has not run out within this test, so the job is
    // known to the engine and yet not due.
    scheduled.mScheduler.Enable(true);
    scheduled.mScheduler.mInterval = 60;
    g_intake.files = {"C:\\Hot\\In\\a.pdf"};
    start();
    run(240);
    // The log already holds dots from other lines, so only the growth in the second stretch is
    // compared. 240 ticks give 12 dots, which puts one step at 20 ticks.
    const size_t dots = count(dayLog(), ".");
    run(240);
    EXPECT_EQ(state(), kEngineChooseJob);
    EXPECT_EQ(g_intake.files.size(), 1u) << "no file was taken";
    EXPECT_FALSE(scheduled.mScheduler.mPaused) << "the schedule was started";
    EXPECT_EQ(count(dayLog(), ".") - dots, 12u) << "a dot per step on the waiting line";
}

TEST_F(StateMachine, FinishingAFileEmptiesOnlyFerrowsOwnTempFolder) {
    const std::string tmp = std::string(kData) + "\\tmp";
    // The frame's set-up stopped before "tmp": the temporary folder still
    // names the data folder, whose files must stay.
    fs::remove_all(linuxPath(tmp));
    // Makes the next creation of a folder ending in \tmp fail, which is why the folder was removed
    // first: an existing one would not need to be created. The message box about it has to be
    // expected, or it would have nobody to answer it.
    winsi::failNext("CreateDirectory", "*\\tmp", ERROR_ACCESS_DENIED);
    winsi::ui::expectMessageBox(IDOK, "tmp");
    EXPECT_NE(GetPrefAndLogFolder(), ZNTNoErr);
    ASSERT_FALSE(BPTempFolderReady());
    ASSERT_EQ(BPTempFolder.GetPath(), kData);
    // If the clean-up went by the folder's path alone, this file and the language library beside
    // it would be deleted after the first file.
    writeFile(std::string(kData) + "\\keep.txt", "x");
    addJob("Job", {slaveCommand("K1")});
    g_slave.script = {{"K1", {}}};
    g_intake.files = {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf"};
    start();
    runUntilFinished(1);
    // The clean-up follows in a step after the finish, so checking at once would prove nothing.
    run(30);
    EXPECT_TRUE(exists(std::string(kData) + "\\keep.txt"));
    EXPECT_TRUE(exists(std::string(kData) + "\\Ferrow_en.dll"));

    // The same set-up now succeeds while the machine is running. From here on the temporary folder
    // is Ferrow's own, and the next finished file has to empty it.
    ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
    writeFile(tmp + "\\scratch.pdf", "x");
    writeFile(tmp + "\\scratch.txt", "x");
    runUntilFinished(2);
    run(30);
    EXPECT_FALSE(exists(tmp + "\\scratch.pdf"));
    EXPECT_FALSE(exists(tmp + "\\scratch.txt")) << "every file type";
    // The contents go, but the folder stays for the next file.
    EXPECT_TRUE(exists(tmp));
    EXPECT_TRUE(exists(std::string(kData) + "\\keep.txt"));
}

TEST_F(StateMachine, AnErrorInAJobBagOfAllFilesFailsTheBagAfterItsOtherFiles) {
    BPJob& job = addJob("Job", {slaveCommand("K1")});
    // With this flag an error does not end the bag at once: the failure is kept on the job as
    // pending while the remaining files run. The bag mode makes all of them share a single finish.
    job.mWatchFolder.mFlags |= ZNTWatchFolder::ProcessAllFiles;
    job.mWatchFolder.mProcessingMode = ZNTWatchFolder::JobBag;
    g_slave.script = {{"K1", {}}};
    // The first file fails and the second succeeds, so the later success must not hide the earlier
    // error when the bag is finished.
    g_slave.failFiles = {"C:\\Hot\\In\\bag\\a.pdf"};
    g_intake.bag = true;
    g_intake.files = {"C:\\Hot\\In\\bag\\a.pdf", "C:\\Hot\\In\\bag\\b.pdf"};
    start();
    runUntilFinished();
    EXPECT_THAT(slaveRan(), ElementsAre("K1", "K1")) << "the bag's other file still runs";
    ASSERT_EQ(g_intake.finished.size(), 1u) << "the bag is finished once, as a whole";
    EXPECT_TRUE(g_intake.finished[0].failed) << "into the Error folder";
    // The pending error has to be cleared with the bag, or the next bag of this job would fail
    // without cause.
    EXPECT_FALSE(job.mPendingJobBagError);
    EXPECT_EQ(count(dayLog(), "JobBag file process error"), 1u);
    EXPECT_EQ(g_intake.closes, 2) << "each file's document is closed before the next";
    EXPECT_EQ(g_intake.errorReports, 2) << "the failed file's report, then the bag's";
}

TEST_F(StateMachine, AFailedFinishStopsTheEngine) {
    addJob("Job", {slaveCommand("K1")});
    g_slave.script = {{"K1", {}}};
    g_intake.files = {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf"};
    // shareAway stays false, so the machine has no explanation for the failed finish and must not
    // go on taking files it may be unable to put away.
    g_intake.finishAnswer = false;
    start();
    runUntilFinished();
    // The finish is recorded before the machine has acted on its answer; these ticks let it stop
    // and call the ended handler.
    run(60);
    EXPECT_EQ(machine, nullptr) << "ended and destroyed by its owner";
    EXPECT_EQ(endedCalls, 1);
    EXPECT_EQ(g_intake.files.size(), 1u) << "the second file is not taken";
    EXPECT_EQ(state(), kEngineStop);
    EXPECT_THAT(dayLog(), Not(HasSubstr("Success"))) << "its result did not arrive";
}

// The share of the hot folder away while a file was finished: the engine
// goes on with the next file (whose scan finds nothing until the share is
// back), rather than stop for good.
TEST_F(StateMachine, AFinishThatMetTheShareAwayGoesOnWithTheNextFile) {
    addJob("Job", {slaveCommand("K1")});
    g_slave.script = {{"K1", {}}};
    g_intake.files = {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf"};
    // Both flags are needed: the first makes the finish fail, the second names the missing share
    // as the reason. The test above sets only the first and expects the opposite outcome.
    g_intake.finishAnswer = false;
    g_intake.shareAway = true;
    start();
    runUntilFinished();
    // The share is back before the second file is finished, so that one ends normally and gives
    // the single "Success" line counted below.
    g_intake.finishAnswer = true;
    g_intake.shareAway = false;
    runUntilFinished(2);
    ASSERT_NE(machine, nullptr) << "the engine still runs";
    EXPECT_EQ(endedCalls, 0);
    EXPECT_TRUE(g_intake.files.empty()) << "the second file is taken";
    ASSERT_EQ(g_intake.finished.size(), 2u);
    EXPECT_EQ(g_intake.finished[1].path, "C:\\Hot\\In\\b.pdf");
    EXPECT_EQ(count(dayLog(), "Success"), 1u) << "only the second file's result arrived";
}

// ---- the program command with real programs

class ProgramCommand : public StateMachine {
protected:
    void install(const std::string& name) {
        const std::string target = "C:\\Progs\\" + name;
        makeFolder("C:\\Progs");
        // Each name is a copy of the same test program, so the differing results come from the
        // name it is run under and not from its contents. An existing copy is overwritten because
        // the rows install ok.exe more than once.
        fs::copy_file(RESULT_PROGRAM, linuxPath(target), fs::copy_options::overwrite_existing);
    }
    // The parameter is the program's full path. Its result is expected beside it under the same
    // name with .ap added, as in C:\Progs\ok.exe.ap.
    BPCommand program(const std::string& name) {
        BPCommand c;
        c.mSlaveName = text(kTextBuiltInSlave);
        c.mCommandName = text(kTextRunWithFile);
        c.mParameter = "C:\\Progs\\" + name;
        return c;
    }
};

TEST_F(ProgramCommand, TheResultFileDecidesAndNothingButTheProgramRuns) {
    const char* path = std::getenv("PATH");
    const std::string pathBefore = path ? path : "";
    // A legal file name full of characters a shell would act on. Were the command line passed to a
    // shell, one of the touch commands would leave a file behind; started directly, it is just a
    // long name that begins with "ok".
    const std::string shelly = "ok;touch hacked;$(touch hacked2) & touch hacked3 `touch hacked4`.exe";
    struct Row {
        std::string program;
        bool failed;
        int32_t status;
        std::string message;
    } rows[] = {
        {"ok.exe", false, 0, "0 ok"},
        {"bad.exe", true, kProgramFailedStatus, "1 bad"},
        {shelly, false, 0, "0 ok"},
        {"ok.exe", false, 0, "0 ok"},
    };
    makeFolder("C:\\Progs");
    // A leftover that reads as a failure. The first row expects "0 ok", so it passes only if the
    // old result is not mistaken for that of the new run.
    writeFile("C:\\Progs\\ok.exe.ap", "1 stale result of an earlier run\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        install(row.program);
        g_intake = IntakeSeam{};
        g_intake.files = {"C:\\Hot\\In\\a.pdf"};
        runJob({program(row.program)});
        ASSERT_EQ(g_intake.finished.size(), 1u);
        EXPECT_EQ(g_intake.finished[0].failed, row.failed);
        EXPECT_EQ(g_intake.finished[0].status, row.status);
        EXPECT_EQ(g_intake.finished[0].message, row.message);
        // The exit code is 0 for bad.exe too: its failure is taken from the leading 1 in the
        // result file.
        EXPECT_EQ(BPGetEngineValues().programExitCode, 0u);
        machine.reset();
    }
    for (const char* planted : {"hacked", "hacked2", "hacked3", "hacked4"}) {
        EXPECT_FALSE(exists(std::string("C:\\Progs\\") + planted)) << planted;
        // The relative path looks in the test's own working folder, in case a command ran there
        // and not beside the program.
        EXPECT_FALSE(fs::exists(planted)) << planted;
    }
    const char* after = std::getenv("PATH");
    EXPECT_EQ(after ? after : "", pathBefore) << "PATH is never changed";
}

// A program command may name a script: its "#!" line names the interpreter
// the system runs it with, in the program's own folder.
TEST_F(ProgramCommand, AScriptWithItsInterpreterLineRunsAsAProgram) {
    makeFolder("C:\\Progs");
    writeFile("C:\\Progs\\convert.sh",
              "#!/bin/sh\nprintf '0 converted by %s\\r\\n' \"${0##*/}\" > convert.sh.ap\n");
    // Without the execute permission the system would not start the script, whatever its first
    // line says.
    fs::permissions(linuxPath("C:\\Progs\\convert.sh"), fs::perms::owner_all);
    g_intake.files = {"C:\\Hot\\In\\a.pdf"};
    runJob({program("convert.sh")});
    ASSERT_EQ(g_intake.finished.size(), 1u);
    EXPECT_FALSE(g_intake.finished[0].failed) << g_intake.finished[0].message;
    EXPECT_EQ(g_intake.finished[0].message, "0 converted by convert.sh");
    EXPECT_EQ(BPGetEngineValues().programExitCode, 0u);
}

TEST_F(ProgramCommand, AProgramWithoutAResultFailsAfterTheGracePeriod) {
    install("silent.exe");
    addJob("Job", {program("silent.exe")});
    g_intake.files = {"C:\\Hot\\In\\a.pdf"};
    start();
    // Well inside the grace period the engine still waits for the file.
    run(60 * int(kProgramResultGraceMs / 1000) - 90);
    // The wait above ends 90 ticks, 1.5 seconds, before the grace period does. The program's exit
    // alone must not fail the file, since its result may still appear.
    EXPECT_EQ(state(), kEngineWaitingForSlave);
    EXPECT_THAT(g_intake.finished, IsEmpty());
    runUntilFinished();
    ASSERT_EQ(g_intake.finished.size(), 1u);
    EXPECT_TRUE(g_intake.finished[0].failed);
    EXPECT_EQ(g_intake.finished[0].status, kProgramFailedStatus);
    // The message names the path where the result was expected, which tells a user what the
    // program should have written.
    EXPECT_THAT(g_intake.finished[0].message, HasSubstr(text(kTextProgramNoResult) + "C:\\Progs\\silent.exe.ap"));
    EXPECT_THAT(g_intake.finished[0].message, HasSubstr("(3)")) << "the exit code";
}

TEST_F(ProgramCommand, OnlyAPlainOldResultIsRemovedAndAMissingProgramFailsAtOnce) {
    install("ok.exe");
    // A folder in the place of the result file. Removing it would destroy whatever it holds, so it
    // has to stay and block the start.
    makeFolder("C:\\Progs\\ok.exe.ap");
    writeFile("C:\\Progs\\ok.exe.ap\\inside.txt", "kept");
    EXPECT_EQ(BPRemoveOldProgramResult("C:\\Progs\\ok.exe.ap"), BPProgramStart::OldResultKept);
    // The pattern would match the folder above. It has to be refused as a name, because a deletion
    // that expanded it could reach results of other programs.
    EXPECT_EQ(BPRemoveOldProgramResult("C:\\Progs\\*.ap"), BPProgramStart::OldResultKept);
    // Nothing to remove is not an error: Started here means that no old result stands in the way.
    EXPECT_EQ(BPRemoveOldProgramResult("C:\\Progs\\none.exe.ap"), BPProgramStart::Started);
    // The link is made before its target exists, which a symbolic link allows. It must not be
    // followed, or the file it points to would be lost in place of a result.
    fs::create_symlink(linuxPath("C:\\Progs\\target.txt"), linuxPath("C:\\Progs\\link.exe.ap"));
    writeFile("C:\\Progs\\target.txt", "0 not mine");
    EXPECT_EQ(BPRemoveOldProgramResult("C:\\Progs\\link.exe.ap"), BPProgramStart::OldResultKept);
    EXPECT_TRUE(exists("C:\\Progs\\target.txt"));

    struct Row {
        const char* program;
        std::string message;
    } rows[] = {
        {"ok.exe", text(kTextProgramOldResult) + "C:\\Progs\\ok.exe.ap"},
        {"missing.exe", text(kTextProgramNotStarted) + "C:\\Progs\\missing.exe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        g_intake = IntakeSeam{};
        g_intake.files = {"C:\\Hot\\In\\a.pdf"};
        runJob({program(row.program)});
        ASSERT_EQ(g_intake.finished.size(), 1u);
        EXPECT_TRUE(g_intake.finished[0].failed);
        EXPECT_EQ(g_intake.finished[0].status, kProgramFailedStatus);
        EXPECT_THAT(g_intake.finished[0].message, HasSubstr(row.message));
        machine.reset();
    }
    // Read again after the real runs, because the direct calls above do not show that the engine's
    // own path leaves the folder alone.
    EXPECT_EQ(readFile("C:\\Progs\\ok.exe.ap\\inside.txt"), "kept");
}

// ---- stop and restart

TEST_F(StateMachine, CancelInTheStateWindowStopsTheFileIntoErrorAndANewStartRuns) {
    // Hold has no script entry, so the slave keeps the job and the machine stays waiting for as
    // long as the test needs.
    addJob("Job", {slaveCommand("Hold")});
    g_intake.files = {"C:\\Hot\\In\\a.pdf"};
    start();
    // Counted with the machine alive; one fewer after the stop shows that it removed its own idle
    // procedure.
    const size_t idleWithMachine = h->idleProcCount();
    run(120);
    ASSERT_EQ(state(), kEngineWaitingForSlave);
    HWND window = winsi::ui::findDialog(kStateDialogTemplate);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(winsi::ui::itemState(window, CBPStateDialog::kItemJob).text, "Job");
    EXPECT_EQ(winsi::ui::itemState(window, CBPStateDialog::kItemFile).text, "a.pdf");
    EXPECT_EQ(winsi::ui::itemState(window, CBPStateDialog::kItemCommand).text, "Tester->Hold");
    EXPECT_EQ(winsi::ui::itemState(window, CBPStateDialog::kItemState).text, text(kTextStateBase + 6));

    std::string error;
    // Both the OK button and the Enter key are tried, since either would close an ordinary dialog
    // and take the view of the running engine away.
    ASSERT_TRUE(winsi::ui::act(window, winsi::ui::DialogScript().click(IDOK).enter(), &error)) << error;
    EXPECT_EQ(winsi::ui::findDialog(kStateDialogTemplate), window) << "OK never closes it";
    EXPECT_FALSE(BPGetEngineValues().stopRequest);
    // Set by hand to see Cancel clear it: a user who stops the engine does not want a restart in
    // progress to start it again.
    gRestartInProgress = true;
    ASSERT_TRUE(winsi::ui::act(window, winsi::ui::DialogScript().click(IDCANCEL), &error)) << error;
    // Cancel only leaves a request. The machine acts on it in its next step, where it can finish
    // the file and close the window in order.
    EXPECT_EQ(winsi::ui::findDialog(kStateDialogTemplate), window) << "open until the next step";
    EXPECT_TRUE(BPGetEngineValues().stopRequest);
    EXPECT_FALSE(gRestartInProgress) << "a restart being completed is given up";

    // One tick more than the 20 between two steps, so a single step has to be enough to stop.
    run(21);
    EXPECT_EQ(machine, nullptr);
    EXPECT_EQ(endedCalls, 1);
    ASSERT_EQ(g_intake.finished.size(), 1u);
    // The stopped file goes the way of a failed one. Left in the in folder, it would be taken
    // again at the next start.
    EXPECT_TRUE(g_intake.finished[0].failed) << "finished into the Error folder";
    EXPECT_EQ(winsi::ui::findDialog(kStateDialogTemplate), nullptr);
    EXPECT_EQ(h->idleProcCount(), idleWithMachine - 1);
    EXPECT_EQ(gCurrentWatchFolder, nullptr);
    EXPECT_EQ(state(), kEngineStop);
    EXPECT_THAT(dayLog(), HasSubstr(text(kTextMovedTo) + "C:\\Hot\\Error"));

    // A new start: the slave gave its job up, a second file arrives.
    g_slave.queued = false;
    g_slave.script = {{"K1", {}}};
    // Changes the job in place, so the new machine starts on the same jobs with a command the
    // slave will answer.
    jobs.begin()->second.mCommands = {slaveCommand("K1")};
    g_intake.files = {"C:\\Hot\\In\\b.pdf"};
    start();
    EXPECT_FALSE(BPGetEngineValues().stopRequest) << "the new window clears the request";
    EXPECT_NE(winsi::ui::findDialog(kStateDialogTemplate), nullptr);
    // Two, because the stopped file is still in the list of finished ones.
    runUntilFinished(2);
    ASSERT_EQ(g_intake.finished.size(), 2u);
    EXPECT_FALSE(g_intake.finished[1].failed);
    EXPECT_EQ(g_intake.finished[1].message, "ran K1");
}

TEST_F(StateMachine, ARestartWaitsUntilTheEngineIsBetweenFiles) {
    // Program starts are recorded in the "process" journal, where the test can count them.
    winsi::configure(winsi::Config().set("process.record", "true"));
    app = std::make_unique<TestApplication>();
    gZNTApplication = app.get();
    // K1 has no script entry yet, so the first file is held in progress until the test adds one
    // further down.
    addJob("Job", {slaveCommand("K1")});
    g_intake.files = {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf"};
    start();
    ZNTRestart* restart = ZNTRestart::GetInstance();
    ASSERT_NE(restart, nullptr);
    EXPECT_FALSE(restart->mRestartScheduler->mPaused) << "started with the machine";
    restart->mRestartScheduler->mCurrentEntry = text(30201);
    run(120);
    ASSERT_EQ(state(), kEngineWaitingForSlave);

    ZNTRestart::OnRestartHostEntry(); // the schedule fired during a file
    EXPECT_TRUE(gRestartRequested);
    // Polling while a file is in progress has to keep the request and start nothing; dropping it
    // would lose the restart, and acting on it would cut the file off.
    restart->mRestartScheduler->Poll();
    EXPECT_TRUE(gRestartRequested) << "still waiting for the engine";
    EXPECT_THAT(winsi::journal("process"), IsEmpty());

    // Releases the held job: the slave's next idle call finds the entry and answers.
    g_slave.script = {{"K1", {}}};
    runUntilFinished();
    run(120);
    ASSERT_EQ(g_intake.finished.size(), 1u);
    EXPECT_FALSE(g_intake.finished[0].failed) << "the file in progress ran to its end";
    EXPECT_EQ(g_intake.files.size(), 1u) << "the next file is not taken";
    EXPECT_EQ(machine, nullptr);
    // The stopped engine marks the restart as immediate, but the start itself is left to the next
    // poll, so the journal is still empty at this point.
    EXPECT_TRUE(restart->mImmediate) << "the engine told the service it stopped";
    EXPECT_TRUE(restart->mRestartScheduler->mPaused);
    EXPECT_THAT(winsi::journal("process"), IsEmpty());

    // This poll carries the restart out: one start of the relauncher, one quit of the host, and
    // the request is cleared so that a later poll does not repeat it.
    restart->mRestartScheduler->Poll();
    const auto starts = winsi::journal("process");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_THAT(starts[0].text, HasSubstr("Relauncher.exe"));
    EXPECT_EQ(app->quits, 1);
    EXPECT_FALSE(gRestartRequested);
}

TEST_F(StateMachine, ARestartDoesNotWaitForAScheduleThatHasNotTriggered) {
    winsi::configure(winsi::Config().set("process.record", "true"));
    BPJob& job = addJob("Job", {slaveCommand("K1")});
    // The only job is waiting for its time. A restart that waited for a file to finish first would
    // be put off until the schedule fired.
    job.mScheduler.Enable(true);
    job.mScheduler.mInterval = 60;
    g_intake.files = {"C:\\Hot\\In\\a.pdf"};
    start();
    run(200);
    ASSERT_EQ(state(), kEngineChooseJob);
    ZNTRestart* restart = ZNTRestart::GetInstance();
    restart->mRestartScheduler->mCurrentEntry = text(30201);
    ZNTRestart::OnRestartHostEntry();
    // Two steps of 20 ticks are enough, because no file is in progress and the machine can end at
    // once.
    run(40);
    EXPECT_EQ(machine, nullptr);
    EXPECT_TRUE(restart->mImmediate);
    // The file is left for the engine that starts after the restart.
    EXPECT_EQ(g_intake.files.size(), 1u);
}

} // namespace
