// The toolkit's headers come before the Windows ones, whose A/W macros
// (GetClassInfo, DrawText, ...) would rename the toolkit's members.
#include "OneToolkit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h> // after the native one, which it would leave out
#include <wx/textctrl.h>

#undef _T // the Windows headers define their own
#include "Drawing.h"
#include "HostMenus.h"
#include "Presenter.h"

#include <winsi/presenter.h>

#undef DrawText
#undef GetClassInfo

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

namespace pr = winsi::presenter;

namespace HostPresenter {

namespace {

class PresenterApp : public wxApp {
    wxDECLARE_CLASS(PresenterApp);
};
wxIMPLEMENT_CLASS(PresenterApp, wxApp);

// Stands for the host's main window in the toolkit: never shown, never deleted.
class PresenterTopFrame : public wxFrame {
public:
    PresenterTopFrame() : wxFrame(nullptr, wxID_ANY, wxEmptyString) {}

private:
    wxDECLARE_CLASS(PresenterTopFrame);
};
wxIMPLEMENT_CLASS(PresenterTopFrame, wxFrame);

// A toolkit assertion goes to standard error, never into a modal box.
void logAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    // The utf8_str() buffers are temporaries that live until the end of this statement, so their
    // pointers must not be kept beyond the call.
    std::fprintf(stderr, "hoststand presenter: toolkit assertion \"%s\" failed in %s (%s:%d): %s\n",
                 condition.utf8_str().data(), function.utf8_str().data(), file.utf8_str().data(), line,
                 message.utf8_str().data());
}

wxString fromUtf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// A control's text: the toolkit reads "&" mnemonics as Windows does, so it
// is shown as it stands.
wxString label(const std::string& s) { return fromUtf8(s); }

// The button types are numbers in the low bits, not flags, so the result has to be compared with
// ==. BS_AUTOCHECKBOX is 3, for example, which contains the bits of both BS_CHECKBOX (2) and
// BS_DEFPUSHBUTTON (1).
DWORD buttonKind(DWORD style) { return style & BS_TYPEMASK; }

// A window the presenter draws itself from the model's display list: owner-
// drawn buttons, pictures, registered classes, icons and bitmaps.
class DrawnPanel : public wxPanel {
public:
    DrawnPanel(wxWindow* parent, HWND model, double sx, double sy)
        : wxPanel(parent, wxID_ANY), model_(model), sx_(sx), sy_(sy) {
        Bind(wxEVT_PAINT, &DrawnPanel::onPaint, this);
    }
    void setScale(double sx, double sy) {
        sx_ = sx;
        sy_ = sy;
    }

private:
    void onPaint(wxPaintEvent&) {
        // The toolkit wants a wxPaintDC made in every paint handler, even one that draws nothing,
        // so it comes before the test for a view.
        wxPaintDC dc(this);
        // The view is asked for at each paint, not stored, so a Refresh() is enough to show the
        // model's newest drawing.
        auto v = pr::view(model_);
        if (!v)
            return;
        drawDisplayList(dc, v->display, sx_, sy_);
        if (v->kind == "button") { // an owner-drawn button without drawing yet still shows its place
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(GetClientRect());
        }
    }

    HWND model_;
    double sx_, sy_;
};

// The template's font, which the dialog's real units are measured in (the
// face the toolkit finds nearest when it lacks this one).
wxFont dialogFont(const pr::WindowView& v) {
    return wxFont(wxFontInfo(v.fontPoints)
                      .FaceName(fromUtf8(v.fontFace))
                      .Bold(v.fontWeight >= FW_BOLD)
                      .Italic(v.fontItalic));
}

} // namespace

// Keeps one native window per model window in natives_. Changes of the model arrive in changed()
// and are copied to the native side by place() and syncState(); a person's actions go the other
// way through act(). While syncing_ is set, toolkit events are taken as echoes of that copying and
// are not sent back to the model.
class Presenter::Impl : public pr::Observer {
public:
    ~Impl() override {
        // Detached first, so that no change arrives while the windows are taken down. The menus go
        // next because their destructor unbinds from the frame, which must still exist then. Child
        // controls need no call of their own, since the toolkit deletes them with their parent.
        pr::detach(this);
        menus_.reset();
        for (auto& [h, n] : natives_)
            if (n.top && n.window)
                n.window->Destroy();
        natives_.clear();
    }

    void attachAll() {
        // Observing starts before the existing windows are listed. A window met both ways is
        // presented once, as present() skips those already in natives_.
        pr::attach(this);
        for (HWND top : pr::topLevelWindows())
            present(top);
    }

    void changed(pr::Change what, HWND window) override {
        if (what == pr::Change::Created) {
            present(window);
            return;
        }
        auto it = natives_.find(window);
        if (it == natives_.end())
            return;
        Native& n = it->second;
        syncing_ = true;
        switch (what) {
        // forget() erases the entry n refers to, so nothing after this case may touch n.
        case pr::Change::Destroyed: forget(window); break;
        case pr::Change::Shown:
        case pr::Change::Hidden:
        case pr::Change::Enabled:
        // One call serves all four changes, because place() copies position, size, enabled state
        // and visibility together.
        case pr::Change::Moved: place(n); break;
        case pr::Change::Text:
        case pr::Change::Control: syncState(n); break;
        case pr::Change::Focus:
            // The model is asked whether the window still has the focus, so one that has lost it
            // meanwhile does not take the native focus.
            if (auto v = pr::view(window); v && v->focused && n.window->IsShownOnScreen())
                n.window->SetFocus();
            break;
        case pr::Change::Activated:
            if (auto v = pr::view(window); v && v->active && n.top && n.window->IsShown())
                n.window->Raise();
            break;
        case pr::Change::Invalidated:
        case pr::Change::Painted:
            // Only panels painted from the display list need this; the toolkit's own controls
            // paint themselves.
            if (n.drawn)
                n.window->Refresh();
            break;
        case pr::Change::Created: break;
        }
        syncing_ = false;
    }

    void pump() {
        // A loop object made for this one call: it handles what is waiting and returns without
        // blocking for more. The activator keeps it the active loop until pump() ends, so the menu
        // items run at the end have an active loop too.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        wxTheApp->ProcessPendingEvents();
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessIdle();
        // Comes after the waiting events, so a double click already in the queue can still replace
        // its first click before that click is sent as a single one.
        releasePressed(true);
        if (menus_)
            menus_->pump();
    }

    void showHostFrame(host::Host& host) {
        menus_ = std::make_unique<HostMenus>(host);
        const HWND frame = menus_->frame();
        // The main window may have been presented before menus_ existed, in which case it gets its
        // menus here; one presented later gets them in present(). Either way place() follows
        // attach(), so the client size is set with the bar already there.
        if (auto it = natives_.find(frame); it != natives_.end()) {
            menus_->attach(dynamic_cast<wxFrame*>(it->second.window));
            place(it->second);
        }
        // This shows the model's window. The native frame takes its visibility from the model in
        // place().
        if (frame && !IsWindowVisible(frame))
            ShowWindow(frame, SW_SHOWNORMAL);
    }

    wxWindow* nativeOf(HWND h) const {
        auto it = natives_.find(h);
        return it == natives_.end() ? nullptr : it->second.window;
    }

private:
    // The map does not own the native window: forget() and the destructor decide how it goes. kind
    // and style are copied when the window is presented and not refreshed, so code that needs the
    // current style reads it from the view.
    struct Native {
        HWND model = nullptr;
        HWND topModel = nullptr; // the top-level window it belongs to
        wxWindow* window = nullptr;
        bool top = false;
        bool drawn = false;
        std::string kind;
        DWORD style = 0;
    };

    // The layout's scale: model pixels of the fake cell to pixels of the
    // toolkit's dialog units for the top-level window.
    struct Scale {
        double x = 1, y = 1;
    };
    Scale scaleOf(HWND top) const {
        auto v = pr::view(top);
        auto it = natives_.find(top);
        if (!v || !v->cellW || !v->cellH || it == natives_.end())
            return {};
        // 400 by 800 dialog units are 100 average character widths by 100 heights, since a unit is
        // a quarter of the width and an eighth of the height. Measuring a hundred at once keeps
        // the fraction: if 400 units are 900 pixels and cellW is 6, x is 9 / 6 = 1.5. Without a
        // cell or a native window the scale stays 1.
        const wxSize unit = it->second.window->ConvertDialogToPixels(wxSize(400, 800));
        return {unit.x / 100.0 / v->cellW, unit.y / 100.0 / v->cellH};
    }

    void present(HWND h) {
        // A window can be reached twice, by its own Created change and by the walk over its
        // parent's children; the second time does nothing.
        if (natives_.count(h))
            return;
        auto v = pr::view(h);
        if (!v)
            return;
        Native n;
        n.model = h;
        n.kind = v->kind;
        n.style = v->style;
        if (!v->parent) {
            n.top = true;
            n.topModel = h;
            wxWindow* owner = v->owner ? nativeOf(v->owner) : nullptr;
            long style = wxCAPTION | ((v->style & WS_SYSMENU) ? wxSYSTEM_MENU | wxCLOSE_BOX : 0);
            if (v->kind == "dialog") {
                n.window = new wxDialog(owner, wxID_ANY, fromUtf8(v->text), wxDefaultPosition, wxDefaultSize, style);
                // Set before any child is made and before place(), which measures dialog units
                // with this font.
                if (v->fontPoints > 0)
                    n.window->SetFont(dialogFont(*v)); // the items inherit it
            } else {
                n.window = new wxFrame(owner, wxID_ANY, fromUtf8(v->text), wxDefaultPosition, wxDefaultSize,
                                       style | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX);
            }
            n.window->Bind(wxEVT_CLOSE_WINDOW, [this, h](wxCloseEvent& e) {
                if (!e.CanVeto()) {
                    e.Skip();
                    return;
                }
                // The native window is kept open and the model is asked to close instead. If the
                // model does destroy its window, the Destroyed change removes the native one
                // through forget().
                e.Veto();
                act([&] { return pr::close(h); });
            });
            n.window->Bind(wxEVT_CHAR_HOOK, [this, h](wxKeyEvent& e) { onKey(h, e); });
            // Entered before the children are presented, because each child looks up its parent
            // here and the scale of a drawn one needs the top-level entry.
            natives_[h] = n;
            if (menus_ && h == menus_->frame())
                menus_->attach(dynamic_cast<wxFrame*>(n.window));
            place(natives_[h]);
            for (HWND c : pr::children(h))
                present(c);
            return;
        }
        auto parent = natives_.find(v->parent);
        // Such a window is not lost: when its parent is presented later, the walk over the
        // parent's children comes back to it.
        if (parent == natives_.end())
            return; // a window of a window that is not presented
        // Taken from the parent's entry, so a control nested several levels deep still names the
        // top-level window, which actions and scaling are based on.
        n.topModel = parent->second.topModel;
        makeControl(n, *v, parent->second.window);
        natives_[h] = n;
        syncState(natives_[h]);
        place(natives_[h]);
        for (HWND c : pr::children(h))
            present(c);
    }

    void makeControl(Native& n, const pr::WindowView& v, wxWindow* parent) {
        // Copied into locals for the handlers to capture by value. n is a local of present() that
        // is copied into natives_ afterwards, so a handler holding a reference to it would be left
        // with a dangling one.
        const HWND top = n.topModel, h = n.model;
        const int id = v.id;
        const DWORD style = v.style;
        if (v.kind == "button") {
            const DWORD kind = buttonKind(style);
            if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE) {
                // Without the second flag only the program could set the third state, and a
                // person's click would skip it. Whatever state the toolkit moves to, act() then
                // sets the one the model chose.
                long s = (kind == BS_3STATE || kind == BS_AUTO3STATE) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0;
                auto* c = new wxCheckBox(parent, wxID_ANY, label(v.text), wxDefaultPosition, wxDefaultSize, s);
                c->Bind(wxEVT_CHECKBOX, [this, top, id](wxCommandEvent&) { act([&] { return pr::click(top, id); }); });
                n.window = c;
            } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
                // WS_GROUP starts a new group in the toolkit as well. Without it the button would
                // join the group before it, and choosing one would clear a button of another
                // group.
                auto* c = new wxRadioButton(parent, wxID_ANY, label(v.text), wxDefaultPosition, wxDefaultSize,
                                            (style & WS_GROUP) ? wxRB_GROUP : 0);
                c->Bind(wxEVT_RADIOBUTTON,
                        [this, top, id](wxCommandEvent&) { act([&] { return pr::click(top, id); }); });
                n.window = c;
            } else if (kind == BS_GROUPBOX) {
                n.window = new wxStaticBox(parent, wxID_ANY, label(v.text));
            } else if (kind == BS_OWNERDRAW) {
                n.window = drawn(n, parent);
            } else {
                auto* c = new wxButton(parent, wxID_ANY, label(v.text));
                c->Bind(wxEVT_BUTTON, [this, top, id](wxCommandEvent&) { act([&] { return pr::click(top, id); }); });
                n.window = c;
            }
        } else if (v.kind == "edit") {
            long s = ((style & ES_MULTILINE) ? wxTE_MULTILINE : 0) | ((style & ES_PASSWORD) ? wxTE_PASSWORD : 0) |
                     ((style & ES_READONLY) ? wxTE_READONLY : 0) | ((style & ES_RIGHT) ? wxTE_RIGHT : 0) |
                     ((style & ES_CENTER) ? wxTE_CENTRE : 0);
            // Created empty; present() fills in the text through syncState(), whose ChangeValue()
            // sends no text event, so the first filling is not mistaken for typing.
            auto* c = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, s);
            c->Bind(wxEVT_TEXT, [this, top, h, id, c](wxCommandEvent&) { typed(top, h, id, c->GetValue()); });
            n.window = c;
        } else if (v.kind == "static") {
            const DWORD kind = style & SS_TYPEMASK;
            if (kind == SS_ICON || kind == SS_BITMAP || kind == SS_OWNERDRAW) {
                n.window = drawn(n, parent);
            } else {
                long s = kind == SS_CENTER ? wxALIGN_CENTRE_HORIZONTAL : kind == SS_RIGHT ? wxALIGN_RIGHT : wxALIGN_LEFT;
                // Keeps the size given by place() when the label changes; otherwise the control
                // would resize itself to fit the new text.
                s |= wxST_NO_AUTORESIZE;
                if (style & SS_NOTIFY) {
                    // The toolkit's native text has no window of its own to take
                    // a click; the generic one does, and the click is the model's.
                    n.window = new wxGenericStaticText(parent, wxID_ANY, label(v.text), wxDefaultPosition,
                                                       wxDefaultSize, s);
                    clicksAtPoints(n, n.window);
                } else {
                    n.window = new wxStaticText(parent, wxID_ANY, label(v.text), wxDefaultPosition, wxDefaultSize, s);
                }
            }
        } else if (v.kind == "listbox") {
            long s = (style & LBS_MULTIPLESEL) ? wxLB_MULTIPLE : (style & LBS_EXTENDEDSEL) ? wxLB_EXTENDED : wxLB_SINGLE;
            auto* c = new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, s);
            c->Bind(wxEVT_LISTBOX, [this, top, id, c](wxCommandEvent&) {
                wxArrayInt chosen;
                // The whole selection is sent, not just the line of the event, as a
                // multiple-selection list may hold several. When nothing is selected the model is
                // told nothing, and act() puts the model's selection back.
                c->GetSelections(chosen);
                std::vector<int> lines(chosen.begin(), chosen.end());
                act([&] { return !lines.empty() && pr::chooseLines(top, id, lines); });
            });
            c->Bind(wxEVT_LISTBOX_DCLICK, [this, top, id](wxCommandEvent& e) {
                const int line = e.GetSelection();
                act([&] { return line >= 0 && pr::chooseLines(top, id, {line}, pr::Choose::DoubleClick); });
            });
            n.window = c;
        } else if (v.kind == "combobox") {
            // The two low bits hold a number: 1 is simple, 2 drop-down and 3 drop-down list.
            // Testing a single bit would confuse them.
            if ((style & 3) == CBS_DROPDOWNLIST) {
                auto* c = new wxChoice(parent, wxID_ANY);
                c->Bind(wxEVT_CHOICE, [this, top, id](wxCommandEvent& e) {
                    const int line = e.GetSelection();
                    act([&] { return line >= 0 && pr::chooseLines(top, id, {line}, pr::Choose::DropDown); });
                });
                n.window = c;
            } else {
                auto* c = new wxComboBox(parent, wxID_ANY);
                c->Bind(wxEVT_COMBOBOX, [this, top, id](wxCommandEvent& e) {
                    const int line = e.GetSelection();
                    act([&] { return line >= 0 && pr::chooseLines(top, id, {line}, pr::Choose::DropDown); });
                });
                c->Bind(wxEVT_TEXT, [this, top, h, id, c](wxCommandEvent&) { typed(top, h, id, c->GetValue()); });
                n.window = c;
            }
        } else if (v.kind == "scrollbar") {
            auto* c = new wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      (style & SBS_VERT) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
            // The inner handler copies code, because bind's own parameter is gone by the time a
            // scroll event comes. Where the thumb then stands is decided by the model's position,
            // set again after the action.
            auto bind = [&](const wxEventTypeTag<wxScrollEvent>& type, int code) {
                c->Bind(type, [this, top, id, code](wxScrollEvent&) { act([&] { return pr::scroll(top, id, code); }); });
            };
            bind(wxEVT_SCROLL_LINEUP, SB_LINEUP);
            bind(wxEVT_SCROLL_LINEDOWN, SB_LINEDOWN);
            bind(wxEVT_SCROLL_PAGEUP, SB_PAGEUP);
            bind(wxEVT_SCROLL_PAGEDOWN, SB_PAGEDOWN);
            n.window = c;
        } else {
            n.window = drawn(n, parent);
        }
    }

    wxWindow* drawn(Native& n, wxWindow* parent) {
        // Set here together with making a DrawnPanel and nowhere else. place() relies on that
        // pairing when it casts the window without a check.
        n.drawn = true;
        const Scale s = scaleOf(n.topModel);
        auto* p = new DrawnPanel(parent, n.model, s.x, s.y);
        clicksAtPoints(n, p);
        return p;
    }

    // A press on the native window is the model's click at that point of
    // the model's window (STN_CLICKED of a notifying static, a picture's
    // WM_LBUTTONUP), as a script's clickat.
    void clicksAtPoints(const Native& n, wxWindow* p) {
        const HWND top = n.topModel, h = n.model;
        auto clickAt = [this, top, h](wxMouseEvent& e, bool dbl) {
            // Back into the top-level window's client coordinates of the model.
            auto v = pr::view(h);
            auto tv = pr::view(top);
            if (!v || !tv)
                return;
            const Scale sc = scaleOf(top);
            // For a control whose rect.left is 110 in a window whose client.left is 100, a press
            // 30 pixels in at scale 1.5 gives 110 - 100 + 20 = 30.
            const int x = v->rect.left - tv->client.left + int(e.GetX() / sc.x);
            const int y = v->rect.top - tv->client.top + int(e.GetY() / sc.y);
            if (!dbl) {
                press(top, x, y);
                return;
            }
            // Must come before act(), whose releasePressed() would otherwise send the first click
            // to the model as a click of its own.
            pressed_.reset(); // the double click holds its first click
            act([&] { return pr::clickAt(top, x, y, true); });
            releaseEnds_ = true;
        };
        p->Bind(wxEVT_LEFT_UP, [this, clickAt](wxMouseEvent& e) {
            // The toolkit reports up, double click, up. The exchange clears the flag while reading
            // it, so exactly one release is swallowed and the next click counts again.
            if (std::exchange(releaseEnds_, false))
                return; // the release of a double click, which the model's double click ends itself
            clickAt(e, false);
        });
        p->Bind(wxEVT_LEFT_DCLICK, [clickAt](wxMouseEvent& e) { clickAt(e, true); });
    }

    // A click waits for the toolkit's double-click time: the toolkit tells a
    // double click after its first click, while the model's double click
    // (down, up, double click, up) holds that first click itself, so a
    // double click is one double click in the model and a click one click.
    struct Pressed {
        HWND top;
        int x, y;
        // A steady clock, so that setting the system time neither delays a waiting click nor
        // releases it early.
        std::chrono::steady_clock::time_point due;
    };
    void press(HWND top, int x, int y) {
        // There is room for one waiting click. An earlier one is handed to the model first, so two
        // quick clicks at different places both arrive, in order.
        releasePressed();
        // The toolkit answers -1 when it does not know the time; half a second is used then.
        const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
        pressed_ = Pressed{top, x, y, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 500)};
    }
    // The waiting click is the model's now: its time passed, or another action comes after it.
    void releasePressed(bool onlyDue = false) {
        if (!pressed_ || (onlyDue && std::chrono::steady_clock::now() < pressed_->due))
            return;
        // Copied and cleared before act(), which calls releasePressed() itself; with pressed_
        // still set the two would call each other without end. The window may have been destroyed
        // during the wait, hence the IsWindow() test.
        const Pressed p = *pressed_;
        pressed_.reset();
        if (IsWindow(p.top))
            act([&] { return pr::clickAt(p.top, p.x, p.y, false); });
    }

    // Runs a person's action and then brings every native control of the
    // presented windows in line with the model (a manual check box the
    // toolkit toggled by itself, a refused typing).
    template <class F>
    void act(F&& f) {
        if (syncing_)
            return;
        // A waiting click happened before this action, so it is delivered first: a click followed
        // at once by a key reaches the model as click, then key.
        releasePressed();
        f();
        syncing_ = true;
        // Walked after f() has returned, since the action may create or destroy windows and so
        // change the map. Top-level windows are left out; their titles follow through changed().
        for (auto& [h, n] : natives_)
            if (!n.top && pr::view(h))
                syncState(n);
        syncing_ = false;
    }

    // The toolkit's edit now holds `now`; the model's text changes by the
    // smallest typing that makes it so: the changed range selected, then the
    // new characters typed over it (or a backspace when none).
    void typed(HWND top, HWND h, int id, const wxString& now) {
        if (syncing_)
            return;
        auto v = pr::view(h);
        if (!v)
            return;
        // For "hello" changed to "help", head is 3 and tail 0, so positions 3 to 5 are selected
        // and "p" is typed over them.
        const std::wstring before = fromUtf8(v->text).ToStdWstring(), after = now.ToStdWstring();
        size_t head = 0;
        while (head < before.size() && head < after.size() && before[head] == after[head])
            ++head;
        size_t tail = 0;
        // Subtracting head keeps the common end from overlapping the common start. For "aaa"
        // changed to "aa", head is 2 and tail must stay 0, which leaves positions 2 to 3 selected
        // and a backspace to type.
        while (tail < before.size() - head && tail < after.size() - head &&
               before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        const std::wstring inserted = after.substr(head, after.size() - head - tail);
        const size_t removedEnd = before.size() - tail;
        if (inserted.empty() && removedEnd == head)
            return;
        act([&] {
            // The two messages carry the range differently: a combo box takes start and end as the
            // two halves of lParam, an edit takes the start in wParam and the end in lParam.
            SendMessageW(h, v->kind == "combobox" ? CB_SETEDITSEL : EM_SETSEL,
                         v->kind == "combobox" ? 0 : WPARAM(head),
                         v->kind == "combobox" ? MAKELPARAM(WORD(head), WORD(removedEnd)) : LPARAM(removedEnd));
            return pr::type(top, id, inserted.empty() ? std::wstring(1, L'\b') : inserted);
        });
    }

    // Runs on the top-level window before the focused control sees the key. A key that is
    // translated here is not skipped, so the toolkit does not act on it as well, for instance by
    // moving the focus itself on Tab; the model decides what happens.
    void onKey(HWND top, wxKeyEvent& e) {
        std::string spec;
        switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // A multi-line edit that wants its Enter keeps it.
            if (auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()); text && text->IsMultiLine()) {
                e.Skip();
                return;
            }
            spec = "enter";
            break;
        case WXK_ESCAPE: spec = "escape"; break;
        case WXK_TAB: spec = e.ShiftDown() ? "shift+tab" : "tab"; break;
        case WXK_F4:
            // F4 without Alt stays with the focused control.
            if (!e.AltDown()) {
                e.Skip();
                return;
            }
            spec = "alt+f4";
            break;
        default: e.Skip(); return;
        }
        act([&] { return pr::key(top, spec); });
    }

    void forget(HWND h) {
        auto it = natives_.find(h);
        if (it == natives_.end())
            return;
        wxWindow* w = it->second.window;
        const bool top = it->second.top;
        // The menus let go while the frame still exists, because attach(nullptr) unbinds its
        // handlers from it.
        if (menus_ && menus_->attached() == w)
            menus_->attach(nullptr);
        // Window pointer and kind were copied out above, as the entry is gone from here on.
        // Erasing before destroying means a lookup made during the destruction no longer finds the
        // window.
        natives_.erase(it);
        // Children are told first; a native child still listed goes with its parent.
        for (auto c = natives_.begin(); c != natives_.end();)
            c = isInside(c->second.window, w) ? natives_.erase(c) : std::next(c);
        // Destroy() puts off the deletion of a top-level window until its pending events are done.
        // That matters because this can run inside the window's own close handler, through act()
        // and the model's close.
        if (top)
            w->Destroy();
        else
            delete w;
    }

    static bool isInside(wxWindow* w, wxWindow* ancestor) {
        // Starts at the parent, so a window does not count as inside itself. It reads the parents
        // of live native windows and therefore has to run before the ancestor is deleted.
        for (wxWindow* p = w ? w->GetParent() : nullptr; p; p = p->GetParent())
            if (p == ancestor)
                return true;
        return false;
    }

    // Back from the model's pixels to the template's dialog units: the
    // model truncates units x cell / per, so the smallest units that give
    // the pixels are the template's own.
    static int toUnits(int px, int cell, int per) {
        // With a cell 6 wide, 7 units became 7 x 6 / 4 = 10 pixels. Back again, 10 x 4 = 40 and
        // (40 + 5) / 6 = 7, where rounding down would give 6. A negative offset is worked out by
        // its size and then negated, and the product is 64-bit so it cannot overflow.
        const int64_t a = std::abs(int64_t(px)) * per;
        const int units = int((a + cell - 1) / cell);
        return px < 0 ? -units : units;
    }

    void place(Native& n) {
        auto v = pr::view(n.model);
        if (!v)
            return;
        auto tv = pr::view(n.topModel);
        auto top = natives_.find(n.topModel);
        if (!tv || top == natives_.end())
            return;
        const bool units = tv->cellW > 0 && tv->cellH > 0;
        // The top-level window does the conversion for all its controls, so they are laid out by
        // one font whatever font a control has itself.
        wxWindow* const frame = top->second.window;
        // A rectangle of the model, relative to its parent's client area, on screen.
        auto native = [&](int x, int y, int cx, int cy) {
            // A window without a font cell has no dialog units; its model pixels are used as they
            // are.
            if (!units)
                return wxRect(x, y, cx, cy);
            const wxPoint du(toUnits(x, tv->cellW, 4), toUnits(y, tv->cellH, 8));
            const wxSize size(toUnits(cx, tv->cellW, 4), toUnits(cy, tv->cellH, 8));
            const wxPoint from = frame->ConvertDialogToPixels(du);
            // Both corners are converted and the size is their difference, so a control that ends
            // at unit 50 and one that starts there share an edge. Converting the size alone could
            // leave a pixel's gap or overlap through rounding.
            const wxPoint to = frame->ConvertDialogToPixels(du + size);
            return wxRect(from, wxSize(std::max(to.x - from.x, 1), std::max(to.y - from.y, 1)));
        };
        if (n.top) {
            // A dialog's client area is its template's size in units, wherever it stands.
            const wxRect at = native(v->rect.left, v->rect.top, 1, 1);
            const wxRect size = native(0, 0, v->client.right - v->client.left, v->client.bottom - v->client.top);
            // The client size is set, not the outer one, since the toolkit's borders and caption
            // need not be as large as the model's.
            n.window->SetClientSize(size.GetSize());
            n.window->Move(at.GetPosition());
        } else {
            auto pv = pr::view(v->parent);
            if (!pv)
                return;
            // Both rectangles are in the same coordinates, so the difference is the place within
            // the parent: a left of 120 in a parent whose client area starts at 104 gives 16.
            wxRect r = native(v->rect.left - pv->client.left, v->rect.top - pv->client.top,
                              v->rect.right - v->rect.left, v->rect.bottom - v->rect.top);
            // A combo box's template height includes its drop-down list; on
            // screen the closed box is one line high.
            if (n.kind == "combobox" && (n.style & 3) != CBS_SIMPLE)
                r.height = std::min(r.height, n.window->GetBestSize().y);
            n.window->SetSize(r);
            if (n.drawn) {
                // The scale is worked out again at each placing, so that the panel's drawing keeps
                // to the same units as its size.
                const Scale s = scaleOf(n.topModel);
                static_cast<DrawnPanel*>(n.window)->setScale(s.x, s.y);
            }
        }
        n.window->Enable(v->enabled);
        // Comes after the sizing, so a window appears already in its place.
        if (n.window->IsShown() != v->visible)
            n.window->Show(v->visible);
    }

    void syncState(Native& n) {
        auto v = pr::view(n.model);
        if (!v)
            return;
        wxWindow* w = n.window;
        if (n.top) {
            if (w->GetLabel() != fromUtf8(v->text))
                w->SetLabel(fromUtf8(v->text));
            return;
        }
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
            // The three-state calls are valid only on a box made with that style, so the box is
            // asked first. A two-state box shows an indeterminate check as unchecked.
            if (c->Is3State())
                c->Set3StateValue(v->check == BST_CHECKED        ? wxCHK_CHECKED
                                  : v->check == BST_INDETERMINATE ? wxCHK_UNDETERMINED
                                                                  : wxCHK_UNCHECKED);
            else
                c->SetValue(v->check == BST_CHECKED);
            setLabel(c, v->text);
        } else if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
            r->SetValue(v->check == BST_CHECKED);
            setLabel(r, v->text);
        } else if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
            // ChangeValue() sends no text event, unlike SetValue(). This matters when present()
            // calls here, as syncing_ is not set then. An equal text is left alone so that the
            // insertion point does not jump.
            if (t->GetValue() != fromUtf8(v->text))
                t->ChangeValue(fromUtf8(v->text));
            // Read from the current view, so an edit that becomes read-only after it was made
            // follows.
            t->SetEditable(!(v->style & ES_READONLY));
            long from = 0, to = 0;
            t->GetSelection(&from, &to);
            // Done after the text, because replacing the text moves the selection.
            if (from != long(v->selStart) || to != long(v->selEnd))
                t->SetSelection(long(v->selStart), long(v->selEnd));
        } else if (auto* l = dynamic_cast<wxListBox*>(w)) {
            // The lines come first, since the selection is given as indexes into them and
            // replacing the lines drops the old selection.
            setLines(l, v->lines);
            for (unsigned i = 0; i < l->GetCount(); ++i) {
                const bool want = std::find(v->selection.begin(), v->selection.end(), int(i)) != v->selection.end();
                if (l->IsSelected(int(i)) != want) {
                    if (want)
                        l->SetSelection(int(i));
                    else
                        l->Deselect(int(i));
                }
            }
        } else if (auto* ch = dynamic_cast<wxChoice*>(w)) {
            setLines(ch, v->lines);
            const int want = v->selection.empty() ? wxNOT_FOUND : v->selection.front();
            if (ch->GetSelection() != want)
                ch->SetSelection(want);
        } else if (auto* cb = dynamic_cast<wxComboBox*>(w)) {
            setLines(cb, v->lines);
            if (cb->GetValue() != fromUtf8(v->text))
                cb->ChangeValue(fromUtf8(v->text));
        } else if (auto* sb = dynamic_cast<wxScrollBar*>(w)) {
            // The model's range includes both ends and may start anywhere, while the toolkit
            // counts from 0. A range of 10 to 20 at position 15 becomes 11 steps with the thumb at
            // 5. The minimum of 1 covers a reversed range.
            const int range = std::max(v->rangeMax - v->rangeMin + 1, 1);
            if (sb->GetRange() != range || sb->GetThumbPosition() != v->pos - v->rangeMin)
                sb->SetScrollbar(v->pos - v->rangeMin, 1, range, 1);
        } else if (auto* st = dynamic_cast<wxStaticText*>(w)) {
            setLabel(st, v->text);
        } else if (auto* gt = dynamic_cast<wxGenericStaticText*>(w)) {
            // The generic text is not derived from the native one, so the test before this does
            // not catch it.
            setLabel(gt, v->text);
        } else if (auto* bx = dynamic_cast<wxStaticBox*>(w)) {
            setLabel(bx, v->text);
        } else if (auto* b = dynamic_cast<wxButton*>(w)) {
            setLabel(b, v->text);
        } else if (n.drawn) {
            // There is no state to copy; the repaint reads the display list afresh.
            w->Refresh();
        }
    }

    static void setLabel(wxWindow* w, const std::string& text) {
        if (w->GetLabel() != label(text))
            w->SetLabel(label(text));
    }

    template <class C>
    static void setLines(C* c, const std::vector<std::string>& lines) {
        // Set() replaces every line and loses the selection and scroll position, so it is called
        // only when the count or some line differs. The loop indexes the control only when the
        // counts are equal.
        bool same = c->GetCount() == lines.size();
        for (unsigned i = 0; same && i < lines.size(); ++i)
            same = c->GetString(i) == fromUtf8(lines[i]);
        if (same)
            return;
        wxArrayString items;
        for (auto& l : lines)
            items.Add(fromUtf8(l));
        c->Set(items);
    }

    // References to entries are held while others are added, which a std::map allows; an entry's
    // reference ends when forget() erases it.
    std::map<HWND, Native> natives_;
    bool syncing_ = false;
    std::unique_ptr<HostMenus> menus_;
    std::optional<Pressed> pressed_;
    // True from a double click until the release that belongs to it.
    bool releaseEnds_ = false;
};

Presenter::Presenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Presenter::~Presenter() = default;

std::unique_ptr<Presenter> Presenter::start(std::string* error) {
    // Kept across calls, so findOrStart() can tell a first start from a later one.
    static bool attempted = false;
    const OneToolkit::CToolkitClasses classes{[]() -> wxApp* { return new PresenterApp; },
                                              []() -> wxFrame* { return new PresenterTopFrame; }, &logAssertion};
    if (OneToolkit::findOrStart(attempted, classes) == OneToolkit::startFailed) {
        if (error)
            *error = "the toolkit cannot start: no display";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Makes native windows at once for those the model already has, so it must come after the
    // toolkit has started.
    impl->attachAll();
    // The constructor is not open to std::make_unique, hence the plain new.
    return std::unique_ptr<Presenter>(new Presenter(std::move(impl)));
}

void Presenter::pump() { impl_->pump(); }

void Presenter::showHostFrame(host::Host& host) { impl_->showHostFrame(host); }

// The pointer is borrowed and null for a window that is not presented; it must not be kept past a
// pump, which may destroy the window.
wxWindow* Presenter::nativeOf(HWND window) const { return impl_->nativeOf(window); }

} // namespace HostPresenter
