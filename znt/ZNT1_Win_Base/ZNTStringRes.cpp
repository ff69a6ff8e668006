// Numbered texts of the language resource library.
#include <windows.h>

#include <cstring>

#include "ZNTErrors.h"
#include "ZNTFormat.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"

namespace {

// The text in that module, or 0 characters. An empty handle would make the
// system search the host executable: it is skipped instead.
int fetch(HMODULE module, int32_t number, char* buffer, int size) {
    if (!module)
        return 0;
    return LoadStringA(module, UINT(number), buffer, size);
}

} // namespace

void ZNTString::LoadResString(int32_t index, std::string& out, int32_t base, bool report) {
    int32_t number = base == -1 ? index : index + base;
    char buffer[1024];
    std::memset(buffer, 0, sizeof buffer);
    int n = fetch(ZNTPrefs::GetResourceHandle(), number, buffer, 1024);
    if (n <= 0)
        n = fetch(ZNTPrefs::GetModuleHandle(), number, buffer, 1024);
    if (n <= 0 && report)
        ZNTReportInternalError("Stringresource not found; Id = ", number, nullptr, __FILE__, __LINE__);
    buffer[1023] = 0;
    out = n > 0 ? std::string(buffer) : std::string();
    if (out.size() >= ZNTMaxFormatted)
        ZNTDropSplitCharacter(out); // the buffer may have cut the last character
}

std::string ZNTString::FromResource(int32_t index, int32_t base, bool report) {
    std::string text;
    LoadResString(index, text, base, report);
    return text;
}
