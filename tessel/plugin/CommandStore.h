#pragma once
// Tessel's model: the host batch commands the user can configure, gathered
// from the host's batch sequence files, and for each of them the named option
// sets kept in one host cabinet, saved to "BatchSequences.cfg".
#include "PIHeaders.h"

#include <map>
#include <string>
#include <vector>

namespace Tessel {

struct HostCommandEntry {
    std::string storeKey;    // the handler name's letters and digits
    std::string handlerName; // the host's name of the command
};
// Ordered by title in ascending byte order.
using HostCommandMap = std::map<std::string, HostCommandEntry>;

// A host command made for one use, destroyed on every way out; a host error
// of the destroy is swallowed, as it may come while another one unwinds.
struct CCommand {
    AVCommand cmd = 0;
    CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;
    ~CCommand() {
        try {
            if (cmd)
                AVCommandDestroy(cmd);
        } catch (...) {
        }
    }
};

// The reserved name of a command's own parameters.
extern const char* const c_DefaultSetName;
extern const char* const c_OptionsFileName;
extern const char* const c_VersionKey;

class CommandStore {
public:
    static CommandStore& instance();

    void loadHostCommands();
    // Adds the host commands of the sequence files of one folder.
    void collectHostCommands(ASPathName folder);
    HostCommandMap::const_iterator findHostCommand(const std::string& title) const;
    HostCommandMap::const_iterator endOfHostCommands() const { return commands_.end(); }
    const HostCommandMap& hostCommands() const { return commands_; }
    // Every title in map order.
    std::vector<std::string> getHostCommandNames() const;
    // "default", then the decoded keys of the command's sets in the host's
    // enumeration order.
    std::vector<std::string> getOptionSetNames(const std::string& storeKey);

    // True (name unchanged) for "default" or a name whose key names a set of
    // cab already; otherwise the name becomes its key and the answer is false.
    static bool encodeKey(std::string& name, ASCab cab);
    static std::string decodeKey(const std::string& key);
    // The keys of cab's entries that are cabinets (the option sets of a
    // command's cabinet), in the host's enumeration order; host errors pass.
    static std::vector<std::string> cabinetKeys(ASCab cab);
    static std::string storeKeyOf(const std::string& handlerName);

    ASCab getOptionsCab() const { return options_; }
    void setConfigFolder(const std::string& folder) { folder_ = folder; }
    const std::string& getConfigFolder() const { return folder_; }
    // Saves the options cabinet and releases it.
    void Serialize();
    // Loads the options cabinet, or makes an empty one.
    void DeSerialize();

    // A new host session: no cabinet, no commands (the old cabinet belonged
    // to a host that is gone).
    void reset();

private:
    CommandStore() = default;
    std::string optionsFile() const;

    HostCommandMap commands_;
    ASCab options_ = 0;
    std::string folder_;
};

void setConfigFolder(const std::string& folder);

} // namespace Tessel
