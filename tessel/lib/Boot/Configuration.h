#pragma once
// The sub-system "CONF": name and value texts read from an ini file named
// after the plug-in module, in the Windows folder or beside the module.
#include <map>
#include <string>

#include "Boot/SubSystem.h"

namespace Boot {

class Configuration : public SubSystem {
public:
    explicit Configuration(const std::string& id) : SubSystem(id) {}

    // The factory registered under "CONF" (for a new table, too).
    static SubSystem* factory(const char* id);

    static Configuration& get();
    // The stored value, or an empty text when the name is absent.
    static const std::string& getValue(const char* name);
    // Whether a missing or unreadable ini file fails the start (default
    // true); takes effect at the next start of "CONF".
    static void setIniFileRequired(bool required);

    void start() override;
    void stop() override {}

    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

} // namespace Boot
