// The folder browser and the open-file dialog, both answered by the UI
// driver: a scripted path (checked as the real choosers check it) or cancel.
#include "wm_internal.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>

namespace {

namespace detail = winsi::detail;
namespace wm = winsi::wm;

// Kept per thread and set to 0 at the start of each GetOpenFileNameA. A cancelled dialog leaves it
// at 0, which is how a caller tells cancelling from a failure.
thread_local DWORD lastChooserError = 0;

// Marks an item list made by makeList, so that readList can turn down lists of another layout.
constexpr char kMagic[4] = {'W', 'S', 'P', 'I'};

// What the browser's callback may set through its window.
struct BrowserState {
    std::wstring selection;
    std::wstring status;
};

// Receives what the browse callback sends to its window. The window's user data points to the
// BrowserState of the running call and is still null while the window is being created, hence the
// tests of st.
LRESULT browserProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = wm::windowOf(h);
    auto* st = w ? reinterpret_cast<BrowserState*>(w->userData) : nullptr;
    switch (msg) {
    case BFFM_SETSELECTIONA:
    case BFFM_SETSELECTIONW:
        // wParam TRUE: a path; FALSE would be an item-id list.
        if (st && wp && lp)
            st->selection = msg == BFFM_SETSELECTIONW ? std::wstring(reinterpret_cast<const wchar_t*>(lp))
                                                      : detail::acpToWide(reinterpret_cast<const char*>(lp));
        return TRUE;
    case BFFM_SETSTATUSTEXTA:
    case BFFM_SETSTATUSTEXTW:
        if (st && lp)
            st->status = msg == BFFM_SETSTATUSTEXTW ? std::wstring(reinterpret_cast<const wchar_t*>(lp))
                                                    : detail::acpToWide(reinterpret_cast<const char*>(lp));
        return 0;
    case BFFM_ENABLEOK: return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

// Registers the window class on first use. The atom alone is not trusted on later calls: if the
// class is no longer known, it is registered again.
ATOM browserClass() {
    static ATOM atom = 0;
    WNDCLASSW probe;
    if (atom && GetClassInfoW(nullptr, L"WinStandInFolderBrowser", &probe))
        return atom;
    WNDCLASSW wc{};
    wc.lpfnWndProc = browserProc;
    wc.lpszClassName = L"WinStandInFolderBrowser";
    wc.style = CS_GLOBALCLASS;
    atom = RegisterClassW(&wc);
    return atom;
}

// Builds a list of one item: a 2-byte size, the mark, the path with its NUL, then a 2-byte zero
// that ends the list. The size counts itself but not the end mark. With a 2-byte wchar_t, C:\A
// gives 2 + 4 + 10 = 16, in a block of 18 bytes. The caller owns the block and releases it with
// ILFree.
PIDLIST_ABSOLUTE makeList(const std::wstring& path) {
    size_t chars = path.size() + 1;
    size_t cb = 2 + sizeof kMagic + chars * sizeof(wchar_t);
    // The size field has 16 bits, so a longer path cannot be expressed.
    if (cb > 0xFFFF)
        return nullptr;
    auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(cb + 2));
    if (!block)
        return nullptr;
    uint16_t cb16 = uint16_t(cb);
    std::memcpy(block, &cb16, 2);
    std::memcpy(block + 2, kMagic, sizeof kMagic);
    std::memcpy(block + 2 + sizeof kMagic, path.c_str(), chars * sizeof(wchar_t));
    std::memset(block + cb, 0, 2);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

bool readList(PCIDLIST_ABSOLUTE list, std::wstring& path) {
    if (!list)
        return false;
    auto* p = reinterpret_cast<const uint8_t*>(list);
    uint16_t cb;
    std::memcpy(&cb, p, 2);
    // The size is tested first, so the mark is compared only when the item claims room for it and
    // at least one character.
    if (cb < 2 + sizeof kMagic + sizeof(wchar_t) || std::memcmp(p + 2, kMagic, sizeof kMagic) != 0)
        return false;
    size_t chars = (cb - 2 - sizeof kMagic) / sizeof(wchar_t);
    path.resize(chars);
    std::memcpy(path.data(), p + 2 + sizeof kMagic, chars * sizeof(wchar_t));
    // Cuts the path at its first NUL. The string's own terminator stops wcslen even if the item
    // holds none.
    path.resize(std::wcslen(path.c_str()));
    return true;
}

std::wstring lastComponent(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    return name.empty() ? path : name;
}

// The full path as the chooser shows it: with the names' case on disk.
std::wstring onDiskForm(std::wstring path) {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH + 1, buf, nullptr);
    // A result above MAX_PATH is the size that would have been needed, not a filled buffer. Each
    // step then keeps the path it was given, so a file that does not exist still comes back in
    // full form.
    if (n > 0 && n <= MAX_PATH)
        path = buf;
    n = GetLongPathNameW(path.c_str(), buf, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH)
        path = buf;
    return path;
}

// The owner disabled while a chooser is up, as a modal dialog's is.
struct ModalOwner {
    wm::WindowPtr owner;
    explicit ModalOwner(HWND h) {
        if (auto w = wm::windowOf(h)) {
            auto top = wm::topLevelOf(w);
            if (top && wm::isEnabled(*top)) {
                owner = top;
                wm::enable(owner, false);
            }
        }
    }
    ~ModalOwner() {
        // The owner may have been destroyed while the chooser was up.
        if (owner && wm::windowOf(owner->self))
            wm::enable(owner, true);
    }
};

} // namespace

extern "C" {

// Creates a window for the callback, asks the driver for a path, checks it and returns it as an
// item list. Null means cancelled, refused or failed. The modal guard enables the owner again on
// each way out.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!wm::onUiThread())
        return nullptr;
    if (!info) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModalOwner modal(info->hwndOwner);
    BrowserState state;
    HWND window = nullptr;
    // If the class or window cannot be made, the question is still asked, just without calling the
    // callback.
    if (browserClass())
        window = CreateWindowExW(0, L"WinStandInFolderBrowser", L"", WS_POPUP, 0, 0, 0, 0, info->hwndOwner, nullptr,
                                 nullptr, nullptr);
    if (window) {
        // Set before the callback runs, since a callback usually answers BFFM_INITIALIZED by
        // sending the starting selection at once.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
        if (info->lpfn)
            info->lpfn(window, BFFM_INITIALIZED, 0, info->lParam);
    }
    std::wstring title = info->lpszTitle ? detail::acpToWide(info->lpszTitle) : std::wstring();
    auto answer = winsi::ui::askText("folder", info->hwndOwner, title);
    {
        // The record shows where the browser started.
        std::lock_guard lock(detail::tableMutex());
        detail::journalAppend("ui", "folder browser started at \"" + detail::wideToUtf8(state.selection) + "\"");
    }
    // Destroyed before any return, because its user data points to a local of this function. The
    // callback may already have destroyed it.
    if (window && IsWindow(window))
        DestroyWindow(window);
    if (!answer)
        return nullptr;
    std::wstring path = detail::utf8ToWide(*answer);
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        winsi::ui::refuseLastAnswer("the folder browser cannot choose \"" + *answer + "\": no such folder");
        return nullptr;
    }
    path = onDiskForm(path);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    // The caller's buffer is taken to hold MAX_PATH bytes. It gets just the last component, cut to
    // leave room for the NUL.
    if (info->pszDisplayName) {
        std::string name = detail::wideToAcp(lastComponent(path));
        name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
        std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    return makeList(path);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR out) {
    std::wstring path;
    // out is taken to hold MAX_PATH characters, so a path of that length has no room for its NUL.
    // On failure it is set to an empty string.
    if (!out || !readList(list, path) || path.size() >= MAX_PATH) {
        if (out)
            out[0] = 0;
        return FALSE;
    }
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return TRUE;
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR out) {
    std::wstring path;
    if (!out || !readList(list, path)) {
        if (out)
            out[0] = 0;
        return FALSE;
    }
    std::string a = detail::wideToAcp(path);
    // Measured after the conversion, because a character may take more than one byte in the ANSI
    // code page.
    if (a.size() >= MAX_PATH) {
        out[0] = 0;
        return FALSE;
    }
    std::memcpy(out, a.c_str(), a.size() + 1);
    return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

// Checks the structure, asks the driver, tests the answer against the caller's flags and then
// fills the buffers and offsets. A cancelled or refused answer returns FALSE with the extended
// error at 0; bad arguments and a short buffer set a code.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    lastChooserError = 0;
    if (!wm::onUiThread()) {
        lastChooserError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // The older, shorter layout is accepted too. The members used here exist in both.
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)) {
        lastChooserError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        lastChooserError = CDERR_INITIALIZATION;
        return FALSE;
    }
    ModalOwner modal(ofn->hwndOwner);
    std::wstring title = ofn->lpstrTitle ? detail::acpToWide(ofn->lpstrTitle) : std::wstring(L"Open");
    auto answer = winsi::ui::askText("openfile", ofn->hwndOwner, title);
    {
        std::string filters;
        // The filter is a run of NUL-ended strings closed by an empty one. Text, *.txt and the
        // empty string are journaled as Text|*.txt.
        for (const char* f = ofn->lpstrFilter; f && *f; f += std::strlen(f) + 1)
            filters += (filters.empty() ? "" : "|") + detail::wideToUtf8(detail::acpToWide(f));
        std::lock_guard lock(detail::tableMutex());
        detail::journalAppend("ui", "open-file dialog: filters " + filters + ", index " +
                                        std::to_string(ofn->nFilterIndex) + ", folder \"" +
                                        (ofn->lpstrInitialDir ? detail::wideToUtf8(detail::acpToWide(ofn->lpstrInitialDir))
                                                              : std::string()) +
                                        "\"");
    }
    if (!answer)
        return FALSE;
    std::wstring path = onDiskForm(detail::utf8ToWide(*answer));
    DWORD attrs = GetFileAttributesW(path.c_str());
    size_t cut = path.find_last_of(L'\\');
    // A folder is refused as well as a missing file, as neither can be opened as a file.
    if ((ofn->Flags & OFN_FILEMUSTEXIST) && (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY))) {
        winsi::ui::refuseLastAnswer("the open-file dialog refuses \"" + *answer + "\": no such file");
        return FALSE;
    }
    if (ofn->Flags & OFN_PATHMUSTEXIST) {
        std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut + 1);
        DWORD fa = GetFileAttributesW(folder.c_str());
        if (fa == INVALID_FILE_ATTRIBUTES || !(fa & FILE_ATTRIBUTE_DIRECTORY)) {
            winsi::ui::refuseLastAnswer("the open-file dialog refuses \"" + *answer + "\": no such folder");
            return FALSE;
        }
    }
    std::string a = detail::wideToAcp(path);
    if (a.size() + 1 > ofn->nMaxFile) {
        lastChooserError = FNERR_BUFFERTOOSMALL;
        // The first two bytes of the buffer tell the caller the size needed, NUL included: a path
        // of 300 bytes reports 301. The value is capped at what a WORD holds.
        if (ofn->nMaxFile >= 2) {
            WORD need = WORD(std::min<size_t>(a.size() + 1, 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, a.c_str(), a.size() + 1);
    size_t nameAt = a.find_last_of('\\');
    nameAt = nameAt == std::string::npos ? 0 : nameAt + 1;
    size_t dot = a.find_last_of('.');
    ofn->nFileOffset = WORD(nameAt);
    // For C:\a.b\c.txt the name starts at 7 and the extension at 9. For C:\a.b\c the last dot, at
    // 4, belongs to the folder, so the offset is 8, the closing NUL.
    ofn->nFileExtension = WORD(dot == std::string::npos || dot < nameAt ? a.size() : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        std::string name = a.substr(nameAt);
        // The title is cut to fit rather than refused, unlike the full path.
        name.resize(std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1));
        std::memcpy(ofn->lpstrFileTitle, name.c_str(), name.size() + 1);
    }
    return TRUE;
}

// Reading the code does not clear it; the next GetOpenFileNameA on this thread does.
DWORD CommDlgExtendedError(void) { return lastChooserError; }

} // extern "C"
