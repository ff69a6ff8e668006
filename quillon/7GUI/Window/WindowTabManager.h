#pragma once
// A dialog's focusable controls in tab order, with a mark on the one that
// has the focus.
#include <cstdint>
#include <list>

class wxControl;
class wxWindow;

namespace Window {

struct Entry {
    Entry(wxControl* windowPtr, int32_t kind, int32_t position);
    wxControl* windowPtr;
    int32_t kind;
    int32_t position;
    bool focused = false;
};

// Shown and enabled, editable for a text field, and every ancestor shown.
bool isFocusable(wxWindow* window);

class WindowTabManager {
public:
    void addEntry(wxControl* windowPtr, int32_t kind);
    void setFocus(wxWindow* window);
    void killFocus(wxWindow* window);
    void isBeingDestroyed(wxWindow* window);
    void moveFocus(bool forward);
    int getFocusKind() const;
    void restoreFocus();
    void clear();

    bool contains(wxWindow* window) const;
    const std::list<Entry>& entries() const { return mListOfEntry; }

private:
    std::list<Entry> mListOfEntry;
    wxWindow* going = nullptr; // the window whose entry is being removed
};

} // namespace Window
