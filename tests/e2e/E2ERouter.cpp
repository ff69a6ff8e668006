// A router and master of the batch protocol for the end-to-end tests: once a
// slave has connected and a document is open, it asks the slave for its
// commands (falling back to the older info form), sends one job for the
// active document with the parameter named at build time (falling back to
// the short job form), and reports the outcome as a host alert note.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <cstring>
#include <string>
#include <vector>

#ifndef E2E_PRESET
#error "E2E_PRESET names the preset of the job"
#endif

namespace {

using namespace BatchProtocol;

// Sent as the sender of every delivery, and compared with the receiver of incoming calls to tell
// the router's own messages from those to pass on.
SlaveIdentity g_master = makeIdentity(BPKindMaster, "VELT_Ferrow", "End-to-end router");
SlaveIdentity g_slave{};
bool g_connected = false;
// The idle procedure acts only on 0, so both other values keep a second job from being sent.
int g_state = 0; // 0 waiting, 1 job sent, 2 finished
// Kept from BPRESULTFILE until the job's outcome is reported; the note shows an empty file name if
// none has come.
std::string g_resultFile;
HFT g_table = nullptr;

void note(const std::string& text) { AVAlertNote(text.c_str()); }

// The receiver's table is looked up by name on each call, so a party whose table cannot be found
// gives BPerrNotRegistered instead of a call through a null table.
int32_t deliver(const SlaveIdentity& receiver, int32_t code, void* data) {
    const std::string name(receiver.hftName, slotLength(receiver.hftName, sizeof receiver.hftName));
    HFT party = ASExtensionMgrGetHFT(ASAtomFromString(name.c_str()), ASVersion(kHFTVersion));
    if (!party)
        return BPerrNotRegistered;
    return reinterpret_cast<BPEntryProc>(party[kEntrySelector])(&g_master, &receiver, code, data);
}

// The entry that other parties call through the router's table. No exception may leave it, because
// the caller is another module behind a plain function pointer; each becomes BPerrCommandFailed.
int32_t routerEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    try {
        // The size is checked before any other field of the sender is used.
        if (!sender || sender->size != int32_t(sizeof(SlaveIdentity)))
            return BPerrIdentitySize;
        // Handled ahead of the receiver check, so a connect needs no receiver. The identity is
        // copied, as later deliveries use it after this call has returned.
        if (code == BPCONNECT) {
            g_slave = *sender;
            g_connected = true;
            return BPnoErr;
        }
        if (!receiver)
            return BPerrNoReceiver;
        // A message for another party is passed on with the router as its sender, since deliver
        // always names g_master.
        if (!sameIdentity(*receiver, g_master))
            return deliver(*receiver, code, data);
        // The length is capped at 4096 bytes in case the text has no terminator.
        if (code == BPRESULTFILE && data)
            g_resultFile.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), 4096));
        if ((code == BPJOBDONE || code == BPJOBFAILED) && data) {
            const auto* r = static_cast<const SlaveResult*>(data);
            note(std::string("E2E job ") + (code == BPJOBDONE ? "done" : "failed") + " status=" +
                 std::to_string(r->status) + " message=" + std::string(r->message, slotLength(r->message, kTextSlot)) +
                 " file=" + g_resultFile);
            g_state = 2;
        }
        return BPnoErr;
    } catch (...) {
        return BPerrCommandFailed;
    }
}

HFT provide(HFTServer server, ASVersion version, void*) {
    if (version != ASVersion(kHFTVersion))
        return nullptr;
    // The table is built once and handed out again on later requests for the same version.
    if (!g_table) {
        g_table = HFTNew(server, 1);
        HFTReplaceEntry(g_table, kEntrySelector, ASCallbackCreateProto(&routerEntry), 0);
    }
    return g_table;
}

// Name slots are 128 bytes in the newer info form and 32 in the older one.
std::vector<std::string> takeTexts(GlobalBlock& block, int32_t slot = int32_t(kWideNameSlot)) {
    std::vector<std::string> texts;
    // The block is freed here after its texts are copied, so a caller must not use its handle
    // again. With 128-byte slots, 384 used bytes give three texts, and a partial slot at the end
    // is left out.
    if (!block.handle)
        return texts;
    const char* base = static_cast<const char*>(GlobalLock(block.handle));
    for (int32_t at = 0; base && at + slot <= block.used; at += slot)
        texts.emplace_back(base + at, slotLength(base + at, size_t(slot)));
    GlobalUnlock(block.handle);
    GlobalFree(block.handle);
    // Clearing the block makes a second call on it return at the null handle instead of freeing
    // the memory twice.
    block = GlobalBlock{};
    return texts;
}

std::string activeDocumentPath() {
    PDDoc pddoc = AVDocGetPDDoc(AVAppGetActiveDoc());
    ASFile file = pddoc ? PDDocGetFile(pddoc) : 0;
    if (!file)
        return {};
    ASFileSys fs = ASGetDefaultFileSys();
    ASPathName name = ASFileAcquirePathName(file);
    std::string path;
    ASPlatformPath platform = 0;
    // Zero means success. The text is copied into path before the platform path that holds it is
    // released.
    if (ASFileSysAcquirePlatformPath(fs, name, ASAtomFromString("Cstring"), &platform) == 0 && platform) {
        path = static_cast<const char*>(ASPlatformPathGetData(platform));
        ASFileSysReleasePlatformPath(fs, platform);
    }
    ASFileSysReleasePath(fs, name);
    return path;
}

// Registers with the slave, reads its commands, then sends one job for the first command. Each of
// the two requests is tried again in a shorter form when the slave refuses the first.
void sendJob() {
    SlaveInfo info;
    std::memset(&info, 0, sizeof info);
    info.size = kSlaveInfoSize;
    info.handshake = kHandshakeOffered;
    int32_t registered = deliver(g_slave, BPREGISTER, &info);
    int32_t slot = int32_t(kWideNameSlot);
    if (registered != BPnoErr) {
        // The master's fall-back to the older form.
        std::memset(&info, 0, sizeof info);
        // The structure was cleared again, so nothing from the refused attempt is read as an
        // answer to this one.
        info.size = kSlaveInfoOldSize;
        registered = deliver(g_slave, BPREGISTER, &info);
        slot = int32_t(kNarrowNameSlot);
    }
    const std::vector<std::string> commands = takeTexts(info.commands, slot);
    std::vector<std::string> presets;
    for (int i = 0; i < kMaxCommands; ++i) {
        std::vector<std::string> p = takeTexts(info.parameters[i], slot);
        // The file types are not used; taking them only frees their block. The parameters of every
        // command are taken for the same reason, though only the first command's are counted.
        takeTexts(info.fileTypes[i]);
        if (i == 0)
            presets = p;
    }
    note("E2E registered status=" + std::to_string(registered) + " handshake=" + std::to_string(info.handshake) +
         " commands=" + std::to_string(commands.size()) + " presets=" + std::to_string(presets.size()));
    // With no command to run the router is finished, and the idle procedure does not ask again.
    if (commands.empty()) {
        g_state = 2;
        return;
    }
    SlaveJob job;
    std::memset(&job, 0, sizeof job);
    job.size = kSlaveJobMediumSize;
    copyToSlot(job.command, sizeof job.command, commands[0].c_str());
    copyToSlot(job.parameter, sizeof job.parameter, E2E_PRESET);
    copyToSlot(job.filePath, sizeof job.filePath, activeDocumentPath().c_str());
    int32_t executed = deliver(g_slave, BPEXECUTE, &job);
    if (executed != BPnoErr) {
        // Only the size changes: the command, parameter and path copied above stay in place for
        // the second attempt.
        job.size = kSlaveJobShortSize;  // the same buffer, the shorter form
        executed = deliver(g_slave, BPEXECUTE, &job);
    }
    note("E2E execute status=" + std::to_string(executed));
    g_state = 1;
}

// The connect call only sets a flag, and the job goes out from here once a document is open too.
// An exception moves the state to 2, so a failing attempt is not repeated at every idle call.
void idle(void*) {
    try {
        if (g_state == 0 && g_connected && AVAppGetActiveDoc())
            sendJob();
    } catch (...) {
        g_state = 2;
    }
}

// Slaves reach routerEntry through this server: it is registered under kRouterHFTName and calls
// provide when a table is asked for.
ASBool exportHFTs() { return HFTServerNew(kRouterHFTName, ASCallbackCreateProto(&provide), 0, nullptr) != 0; }
ASBool importReplaceAndRegister() { return true; }
ASBool init() {
    AVAppRegisterIdleProc(ASCallbackCreateProto(&idle), nullptr, 30);
    return true;
}
ASBool unload() { return true; }

} // namespace

const PIImportRec gPIImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000), PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    // An unknown handshake version is refused before rec is touched, since its layout depends on
    // that version.
    if (handshakeVersion != PIHandshakeVersion)
        return false;
    rec->extensionName = ASAtomFromString("E2E_Router");
    rec->exportHFTs = ASCallbackCreateProto(&exportHFTs);
    rec->importReplaceAndRegister = ASCallbackCreateProto(&importReplaceAndRegister);
    rec->init = ASCallbackCreateProto(&init);
    rec->unload = ASCallbackCreateProto(&unload);
    return true;
}
