// The window model as a presenter sees it: observers told of every change,
// and views of single windows. A person's input is the UI driver's (its
// dialog actions), in core_ui.cpp.
#include "wm_internal.h"

#include <algorithm>

namespace winsi::wm {

namespace {

// The list and the depth are one shared state: attach and detach edit the list, tell walks it and
// raises the depth, and telling reads the depth.
struct Observers {
    std::vector<presenter::Observer*> list;
    int depth = 0; // observers being told now
};
Observers& observers() {
    // Allocated once and never deleted, so no destructor runs at exit and a late caller still
    // finds a live list.
    static auto* o = new Observers;
    return *o;
}

const char* kindName(Builtin b) {
    switch (b) {
    case Builtin::Button: return "button";
    case Builtin::Edit: return "edit";
    case Builtin::Static: return "static";
    case Builtin::ListBox: return "listbox";
    case Builtin::ComboBox: return "combobox";
    case Builtin::ScrollBar: return "scrollbar";
    case Builtin::Dialog: return "dialog";
    case Builtin::Frame: return "frame";
    case Builtin::None: break;
    }
    return "";
}

} // namespace

void tell(presenter::Change what, const Window& w) {
    auto& o = observers();
    if (o.list.empty())
        return;
    // A count and not a flag, because changed() may lead to another tell. The depth then goes 1,
    // 2, 1, 0, and telling() stays true until the outermost round ends.
    ++o.depth;
    // An observer that detaches itself (or another) while told: the copy
    // keeps the round well-defined, a detached one is not told again.
    for (auto* each : std::vector<presenter::Observer*>(o.list))
        if (std::find(o.list.begin(), o.list.end(), each) != o.list.end())
            each->changed(what, hwndOf(w));
    --o.depth;
}

bool telling() { return observers().depth > 0; }

} // namespace winsi::wm

namespace winsi::presenter {
using namespace winsi::wm;

const char* changeName(Change what) {
    switch (what) {
    case Change::Created: return "created";
    case Change::Destroyed: return "destroyed";
    case Change::Shown: return "shown";
    case Change::Hidden: return "hidden";
    case Change::Enabled: return "enabled";
    case Change::Moved: return "moved";
    case Change::Text: return "text";
    case Change::Control: return "control";
    case Change::Focus: return "focus";
    case Change::Activated: return "activated";
    case Change::Invalidated: return "invalidated";
    case Change::Painted: return "painted";
    }
    return "?";
}

void attach(Observer* observer) {
    auto& list = observers().list;
    // Null and an observer already in the list are ignored, so a change reaches an observer once
    // per round.
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void detach(Observer* observer) {
    auto& list = observers().list;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

// Builds a snapshot from the window's own fields. A call off the UI thread and a handle that names
// no window both give nullopt, and the first also sets the last error through onUiThread.
std::optional<WindowView> view(HWND window) {
    if (!onUiThread())
        return std::nullopt;
    auto w = windowOf(window);
    if (!w)
        return std::nullopt;
    WindowView v;
    v.window = window;
    v.parent = w->parent ? hwndOf(w->parent) : nullptr;
    v.owner = w->owner ? hwndOf(w->owner) : nullptr;
    v.cls = w->cls ? detail::wideToUtf8(w->cls->name) : std::string();
    v.kind = kindName(w->cls ? w->cls->builtin : Builtin::None);
    v.style = w->style;
    v.exStyle = w->exStyle;
    v.id = int(w->id);
    // A password edit shows one mask character for each element of its text, so the length is told
    // but not the content: three characters give "***" when passwordChar is 0.
    if (w->ctl && w->cls->builtin == Builtin::Edit && (w->style & ES_PASSWORD))
        v.text = detail::wideToUtf8(std::wstring(w->text.size(), w->ctl->passwordChar ? w->ctl->passwordChar : L'*'));
    else
        v.text = detail::wideToUtf8(w->text);
    // The window's own style bit only. A child with the bit set reads as visible here even while
    // its parent is hidden, unlike isVisible.
    v.visible = (w->style & WS_VISIBLE) != 0;
    v.enabled = !(w->style & WS_DISABLED);
    v.focused = focusWindow() == w->self;
    v.active = activeWindow() == w->self;
    v.rect = w->rect;
    v.client = clientRectScreen(*w);
    if (w->ctl) {
        const ControlState& s = *w->ctl;
        v.check = s.check;
        v.pushed = s.pushed;
        for (auto& l : s.lines)
            v.lines.push_back(detail::wideToUtf8(l));
        // A multiple-selection list box keeps a flag per line, so flags 1, 0, 1 give the selection
        // {0, 2}. Everything else uses the single current index, where a negative value leaves the
        // selection empty.
        bool multi = w->cls->builtin == Builtin::ListBox && (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
        if (multi) {
            for (size_t i = 0; i < s.selected.size(); ++i)
                if (s.selected[i])
                    v.selection.push_back(int(i));
        } else if (s.current >= 0) {
            v.selection.push_back(s.current);
        }
        v.top = s.top;
        // The two ends may be stored in either order; a selection held as 7 to 3 is given as 3 to
        // 7.
        v.selStart = std::min(s.selStart, s.selEnd);
        v.selEnd = std::max(s.selStart, s.selEnd);
        v.pos = s.pos;
        v.rangeMin = s.rangeMin;
        v.rangeMax = s.rangeMax;
    }
    if (w->dlg) {
        v.dialogName = w->dlg->name;
        v.modal = w->dlg->modal;
        v.cellW = w->dlg->cellW;
        v.cellH = w->dlg->cellH;
        v.fontFace = detail::wideToUtf8(w->dlg->fontFace);
        v.fontPoints = w->dlg->fontPoints;
        v.fontWeight = w->dlg->fontWeight;
        v.fontItalic = w->dlg->fontItalic;
    }
    v.display = ui::displayList(window);
    return v;
}

std::vector<HWND> topLevelWindows() {
    std::vector<HWND> out;
    if (!onUiThread())
        return out;
    // The wm:: prefix is needed: without it the name would find this function and call it again
    // without end.
    for (auto& w : wm::topLevelWindows())
        out.push_back(hwndOf(*w));
    return out;
}

std::vector<HWND> children(HWND window) {
    std::vector<HWND> out;
    if (!onUiThread())
        return out;
    // Direct children only, in the order the parent keeps them. An unknown window gives an empty
    // list, the same as a window without children.
    if (auto w = windowOf(window))
        for (uint32_t c : w->children)
            if (windowOf(c))
                out.push_back(hwndOf(c));
    return out;
}

} // namespace winsi::presenter
