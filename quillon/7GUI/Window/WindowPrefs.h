#pragma once
// Stored window geometry: the one process-wide store of "window.xml" and
// the arithmetic that keeps a dialog on the visible desktop, without the
// toolkit.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Window {

struct CRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const CRect&) const = default;
};

// The union of the monitors, starting from the empty rectangle at the origin.
CRect virtualDesktop(const std::vector<CRect>& monitors);
// Pulls a rectangle onto the desktop so that at least 40 pixels stay visible
// left and right and the title bar lies on it.
CRect clampToDesktop(CRect rect, const CRect& desktop);
// Whether two rectangles share at least one pixel.
bool overlaps(const CRect& a, const CRect& b);

// The monitors: the toolkit's displays unless a test injected a list.
std::vector<CRect> getMonitors();
void setMonitorSource(std::function<std::vector<CRect>()> source);

// The splitter text: "name position " for every splitter in key order.
std::wstring buildSplitterString(const std::map<std::wstring, int32_t>& positions);
// The complete name and position pairs of a splitter text, in text order.
std::vector<std::pair<std::wstring, int32_t>> parseSplitterString(const std::wstring& text);

struct CPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::wstring splitter;
    std::vector<unsigned char> userData;
};

class CWindowPrefs {
public:
    // Reads the file when the path is not empty; failures are logged.
    explicit CWindowPrefs(const std::wstring& path);
    ~CWindowPrefs();

    const std::wstring& getPath() const;
    bool find(const std::wstring& name, CPlacement& placement) const;
    // Creates or updates the setting of the name.
    void store(const std::wstring& name, const CPlacement& placement);
    // Writes the file; a failure is logged and leaves the old file.
    void save();
    // Settings of the name in the store (a test of the store's unity).
    int count(const std::wstring& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The preference folder ("window.xml" lives in it); empty at start.
void setPreferenceFolder(const std::wstring& folder);
std::wstring getPreferenceFolder();
// The store, created on first use.
CWindowPrefs& getWindowPrefs();
// Deletes the store (the last dialog does); the next use reads the file again.
void releaseWindowPrefs();
bool hasWindowPrefs();

} // namespace Window
