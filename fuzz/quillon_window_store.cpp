// Quillon's store of window geometry "window.xml" (a user-writable
// preference file): the input is the file. Every placement the store reads
// under a name the file spells (name="...") is looked up, its splitter text
// parsed; then one placement is stored and the store saved. The saved file
// must read back whole: the new placement and every one read before, the
// same.
#include "Window/WindowPrefs.h"

#include "fuzz_support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const wchar_t* const kFile = L"C:\\Prefs\\window.xml";
constexpr size_t kNamesLookedUp = 16;

bool same(const Window::CPlacement& a, const Window::CPlacement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.splitter == b.splitter &&
           a.userData == b.userData;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    DeleteFileW(L"C:\\Prefs\\window.xml.damaged");
    fuzz::writeFile(kFile, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::wstring, Window::CPlacement> read;
    Window::CPlacement added;
    added.x = 12;
    added.y = -34;
    added.width = 560;
    added.height = 780;
    added.splitter = Window::buildSplitterString({{L"left", 120}, {L"right", 340}});
    added.userData = {0, 1, 0xFF};
    {
        Window::CWindowPrefs prefs(kFile);
        for (size_t at = text.find("name=\""); at != std::string::npos && read.size() < kNamesLookedUp;
             at = text.find("name=\"", at + 1)) {
            const size_t end = text.find('"', at + 6);
            if (end == std::string::npos)
                break;
            const std::wstring name = fuzz::widen(text.substr(at + 6, end - at - 6));
            Window::CPlacement p;
            if (name != L"Fuzz" && prefs.find(name, p)) {
                Window::parseSplitterString(p.splitter);
                read[name] = p;
            }
        }
        prefs.store(L"Fuzz", added);
        prefs.save();
    }
    Window::CWindowPrefs again(kFile);
    Window::CPlacement p;
    if (!again.find(L"Fuzz", p) || !same(p, added)) {
        std::fprintf(stderr, "a placement stored and saved does not read back\n");
        std::abort();
    }
    for (const auto& [name, placement] : read)
        if (!again.find(name, p) || !same(p, placement)) {
            std::fprintf(stderr, "the placement \"%ls\" read before the save does not read back\n", name.c_str());
            std::abort();
        }
    return 0;
}
