// Shell links (the library calls them aliases) and the file and folder choosers.
#include <windows.h>

#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "ZNTErrors.h"
#include "ZNTFileSpec.h"
#include "ZNTPrefs.h"

namespace {

// Releases the interface when its scope ends, on failure paths too; a pointer that was never
// filled in is skipped.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p)
            p->Release();
    }
};

// Selects the folder the browser is to start at, once it is up.
int selectStart(HWND window, UINT message, LPARAM, LPARAM data) {
    // TRUE tells the browser that the data is a path text and not an item list. Zero data, from an
    // empty start path, leaves the default selection.
    if (message == BFFM_INITIALIZED && data)
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

} // namespace

// Replaces the path of a link by its target. A path that is no link returns ZNTNoErr unchanged; on
// an error the path also stays, and wasLink tells whether a link was recognised. With an empty
// path wasLink is not set at all.
ZNTErr ZNTFileSpec::FSResolveAlias(bool& wasLink) {
    if (mPath.empty()) {
        ZNT_REPORT("!mPath.empty()", 2, "FSResolveAlias: path is empty!");
        return 2;
    }
    wasLink = false;
    SHFILEINFOA info{};
    // The shell decides what is a link, not the file extension; a path it cannot look up ends here
    // with 21.
    if (!SHGetFileInfoA(mPath.c_str(), 0, &info, sizeof info, SHGFI_ATTRIBUTES))
        return 21;
    if (!(info.dwAttributes & SFGAO_LINK))
        return ZNTNoErr;
    wasLink = true;
    // Uninitialised only when this call initialised it (S_FALSE counts too).
    HRESULT init = CoInitialize(nullptr);
    // If the thread already runs in another COM mode, the call fails and adds no count, so the
    // work goes on without a matching CoUninitialize.
    bool initialised = init == S_OK || init == S_FALSE;
    ZNTErr result = ZNTNoErr;
    {
        // This inner scope ends before CoUninitialize, so both interfaces are released while COM
        // is still up.
        Released<IShellLinkA> link;
        Released<IPersistFile> file;
        wchar_t wide[MAX_PATH];
        char target[MAX_PATH] = {};
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link.p))))
            result = 1060;
        else if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))))
            result = 1060;
        // A path that does not fit is not loaded in part.
        else if (MultiByteToWideChar(CP_ACP, 0, mPath.c_str(), -1, wide, MAX_PATH) == 0 ||
                 FAILED(file.p->Load(wide, STGM_READ)))
            result = 110;
        // No file path (S_FALSE), or one that does not fit: never a cut path.
        else if (link.p->GetPath(target, MAX_PATH, nullptr, SLGP_UNCPRIORITY) != S_OK)
            result = 1057;
        else
            SetPath(target);
    }
    if (initialised)
        CoUninitialize();
    return result;
}

std::string ZNTFileSpec::GetFolderPart() const { return FolderPartOf(mPath); }

// An existing folder is its own folder part. Anything else, also a path that does not exist, is
// cut by its text alone, and a bare name without a backslash comes back whole.
std::string ZNTFileSpec::FolderPartOf(const std::string& path) {
    if (path.empty())
        return {};
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        return path;
    return path.find('\\') == std::string::npos ? path : ParentText(path);
}

// Builds the chooser's list of label and pattern pairs, each text ended by a zero and the list by
// one more. For "pdf" the first pair is "pdf Files (*.pdf)" and "*.pdf"; with no types only the
// "All Files" pair is left.
std::string ZNTOpenFileFilter(const ZNTFileTypeList& types) {
    std::string filter;
    for (const ZNTFileType& t : types) {
        std::string ext = t.GetExtension();
        filter += ext + " Files (*." + ext + ")";
        // Added as a character: the literal "\0" would count as an empty text and append nothing.
        filter += '\0';
        filter += "*." + ext;
        filter += '\0';
    }
    filter += "All Files (*.*)";
    filter += '\0';
    filter += "*.*";
    filter += '\0';
    filter += '\0';
    return filter;
}

bool ZNTFileSpec::FSSelectFile(const ZNTFileTypeList& types) {
    std::string filter = ZNTOpenFileFilter(types);
    // Must outlive the dialog call, because the record only points into this text and into the
    // filter.
    std::string start = GetFolderPart();
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A; // the record without the later extension fields
    ofn.hwndOwner = GetFocus();
    ofn.hInstance = ZNTPrefs::GetModuleHandle();
    ofn.lpstrFilter = filter.c_str();
    // Counted from 1, so the first given type is preselected, or "All Files" when there are none.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // False covers a cancelled dialog as well as a failure, such as a path longer than the buffer;
    // the stored path then stays.
    if (!GetOpenFileNameA(&ofn))
        return false;
    SetPath(file);
    return true;
}

bool ZNTFileSpec::FSSelectFolder(const char* title) {
    std::string start = mPath;
    char display[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = GetFocus();
    info.pidlRoot = nullptr; // the desktop
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &selectStart;
    // Handed back to selectStart as its data argument; the local copy keeps the text alive while
    // the browser runs.
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (!list)
        return false;
    char path[MAX_PATH] = {};
    BOOL ok = SHGetPathFromIDListA(list, path);
    // Freed before the result is tested, so the failing path does not leak it.
    CoTaskMemFree(list); // the task allocator's block
    if (!ok)
        return false;
    SetPath(path);
    return true;
}
