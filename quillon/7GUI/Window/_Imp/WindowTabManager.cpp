/*
 * Keeps the ordered list of controls that the focus walks through, with a flag on the entry that
 * holds it. addEntry builds the order, setFocus records a window as focused, and moveFocus picks
 * the next usable entry and gives it the toolkit's focus. Losing the focus leaves the flag alone,
 * so restoreFocus can return to the same control. A window must be reported to isBeingDestroyed
 * before it goes, because the entries are dereferenced later.
 */
#include "Window/WindowTabManager.h"

#include "Error/ErrorAssert.h"

#include <wx/control.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace Window {

Entry::Entry(wxControl* windowPtr_, int32_t kind_, int32_t position_)
    : windowPtr(windowPtr_), kind(kind_), position(position_) {
    QLN_ASSERT(windowPtr, "Window::Entry::Entry");
}

bool isFocusable(wxWindow* window) {
    if (!window->IsShown() || !window->IsEnabled())
        return false;
    // A read-only multi-line field may take the toolkit's focus all the same.
    if (auto* text = dynamic_cast<wxTextCtrl*>(window); text && !text->IsEditable())
        return false;
    // IsShown tells only a window's own state, so a control on a hidden page would pass without
    // this climb. The top-level window is tested too, but its owner is not.
    for (wxWindow* w = window->GetParent(); w; w = w->GetParent()) {
        if (!w->IsShown())
            return false;
        if (w->IsTopLevel())
            break;
    }
    return true;
}

void WindowTabManager::addEntry(wxControl* windowPtr, int32_t kind) {
    mListOfEntry.emplace_back(windowPtr, kind, static_cast<int32_t>(mListOfEntry.size()));
}

void WindowTabManager::setFocus(wxWindow* window) {
    for (Entry& e : mListOfEntry)
        e.focused = false;
    auto itSet = std::find_if(mListOfEntry.begin(), mListOfEntry.end(),
                              [window](const Entry& e) { return e.windowPtr == window; });
    QLN_ASSERT(itSet != mListOfEntry.end(), "Window::WindowTabManager::setFocus");
    itSet->focused = true;
}

void WindowTabManager::killFocus(wxWindow*) {}

bool WindowTabManager::contains(wxWindow* window) const {
    return std::any_of(mListOfEntry.begin(), mListOfEntry.end(),
                       [window](const Entry& e) { return e.windowPtr == window; });
}

void WindowTabManager::isBeingDestroyed(wxWindow* window) {
    auto it = std::find_if(mListOfEntry.begin(), mListOfEntry.end(),
                           [window](const Entry& e) { return e.windowPtr == window; });
    QLN_ASSERT(it != mListOfEntry.end(), "Window::WindowTabManager::isBeingDestroyed");
    if (it->focused) {
        // The walk must not land on the window that goes.
        going = window;
        moveFocus(true);
        going = nullptr;
    }
    // Positions stay equal to list indexes: with entries 0 to 3, removing 1 turns 2 and 3 into 1
    // and 2. The leaving entry is lowered too, but is erased next.
    for (auto later = it; later != mListOfEntry.end(); ++later)
        --later->position;
    mListOfEntry.erase(it);
}

void WindowTabManager::moveFocus(bool forward) {
    auto old = std::find_if(mListOfEntry.begin(), mListOfEntry.end(), [](const Entry& e) { return e.focused; });
    if (old == mListOfEntry.end())
        return;
    old->focused = false;
    auto focusable = [this](const Entry& e) { return e.windowPtr != going && isFocusable(e.windowPtr); };
    // Without this exit the loop below would never end. If the old entry is the only usable one,
    // the loop wraps round and picks it again; if none is usable, no flag remains and getFocusKind
    // gives -1.
    if (std::none_of(mListOfEntry.begin(), mListOfEntry.end(), focusable))
        return;
    auto it = old;
    do {
        if (forward) {
            ++it;
            if (it == mListOfEntry.end())
                it = mListOfEntry.begin();
        } else {
            // Going back from the first of three entries, the index goes from 0 to 3 and then to
            // 2, the last.
            if (it == mListOfEntry.begin())
                it = mListOfEntry.end();
            --it;
        }
    } while (!focusable(*it));
    it->focused = true;
    it->windowPtr->SetFocus();
}

int WindowTabManager::getFocusKind() const {
    for (const Entry& e : mListOfEntry)
        if (e.focused)
            return e.kind;
    return -1;
}

void WindowTabManager::restoreFocus() {
    for (Entry& e : mListOfEntry)
        if (e.focused) {
            e.windowPtr->SetFocus();
            return;
        }
}

void WindowTabManager::clear() { mListOfEntry.clear(); }

} // namespace Window
