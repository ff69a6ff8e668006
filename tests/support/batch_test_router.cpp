/*
 * Routes batch messages inside one test process and records what reaches the master. A party
 * fetches the table from provide and calls routerEntry through it; send and sendTo enter the same
 * function directly with the master as sender, so both directions follow one path. All CTestRouter
 * objects share one static state, and install must run before a test's traffic because it resets
 * that state. The remaining helpers build jobs and unpack global memory blocks.
 */
#include "batch_test_router.h"

#include <cstring>

namespace bptest {
namespace {

using namespace BatchProtocol;

struct CRouterState {
    std::vector<CRouterMessage> messages;
    SlaveIdentity slave{};
    bool connected = false;
    SlaveIdentity master = makeIdentity(BPKindMaster, "VELT_Ferrow", "Test master");
    HFT table = nullptr;
};

CRouterState& state() {
    static CRouterState s;
    return s;
}

// Connecting is handled before the receiver check, so a slave may connect with a null receiver. A
// repeated connect replaces the stored slave but adds another message.
int32_t routerEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    CRouterState& s = state();
    if (!sender || sender->size != int32_t(sizeof(SlaveIdentity)))
        return BPerrIdentitySize;
    if (code == BPCONNECT) {
        s.slave = *sender;
        s.connected = true;
        CRouterMessage m;
        m.code = code;
        m.sender = *sender;
        s.messages.push_back(m);
        return BPnoErr;
    }
    if (!receiver)
        return BPerrNoReceiver;
    if (sameIdentity(*receiver, s.master)) {
        CRouterMessage m;
        m.code = code;
        m.sender = *sender;
        if (code == BPRESULTFILE && data)
            m.path = static_cast<const char*>(data);
        // The copy takes sizeof m.result bytes, so data must point to a full SlaveResult. With
        // null data the result stays zeroed.
        if ((code == BPJOBDONE || code == BPJOBFAILED) && data)
            std::memcpy(&m.result, data, sizeof m.result);
        s.messages.push_back(m);
        return BPnoErr;
    }
    const std::string name(receiver->hftName, slotLength(receiver->hftName, sizeof receiver->hftName));
    HFT party = ASExtensionMgrGetHFT(ASAtomFromString(name.c_str()), ASVersion(kHFTVersion));
    if (!party)
        return BPerrNotRegistered;
    return reinterpret_cast<BPEntryProc>(party[kEntrySelector])(sender, receiver, code, data);
}

HFT provide(HFTServer server, ASVersion version, void*) {
    CRouterState& s = state();
    if (version != 1)
        return nullptr;
    // The table is built on the first request and reused until install clears the pointer.
    if (!s.table) {
        s.table = HFTNew(server, 1);
        HFTReplaceEntry(s.table, kEntrySelector, ASCallbackCreateProto(&routerEntry), 0);
    }
    return s.table;
}

} // namespace

void CTestRouter::install() {
    state() = CRouterState{};
    HFTServerNew(kRouterHFTName, ASCallbackCreateProto(&provide), 0, nullptr);
}

int32_t CTestRouter::send(int32_t code, void* data) { return sendTo(state().slave, code, data); }

int32_t CTestRouter::sendTo(const SlaveIdentity& receiver, int32_t code, void* data) {
    return routerEntry(&state().master, &receiver, code, data);
}

// The reference is to the live list: later traffic can move its elements, and clear or install
// empties it.
const std::vector<CRouterMessage>& CTestRouter::messages() const { return state().messages; }

std::vector<int32_t> CTestRouter::codes() const {
    std::vector<int32_t> c;
    for (const auto& m : state().messages)
        c.push_back(m.code);
    return c;
}

void CTestRouter::clear() { state().messages.clear(); }
bool CTestRouter::connected() const { return state().connected; }
const SlaveIdentity& CTestRouter::slave() const { return state().slave; }
const SlaveIdentity& CTestRouter::master() const { return state().master; }

namespace {
std::vector<std::string> takeBlock(GlobalBlock& block, size_t slot) {
    std::vector<std::string> texts;
    if (!block.handle)
        return texts;
    const char* base = static_cast<const char*>(GlobalLock(block.handle));
    // A trailing partial slot is ignored: with used 300 and slot 128, texts are read at 0 and 128,
    // and 256 is skipped because 384 exceeds 300.
    for (int32_t at = 0; base && at + int32_t(slot) <= block.used; at += int32_t(slot))
        texts.emplace_back(base + at, slotLength(base + at, slot));
    GlobalUnlock(block.handle);
    GlobalFree(block.handle);
    // Resetting the block drops the freed handle, so a second take returns an empty list.
    block = GlobalBlock{};
    return texts;
}
} // namespace

std::vector<std::string> takeTextBlock(GlobalBlock& block, size_t slot) { return takeBlock(block, slot); }
std::vector<std::string> takeCodeBlock(GlobalBlock& block) { return takeBlock(block, 4); }

SlaveJob makeJob(const std::string& command, const std::string& parameter, const std::string& file) {
    SlaveJob job;
    // Zeroing first leaves every field not set below at zero.
    std::memset(&job, 0, sizeof job);
    job.size = kSlaveJobMediumSize;
    copyToSlot(job.command, sizeof job.command, command.c_str());
    copyToSlot(job.parameter, sizeof job.parameter, parameter.c_str());
    copyToSlot(job.filePath, sizeof job.filePath, file.c_str());
    return job;
}

} // namespace bptest
