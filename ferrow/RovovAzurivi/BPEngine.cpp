/*
 * Starts the engine and owns the plug-in map and the state machine. A start reads the job files,
 * builds a new plug-in map, shows the job list unless a restart is in progress, checks the jobs
 * against the map, has open documents closed and then creates the machine. A step that fails or is
 * declined ends the start with no machine made. Dialogs and the machine's creation and destruction
 * go through a replaceable table of functions.
 */
#include "BPEngine.h"

#include "BPApplication.h"
#include "BPJobLog.h"
#include "PIExcept.h"
#include "ZNTAlert.h"
#include "ZNTAskDialog.h"
#include "ZNTErrors.h"
#include "ZNTRestart.h"
#include "ZNTString.h"

#include <exception>

namespace {

// Rebuilt during a start; BPLoadJobs makes one if it is called before that.
std::unique_ptr<CBPPluginMap> gPluginMap;
// Owned here but freed through the parts table. While it is set, BPEngineStart takes an engine to
// exist.
CBPStateMachine* gStateMachine = nullptr;

std::string text(int32_t id) {
    return ZNTString::FromResource(id, -1, false);
}

const std::string kQuote = "\"";
const std::string kLineEnd = "\r\n";

// Case folding of the Windows code page 1252: A-Z and the accented capitals
// 0xC0-0xDE (except the multiplication sign) fold to their small letters.
unsigned char foldAnsi(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // The capitals lie 32 below their small letters here too: 0xC4 becomes 0xE4. Without the
    // exception the multiplication sign 0xD7 would equal the division sign 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}
bool sameAnsiNoCase(const std::string& a, const std::string& b) {
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAnsi(static_cast<unsigned char>(a[i])) != foldAnsi(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool sameText(const std::string& value, int32_t id) {
    const std::string t = text(id);
    // A missing resource gives an empty text, which must not match an empty value.
    return !t.empty() && ZNTString::IsEqualNoCase(value, t);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

void destroyMachine(CBPStateMachine* machine) {
    BPEngineParts& parts = BPGetEngineParts();
    if (machine && parts.destroyStateMachine)
        parts.destroyStateMachine(machine);
}

// Step 6: no document may stay open; false when the user declines.
bool closeOpenDocuments() {
    // Asks the host anew in each round, so documents are closed one by one until none is active.
    while (AVDoc doc = AVAppGetActiveDoc()) {
        if (ZNTAskDialog::Ask(text(kTextDocumentsOpen), text(kTextAnswerCloseDocuments),
                              text(kTextAnswerDoNotStart)) != 1)
            return false;
        // Not forced: the host may ask about unsaved changes, and a refusal asks again.
        AVDocClose(doc, false);
    }
    return true;
}

// The report's reasons as job-log rows, one a message: a run that nobody
// watches keeps why its jobs did not start where it keeps what they did.
void logLoadReport(const std::vector<std::pair<std::string, std::string>>& problems) {
    BPLogLine(text(kTextLoadReportHead), kRowRed);
    for (const auto& [name, messages] : problems) {
        size_t at = 0;
        while (at < messages.size()) {
            // Splits at CR LF: "a", line end, "b", line end gives the rows "a" and "b". Empty
            // lines give no row, and a last line without a line end still counts.
            size_t end = messages.find(kLineEnd, at);
            if (end == std::string::npos)
                end = messages.size();
            if (end > at)
                BPLogRow("Job: ", name, messages.substr(at, end - at), "", kRowLightRed);
            at = end + kLineEnd.size();
        }
    }
}

// The order matters: the dialog needs the new plug-in map, and the machine is created only after
// the jobs have been checked and the documents closed.
void runStart() {
    BPDeletedJobNames().clear();
    if (!BPReadJobFiles())
        return;

    // Frees the old map before the new one is built; the assignment alone would have both alive
    // for a while.
    gPluginMap.reset();
    gPluginMap = std::make_unique<CBPPluginMap>();

    BPEngineParts& parts = BPGetEngineParts();
    ZNTRestart::GetInstance();
    // A restarted run skips the job list, so it needs nobody to press start.
    if (!gRestartInProgress) {
        if (!parts.runJobDialog) {
            ZNT_REPORT("runJobDialog", 0, "BPEngineStart: the job list is not available");
            return;
        }
        AVAppBeginModal(HWND{});
        LONG item = 0;
        try {
            item = parts.runJobDialog(*gPluginMap);
        } catch (...) {
            // Modal state must be ended on this path too; the exception then goes on to
            // BPEngineStart, which reports it.
            AVAppEndModal();
            throw;
        }
        AVAppEndModal();
        if (item != kJobDialogStart)
            return;
    }

    if (!BPLoadJobs(BPJobMap()))
        return;
    if (!closeOpenDocuments())
        return;
    if (!parts.createStateMachine) {
        ZNT_REPORT("createStateMachine", 0, "BPEngineStart: the state machine is not available");
        return;
    }
    gStateMachine = parts.createStateMachine(BPJobMap());
}

} // namespace

// Built at the first call and returned by reference, so a function replaced in it takes effect for
// later callers.
BPEngineParts& BPGetEngineParts() {
    static BPEngineParts parts = BPDefaultEngineParts();
    return parts;
}

void BPResetEngineParts() {
    BPGetEngineParts() = BPDefaultEngineParts();
}

void BPEngineStart() {
    // A second start would empty the jobs and the map under the running machine.
    if (gStateMachine) {
        BPEngineParts& parts = BPGetEngineParts();
        // Without a way to ask, an existing machine counts as running and the new start is
        // refused.
        if (!parts.isProcessing || parts.isProcessing(gStateMachine)) {
            ZNTAlert(kTextEngineRunning, -1, ZNTAlertWarning);
            return;
        }
        // A passive machine (no jobs) holds nothing the new start would disturb.
        BPEngineDestroyStateMachine();
    }
    try {
        // Whatever is thrown in here ends as a report below, so no exception passes through the
        // menu command into the host.
        runStart();
    } catch (const std::exception& e) {
        ZNT_REPORT("BPEngineStart", 0, e.what());
    } catch (const HostError& e) {
        ZNT_REPORT("BPEngineStart", e.code, "BPEngineStart: a host call failed");
    } catch (...) {
        ZNT_REPORT("BPEngineStart", 0, "Unknown exception caught!!");
    }
}

// Refills the job map from the files named "J*". An unset folder counts as no jobs and gives true;
// a file that cannot be read stops the reading with false, and the jobs read before it stay in the
// map.
bool BPReadJobFiles() {
    BPJobMap().clear();
    if (!BPJobFolder.IsValid())
        return true;
    const ZNTFileSpecList files =
        BPJobFolder.FSScanFolder("J*", ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FilesOnly);
    for (const ZNTFileSpec& file : files) {
        // "J" alone names no job; it is no reason to stop.
        if (file.GetFileName().size() < 2)
            continue;
        if (!BPReadJobFile(file))
            return false;
    }
    return true;
}

// An exempt command skips only the check of its parameter; its slave and its command name must
// still be in the plug-in map.
bool BPIsOutsideSlaveExemption(const BPCommand& command) {
    return sameAnsiNoCase(command.mSlaveName, kOutsideSlaveName) &&
           (sameAnsiNoCase(command.mCommandName, kOutsideCommandGerman) ||
            sameAnsiNoCase(command.mCommandName, kOutsideCommandEnglish));
}

// Checks one command from the outside in: file, slave, command name, parameter. The first miss
// adds one line to report and returns false, so a command gives at most one line.
bool BPReadJobCommands(const BPCommand& command, const CBPPluginMap& map, std::string& report,
                       bool parameterFlag) {
    if (BPIsFileCommand(command)) {
        const std::string& path = command.mParameter;
        if (path.empty() || !ZNTFileSpec(path).FSExists()) {
            report += text(kTextFileOfCommand) + kQuote + path + kQuote + text(kTextNotAvailable) + kLineEnd;
            return false;
        }
        return true;
    }
    // These kinds only mark blocks or raise errors and need no slave. An If goes on to the checks,
    // since it runs a command.
    switch (command.mKind) {
    case BPCommand::Else:
    case BPCommand::ErrorInIf:
    case BPCommand::End:
    case BPCommand::ErrorInElse:
        return true;
    default:
        break;
    }
    const std::string& slave = command.mSlaveName;
    // An empty name would stand for the map's first slave.
    const std::vector<std::string> commands =
        slave.empty() ? std::vector<std::string>{} : map.GetCommands(slave);
    if (commands.empty()) {
        report += "Plugin " + kQuote + slave + kQuote + text(kTextNotAvailable) + kLineEnd;
        return false;
    }
    if (!contains(commands, command.mCommandName)) {
        report += "Plugin " + kQuote + slave + "\": " + text(kTextCommandWord) + kQuote +
                  command.mCommandName + kQuote + text(kTextNotAvailable) + kLineEnd;
        return false;
    }
    // The placeholder passes only when the watch folder supplies parameters, because
    // GetCommandParameter puts the real value in at run time.
    if (BPIsOutsideSlaveExemption(command) || command.mParameter.empty() ||
        (parameterFlag && sameText(command.mParameter, kTextParameterPlaceholder)))
        return true;
    if (!contains(map.GetParameters(slave, command.mCommandName), command.mParameter)) {
        report += "Plugin " + kQuote + slave + "\": " + "Parameter " + kQuote + command.mParameter + kQuote +
                  text(kTextNotAvailable) + kLineEnd;
        return false;
    }
    return true;
}

bool BPLoadJobs(std::map<std::string, BPJob>& jobs) {
    if (!gPluginMap)
        gPluginMap = std::make_unique<CBPPluginMap>();
    return BPLoadJobs(jobs, *gPluginMap);
}

// Checks every enabled job without stopping at the first problem, so one report names them all.
// True means nothing failed or the user accepted the report; the start then goes on despite the
// problems.
bool BPLoadJobs(std::map<std::string, BPJob>& jobs, const CBPPluginMap& map) {
    std::string report = text(kTextLoadReportHead) + kLineEnd + kLineEnd;
    std::vector<std::pair<std::string, std::string>> problems;
    bool failed = false;
    for (auto& [name, job] : jobs) {
        if (job.mDisabled)
            continue;
        std::string messages;
        if (!job.mWatchFolder.VerifyFolders(messages))
            failed = true;
        const bool parameterFlag = (job.mWatchFolder.mFlags & ZNTWatchFolder::Param) != 0;
        for (const BPCommand& command : job.mCommands)
            if (!BPIsPlainBuiltinCommand(command) &&
                !BPReadJobCommands(command, map, messages, parameterFlag))
                failed = true;
        if (!messages.empty()) {
            report += "Job: " + name + kLineEnd + messages;
            problems.emplace_back(name, messages);
        }
    }
    report += kLineEnd;
    if (!failed)
        return true;
    // Logged before the report is shown, so the reasons are kept whatever the answer is.
    logLoadReport(problems);
    BPEngineParts& parts = BPGetEngineParts();
    // With no report dialog nobody can accept the problems, so the start is refused.
    if (!parts.runStartupReport) {
        ZNTAlert(report, ZNTAlertError);
        return false;
    }
    return parts.runStartupReport(report) == kStartupReportOK;
}

// Null until a map was built. The engine keeps ownership and a later start replaces the map, so
// the pointer must not be kept across starts.
CBPPluginMap* BPEnginePluginMap() {
    return gPluginMap.get();
}

CBPStateMachine* BPEngineStateMachine() {
    return gStateMachine;
}

// Called with the machine that has ended. Null or a machine that is no longer current is ignored,
// so none is destroyed twice.
void BPEngineStateMachineEnded(CBPStateMachine* machine) {
    if (!machine || machine != gStateMachine)
        return;
    gStateMachine = nullptr;
    destroyMachine(machine);
}

void BPEngineDestroyStateMachine() {
    CBPStateMachine* machine = gStateMachine;
    // Cleared before the machine is destroyed, so a call back into the engine meanwhile finds no
    // machine. With none present the whole call does nothing.
    gStateMachine = nullptr;
    destroyMachine(machine);
}
