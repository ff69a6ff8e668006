// Special folders (SHGetFolderPath) on the system drive.
#include <windows.h>

#include <shlobj.h>

#include <cstring>

#include "files_core.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace {

// Maps a folder number, already stripped of CSIDL_FLAG_CREATE, to its path on the system drive.
// Per-user folders hang off the profile of detail::userName(). An unlisted number gives false and
// leaves out as it was, which specialFolder turns into E_INVALIDARG.
bool folderFor(int csidl, std::wstring& out) {
    std::wstring profile = L"C:\\Users\\" + detail::userName();
    switch (csidl) {
    case CSIDL_APPDATA: out = profile + L"\\AppData\\Roaming"; return true;
    case CSIDL_LOCAL_APPDATA: out = profile + L"\\AppData\\Local"; return true;
    case CSIDL_PERSONAL: out = profile + L"\\Documents"; return true;
    case CSIDL_COMMON_APPDATA: out = L"C:\\ProgramData"; return true;
    case CSIDL_WINDOWS: out = L"C:\\Windows"; return true;
    default: return false;
    }
}

HRESULT specialFolder(const char* fn, int csidl, DWORD flags, std::wstring& out) {
    if (auto e = detail::takeFault(fn))
        return HRESULT_FROM_WIN32(*e);
    if (flags != SHGFP_TYPE_CURRENT && flags != SHGFP_TYPE_DEFAULT)
        return E_INVALIDARG;
    // The create flag shares the integer with the folder number, so it has to be masked off before
    // the lookup: 0x801A is CSIDL_APPDATA (0x1A) with the flag 0x8000.
    bool create = csidl & CSIDL_FLAG_CREATE;
    if (!folderFor(csidl & ~CSIDL_FLAG_CREATE, out))
        return E_INVALIDARG;
    Resolved r;
    uint32_t e = resolvePath(currentContext(), out, r);
    if (e == 0 && r.exists)
        return S_OK;
    // A path that could not be resolved counts as a missing folder here, so with the flag set it
    // still goes on to creation.
    if (!create)
        return E_FAIL;
    // Folders shared by all users are created readable for everyone; those below a profile are
    // open to their owner only.
    bool common = (csidl & ~CSIDL_FLAG_CREATE) == CSIDL_COMMON_APPDATA || (csidl & ~CSIDL_FLAG_CREATE) == CSIDL_WINDOWS;
    if (ensureFolderTree(out, common ? 0755 : 0700))
        return E_FAIL;
    return S_OK;
}

} // namespace

extern "C" HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD flags, LPWSTR path) {
    if (!path)
        return E_INVALIDARG;
    std::wstring out;
    HRESULT hr = specialFolder("SHGetFolderPathW", csidl, flags, out);
    if (hr != S_OK) {
        path[0] = 0;
        return hr;
    }
    std::copy(out.begin(), out.end(), path);
    path[out.size()] = 0;
    return S_OK;
}

extern "C" HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD flags, LPSTR path) {
    if (!path)
        return E_INVALIDARG;
    std::wstring out;
    HRESULT hr = specialFolder("SHGetFolderPathA", csidl, flags, out);
    if (hr != S_OK) {
        path[0] = 0;
        return hr;
    }
    std::string a = detail::wideToAcp(out);
    // Callers pass a buffer of MAX_PATH (260) bytes, so at most 259 bytes and the NUL are written.
    if (a.size() >= MAX_PATH)
        a.resize(MAX_PATH - 1);
    std::memcpy(path, a.data(), a.size());
    path[a.size()] = 0;
    return S_OK;
}
