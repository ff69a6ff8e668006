// Each view's window: a child of the host's main window titled like the
// view, made when a plug-in first asks for it (AcroView 190) and destroyed
// with its view; and the title as a text object (AcroView 483).
#include "view_windows.h"

#include <map>

#include "documents.h"
#include "host.h"
#include "text.h"

namespace hostpdf {

namespace {

std::map<uint32_t, HWND>& windows() {
    static std::map<uint32_t, HWND> byView;
    return byView;
}

AVWindow checkedWindow(AVWindow w) {
    // A view's window has the view's id.
    if (!avDocValid(w)) host::raise(hostErrBadHandle, "no such view window");
    return w;
}

void* avWindowGetPlatformThing(AVWindow w) {
    HWND hwnd = viewWindow(checkedWindow(w));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(HandleToUlong(hwnd)));
}

void avWindowGetTitleText(AVWindow w, ASText out) {
    const std::string& title = avDocTitle(checkedWindow(w));
    host::setTextUnits(out, fromHostCodePage(title));
}

} // namespace

HWND viewWindow(uint32_t avdoc) {
    if (!avDocValid(avdoc)) host::raise(hostErrBadHandle, "no such view");
    auto& map = windows();
    auto it = map.find(avdoc);
    if (it != map.end() && IsWindow(it->second)) return it->second;
    HWND parent = host::Host::current().mainWindow();
    HWND w = CreateWindowExA(0, "HostStandInFrame", avDocTitle(avdoc).c_str(), WS_CHILD, 0, 0, 640, 480, parent,
                             nullptr, nullptr, nullptr);
    if (!w) host::raise(hostErrInternal, "the view's window cannot be made (error " + std::to_string(GetLastError()) + ")");
    map[avdoc] = w;
    return w;
}

void viewWindowGone(uint32_t avdoc) {
    auto& map = windows();
    auto it = map.find(avdoc);
    if (it == map.end()) return;
    if (IsWindow(it->second)) DestroyWindow(it->second);
    map.erase(it);
}

void destroyViewWindows() {
    auto& map = windows();
    for (auto& [view, w] : map)
        if (IsWindow(w)) DestroyWindow(w);
    map.clear();
}

void installViewWindowEntries() {
    HOST_INSTALL(AcroView, AVWindowGetPlatformThing, avWindowGetPlatformThing);
    HOST_INSTALL(AcroView, AVWindowGetTitleText, avWindowGetTitleText);
}

} // namespace hostpdf
