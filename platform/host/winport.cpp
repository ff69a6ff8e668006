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

namespace {
std::wstring widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}
std::string narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 1), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}
} // namespace

std::string toWindowsPath(const std::string& linuxPath) {
    auto w = winsi::toWindowsPath(linuxPath);
    return w ? narrow(*w) : linuxPath;
}

std::string toLinuxPath(const std::string& windowsPath) {
    auto l = winsi::toLinuxPath(widen(windowsPath));
    return l ? *l : windowsPath;
}

} // namespace host
