#include "TslSlave.h"

#include "CommandStore.h"
#include "TslLog.h"

#include <cstring>
#include <strings.h>

namespace Tessel {
namespace {

using namespace BatchProtocol;

struct CSlaveState {
    SlaveIdentity identity;
    SlaveIdentity peer;
    SlaveJob job;
    SlaveResult result;
    EJobState state = jobIdle;
    CInfoFn info = nullptr;
    CJobFn run = nullptr;
    HFTServer server = 0;
    HFT slaveHFT = nullptr;
    HFT routerHFT = nullptr;
    ASCallback idleCallback = 0;

    CSlaveState() {
        std::memset(&identity, 0, sizeof identity);
        std::memset(&peer, 0, sizeof peer);
        std::memset(&job, 0, sizeof job);
        std::memset(&result, 0, sizeof result);
    }
};

CSlaveState& state() {
    static CSlaveState* s = new CSlaveState();
    return *s;
}

void sendToRouter(const SlaveIdentity* receiver, int32_t code, void* data) {
    CSlaveState& s = state();
    if (!s.routerHFT)
        return;
    reinterpret_cast<BPEntryProc>(s.routerHFT[kEntrySelector])(&s.identity, receiver, code, data);
}

void buildSlaveHFT() {
    CSlaveState& s = state();
    HFT table = HFTNew(s.server, 1);
    if (!table)
        return;
    HFTReplaceEntryEx(table, kEntrySelector, ASCallbackCreateProto(&slaveEntry), gExtensionID, HFTEntryReplaceable);
    s.slaveHFT = table;
}

HFT provideSlaveHFT(HFTServer, ASVersion version, void*) {
    try {
        if (version != ASVersion(kHFTVersion))
            return nullptr;
        if (!state().slaveHFT)
            buildSlaveHFT();
        return state().slaveHFT;
    } catch (...) {
        return nullptr;
    }
}

void reportFile(int32_t code, const char* path) {
    CSlaveState& s = state();
    if (s.state != jobQueued || !path)
        return;
    std::string text = path;
    sendToRouter(&s.peer, code, text.data());
}

} // namespace

bool exportSlaveHFT(const char* extensionName, const char* displayName, CInfoFn info, CJobFn job) {
    CSlaveState& s = state();
    s.info = info;
    s.run = job;
    s.identity = makeIdentity(BPKindSlave, extensionName, displayName);
    s.slaveHFT = nullptr;
    try {
        s.server = HFTServerNew(s.identity.hftName, ASCallbackCreateProto(&provideSlaveHFT), 0, nullptr);
    } catch (...) {
        s.server = 0;
    }
    return true;
}

bool registerWithRouter() {
    CSlaveState& s = state();
    try {
        s.routerHFT = ASExtensionMgrGetHFT(ASAtomFromString(kRouterHFTName), ASVersion(kHFTVersion));
        sendToRouter(nullptr, BPCONNECT, nullptr);
    } catch (...) {
    }
    return true;
}

bool registerJobIdleProc() {
    CSlaveState& s = state();
    if (s.idleCallback)
        return true;
    ASCallback cb = ASCallbackCreateProto(&jobIdleProc);
    if (!cb)
        return false;
    AVAppRegisterIdleProc(cb, nullptr, 30);
    s.idleCallback = cb;
    return true;
}

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    try {
        if (!sender || !receiver || sender->size != int32_t(sizeof(SlaveIdentity)) ||
            receiver->size != int32_t(sizeof(SlaveIdentity)))
            return BPerrIdentitySize;
        if (!sameIdentity(*receiver, state().identity))
            return BPerrNotAddressed;
        switch (code) {
        case BPREGISTER: {
            SlaveInfo* info = static_cast<SlaveInfo*>(data);
            if (!info || info->size != kSlaveInfoSize || !state().info)
                return BPerrInfoSize;
            return state().info(info);
        }
        case BPEXECUTE:
            return queueJob(sender, static_cast<const SlaveJob*>(data));
        case BPJOBDONE:
        case BPJOBFAILED:
        case BPRESULTFILE:
            return BPerrCodeNotAccepted;
        default:
            return BPerrUnknownCode;
        }
    } catch (...) {
        return BPerrCommandFailed;
    }
}

int32_t queueJob(const SlaveIdentity* sender, const SlaveJob* job) {
    if (!job || job->size != kSlaveJobMediumSize)
        return BPerrJobSize;
    CSlaveState& s = state();
    // Without the idle procedure a queued job would never run.
    if (s.state != jobIdle || !s.idleCallback)
        return BPerrBusy;
    std::memcpy(&s.peer, sender, sizeof(SlaveIdentity));
    std::memset(&s.job, 0, sizeof s.job);
    std::memcpy(&s.job, job, size_t(kSlaveJobMediumSize));
    s.state = jobQueued;
    return BPnoErr;
}

void runQueuedJob() {
    CSlaveState& s = state();
    std::memset(&s.result, 0, sizeof s.result);
    s.result.size = kSlaveResultSize;
    s.result.status = BPnoErr;
    try {
        if (s.run)
            s.run(&s.job, &s.result);
    } catch (...) {
        s.result.status = BPerrCommandFailed;
    }
    if (s.result.status == BPnoErr)
        s.state = jobDone;
    else if (s.result.status != BPnotFinished)
        s.state = jobFailed;
}

void jobIdleProc(void*) {
    try {
        CSlaveState& s = state();
        switch (s.state) {
        case jobQueued:
            runQueuedJob();
            break;
        case jobDone:
            s.state = jobIdle;
            sendToRouter(&s.peer, BPJOBDONE, &s.result);
            break;
        case jobFailed:
            s.state = jobIdle;
            sendToRouter(&s.peer, BPJOBFAILED, &s.result);
            break;
        case jobIdle:
            break;
        }
    } catch (...) {
    }
}

void reportProducedFile(const char* path) { reportFile(BPRESULTFILE, path); }
void reportMessage0A(const char* path) { reportFile(BPRESULTFILEEX, path); }
void reportMessage09(const char* path) { reportFile(BPEXTRAFILE, path); }

const SlaveIdentity& getSlaveIdentity() { return state().identity; }
EJobState getJobState() { return state().state; }
const SlaveResult& getLastResult() { return state().result; }

bool growGlobalBlock(GlobalBlock& block, size_t bytes) {
    if (!block.handle) {
        block.used = 0;
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!handle)
            return false;
        block.handle = handle;
        block.used = int32_t(bytes);
        return true;
    }
    HGLOBAL grown = GlobalReAlloc(block.handle, size_t(block.used) + bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        // A failed growth leaves the old block allocated: free it, or it leaks.
        freeGlobalBlock(block);
        return false;
    }
    block.handle = grown;
    block.used += int32_t(bytes);
    return true;
}

void* lockGlobalBlock(const GlobalBlock& block) { return block.handle ? GlobalLock(block.handle) : nullptr; }

void unlockGlobalBlock(const GlobalBlock& block) {
    if (block.handle)
        GlobalUnlock(block.handle);
}

void freeGlobalBlock(GlobalBlock& block) {
    if (block.handle)
        GlobalFree(block.handle);
    block.handle = nullptr;
    block.used = 0;
}

bool appendBlockString(GlobalBlock& block, const std::string& name) {
    if (name.size() >= c_NameSlot)
        return false;
    if (!growGlobalBlock(block, c_NameSlot))
        return false;
    char* base = static_cast<char*>(lockGlobalBlock(block));
    if (!base)
        return false;
    copyToSlot(base + block.used - c_NameSlot, c_NameSlot, name.c_str());
    unlockGlobalBlock(block);
    return true;
}

bool appendBlockCode(GlobalBlock& block, const char* code) {
    if (!growGlobalBlock(block, c_CodeSlot))
        return false;
    char* base = static_cast<char*>(lockGlobalBlock(block));
    if (!base)
        return false;
    char* slot = base + block.used - c_CodeSlot;
    std::memset(slot, 0, c_CodeSlot);
    if (code)
        std::memcpy(slot, code, strnlen(code, c_CodeSlot));
    unlockGlobalBlock(block);
    return true;
}

// ---- Tessel's callbacks

int32_t BPProRegister(SlaveInfo* info) {
    if (!info || info->size != kSlaveInfoSize)
        return BPerrInfoSize;
    try {
        CommandStore& store = CommandStore::instance();
        store.loadHostCommands();
        store.DeSerialize();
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
    return BPnoErr;
}

namespace {

void setMessage(SlaveResult* result, const std::string& text) {
    copyToSlot(result->message, sizeof result->message, text.c_str());
}

void fail(SlaveResult* result, int32_t status, const std::string& message, const std::string& logText) {
    result->status = status;
    setMessage(result, message);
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
        ASfree(display);
    }
    ASFileSysReleasePath(ASGetDefaultFileSys(), path);
    return text;
}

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

void HandleCommand(const SlaveJob* job, SlaveResult* result) {
    if (!job || !result)
        return;
    const std::string command(job->command, slotLength(job->command, kTextSlot));
    const std::string parameter(job->parameter, slotLength(job->parameter, kTextSlot));
    const std::string path(job->filePath, slotLength(job->filePath, kTextSlot));
    bool statusSet = false;
    try {
        CommandStore& store = CommandStore::instance();
        const std::string notFound = "HandleCommand: Command '" + command + "->" + parameter + "' not found";
        auto it = store.findHostCommand(command);
        if (it == store.endOfHostCommands()) {
            statusSet = true;
            return fail(result, BPerrUnknownCommand, notFound, notFound);
        }
        const HostCommandEntry entry = it->second;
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
            CommandStore::encodeKey(key, 0);
            ASCab set = commandCab ? ASCabGetCab(commandCab, key.c_str()) : 0;
            if (set && AVCommandSetParams(cmd.cmd, set) != 0) {
                statusSet = true;
                return fail(result, BPerrCommandFailed, "Command parameter error",
                            "HandleCommand: Command parameter error");
            }
        }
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
        setMessage(result, title + ": " + outcome);
        statusSet = true;
        putPolicy(cmd.cmd, 0, answer);
    } catch (...) {
        std::string text;
        exceptionText(std::current_exception(), text);
        reportException("HandleCommand: ");
        // A failure before the outcome was known ends the job as failed,
        // never as done and never left queued.
        if (!statusSet) {
            result->status = BPerrCommandFailed;
            setMessage(result, "HandleCommand: " + text);
        }
    }
}

namespace Detail {
void resetSlaveState() { state() = CSlaveState{}; }
} // namespace Detail

} // namespace Tessel
