// Module loading and the main window, kept small so that
// the host can move onto the Windows stand-in's own services.
#include "hostimpl.h"

#include <winsi/standin.h>

#include <cstring>

#include <sys/stat.h>

namespace host {

namespace {
// The system's text of a Windows error code, its inserts left out.
std::string systemText(DWORD code) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    std::string text(buf, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.rfind("%1 ", 0) == 0)
        text = "the file" + text.substr(2);
    return text.empty() ? "no text for this code" : text;
}
} // namespace

bool loadModule(const std::string& linuxPath, ModuleHandle& out, std::string& error) {
    // Through the stand-in, so the module has an HINSTANCE, a Windows-form
    // file name and readable resources.
    DWORD err = 0;
    auto windows = winsi::toWindowsPath(linuxPath, &err);
    if (!windows) {
        error = "no Windows form for " + linuxPath + " (error " + std::to_string(err) + ")";
        return false;
    }
    struct stat st {};
    if (::stat(linuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = linuxPath + " is a folder, not a module";
        return false;
    }
    SetLastError(0);
    HMODULE m = LoadLibraryW(windows->c_str());
    if (!m) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError()) + ": " + systemText(GetLastError());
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

void pumpWindowMessages() {
    MSG msg;
    // Bounded, so that a procedure that posts on every message cannot hold the loop.
    for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        HWND top = msg.hwnd;
        while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD))
            top = GetParent(top);
        char cls[16] = {};
        if (top && GetClassNameA(top, cls, sizeof cls) > 0 && std::strcmp(cls, "#32770") == 0 &&
            IsDialogMessageA(top, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    winsi::ui::serveModeless();
}

HWND createMainWindow(bool headless) {
    // A real top-level window of the stand-in, so that dialogs, views and
    // plug-ins have a live parent; shown only with a display.
    DWORD style = WS_OVERLAPPEDWINDOW | (headless ? 0 : WS_VISIBLE);
    return CreateWindowExA(0, "HostStandInFrame", "Host", style, 0, 0, 1024, 740, nullptr, nullptr, nullptr, nullptr);
}

void destroyMainWindow(HWND w) {
    if (IsWindow(w))
        DestroyWindow(w);
}

} // namespace host
