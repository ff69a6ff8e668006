#include "BPPluginMap.h"

#include "ZNTAlert.h"
#include "ZNTErrors.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace BatchProtocol;

namespace {

// Bytes of a block the reader may trust: its used size, bounded by what the
// block really holds.
size_t trustedBytes(const GlobalBlock& block) {
    if (!block.handle || block.used <= 0)
        return 0;
    const SIZE_T held = GlobalSize(block.handle);
    return std::min(size_t(block.used), size_t(held));
}

// Texts of a block's slots; a block whose lock fails yields nothing. The
// block is released either way.
std::vector<std::string> takeSlots(GlobalBlock& block, size_t width) {
    std::vector<std::string> texts;
    const size_t bytes = trustedBytes(block);
    const char* base = static_cast<const char*>(GlobalBlock::Lock(block));
    if (base)
        for (size_t at = 0; at + width <= bytes; at += width)
            texts.emplace_back(base + at, slotLength(base + at, width));
    GlobalBlock::Release(block);
    return texts;
}

// Slots a block holds by the size the reader trusts; nothing is read.
size_t slotCount(const GlobalBlock& block, size_t width) {
    return trustedBytes(block) / width;
}

void releaseAll(SlaveInfo& info) {
    GlobalBlock::Release(info.commands);
    for (int i = 0; i < kMaxCommands; ++i) {
        GlobalBlock::Release(info.parameters[i]);
        GlobalBlock::Release(info.fileTypes[i]);
    }
}

ZNTFileTypeList fileTypesOf(const std::vector<std::string>& codes) {
    ZNTFileTypeList types;
    for (const std::string& code : codes) {
        char fourcc[5] = {0, 0, 0, 0, 0};
        // The code's four bytes as they lie in the slot: a NUL stays a NUL.
        std::memcpy(fourcc, code.data(), std::min<size_t>(code.size(), 4));
        const uint32_t typeCode = (uint32_t(uint8_t(fourcc[0])) << 24) | (uint32_t(uint8_t(fourcc[1])) << 16) |
                                  (uint32_t(uint8_t(fourcc[2])) << 8) | uint32_t(uint8_t(fourcc[3]));
        char extension[4] = {fourcc[0], fourcc[1], fourcc[2], 0};
        types.AddUnique(ZNTFileType(extension, typeCode));
    }
    if (types.IsEmpty())
        types.AddUnique(ZNTFileType()); // '????': every file
    return types;
}

} // namespace

CBPPluginMap::CBPPluginMap() {
    try {
        mRouterHFT = GetRouterHFT();
        GlobalBlock list{};
        if (BPnoErr != BPEXTCALL(mRouterHFT, &GetBatchProcessPro(), nullptr, BPGETSLAVELIST, &list)) {
            ZNTReportInternalError(
                "BPnoErr == BPEXTCALL( mRouterHFT, &GetBatchProcessPro(), NULL, BPGETSLAVELIST, &slaveList)",
                "Can't get Slave List from BPRouter!", __FILE__, __LINE__);
            GlobalBlock::Free(list);
            return;
        }
        // Copy the identities first: the slaves are asked with the list released.
        const size_t bytes = trustedBytes(list);
        std::vector<SlaveIdentity> ids;
        if (const auto* base = static_cast<const SlaveIdentity*>(GlobalBlock::Lock(list)))
            ids.assign(base, base + bytes / sizeof(SlaveIdentity));
        GlobalBlock::Release(list);
        for (const SlaveIdentity& id : ids)
            AddSlave(id);
    } catch (...) {
        ZNTReportInternalError("CBPPluginMap::CBPPluginMap", __FILE__, __LINE__);
    }
}

void CBPPluginMap::AddSlave(const SlaveIdentity& identity) {
    auto wide = std::make_unique<SlaveInfo>();
    auto narrow = std::make_unique<SlaveInfo>();
    std::memset(wide.get(), 0, sizeof(SlaveInfo));
    std::memset(narrow.get(), 0, sizeof(SlaveInfo));
    wide->size = kSlaveInfoSize;
    wide->handshake = kHandshakeOffered;
    narrow->size = kSlaveInfoOldSize;

    SlaveInfo* used = nullptr;
    size_t width = kWideNameSlot;
    bool extended = false;
    if (BPEXTCALL(mRouterHFT, &GetBatchProcessPro(), &identity, BPREGISTER, wide.get()) == BPnoErr) {
        used = wide.get();
        extended = wide->handshake == kHandshakeExtended;
    } else {
        // A refused record carries no blocks, but a careless slave may have
        // filled some before refusing.
        releaseAll(*wide);
        if (BPEXTCALL(mRouterHFT, &GetBatchProcessPro(), &identity, BPREGISTER, narrow.get()) == BPnoErr) {
            used = narrow.get();
            width = kNarrowNameSlot;
        } else {
            releaseAll(*narrow);
            const std::string hftName(identity.hftName, slotLength(identity.hftName, sizeof identity.hftName));
            const std::string message = "BPREGISTER call to  Slave " + hftName + "failed";
            ZNTReportInternalError("BPnoErr == BPEXTCALL( mRouterHFT, &GetBatchProcessPro(), &slave, BPREGISTER, &info)",
                                   message.c_str(), __FILE__, __LINE__);
            return;
        }
    }

    std::vector<std::string> names = takeSlots(used->commands, width);
    if (names.size() > size_t(kMaxCommands)) {
        const std::string hftName(identity.hftName, slotLength(identity.hftName, sizeof identity.hftName));
        const std::string message = "Slave " + hftName + " lists " + std::to_string(names.size()) +
                                    " commands; only the first 128 are used";
        ZNTReportInternalError("commandCount <= 128", message.c_str(), __FILE__, __LINE__);
        names.resize(kMaxCommands);
    }
    SlaveEntry entry;
    entry.identity = identity;
    entry.extendedHandshake = extended;
    const std::string display(identity.displayName,
                              slotLength(identity.displayName, sizeof identity.displayName));
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t parameters = slotCount(used->parameters[i], width);
        const size_t fileTypes = slotCount(used->fileTypes[i], kFileTypeSlot);
        if (parameters > kMaxListNames || fileTypes > kMaxListNames) {
            // Too long to read, to offer in a dialog or to check a job against:
            // the command is left out, and the user learns whose it is.
            const std::string hftName(identity.hftName,
                                      slotLength(identity.hftName, sizeof identity.hftName));
            ZNTAlert("The plug-in \"" + display + "\" (" + hftName + ") offers its command \"" + names[i] +
                         "\" with " + std::to_string(std::max(parameters, fileTypes)) +
                         (parameters > kMaxListNames ? " parameters" : " file types") + ", more than the " +
                         std::to_string(kMaxListNames) + " Ferrow takes: the command is not available.",
                     ZNTAlertError);
            GlobalBlock::Release(used->parameters[i]);
            GlobalBlock::Release(used->fileTypes[i]);
            continue;
        }
        CommandEntry command;
        command.parameters = takeSlots(used->parameters[i], width);
        command.fileTypes = fileTypesOf(takeSlots(used->fileTypes[i], kFileTypeSlot));
        entry.commands[names[i]] = command;
    }
    releaseAll(*used); // blocks of commands the slave filled but did not name
    if (entry.commands.empty())
        return;
    mSlaves[display] = entry;
}

const CBPPluginMap::SlaveEntry* CBPPluginMap::Slave(const std::string& displayName) const {
    if (mSlaves.empty())
        return nullptr;
    if (displayName.empty())
        return &mSlaves.begin()->second;
    auto it = mSlaves.find(displayName);
    return it == mSlaves.end() ? nullptr : &it->second;
}

const SlaveIdentity* CBPPluginMap::FindSlave(const std::string& displayName) const {
    auto it = mSlaves.find(displayName);
    return it == mSlaves.end() ? nullptr : &it->second.identity;
}

bool CBPPluginMap::HasExtendedHandshake(const std::string& displayName) const {
    auto it = mSlaves.find(displayName);
    return it != mSlaves.end() && it->second.extendedHandshake;
}

std::vector<std::string> CBPPluginMap::GetSlaveNames() const {
    std::vector<std::string> names;
    for (const auto& s : mSlaves)
        names.push_back(s.first);
    return names;
}

std::vector<std::string> CBPPluginMap::GetCommands(const std::string& displayName) const {
    std::vector<std::string> names;
    if (const SlaveEntry* s = Slave(displayName))
        for (const auto& c : s->commands)
            names.push_back(c.first);
    return names;
}

std::vector<std::string> CBPPluginMap::GetParameters(const std::string& displayName,
                                                     const std::string& commandName) const {
    const SlaveEntry* s = Slave(displayName);
    if (!s || s->commands.empty())
        return {};
    if (commandName.empty())
        return s->commands.begin()->second.parameters;
    auto it = s->commands.find(commandName);
    return it == s->commands.end() ? std::vector<std::string>() : it->second.parameters;
}

ZNTFileTypeList CBPPluginMap::GetFileTypes(const std::string& displayName, const std::string& commandName) const {
    auto it = mSlaves.find(displayName);
    if (it == mSlaves.end())
        return {};
    auto c = it->second.commands.find(commandName);
    return c == it->second.commands.end() ? ZNTFileTypeList() : c->second.fileTypes;
}
