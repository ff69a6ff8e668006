// Module loading, the main window and path translation, kept small so that
// the host can move onto the Windows stand-in's own services.
#include "hostimpl.h"

#include <dlfcn.h>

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
    if (linuxPath.empty() || linuxPath[0] != '/')
        return linuxPath;
    std::string sys;
    if (Host* h = Host::currentOrNull())
        sys = h->settings().systemDrive;
    std::string p = linuxPath;
    std::string prefix = "Z:";
    if (!sys.empty() && (p == sys || p.rfind(sys + "/", 0) == 0)) {
        p = p.substr(sys.size());
        prefix = "C:";
    }
    for (char& c : p)
        if (c == '/')
            c = '\\';
    if (p.empty())
        p = "\\";
    return prefix + p;
}

std::string toLinuxPath(const std::string& windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':')
        return windowsPath;
    char d = char(std::toupper((unsigned char)windowsPath[0]));
    std::string rest = windowsPath.substr(2);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    if (d == 'Z')
        return rest.empty() ? "/" : rest;
    std::string sys;
    if (Host* h = Host::currentOrNull())
        sys = h->settings().systemDrive;
    if (d == 'C' && !sys.empty())
        return sys + rest;
    return windowsPath;
}

} // namespace host
