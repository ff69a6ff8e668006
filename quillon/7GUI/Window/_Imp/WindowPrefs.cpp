/*
 * Stores window placements by name in a settings engine backed by an XML file, and does the
 * rectangle arithmetic for fitting windows onto monitors. The constructor loads the file, find()
 * and store() work on memory alone, and save() is what writes to disk. A file that could not be
 * read whole is remembered as such, so that the next save() moves it aside before writing. One
 * shared store is created on first use from the preference folder, which therefore has to be set
 * before that.
 */
#include "Window/WindowPrefs.h"
#include "Window/WindowLog.h"

#include "Settings/SettingsEngine.h"
#include "XML/StreamsFileStreamW.h"

#include "Error/ErrorAssert.h"
#include "FileSys/FileSysOperations.h"

#include <windows.h>

#include <algorithm>
#include <sstream>

namespace Window {

QLN_SETTINGS_FEATURE(Window_Feat_X, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Y, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Width, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Height, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Splitter, std::wstring)
QLN_SETTINGS_FEATURE(Window_Feat_UserData, Settings::CBinaryString)

namespace {

typedef Settings::CStaticSetting<Settings::FeatureList<Window_Feat_X, Window_Feat_Y, Window_Feat_Width,
                                                       Window_Feat_Height, Window_Feat_Splitter, Window_Feat_UserData>,
                                 1, 0>
    CWindowSetting;
typedef Settings::CStaticSettingsEngine<CWindowSetting> CWindowEngine;

// While this is empty, getMonitors() asks the toolkit instead.
std::function<std::vector<CRect>()> g_MonitorSource;
std::wstring g_PreferenceFolder;
// Owned here: made by getWindowPrefs(), deleted by releaseWindowPrefs().
CWindowPrefs* g_Prefs = nullptr;

} // namespace

// Bounding box of the monitors. It starts from 0,0, so the origin is part of the result and an
// empty list gives a zero rectangle. Monitors {-1920,0,1920,1080} and {0,0,2560,1440} give
// {-1920,0,4480,1440}. Right and bottom are summed in 64 bits so that x + width cannot overflow.
CRect virtualDesktop(const std::vector<CRect>& monitors) {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (const CRect& m : monitors) {
        left = std::min<int64_t>(left, m.x);
        top = std::min<int64_t>(top, m.y);
        right = std::max<int64_t>(right, int64_t(m.x) + m.width);
        bottom = std::max<int64_t>(bottom, int64_t(m.y) + m.height);
    }
    return CRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Moves a rectangle so that it can still be reached on the desktop d. Horizontally it may hang
// over an edge as long as 40 pixels stay visible; its top may not lie above the desktop at all.
CRect clampToDesktop(CRect r, const CRect& d) {
    const int32_t right = d.x + d.width;
    const int32_t bottom = d.y + d.height;
    // Shrinking comes first: with width no larger than the desktop's, right - r.width below cannot
    // fall left of d.x. The same holds for the height.
    r.width = std::min(r.width, d.width);
    r.height = std::min(r.height, d.height);
    if (r.x + r.width < d.x + 40)
        r.x = d.x;
    if (r.y < d.y)
        r.y = d.y;
    // On a 1920 wide desktop, x = 1900 with width 800 exceeds 1880 and becomes 1120, flush with
    // the right edge. x = 1880 stays.
    if (r.x > right - 40)
        r.x = right - r.width;
    if (r.y > bottom - 40)
        r.y = bottom - r.height;
    return r;
}

// True if the rectangles share at least one pixel; an empty or negative size overlaps nothing.
bool overlaps(const CRect& a, const CRect& b) {
    // Closed ranges: sharing one pixel column is an overlap.
    auto axis = [](int64_t aStart, int64_t aLength, int64_t bStart, int64_t bLength) {
        if (aLength <= 0 || bLength <= 0)
            return false;
        // Start 0 and length 100 cover 0 to 99, so a range starting at 99 overlaps and one
        // starting at 100 does not.
        return aStart <= bStart + bLength - 1 && bStart <= aStart + aLength - 1;
    };
    return axis(a.x, a.width, b.x, b.width) && axis(a.y, a.height, b.y, b.height);
}

void setMonitorSource(std::function<std::vector<CRect>()> source) { g_MonitorSource = std::move(source); }

namespace Detail {
std::vector<CRect> toolkitMonitors();
}

std::vector<CRect> getMonitors() { return g_MonitorSource ? g_MonitorSource() : Detail::toolkitMonitors(); }

// Writes "name position " pairs in the map's key order, such as "left 120 right 300 ". Names must
// be non-empty and free of white space, because parseSplitterString() splits on it.
std::wstring buildSplitterString(const std::map<std::wstring, int32_t>& positions) {
    std::wstring text;
    for (const auto& [name, position] : positions)
        text += name + L" " + std::to_wstring(position) + L" ";
    return text;
}

std::vector<std::pair<std::wstring, int32_t>> parseSplitterString(const std::wstring& text) {
    std::vector<std::pair<std::wstring, int32_t>> pairs;
    std::wistringstream in(text);
    std::wstring name;
    int32_t position = 0;
    // Stops at the first incomplete pair or number that does not fit, keeping the pairs before it:
    // "left 120 right x" yields only left. Order and repeated names are preserved.
    while (in >> name >> position)
        pairs.emplace_back(name, position);
    return pairs;
}

struct CWindowPrefs::Impl {
    std::wstring path;
    CWindowEngine engine{L"WindowPrefs"};
    // The file exists but was not read whole: the store lacks what it holds.
    bool partlyRead = false;
};

namespace {

// A damaged or unreadable "window.xml" keeps the placements that were not
// read: the first save moves it aside under this name, replacing an older
// one, before it writes what the store holds.
const wchar_t* const c_KeptSuffix = L".damaged";

// A folder counts as existing too, and any failure to get the attributes counts as absent.
bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

// Failures to open or read are logged and leave a usable store. An empty path gives a store that
// lives in memory only and must not be saved.
CWindowPrefs::CWindowPrefs(const std::wstring& path) : impl(std::make_unique<Impl>()) {
    impl->path = path;
    if (path.empty())
        return;
    Streams::Detail::basic_ifstreamW<char> in(path, std::ios_base::in | std::ios_base::binary);
    if (!in.is_open()) {
        // A file that is simply absent, as on a first run, leaves nothing to preserve. One that
        // exists but cannot be opened does.
        impl->partlyRead = fileExists(path);
        logError(QLN_HERE("Window::CWindowPrefs::CWindowPrefs"), L"Preferences NOT read. (Cannot open \"@(path_)\")",
                 Strings::chain("path_", path));
        return;
    }
    try {
        Settings::CDuplicateNameCB accept;
        impl->engine.read(in, false, accept);
    } catch (const Error::CException& x) {
        impl->partlyRead = true;
        logError(QLN_HERE("Window::CWindowPrefs::CWindowPrefs"),
                 L"Preferences not read successfully from \"@(path_)\"", Strings::chain("path_", path)("x", x));
    } catch (...) {
        impl->partlyRead = true;
        logError(QLN_HERE("Window::CWindowPrefs::CWindowPrefs"),
                 L"Preferences not read successfully from \"@(path_)\"", Strings::chain("path_", path));
    }
    // What was read before a failure is kept.
    impl->engine.setModified(false);
    impl->engine.commit();
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
CWindowPrefs::~CWindowPrefs() = default;

const std::wstring& CWindowPrefs::getPath() const { return impl->path; }

// Takes the first setting with this name. If there is none, p is left untouched, so values the
// caller put there beforehand survive.
bool CWindowPrefs::find(const std::wstring& name, CPlacement& p) const {
    CWindowEngine& e = impl->engine;
    auto it = std::find_if(e.begin(), e.end(),
                           [&name](const CWindowEngine::CListEntry& entry) { return entry.isSetting() && entry.hasName(name); });
    if (it == e.end())
        return false;
    p.x = e.getFeature<Window_Feat_X>(it).value;
    p.y = e.getFeature<Window_Feat_Y>(it).value;
    p.width = e.getFeature<Window_Feat_Width>(it).value;
    p.height = e.getFeature<Window_Feat_Height>(it).value;
    p.splitter = e.getFeature<Window_Feat_Splitter>(it).value;
    const Settings::CBinaryString& blob = e.getFeature<Window_Feat_UserData>(it).value;
    p.userData.assign(blob.begin(), blob.end());
    return true;
}

// Counts every entry with the name, without the isSetting() test that find() applies, so the
// result can exceed 1.
int CWindowPrefs::count(const std::wstring& name) const {
    CWindowEngine& e = impl->engine;
    return int(std::count_if(e.begin(), e.end(), [&name](const CWindowEngine::CListEntry& entry) { return entry.hasName(name); }));
}

// Updates the first setting with this name, the one find() returns, or adds it. The file does not
// change until save().
void CWindowPrefs::store(const std::wstring& name, const CPlacement& p) {
    CWindowEngine& e = impl->engine;
    auto finder = [&name](const CWindowEngine::CListEntry& entry) { return entry.isSetting() && entry.hasName(name); };
    auto it = std::find_if(e.begin(), e.end(), finder);
    if (it == e.end()) {
        e.insertSetting(e.end(), CWindowSetting(name, std::wstring(), 0, 0, false, true, false));
        // Looked up again because the iterator from before the insertion was the end, not the new
        // entry.
        it = std::find_if(e.begin(), e.end(), finder);
        QLN_ASSERT(e.end() != it, "Window::Base::SaveWindowPrefs");
    }
    e.accessFeature<Window_Feat_X>(it) = p.x;
    e.accessFeature<Window_Feat_Y>(it) = p.y;
    e.accessFeature<Window_Feat_Width>(it) = p.width;
    e.accessFeature<Window_Feat_Height>(it) = p.height;
    e.accessFeature<Window_Feat_Splitter>(it) = p.splitter;
    e.accessFeature<Window_Feat_UserData>(it) = Settings::CBinaryString(p.userData);
    e.commit();
}

// Writes the store to its path, which must not be empty. Failures while writing are logged and not
// reported to the caller.
void CWindowPrefs::save() {
    if (impl->path.empty())
        QLN_ASSERT(false, "Window::CWindowPrefs::save");
    const std::wstring& path = impl->path;
    if (impl->partlyRead) {
        const std::wstring kept = path + c_KeptSuffix;
        if (fileExists(path) && !MoveFileExW(path.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            logError(QLN_HERE("Window::CWindowPrefs::save"),
                     L"Preferences NOT written. (\"@(path_)\" was not read whole and cannot be kept as \"@(kept_)\")",
                     Strings::chain("path_", path)("kept_", kept));
            // Writing now would destroy the entries that were never read. partlyRead stays set, so
            // the next save tries the move again.
            return;
        }
        // Cleared so that later saves do not move the newly written file over the one that was
        // kept.
        impl->partlyRead = false;
        if (fileExists(kept))
            logError(QLN_HERE("Window::CWindowPrefs::save"),
                     L"Preferences that were not read are kept in \"@(kept_)\"", Strings::chain("kept_", kept));
    }
    auto write = [this, &path] { impl->engine.writeFile(path); };
    try {
        try {
            write();
        } catch (const Error::CException&) {
            // The folder may not exist yet.
            const size_t cut = path.find_last_of(L"\\/");
            // A bare file name has no folder to create, so the error goes on to the outer handler.
            // For "C:\prefs\window.xml" the text before the last separator, "C:\prefs", is created
            // and the write is tried once more.
            if (cut == std::wstring::npos)
                throw;
            FileSys::createFolder(FileSys::CFileSpec(path.substr(0, cut)));
            write();
        }
    } catch (const Error::CException& x) {
        logError(QLN_HERE("Window::CWindowPrefs::save"), L"Preferences NOT written. (Cannot open \"@(path_)\")",
                 Strings::chain("path_", path)("x", x));
    } catch (...) {
        logError(QLN_HERE("Window::CWindowPrefs::save"), L"Preferences NOT written. (Cannot open \"@(path_)\")",
                 Strings::chain("path_", path));
    }
}

void setPreferenceFolder(const std::wstring& folder) { g_PreferenceFolder = folder; }
std::wstring getPreferenceFolder() { return g_PreferenceFolder; }

// The folder is read only when the store is created. A later setPreferenceFolder() takes effect
// after releaseWindowPrefs() and the next call here. Without a folder the path stays empty.
CWindowPrefs& getWindowPrefs() {
    if (!g_Prefs) {
        std::wstring path;
        if (!g_PreferenceFolder.empty()) {
            path = g_PreferenceFolder;
            if (path.back() != L'\\' && path.back() != L'/')
                path += L'\\';
            path += L"window.xml";
        }
        g_Prefs = new CWindowPrefs(path);
    }
    return *g_Prefs;
}

// Does not call save(), so do that first if changes are to last. References obtained from
// getWindowPrefs() are invalid afterwards; calling this with no store is harmless.
void releaseWindowPrefs() {
    delete g_Prefs;
    g_Prefs = nullptr;
}

bool hasWindowPrefs() { return g_Prefs != nullptr; }

} // namespace Window
