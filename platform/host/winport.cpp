// Module loading and the main window, kept small so that
// the host can move onto the Windows stand-in's own services.
#include "hostimpl.h"

#include <winsi/standin.h>

namespace host {

bool loadModule(const std::string& linuxPath, ModuleHandle& out, std::string& error) {
    // Through the stand-in, so the module has an HINSTANCE, a Windows-form
    // file name and readable resources.
    DWORD err = 0;
    auto windows = winsi::toWindowsPath(linuxPath, &err);
    if (!windows) {
        error = "no Windows form for " + linuxPath + " (error " + std::to_string(err) + ")";
        return false;
    }
    SetLastError(0);
    HMODULE m = LoadLibraryW(windows->c_str());
    if (!m) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    out.instance = m;
    return true;
}

void* moduleSymbol(const ModuleHandle& m, const char* name) {
    return m.instance ? reinterpret_cast<void*>(GetProcAddress(m.instance, name)) : nullptr;
}

void unloadModule(ModuleHandle& m) {
    if (m.instance)
        FreeLibrary(m.instance);
    m.instance = nullptr;
}

HWND createMainWindow(bool) { return HWND(0x10010); }
void destroyMainWindow(HWND) {}

} // namespace host
