// The Windows declarations first: the toolkit keeps their _T when it comes later.
#include <windows.h>

#include "TslWinUndef.h"

#include "TslText.h"

#include <vector>

namespace Tessel {

wxString toWx(const std::string& narrow) {
    if (narrow.empty())
        return wxString();
    // This first call, without a buffer, only measures. The byte count is passed, so n counts no
    // terminator, and a text with zero bytes inside is converted whole.
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    if (n <= 0)
        return wxString();
    std::vector<WCHAR> wide(size_t(n) + 1, 0);
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), wide.data(), n);
    return wxString(wide.data(), size_t(n));
}

std::string fromWx(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string narrow(size_t(n), '\0');
    // Passing n and not n + 1 fills the string exactly. A character that the ANSI code page lacks
    // becomes a near match or the default character.
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

} // namespace Tessel
