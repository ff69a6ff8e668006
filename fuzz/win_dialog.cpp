// The Windows stand-in's dialog templates (DIALOG and DIALOGEX as windres
// writes them): the input is the template, parsed with its size and then
// created as a modeless dialog, which builds every item.
#include "wm_template.h"

#include <windows.h>

#include "fuzz_support.h"

#include <cstring>
#include <vector>

namespace {
INT_PTR CALLBACK dialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    fuzz::LeftoverCheck check;
    winsi::wm::DialogTemplate parsed;
    DWORD error = 0;
    if (!winsi::wm::parseDialogTemplate(data, size, parsed, &error))
        return 0;
    // A dialog with thousands of items only costs time.
    if (parsed.items.size() > 64)
        return 0;
    // Aligned as a resource is; the parse above has checked the size.
    std::vector<DWORD> aligned((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    std::memcpy(aligned.data(), data, size);
    HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), nullptr,
                                             dialogProc, 0);
    if (dialog)
        DestroyWindow(dialog);
    return 0;
}
