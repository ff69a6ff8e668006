// Module loading, the main window and path translation, kept small so that
// the host can move onto the Windows stand-in's own services.
#include "hostimpl.h"

#include <dlfcn.h>
#include <winsi/standin.h>

namespace host {

namespace {
ASUns32 nextInstance = 0x4000;
}

bool loadModule(const std::string& linuxPath, ModuleHandle& out, std::string& error) {
    void* h = dlopen(linuxPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error = e ? e : "cannot be loaded";
        return false;
    }
    out.dl = h;
    out.instance = HINSTANCE(++nextInstance);
    return true;
}

void* moduleSymbol(const ModuleHandle& m, const char* name) { return m.dl ? dlsym(m.dl, name) : nullptr; }

void unloadModule(ModuleHandle& m) {
    if (m.dl)
        dlclose(m.dl);
    m.dl = nullptr;
}

HWND createMainWindow(bool) { return HWND(0x10010); }
void destroyMainWindow(HWND) {}

std::string toWindowsPath(const std::string& linuxPath) {
    auto w = winsi::toWindowsPath(linuxPath);
    return w ? narrowAcp(*w) : linuxPath;
}

std::string toLinuxPath(const std::string& windowsPath) {
    auto l = winsi::toLinuxPath(widenAcp(windowsPath));
    return l ? *l : windowsPath;
}

} // namespace host
