#pragma once
// Loads plug-in modules and calls their one exported entry point.
#include <stdexcept>
#include <string>

namespace host {

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded plug-in module; unloads on destruction.
class PluginModule {
public:
    using EntryPoint = int (*)(int hostVersion);

    explicit PluginModule(const std::string& linuxPath);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    int callMain(int hostVersion) const { return entry_(hostVersion); }
    // True when the module exports a symbol of that name.
    bool exports(const std::string& symbol) const;

private:
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

} // namespace host
