/*
 * Connects Tessel to the batch protocol and carries out its jobs. One process-wide core holds the
 * identity, the callbacks, the server and the queued job, and most functions here just pass it on
 * to the BatchSlave library. exportSlaveHFT has to fill the core before the router can reach it;
 * after that slaveEntry answers messages and the idle procedure runs a queued job. The actual work
 * is in BPProRegister, which lists commands and option sets, and HandleCommand, which runs one
 * command on the active document.
 */
#include "TslSlave.h"

#include "CommandStore.h"
#include "TslLog.h"

#include <cstring>
#include <strings.h>

namespace Tessel {
namespace {

using namespace BatchProtocol;

BatchSlave::CSlaveCore newSlave() { return BatchSlave::CSlaveCore(kSlaveInfoSize, kSlaveJobMediumSize); }

// Kept until the process ends, whatever the order of the statics' exit.
BatchSlave::CSlaveCore& state() {
    static BatchSlave::CSlaveCore* s = new BatchSlave::CSlaveCore(newSlave());
    return *s;
}

// Called through the exported server to supply the function table, whose entry point is
// slaveEntry.
HFT provideSlaveHFT(HFTServer, ASVersion version, void*) {
    return BatchSlave::provideTable(state(), version, &slaveEntry);
}

} // namespace

bool exportSlaveHFT(const char* extensionName, const char* displayName, CInfoFn info, CJobFn job) {
    BatchSlave::CSlaveCore& s = state();
    s.info = info;
    s.run = job;
    // The identity and both callbacks are set before the export, so they are in place as soon as
    // the server can be asked for its table.
    s.identity = makeIdentity(BPKindSlave, extensionName, displayName);
    try {
        BatchSlave::exportServer(s, &provideSlaveHFT);
    } catch (...) {
        // A failed export leaves no server behind, yet the function still returns true; callers
        // cannot tell failure from the result.
        s.server = 0;
    }
    return true;
}

bool registerWithRouter() {
    try {
        BatchSlave::connect(state());
    } catch (...) {
    }
    return true;
}

bool registerJobIdleProc() { return BatchSlave::registerIdleProc(state(), &jobIdleProc); }

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    return BatchSlave::answer(state(), sender, receiver, code, data);
}

int32_t queueJob(const SlaveIdentity* sender, const SlaveJob* job) { return BatchSlave::queue(state(), sender, job); }

void runQueuedJob() { BatchSlave::runJob(state()); }

// Called by the host while it is idle, so exceptions end here.
void jobIdleProc(void*) {
    try {
        BatchSlave::idleStep(state());
    } catch (...) {
    }
}

// These three differ only in the message code sent with the path.
void reportProducedFile(const char* path) { BatchSlave::reportFile(state(), BPRESULTFILE, path); }
void reportMessage0A(const char* path) { BatchSlave::reportFile(state(), BPRESULTFILEEX, path); }
void reportMessage09(const char* path) { BatchSlave::reportFile(state(), BPEXTRAFILE, path); }

const SlaveIdentity& getSlaveIdentity() { return state().identity; }
EJobState getJobState() { return state().state; }
const SlaveResult& getLastResult() { return state().result; }

// ---- Tessel's callbacks

int32_t BPProRegister(SlaveInfo* info) {
    // The size is checked before any other field is touched, because a record of another size may
    // be laid out differently.
    if (!info || info->size != kSlaveInfoSize)
        return BPerrInfoSize;
    try {
        CommandStore& store = CommandStore::instance();
        store.loadHostCommands();
        store.DeSerialize();
        // Index shared by the command, file type and parameter lists. It moves on only after a
        // command has been added, so entry i describes the same command in each of them.
        int i = 0;
        size_t offered = 0;
        for (const auto& [title, entry] : store.hostCommands()) {
            // The record has lists for 128 commands; a title that does not fit
            // its slot is left out whole, so every list keeps its index.
            if (title.size() >= c_NameSlot) {
                writeLogEntry("BPProRegister: Command '" + title + "' skipped: title too long", "");
                continue;
            }
            if (i >= kMaxCommands) {
                // Counts the commands that no longer fit. With room for 128 and 130 usable titles,
                // i stops at 128 and this reaches 2, which the log entry below reports.
                ++offered;
                continue;
            }
            appendBlockString(info->commands, title);
            appendBlockCode(info->fileTypes[i], "PDF");
            for (const std::string& name : store.getOptionSetNames(entry.storeKey))
                appendBlockString(info->parameters[i], name);
            ++i;
        }
        if (offered)
            writeLogEntry("BPProRegister: " + std::to_string(offered) + " commands beyond the first " +
                              std::to_string(kMaxCommands) + " not offered",
                          "");
    } catch (...) {
        reportException("BPProRegister");
    }
    // An exception has been reported by now, but the master still gets success, with whatever was
    // filled in before it.
    return BPnoErr;
}

namespace {

// Sets the outcome for the master and logs it. The log text is separate because some callers put
// the function's name in front of it.
void fail(SlaveResult* result, int32_t status, const std::string& message, const std::string& logText) {
    result->status = status;
    BatchSlave::setMessage(*result, message);
    writeLogEntry(logText, "");
}

// The active document's file in Windows form, "" with no document open.
std::string activeDocumentPath() {
    AVDoc doc = AVAppGetActiveDoc();
    if (!doc)
        return "";
    PDDoc pd = AVDocGetPDDoc(doc);
    if (!pd)
        return "";
    ASFile file = PDDocGetFile(pd);
    if (!file)
        return "";
    ASPathName path = ASFileAcquirePathName(file);
    if (!path)
        return "";
    std::string text;
    char* display = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), path);
    if (display) {
        text = display;
        // The display string comes from the host's allocator, so it has to go back through ASfree
        // once copied.
        ASfree(display);
    }
    ASFileSysReleasePath(ASGetDefaultFileSys(), path);
    return text;
}

// Sets the command's UI policy through a temporary cabinet that is destroyed on both ways out. The
// host's result goes into answer, where 0 means accepted.
void putPolicy(AVCommand cmd, ASInt32 policy, ASInt32& answer) {
    ASCab config = ASCabNew();
    try {
        ASCabPutInt(config, "UIPolicy", policy);
        answer = AVCommandSetConfig(cmd, config);
    } catch (...) {
        ASCabDestroy(config);
        throw;
    }
    ASCabDestroy(config);
}

// Destroys the command on each of the many early returns in HandleCommand.
struct CCommandObject {
    AVCommand cmd = 0;
    ~CCommandObject() {
        try {
            if (cmd)
                AVCommandDestroy(cmd);
        } catch (...) {
        }
    }
};

} // namespace

// Runs one job: finds the command by title, checks the option set and the active document,
// configures and executes the command, then fills in result. Every check that fails leaves through
// fail(), so result has a status and a message in each case once both pointers are valid.
void HandleCommand(const SlaveJob* job, SlaveResult* result) {
    if (!job || !result)
        return;
    const std::string command = BatchSlave::slotText(job->command);
    const std::string parameter = BatchSlave::slotText(job->parameter);
    const std::string path = BatchSlave::slotText(job->filePath);
    // Becomes true as soon as result holds its final outcome, so that the catch block knows
    // whether it still has to set one.
    bool statusSet = false;
    try {
        CommandStore& store = CommandStore::instance();
        const std::string notFound = "HandleCommand: Command '" + command + "->" + parameter + "' not found";
        auto it = store.findHostCommand(command);
        if (it == store.endOfHostCommands()) {
            statusSet = true;
            return fail(result, BPerrUnknownCommand, notFound, notFound);
        }
        // A copy, so reloading the command map later cannot pull the entry away.
        const HostCommandEntry entry = it->second;
        // Serialize drops the cabinet after saving. Without this reload only "default" would be
        // known and every named set would be refused.
        if (!store.getOptionsCab())
            store.DeSerialize();
        bool known = false;
        for (const std::string& name : store.getOptionSetNames(entry.storeKey))
            known = known || name == parameter;
        if (!known) {
            statusSet = true;
            return fail(result, BPerrUnknownCommand, notFound, notFound);
        }
        // The command works on the active document: it must be the job's file.
        const std::string active = activeDocumentPath();
        // Windows file names ignore case, so "C:\A.PDF" and "c:\a.pdf" count as the same file.
        if (active.empty() || strcasecmp(active.c_str(), path.c_str()) != 0) {
            const std::string text = "HandleCommand: File '" + path + "' is not the active document";
            statusSet = true;
            return fail(result, BPerrCommandFailed, text, text);
        }
        CCommandObject cmd;
        cmd.cmd = AVCommandNew(ASAtomFromString(entry.handlerName.c_str()));
        if (!cmd.cmd) {
            const std::string text = "HandleCommand: Command '" + command + "' not found";
            statusSet = true;
            return fail(result, BPerrUnknownCommand, text, text);
        }
        ASInt32 answer = 0;
        putPolicy(cmd.cmd, 3, answer);
        if (answer != 0) {
            statusSet = true;
            return fail(result, BPerrCommandFailed, "Command config error", "HandleCommand: Command config error");
        }
        if (parameter != c_DefaultSetName) {
            ASCab commandCab = ASCabGetCab(store.getOptionsCab(), entry.storeKey.c_str());
            std::string key = parameter;
            // Without a cabinet there is no check for a taken key, so the name is simply encoded:
            // "My Set" is looked up as "MyX20Set".
            CommandStore::encodeKey(key, 0);
            ASCab set = commandCab ? ASCabGetCab(commandCab, key.c_str()) : 0;
            if (set && AVCommandSetParams(cmd.cmd, set) != 0) {
                statusSet = true;
                return fail(result, BPerrCommandFailed, "Command parameter error",
                            "HandleCommand: Command parameter error");
            }
        }
        // Status 2 is success and 4 an error. Any other value counts as cancelled, which is logged
        // but still ends the job with BPnoErr; only the message tells the two apart.
        const ASInt32 status = AVCommandExecute(cmd.cmd);
        std::string outcome;
        if (status == 2) {
            outcome = "success";
        } else if (status == 4) {
            statusSet = true;
            return fail(result, BPerrCommandFailed, "Command execute error", "HandleCommand: Command execute error");
        } else {
            outcome = "Command cancelled";
            writeLogEntry("HandleCommand: Command cancelled", "");
        }
        std::string title;
        {
            ASCab props = ASCabNew();
            try {
                AVCommandGetProps(cmd.cmd, props);
                ASText text = ASCabGetText(props, "GenericTitle");
                const char* bytes = text ? ASTextGetEncoded(text, 0) : nullptr;
                title = bytes ? bytes : "";
            } catch (...) {
                ASCabDestroy(props);
                throw;
            }
            ASCabDestroy(props);
        }
        result->status = BPnoErr;
        // The master sees the host's title and the outcome, for example "Embed Thumbnails:
        // success".
        BatchSlave::setMessage(*result, title + ": " + outcome);
        // Set before the policy is put back, so an exception from that last call is reported but
        // does not turn a finished job into a failed one.
        statusSet = true;
        putPolicy(cmd.cmd, 0, answer);
    } catch (...) {
        std::string text;
        // Leaves text empty for an exception of unknown type; the message is then just the prefix.
        exceptionText(std::current_exception(), text);
        reportException("HandleCommand: ");
        // A failure before the outcome was known ends the job as failed,
        // never as done and never left queued.
        if (!statusSet) {
            result->status = BPerrCommandFailed;
            BatchSlave::setMessage(*result, "HandleCommand: " + text);
        }
    }
}

namespace Detail {
// Replaces the whole core, so the callbacks, identity and job state of an earlier load are gone
// and exportSlaveHFT has to run again.
void resetSlaveState() { state() = newSlave(); }
} // namespace Detail

} // namespace Tessel
