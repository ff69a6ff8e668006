#pragma once
// The engine's picture of the slaves: which are registered with the router,
// the commands each offers with their parameters and file types, and whether
// a slave takes the extended handshake. Built once at the engine's start.
#include "BPRouter.h"
#include "ZNTFileType.h"

#include <map>
#include <string>
#include <vector>

class CBPPluginMap {
public:
    struct CommandEntry {
        std::vector<std::string> parameters;
        ZNTFileTypeList fileTypes;
    };
    struct SlaveEntry {
        BatchProtocol::SlaveIdentity identity{};
        std::map<std::string, CommandEntry> commands;
        bool extendedHandshake = false;
    };

    // Asks the router for the slaves and every slave for its commands;
    // failures are reported and leave the map partly filled or empty.
    CBPPluginMap();

    const BatchProtocol::SlaveIdentity* FindSlave(const std::string& displayName) const;
    bool HasExtendedHandshake(const std::string& displayName) const;
    std::vector<std::string> GetSlaveNames() const;
    // An empty name stands for the first slave.
    std::vector<std::string> GetCommands(const std::string& displayName) const;
    // Empty names stand for the first slave and its first command.
    std::vector<std::string> GetParameters(const std::string& displayName, const std::string& commandName) const;
    // The command's file types (empty when the slave or command is unknown).
    ZNTFileTypeList GetFileTypes(const std::string& displayName, const std::string& commandName) const;

private:
    const SlaveEntry* Slave(const std::string& displayName) const;
    void AddSlave(const BatchProtocol::SlaveIdentity& identity);

    std::map<std::string, SlaveEntry> mSlaves;
    HFT mRouterHFT = nullptr;
};
