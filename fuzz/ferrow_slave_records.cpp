// The master's side of the batch protocol, fed by a slave that answers with
// arbitrary bytes. The first input byte chooses the record: even, the slave
// info of a registration (the plug-in map asks the fuzzed slave, whose
// answer, slot blocks and block sizes come from the input); odd, a job
// result sent to the master (done or failed, its detail block from the
// input). The rest is split at lines "--" into the record and the blocks.
#include "BPPluginMap.h"
#include "BPRouter.h"

#include "ZNTWatchFolder.h"
#include "host.h"
#include "host_imports.h"

#include <windows.h>

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstring>
#include <memory>

using namespace BatchProtocol;

namespace {

const SlaveIdentity kSlave = makeIdentity(BPKindSlave, "VELT_Fuzz", "Fuzz");
std::vector<std::string> g_parts;
int32_t g_answer = BPnoErr;
bool g_overstate = false; // a block's "used" larger than the block

const std::string& part(size_t i) {
    static const std::string none;
    return i < g_parts.size() ? g_parts[i] : none;
}

void fill(GlobalBlock& block, const std::string& bytes) {
    if (bytes.empty())
        return;
    block.handle = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block.handle)
        return;
    std::memcpy(GlobalLock(block.handle), bytes.data(), bytes.size());
    GlobalUnlock(block.handle);
    block.used = int32_t(bytes.size()) + (g_overstate ? 4096 : 0);
}

int32_t slaveEntry(const SlaveIdentity*, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!receiver || !sameIdentity(*receiver, kSlave))
        return BPerrNotAddressed;
    if (code != BPREGISTER || !data)
        return BPerrUnknownCode;
    auto* info = static_cast<SlaveInfo*>(data);
    // The record's own bytes after its size, then the blocks.
    const std::string& raw = part(1);
    const size_t fixed = info->size == kSlaveInfoSize ? sizeof(int32_t) : 0;
    if (fixed && raw.size() >= 4)
        std::memcpy(&info->handshake, raw.data(), 4);
    fill(info->commands, part(2));
    for (int i = 0; i < kMaxCommands && 3 + 2 * size_t(i) < g_parts.size(); ++i) {
        fill(info->parameters[i], part(3 + 2 * size_t(i)));
        fill(info->fileTypes[i], part(4 + 2 * size_t(i)));
    }
    return g_answer;
}

HFT& slaveHft() {
    static HFT hft = nullptr;
    return hft;
}

HFT provideSlave(HFTServer server, ASVersion version, void*) {
    HFT& hft = slaveHft();
    if (version != 1)
        return nullptr;
    if (!hft) {
        hft = HFTNew(server, 1);
        HFTReplaceEntry(hft, kEntrySelector, ASCallbackCreateProto(&slaveEntry), 0);
    }
    return hft;
}

void setUpHost() {
    static const fuzz::HostSetUp setUp{
        .extension = "Ferrow",
        .imports = testsupport::kImportsBasic,
        .afterPhases =
            [](host::Host&) {
                BPDetail::ResetRouterAndMaster();
                if (!CreateMasterHFT() || !CreateRouterHFT() ||
                    BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr) != BPnoErr)
                    std::abort();
                HFTServerNew("VELT_Fuzz", ASCallbackCreateProto(&provideSlave), 0, nullptr);
                if (BPEXTCALL(GetRouterHFT(), &kSlave, nullptr, BPCONNECT, nullptr) != BPnoErr)
                    std::abort();
            },
        .beforeGone =
            [] {
                BPResetEngineValues();
                BPDetail::ResetRouterAndMaster();
                slaveHft() = nullptr;
            },
    };
    fuzz::embeddedHost(setUp);
}

void slaveInfo() {
    CBPPluginMap map;
    for (const std::string& name : map.GetSlaveNames())
        for (const std::string& command : map.GetCommands(name)) {
            map.GetParameters(name, command);
            map.GetFileTypes(name, command);
        }
    map.GetParameters("", "");
    map.HasExtendedHandshake("Fuzz");
}

void slaveResult(bool failed) {
    SlaveResult result{};
    const std::string& raw = part(1);
    std::memcpy(&result, raw.data(), std::min(raw.size(), sizeof result));
    // A detail block of the slave's, or whatever handle value the bytes give.
    HGLOBAL detail = nullptr;
    if (!part(2).empty()) {
        detail = GlobalAlloc(GMEM_FIXED, part(2).size());
        std::memcpy(GlobalLock(detail), part(2).data(), part(2).size());
        GlobalUnlock(detail);
        result.detail = detail;
    }
    ZNTWatchFolder folder{ZNTFileTypeList()};
    gCurrentWatchFolder = &folder;
    BPGetEngineValues().engineState = kEngineWaitingForSlave;
    BPEXTCALL(GetRouterHFT(), &kSlave, &GetBatchProcessPro(), failed ? BPJOBFAILED : BPJOBDONE, &result);
    gCurrentWatchFolder = nullptr;
    BPResetEngineValues();
    if (detail)
        GlobalFree(detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    setUpHost();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    g_parts = fuzz::split(data + 1, size - 1, "\n--\n", 2 + 2 * size_t(kMaxCommands) + 1);
    g_parts.insert(g_parts.begin(), std::string());
    g_answer = (mode & 2) ? BPerrUnknownCommand : BPnoErr;
    g_overstate = (mode & 4) != 0;
    fuzz::LeftoverCheck check;
    if (mode % 2 == 0)
        slaveInfo();
    else
        slaveResult((mode & 8) != 0);
    return 0;
}
