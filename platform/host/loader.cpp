/*
 * Opens a plug-in with dlopen and finds its PlugInMain, so a constructed module holds both.
 */
#include "loader.h"

#include <dlfcn.h>

namespace host {

PluginModule::PluginModule(const std::string& linuxPath) {
    handle_ = dlopen(linuxPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw LoadError("cannot load " + linuxPath + ": " + dlerror());
    entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "PlugInMain"));
    if (!entry_) {
        // A constructor that throws never reaches the destructor, so the handle is closed here.
        dlclose(handle_);
        throw LoadError(linuxPath + " exports no PlugInMain");
    }
}

PluginModule::~PluginModule() { dlclose(handle_); }

bool PluginModule::exports(const std::string& symbol) const {
    return dlsym(handle_, symbol.c_str()) != nullptr;
}

} // namespace host
