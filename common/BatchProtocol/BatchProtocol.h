#pragma once
// Records, message codes and statuses of the batch protocol between Ferrow
// (router and master) and its slaves (Quillon, Tessel, Pellkit). The records
// cross plug-in boundaries by address, so their byte layouts are fixed: every
// size and offset below is pinned. Texts are narrow and NUL-terminated inside
// fixed slots; a reader never trusts another party to have terminated a slot.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BatchProtocol {

// Message codes: "BCI" followed by a number byte.
enum : int32_t {
    BPCONNECT = 0x42434901,
    BPREGISTER = 0x42434902,
    BPEXECUTE = 0x42434903,
    BPJOBDONE = 0x42434904,
    BPJOBFAILED = 0x42434905,
    BPRESULTFILE = 0x42434906,
    BPGETSLAVELIST = 0x42434907,
    BPRESERVED8 = 0x42434908,
    BPEXTRAFILE = 0x42434909,
    BPRESULTFILEEX = 0x4243490A,
};

// Entry answers and result statuses share one numbering.
enum : int32_t {
    BPnoErr = 0,
    BPerrNoSender = 1,
    BPerrNotRegistered = 2,
    BPerrNotAddressed = 3,
    BPerrBusy = 4,
    BPerrUnknownCode = 5,
    BPerrCodeNotAccepted = 6,
    BPerrUnknownCommand = 7,
    BPerrUnknownParameter = 8,
    BPerrIdentitySize = 9,
    BPerrResultSize = 10,
    BPerrInfoSize = 11,
    BPerrJobSize = 12,
    BPerrNoPath = 13,
    BPerrNoReceiver = 14,
    BPerrNoMemory = 15,
    BPerrCommandFailed = 17,
    BPnotFinished = 18,
};

// Identity kinds, as 32-bit values ('SLVE', 'MSTR').
enum : int32_t {
    BPKindSlave = 0x534C5645,
    BPKindMaster = 0x4D535452,
};

constexpr int32_t kHFTVersion = 1;
constexpr const char* kRouterHFTName = "VELT_BPRouter";
constexpr const char* kMasterHFTName = "VELT_Ferrow";
constexpr const char* kMasterDisplayName = "Ferrow";
constexpr int kRouterRows = 10;
constexpr size_t kTextSlot = 256;
constexpr int kMaxCommands = 128;
constexpr size_t kWideNameSlot = 128; // names in the 2064-byte info
constexpr size_t kNarrowNameSlot = 32; // names in the 2060-byte info
constexpr size_t kFileTypeSlot = 4;
// The most names (or codes) the master takes from one list of the info
// record; a longer list is refused with its command.
constexpr size_t kMaxListNames = 65536;
constexpr int32_t kHandshakeOffered = 2;
constexpr int32_t kHandshakeExtended = 101;

// A list in movable global memory: an array of fixed-width slots.
struct GlobalBlock {
    HGLOBAL handle;
    int32_t used; // bytes in use

    // The reader's side: lock, read, then release (unlock and free).
    static void* Lock(const GlobalBlock& block) { return block.handle ? GlobalLock(block.handle) : nullptr; }
    static void Unlock(const GlobalBlock& block) {
        if (block.handle)
            GlobalUnlock(block.handle);
    }
    static void Free(GlobalBlock& block) {
        if (block.handle)
            GlobalFree(block.handle);
        block.handle = nullptr;
        block.used = 0;
    }
    static void Release(GlobalBlock& block) {
        Unlock(block);
        Free(block);
    }
};

struct SlaveIdentity {
    int32_t size; // 524
    int32_t kind; // BPKindSlave or BPKindMaster
    int32_t version; // HFT version, 1
    char hftName[kTextSlot];
    char displayName[kTextSlot];
};

struct SlaveInfo {
    int32_t size; // 2064 or 2060
    GlobalBlock commands;
    GlobalBlock parameters[kMaxCommands];
    GlobalBlock fileTypes[kMaxCommands];
    int32_t handshake; // present in the 2064-byte form only
};
constexpr int32_t kSlaveInfoSize = 2064;
constexpr int32_t kSlaveInfoOldSize = 2060;

struct SlaveJob {
    int32_t size; // 3080, 1544 or 776: each form a prefix of the next
    char command[kTextSlot];
    char parameter[kTextSlot];
    char filePath[kTextSlot];
    int32_t reserved;
    // 1544 and 3080
    char jobFolder[kTextSlot];
    char reserved2[kTextSlot];
    char fileParameter[kTextSlot];
    // 3080
    char inFolder[kTextSlot];
    char processedFolder[kTextSlot];
    char errorFolder[kTextSlot];
    char resultFolder[kTextSlot];
    char inFilePath[kTextSlot];
    char workingCopyPath[kTextSlot];
};
constexpr int32_t kSlaveJobSize = 3080;
constexpr int32_t kSlaveJobMediumSize = 1544;
constexpr int32_t kSlaveJobShortSize = 776;

struct SlaveResult {
    int32_t size; // 272 or 268
    int32_t status;
    char message[kTextSlot];
    HGLOBAL detail; // optional detail text: a fixed block owned by the slave
    int32_t flags; // 272-byte form only
};
constexpr int32_t kSlaveResultSize = 272;
constexpr int32_t kSlaveResultOldSize = 268;

static_assert(sizeof(GlobalBlock) == 8 && offsetof(GlobalBlock, used) == 4);
static_assert(sizeof(SlaveIdentity) == 524);
static_assert(offsetof(SlaveIdentity, kind) == 4 && offsetof(SlaveIdentity, version) == 8);
static_assert(offsetof(SlaveIdentity, hftName) == 12 && offsetof(SlaveIdentity, displayName) == 268);
static_assert(sizeof(SlaveInfo) == kSlaveInfoSize);
static_assert(offsetof(SlaveInfo, commands) == 4 && offsetof(SlaveInfo, parameters) == 12);
static_assert(offsetof(SlaveInfo, fileTypes) == 1036 && offsetof(SlaveInfo, handshake) == 2060);
static_assert(sizeof(SlaveJob) == kSlaveJobSize);
static_assert(offsetof(SlaveJob, command) == 4 && offsetof(SlaveJob, parameter) == 260);
static_assert(offsetof(SlaveJob, filePath) == 516 && offsetof(SlaveJob, reserved) == 772);
static_assert(offsetof(SlaveJob, jobFolder) == 776 && offsetof(SlaveJob, reserved2) == 1032);
static_assert(offsetof(SlaveJob, fileParameter) == 1288 && offsetof(SlaveJob, inFolder) == 1544);
static_assert(offsetof(SlaveJob, processedFolder) == 1800 && offsetof(SlaveJob, errorFolder) == 2056);
static_assert(offsetof(SlaveJob, resultFolder) == 2312 && offsetof(SlaveJob, inFilePath) == 2568);
static_assert(offsetof(SlaveJob, workingCopyPath) == 2824);
static_assert(sizeof(SlaveResult) == kSlaveResultSize);
static_assert(offsetof(SlaveResult, status) == 4 && offsetof(SlaveResult, message) == 8);
static_assert(offsetof(SlaveResult, detail) == 264 && offsetof(SlaveResult, flags) == 268);

// The party entry: selector 1 of every party's HFT and of the router's.
typedef int32_t (*BPEntryProc)(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code,
                               void* data);
constexpr int kEntrySelector = 1;

// Text of a slot up to its first NUL or the end of the slot.
inline size_t slotLength(const char* slot, size_t width) { return strnlen(slot, width); }

// Copies at most width - 1 characters and always terminates; the rest of the
// slot is zeroed so no stale bytes travel to another party.
inline void copyToSlot(char* slot, size_t width, const char* text) {
    std::memset(slot, 0, width);
    if (!text)
        return;
    size_t n = slotLength(text, width - 1);
    std::memcpy(slot, text, n);
}

// Identities are compared as whole records.
inline bool sameIdentity(const SlaveIdentity& a, const SlaveIdentity& b) {
    return std::memcmp(&a, &b, sizeof(SlaveIdentity)) == 0;
}

inline SlaveIdentity makeIdentity(int32_t kind, const char* hftName, const char* displayName) {
    SlaveIdentity id;
    std::memset(&id, 0, sizeof id);
    id.size = sizeof(SlaveIdentity);
    id.kind = kind;
    id.version = kHFTVersion;
    copyToSlot(id.hftName, sizeof id.hftName, hftName);
    copyToSlot(id.displayName, sizeof id.displayName, displayName);
    return id;
}

} // namespace BatchProtocol
